// Attribute edits: set an attribute to a constant or to an expression, or
// remove it, by splicing the file's text. Everything outside the replaced
// bytes stays as the user wrote it, and every result re-parses.
#pragma once

#include <string>
#include <string_view>

#include "helper/core/json_value.h"
#include "helper/core/result.h"
#include "helper/doc/address.h"
#include "helper/doc/splice.h"
#include "helper/doc/value_text.h"

namespace tfh {

// The value text with every line after the first indented by indentation,
// except the body and closing marker lines of heredocs, which are copied
// unchanged. Line breaks are written in the file's style.
std::string indentTail(std::string_view value, std::string_view indentation,
                       std::string_view fileText);

// The bytes to delete to remove the attribute whose range (name start to
// value end) is given: its whole line, with a trailing line comment, when it
// stands alone on it; otherwise exactly its range.
Span attrSpan(std::string_view text, Span range);

}  // namespace tfh
