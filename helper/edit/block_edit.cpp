/*
 * Turns one nested-block operation into splices against the parent's file text. nestedBlockEdit
 * takes the file and the parent from the target, calls blockEdit and appends the outcome to that
 * file's splice list; blockEdit leaves additions to addBlock and works out removals and moves
 * itself. Offsets come from the parsed tree, so the text and the parent must belong to the same
 * parse.
 */
#include "helper/edit/block_edit.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/doc/address.h"
#include "helper/doc/layout.h"

namespace tfh {
namespace {

Result<Splices> addBlock(std::string_view text, const hcl::Block& parent, std::string_view type) {
  if (Status s = validIdent({std::string(type)}); !s) return std::move(s).error();
  size_t close = parent.closeBraceRange.start.byte;
  size_t closeLine = lineStart(text, close);
  // The closing brace must stand alone on its line, below the header, because an empty body gets
  // its new lines right above it; `a { b = 1 }` has no such line and is refused.
  if (!onlyBlanks(text.substr(closeLine, close - closeLine)) || parent.typeRange.start.byte >= closeLine) {
    return plainError("cannot add a block to a single-line block");
  }
  std::string_view nl = newlineOf(text);
  const hcl::Body& body = parent.body;
  // With no item to take an indent from, the brace's own indent plus two spaces serves: a brace
  // indented by 2 gives a block indented by 4.
  if (body.attributes.empty() && body.blocks.empty()) {
    std::string indent(text.substr(closeLine, close - closeLine));
    indent += "  ";
    std::string ins = indent + std::string(type) + " {" + std::string(nl) + indent + "}" + std::string(nl);
    return Splices{splice{closeLine, closeLine, std::move(ins)}};
  }

  // Attributes and blocks are kept in separate lists, so the first and last items of the source
  // are found by offset over both.
  size_t first = SIZE_MAX, last = 0;
  std::optional<size_t> lastOfType;
  for (const hcl::Attribute& a : body.attributes) {
    first = std::min<size_t>(first, a.range.start.byte);
    last = std::max<size_t>(last, a.range.end.byte);
  }
  for (const hcl::Block& b : body.blocks) {
    first = std::min<size_t>(first, b.range.start.byte);
    last = std::max<size_t>(last, b.range.end.byte);
    if (b.type == type) lastOfType = b.range.end.byte;
  }
  // An item sharing its line with the header is indented like that line:
  // the header's own text is never copied into the new block.
  std::string indent(itemIndent(text, first));
  size_t at = lineEnd(text, lastOfType.value_or(last));
  std::string ins = std::string(nl) + indent + std::string(type) + " {" + std::string(nl) + indent + "}" +
                    std::string(nl);
  return Splices{splice{at, at, std::move(ins)}};
}

// The nested blocks of the parent of the given type, in source order.
std::vector<const hcl::Block*> blocksOfType(const hcl::Block& parent, std::string_view type) {
  std::vector<const hcl::Block*> out;
  for (const hcl::Block& b : parent.body.blocks) {
    if (b.type == type) out.push_back(&b);
  }
  return out;
}

Error outOfRange(std::string_view name, int64_t index) {
  return wrap(Sentinel::notFound, std::string(name) + " " + std::to_string(index));
}

}  // namespace

Result<Splices> blockEdit(std::string_view text, const hcl::Block& parent, const Op& op) {
  if (op.op == "addBlock") return addBlock(text, parent, op.name);
  if (!op.block) return wrap(Sentinel::notFound, "block");
  const NestedAddr& nested = *op.block;
  std::vector<const hcl::Block*> blocks = blocksOfType(parent, nested.name);
  auto inRange = [&](int64_t i) { return i >= 0 && static_cast<uint64_t>(i) < blocks.size(); };
  if (!inRange(nested.index)) return outOfRange(nested.name, nested.index);
  const hcl::Block& moving = *blocks[static_cast<size_t>(nested.index)];
  Span removal = blockSpan(text, spanOf(moving.range));
  // Whatever is neither addBlock nor moveBlock becomes a removal here, so the caller must route
  // only the three operations to this function.
  if (op.op != "moveBlock") return Splices{splice{removal.start, removal.end, ""}};

  if (!inRange(op.toIndex)) return outOfRange(nested.name, op.toIndex);
  if (op.toIndex == nested.index) return Splices{};
  std::string_view nl = newlineOf(text);
  size_t from = lineStart(text, moving.range.start.byte);
  // Whole lines are copied, so the indent and a comment after the closing brace move along.
  std::string copy(text.substr(from, lineEnd(text, moving.range.end.byte) - from));
  const hcl::Block& dest = *blocks[static_cast<size_t>(op.toIndex)];
  splice insertion;
  // The side of the destination depends on the direction, so that the block ends up at toIndex: of
  // A, B, C, moving 0 to 2 inserts after C and gives B, C, A; moving 2 to 0 inserts before A and
  // gives C, A, B. Both offsets refer to the text before the removal.
  if (op.toIndex < nested.index) {
    size_t at = lineStart(text, dest.range.start.byte);
    insertion = splice{at, at, copy + std::string(nl)};
  } else {
    size_t at = lineEnd(text, dest.range.end.byte);
    insertion = splice{at, at, std::string(nl) + copy};
  }
  return Splices{splice{removal.start, removal.end, ""}, std::move(insertion)};
}

Status nestedBlockEdit(TargetEdit& edit) {
  auto s = blockEdit(edit.set.file(edit.target.file).text, *edit.target.block, edit.op);
  if (!s) return std::move(s).error();
  Splices& list = edit.splices[edit.target.file];
  list.insert(list.end(), s->begin(), s->end());
  return {};
}

}  // namespace tfh
