// Identifier characters and the identifier test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hcl {

// Unicode ID_Start / ID_Continue (derived core properties).
bool isIdStart(char32_t c);
bool isIdContinue(char32_t c);

// Decodes one UTF-8 sequence at s[i]. Returns its length (1-4) and stores the
// code point, or returns 0 for a byte that does not start a valid sequence
// (overlong forms, surrogates and values above U+10FFFF are invalid).
int decodeUtf8(std::string_view s, size_t i, char32_t& cp);

// True when the text is exactly one identifier: (ID_Start | "_") followed by
// (ID_Continue | "-")*.
bool validIdentifier(std::string_view s);

}  // namespace hcl
