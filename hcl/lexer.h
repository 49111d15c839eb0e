// The native-syntax lexer.
#pragma once

#include <string_view>

#include "hcl/diagnostic.h"
#include "hcl/pos.h"
#include "hcl/token.h"

namespace hcl {

// Lexes a whole text (a configuration or a lone expression: both start in
// expression mode) into tokens, comments and newlines included, ending with an
// Eof token whose range is empty. A byte order mark at the very start is
// skipped; offsets still count it. Token bytes point into `text`.
Tokens lex(std::string_view text, Pos start = {});

// The same tokens as `lex`, each lexed by the general step of its mode
// rather than by the fast loops that lex most text: the reference that the
// tests and the parse fuzzer hold the fast loops to. Slower; not for other
// use.
Tokens lexStepByStep(std::string_view text, Pos start = {});

// Adds the diagnostics that the token list itself implies (invalid
// characters, bad encoding, unsupported operators, line breaks in quoted
// strings), in token order.
void checkTokens(const Tokens& tokens, Diagnostics& diags);

// The position after `bytes` when they start at `p`: one column per grapheme
// cluster, "\n" and "\r\n" start a new line.
Pos advancePos(Pos p, std::string_view bytes);

}  // namespace hcl
