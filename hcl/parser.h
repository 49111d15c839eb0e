// The native-syntax parser: configuration files, lone expressions and
// absolute traversals.
//
// Every entry point lexes the whole text first; its diagnostics list holds
// the lexer's diagnostics (in token order) followed by the parser's (in the
// order they arose). On errors the partial result is still returned. Nesting
// deeper than `kMaxNesting` levels stops the parse with an error.
#pragma once

#include <string>
#include <string_view>

#include "hcl/ast.h"

namespace hcl {

inline constexpr int kMaxNesting = 1000;

// Parses a configuration file. The text must outlive the result.
File parseConfig(std::string_view text, std::string filename, Pos start = {});

// Sees each top-level block as soon as it is parsed, while its tree is
// still in the cache: a caller that walks every block anyway does it there
// rather than over the whole tree afterwards. The block is complete (its
// body, labels and ranges are final, and they point into the arena, which
// keeps them); the reference itself is good only during the call. Once the
// parser has reported an error no more blocks are passed (the lexer's
// diagnostics, and so whether the file parsed cleanly, are known only at
// the end).
class TopBlockSink {
 public:
  virtual void block(const Block& b) = 0;

 protected:
  ~TopBlockSink() = default;
};
File parseConfig(std::string_view text, std::string filename, Pos start, TopBlockSink* sink);

// Parses one expression, newlines ignored at its top level; more text after
// it is an error. Positions count from `start`.
ParsedExpr parseExpression(std::string_view text, std::string filename, Pos start = {});

// Parses an absolute traversal (`name`, `.attr`, `[number]`, `["string"]`);
// it stops at the first error.
ParsedTraversal parseTraversalAbs(std::string_view text, std::string filename, Pos start = {});

}  // namespace hcl
