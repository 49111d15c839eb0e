// The `roundTrip` method: a file in canonical HCL layout.
#pragma once

#include <string>
#include <string_view>

#include "helper/core/result.h"

namespace tfh {

// Parses the text as a native-syntax configuration (empty file name) and
// returns it in canonical layout. Any error diagnostic of the lexer or the
// parser is the error, written as the diagnostics' text (code "parse"). A
// text whose layout would be many times its own size is refused the same
// way instead of being written out.
Result<std::string> RoundTrip(std::string_view text);

}  // namespace tfh
