// The small pieces that the reader and the printer share: token lists,
// value nodes, the spelling of numbers and strings, name tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/token.h"
#include "hcl/value.h"
#include "helper/part/part.h"

namespace tfh::part {

// One token as two texts are compared: its type and its bytes.
struct Tok {
  hcl::TokenType type;
  std::string_view bytes;  // points into the lexed text
  bool operator==(const Tok&) const = default;
};

// The tokens of a text lexed as an expression (from byte 0, line 1,
// column 1; the lexer's diagnostics ignored) without its newline tokens;
// the list ends with the end-of-input token.
std::vector<Tok> tokens(std::string_view text);

// Whether `a` (a printed text) has the tokens of `b` (a source), decided
// from the bytes without lexing either: the two must be the same bytes but
// for the spacing outside strings, where both have spacing or, next to a
// byte that stands alone (`,` `(` `)` `[` `]` `{` `}` `?` `"`), either may.
// Quoted strings (their escapes and interpolations followed) must match
// byte for byte. False means "not known": anything this does not follow
// (comments, heredocs, a lone CR, strings nested more than 64 deep) is left
// to the lexer.
bool sameBarSpacing(std::string_view a, std::string_view b);

// A "value" node for a literal's value, made in `room`. Strings stay
// strings, bools bools, numbers become their nearest double; anything else
// (null, unknown, a collection) becomes null. A number whose `source` text
// differs from its canonical form keeps that text in `text`.
const Part& valuePart(Room& room, const hcl::Value& v, std::string_view source);
// The "value" nodes of each plain kind, as valuePart makes them (the string
// is taken as it is: NFC already where that matters).
const Part& stringValue(Room& room, std::string_view s);
const Part& numberValue(Room& room, double d, std::string_view source);
const Part& nullValue(Room& room);
// The same, making `out` (a fresh node) that value node in place. What they
// write is kept in `room` (`source` need not outlive the node).
void setString(Room& room, Part& out, std::string_view s);
void setNumber(Room& room, Part& out, double d, std::string_view source);
void setNull(Part& out);

// The canonical form of a number: the fewest plain decimal digits (never an
// exponent) that read back as the same double, "-" when negative: 1000,
// 1.5, 1 followed by 21 zeros for 1e21. Infinities and NaN, which no
// literal spells, come out as "+Inf", "-Inf" and "NaN".
std::string numberText(double d);

// A double-quoted HCL string literal for the text (normalised to NFC;
// "${" and "%{" doubled; control and other unprintable characters escaped).
std::string quoted(std::string_view text);

// Printable ASCII that the response writer copies as it is: its JSON string
// is the text in quotes.
bool escapeFree(std::string_view s);

// The string a node holds: present, of kind "value", and its `value` a JSON
// string.
std::optional<std::string> stringOf(const Part* p);

// True when every piece of the text split at `separator` is an HCL
// identifier; the empty text is one empty piece and fails.
bool idents(std::string_view text, std::string_view separator);

// A JSON string without escapes (its text is the bytes between the quotes),
// and digits (with a "-") that read exactly as a double and are their own
// canonical number text.
bool plainJsonString(std::string_view json);
bool plainInteger(std::string_view s);

// What a node's `value` JSON decodes to, as the printer reads it.
struct Scalar {
  enum class Kind { null, boolean, number, string } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
};
// Nothing when `json` is not one JSON null, bool, number (within the double
// range) or string.
std::optional<Scalar> decodeScalar(std::string_view json);

}  // namespace tfh::part
