// Constant values as edits write them into a file: the conversion of a
// decoded JSON value to an HCL value, and the HCL text of such a value.
#pragma once

#include <string>
#include <string_view>

#include "hcl/value.h"
#include "helper/core/json_value.h"
#include "helper/core/result.h"

namespace tfh {

// A string, bool, number, object of strings or array of strings as an HCL
// value (strings in normalisation form C); anything else, and a number that
// is not finite, is errBadValue.
Result<hcl::Value> toCty(const JsonValue& v);

// The HCL quoted form of s (after NFC): backslash escapes for "\\", "\"",
// line feed, carriage return and tab; "${" and "%{" doubled to "$${" and
// "%%{"; other non-printable characters as \uXXXX or \UXXXXXXXX. Bytes that
// are not UTF-8 become U+FFFD.
std::string quotedString(std::string_view s);

// An object key or attribute name: bare when it is an identifier, else
// quoted.
std::string keyText(std::string_view name);

// The value text of a string, number, bool, tuple or object (line breaks
// "\n"). An object with members is written over several lines, its "="
// signs aligned; an empty one is "{}". errBadValue for a value the language
// cannot spell (unknown, or a number that is not finite).
Result<std::string> valueText(const hcl::Value& v);

}  // namespace tfh
