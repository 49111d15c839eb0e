// The native-syntax lexer.
#pragma once

#include <cstddef>
#include <memory>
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

// Lexes a text into `out` a piece at a time, for a parser that reads the
// tokens soon after they are written (a large text's list is then still in
// the caches). The lexer pauses only where a body's top-level item may
// start: right after a line break with nothing open (no template, heredoc
// or bracket), at least `pieceBytes` after its last pause. While it is
// paused, `out` holds the tokens so far followed by an Eof token that is not
// one of them (the next token takes its place), so that every scan forward
// stops; once done, `out` is what `lex` gives, Eof and all. The list may be
// moved as it grows: hold indexes into it, not pointers.
class LexerInPieces {
 public:
  // Lexes the first piece.
  LexerInPieces(std::string_view text, Pos start, Tokens& out, size_t pieceBytes);
  ~LexerInPieces();
  LexerInPieces(const LexerInPieces&) = delete;
  LexerInPieces& operator=(const LexerInPieces&) = delete;

  bool done() const;
  // Lexes on to the next pause, or to the end.
  void more();
  // Lexes on to the end.
  void rest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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
