#include "helper/doc/clean.h"

#include <algorithm>

#include "hcl/ast.h"
#include "hcl/parser.h"
#include "helper/doc/layout.h"

namespace tfh {

namespace {

// Texts this long are left to the whole re-parse: the lexer's own size
// limit is a property of the whole text.
constexpr size_t kLocalCheckLimit = size_t{1} << 31;

// True when block holds exactly one block, spanning all of it, and parses
// without an error.
bool oneCleanBlock(std::string_view block) {
  hcl::File f = hcl::parseConfig(block, "");
  if (f.diags.hasErrors() || !f.body.attributes.empty() || f.body.blocks.size() != 1) return false;
  const hcl::Block& b = f.body.blocks[0];
  return b.typeRange.start.byte == 0 && b.closeBraceRange.end.byte == block.size();
}

}  // namespace

Result<std::string> clean(std::string text) {
  hcl::File f = hcl::parseConfig(text, "");
  if (f.diags.hasErrors()) return wrap(Sentinel::notClean, hcl::diagnosticsText(f.diags));
  return text;
}

Result<std::string> applyClean(std::string_view text, Splices splices) {
  if (splices.empty()) return std::string(text);
  return clean(tfh::apply(text, std::move(splices)));
}

TopBlock topBlockOf(const hcl::Block& b) {
  return TopBlock{Span{b.typeRange.start.byte, b.closeBraceRange.end.byte},
                  Span{b.openBraceRange.end.byte, b.closeBraceRange.start.byte}};
}

Result<std::string> applyClean(std::string_view text, Splices splices, const TopBlock& top) {
  if (splices.empty()) return std::string(text);
  const Span r = top.range, in = top.inside;
  bool local = r.start <= in.start && in.start <= in.end && in.end < r.end && r.end <= text.size();
  for (const splice& s : splices) {
    if (!local) break;
    local = s.start >= in.start && std::max(s.start, s.end) <= in.end;
  }
  std::string out = tfh::apply(text, std::move(splices));
  if (local && out.size() < kLocalCheckLimit) {
    // Only bytes inside the braces changed: the block's new bytes run from
    // the same start to its old end moved by the change in size.
    const size_t end = r.end + out.size() - text.size();
    if (oneCleanBlock(std::string_view(out).substr(r.start, end - r.start))) return out;
  }
  return clean(std::move(out));
}

Result<std::string> applyCleanAppended(std::string_view text, splice appended) {
  const std::string_view ins = appended.text;
  const bool local = appended.start == text.size() && appended.end == text.size() &&
                     text.size() + ins.size() < kLocalCheckLimit &&
                     (ins.substr(0, 1) == "\n" || ins.substr(0, 2) == "\r\n") &&
                     oneCleanBlock(trimSpace(ins));
  std::string out = tfh::apply(text, {std::move(appended)});
  if (local) return out;
  return clean(std::move(out));
}

Result<std::string> applyClean(std::string_view text, Splices splices, const hcl::Body& top) {
  if (splices.empty()) return std::string(text);
  if (splices.size() == 1 && splices[0].start == text.size()) {
    return applyCleanAppended(text, std::move(splices[0]));
  }
  size_t lo = splices[0].start, hi = splices[0].start;
  for (const splice& s : splices) {
    lo = std::min(lo, s.start);
    hi = std::max({hi, s.start, s.end});
  }
  // The block whose range holds the first splice: the last one starting at
  // or before it (the blocks are in source order).
  const hcl::Block* from = top.blocks.begin();
  const hcl::Block* to = top.blocks.end();
  const hcl::Block* it = std::upper_bound(from, to, lo, [](size_t pos, const hcl::Block& b) {
    return pos < static_cast<size_t>(b.typeRange.start.byte);
  });
  if (it != from) {
    const TopBlock block = topBlockOf(*(it - 1));
    if (block.inside.start <= lo && hi <= block.inside.end) return applyClean(text, std::move(splices), block);
  }
  return clean(tfh::apply(text, std::move(splices)));
}

}  // namespace tfh
