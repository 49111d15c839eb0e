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
  // A sink that is done with each block when its call returns (it wrote
  // the block out, or copied what it needs) lets the parser drop the
  // block's tree: the block is left out of the file's body and the arena's
  // room it took is reused for the next one, so the tree of a large file
  // is never held whole. The blocks the sink did not see (those after the
  // parser's first diagnostic) stay in the body as usual.
  virtual bool dropsBlocks() const { return false; }

 protected:
  ~TopBlockSink() = default;
};
File parseConfig(std::string_view text, std::string filename, Pos start, TopBlockSink* sink);
// The same, parsed into `f` (what it held is replaced): while the sink
// runs, `f` already has its name, text, tokens and arena, so a block handed
// over can be given its lines; its body and diagnostics are filled in at the
// end.
void parseConfigInto(File& f, std::string_view text, std::string filename, Pos start, TopBlockSink* sink);

// Parses one expression, newlines ignored at its top level; more text after
// it is an error. Positions count from `start`.
ParsedExpr parseExpression(std::string_view text, std::string filename, Pos start = {});

// Parses an absolute traversal (`name`, `.attr`, `[number]`, `["string"]`);
// it stops at the first error.
ParsedTraversal parseTraversalAbs(std::string_view text, std::string filename, Pos start = {});

}  // namespace hcl
