// The canonical layout of native-syntax text.
//
// The formatter works on the lexer's token list and rewrites only the white
// space between tokens of one line: indentation (two spaces per open bracket
// level), the spacing between tokens, the alignment of "=" signs of
// consecutive attribute lines and of trailing line comments. Token bytes,
// line ends ("\n" or "\r\n", line by line), blank lines, comments and the
// text of heredocs are kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hcl/token.h"

namespace hcl {

// Formats a token list produced by `lex` over one text (ending with Eof).
// Tokens must point into that text.
std::string format(const Tokens& tokens);

// The same with the text the tokens were lexed from; a leading byte order
// mark of the text is kept.
std::string format(std::string_view text, const Tokens& tokens);

// The same, giving nothing instead of an output longer than maxBytes
// (indentation can make the output many times longer than the text).
std::optional<std::string> formatLimited(std::string_view text, const Tokens& tokens, size_t maxBytes);

// Lexes the text and formats it. Never fails: text with lexical errors is
// laid out token by token all the same.
std::string formatText(std::string_view text);

// The width of a text in user-perceived characters (grapheme clusters), as
// the alignment counts columns.
size_t graphemeWidth(std::string_view bytes);

}  // namespace hcl
