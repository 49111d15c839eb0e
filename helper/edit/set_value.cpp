#include "helper/edit/set_value.h"

#include <optional>

#include "hcl/parser.h"
#include "helper/doc/plan.h"
#include "helper/edit/block_edit.h"
#include "helper/graph/nodes.h"
#include "helper/graph/parts.h"
#include "helper/part/part.h"
#include "helper/part/printer.h"

namespace tfh {
namespace {

bool hasNested(const hcl::Block& b, std::string_view type) {
  for (const hcl::Block& n : b.body.blocks) {
    if (n.type == type) return true;
  }
  return false;
}

// The expression text of setExpr's value: a string as it is, a tree
// printed, nothing for no value (which the document edit refuses).
Result<std::string> exprOf(const TargetEdit& edit) {
  if (!edit.op.value) return std::string();
  if (edit.op.value->isString()) return edit.op.value->asString();
  return printValue(*edit.op.value, edit.set.files());
}

// The splices of the operation against a text that `at` was located in.
Result<Splices> plan(const TargetEdit& edit, std::string_view text, const Located& at) {
  const Op& op = edit.op;
  if (op.op == "removeAttr") return planRemoveAttribute(text, at, op.name, op.mode == "replace");
  if (op.op == "setExpr") {
    auto expr = exprOf(edit);
    if (!expr) return std::move(expr).error();
    return planSetExpr(text, at, op.name, *expr);
  }
  static const JsonValue none;
  const JsonValue& value = op.value ? *op.value : none;
  if (op.mode != "replace") return planSetAttribute(text, at, op.name, value);
  // Overwrites whatever the attribute held, as a whole, with the literal
  // spelled as a new attribute's value would be.
  auto cty = toCty(value);
  if (!cty) return std::move(cty).error();
  auto spelled = valueText(*cty);
  if (!spelled) return std::move(spelled).error();
  return planSetExpr(text, at, op.name, *spelled);
}

}  // namespace

Status setValue(TargetEdit& edit) {
  const Op& op = edit.op;
  const Target& t = edit.target;
  const std::string_view text = edit.set.file(t.file).text;
  BlockAddr addr = t.addr;
  addr.block = op.block;

  if (op.block && op.op != "removeAttr" && !hasNested(*t.block, op.block->name)) {
    // The nested block is created first; the attribute edit then works on
    // that text, parsed once more, and the whole text is the splice.
    Op add;
    add.op = "addBlock";
    add.name = op.block->name;
    auto added = blockEdit(text, *t.block, add);
    if (!added) return std::move(added).error();
    std::string extended = tfh::apply(text, std::move(*added));
    hcl::File f = hcl::parseConfig(extended, std::string(edit.set.file(t.file).name));
    if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
    auto at = locate(f, addr);
    if (!at) return std::move(at).error();
    auto s = plan(edit, extended, *at);
    if (!s) return std::move(s).error();
    edit.splices[t.file].push_back(splice{0, text.size(), tfh::apply(extended, std::move(*s))});
    return {};
  }

  const hcl::File* parsed = edit.set.parsed(t.file);
  if (!parsed) return errorOf(Sentinel::notFound);  // a target is only ever found in a parsed file
  auto at = locate(*parsed, addr);
  if (!at) return std::move(at).error();
  auto s = plan(edit, text, *at);
  if (!s) return std::move(s).error();
  Splices& list = edit.splices[t.file];
  list.insert(list.end(), s->begin(), s->end());
  return {};
}

Result<std::string> printValue(const JsonValue& value, const std::vector<File>& files) {
  auto tree = part::decodePart(value);
  if (!tree) return std::move(tree).error();
  // The graph's nodes are read only when the printer asks about a splat.
  std::optional<NodeSet> nodes;
  Graph scratch;
  part::ForEach forEach = [&](std::string_view address) {
    if (!nodes) nodes = readNodes(files, scratch);
    return forEachIn(*nodes)(address);
  };
  return part::printPart(*tree->root(), forEach);
}

}  // namespace tfh
