// The re-parse guard of every edit: a text is handed back only when it still
// parses as native syntax without an error.
#pragma once

#include <string>

#include "helper/core/result.h"
#include "helper/doc/splice.h"

namespace hcl {
struct Block;
struct Body;
}

namespace tfh {

// The text itself when it parses without an error diagnostic (warnings do
// not count); otherwise errNotClean with the parser's diagnostics
// ("edit would produce invalid HCL: <diagnostics>").
Result<std::string> clean(std::string text);

// The splices applied to the text and the result passed through clean: the
// last step of every edit of one file. No splices give the text unchanged,
// without a parse.
Result<std::string> applyClean(std::string_view text, Splices splices);

// A top-level block by its bytes: from its type keyword to just past its
// closing brace, and the inside of its braces.
struct TopBlock {
  Span range;
  Span inside;
};
TopBlock topBlockOf(const hcl::Block& b);

// applyClean for a text that parsed without error diagnostics and splices
// that all lie inside the braces of its top-level block top. Only the
// block's new bytes are parsed again: when they are one clean block, the
// text before them is unchanged and the text after them is lexed and parsed
// from the same state as before (both ends are at the top level, outside
// every string, heredoc and comment), so the whole text parses as cleanly
// as it did. Anything else is left to the whole re-parse, which also gives
// the diagnostics of a failure.
Result<std::string> applyClean(std::string_view text, Splices splices, const TopBlock& top);

// applyClean for a text that parsed without error diagnostics and the splice
// of appendTo. Only the appended bytes are parsed again: when they begin
// with a line break (which ends the text's last line, a line comment
// included) and are one clean block, the text parses as cleanly as before
// with the block after it. Anything else is left to the whole re-parse.
Result<std::string> applyCleanAppended(std::string_view text, splice appended);

// applyClean for a text that parsed without error diagnostics into the
// top-level body top (whose nodes give the offsets): splices that all lie
// inside the braces of one of its blocks are checked as applyClean with that
// TopBlock, a lone splice at the very end as applyCleanAppended, anything
// else by the whole re-parse. The edit framework's way to write one file.
Result<std::string> applyClean(std::string_view text, Splices splices, const hcl::Body& top);

}  // namespace tfh
