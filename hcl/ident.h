// Identifier characters and the identifier test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hcl {

// Unicode ID_Start / ID_Continue (derived core properties).
bool isIdStart(char32_t c);
bool isIdContinue(char32_t c);

// True when the text is exactly one identifier: (ID_Start | "_") followed by
// (ID_Continue | "-")*.
bool validIdentifier(std::string_view s);

}  // namespace hcl
