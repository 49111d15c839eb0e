/*
 * Adds or removes a reference from one block to another by editing a single attribute of the
 * source block. Both handlers first resolve the far end through edgeTarget, then inspect the
 * attribute's parsed expression and append splices to the source file's list. Only shapes made of
 * plain values are rewritten; others are refused with an expression error, and a refusal leaves
 * the splice list as it was.
 */
#include "helper/edit/connect.h"

#include "helper/catalog/links.h"
#include "helper/doc/plan.h"
#include "helper/edit/drop_refs.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

// A value the canvas can read and rewrite without touching code: a bare
// reference or a constant.
bool isPlain(const hcl::Expr& e) {
  return e.kind == hcl::ExprKind::ScopeTraversal || literalValue(e).has_value();
}

// An empty list passes, so connectRef can append the first item to `[]`.
bool allPlain(const hcl::TupleConsExpr& list) {
  for (const hcl::Expr* el : list.elements) {
    if (!isPlain(*el)) return false;
  }
  return true;
}

std::string_view typeOf(const hcl::Block& b) { return b.labels.empty() ? std::string_view() : b.labels[0].value; }

Error noLink(const TargetEdit& edit) {
  return wrap(Sentinel::noLink, edit.op.attr + " from " + std::string(edit.address) + " to " + edit.op.to);
}

Error attrError(Sentinel s, const TargetEdit& edit) {
  return wrap(s, std::string(edit.address) + "." + edit.op.attr);
}

// The second block of the edge: a resource or data source without count or
// for_each. The source may not be a data source: its arguments are queries,
// not references the canvas draws.
Result<Target> edgeTarget(const TargetEdit& edit) {
  // The lookup runs before the source's type is checked, so an unusable op.to is reported ahead of
  // a missing link.
  auto to = lookupPlain(edit.set, edit.op.to);
  if (!to) return to;
  if (edit.target.block->type == "data") return noLink(edit);
  return to;
}

}  // namespace

Status connectRef(TargetEdit& edit) {
  auto to = edgeTarget(edit);
  if (!to) return std::move(to).error();
  const hcl::Block& source = *edit.target.block;
  const Op& op = edit.op;

  std::optional<Link> link;
  for (Link& l : linksBetween(typeOf(source), typeOf(*to->block))) {
    if (l.attr == op.attr) {
      link = std::move(l);
      break;
    }
  }
  if (!link) return noLink(edit);

  const std::string_view text = edit.set.file(edit.target.file).text;
  Splices& out = edit.splices[edit.target.file];
  // For op.to `aws_subnet.a` and the suffix `id` this is `aws_subnet.a.id`; a new attribute of a
  // link that is not single gets it as `[aws_subnet.a.id]`.
  const std::string ref = op.to + "." + link->suffix;
  const bool single = link->form == "single";

  const hcl::Attribute* attr = source.body.attribute(op.attr);
  if (!attr) {
    auto s = newAttr(text, Located::of(source), op.attr, single ? ref : "[" + ref + "]");
    if (!s) return std::move(s).error();
    out.push_back(std::move(*s));
    return {};
  }
  if (single && isPlain(*attr->expr)) {
    out.push_back(planReplaceValue(text, *attr, ref));
    return {};
  }
  const auto* list = attr->expr->as<hcl::TupleConsExpr>();
  // Three cases end here: a single link whose value is not plain, a list link whose value is not a
  // list constructor, and a list with an element that is not plain.
  if (single || list == nullptr || !allPlain(*list)) return attrError(Sentinel::expression, edit);
  for (const hcl::Expr* el : list->elements) {
    // Only the address is compared, so an element naming another attribute of op.to also counts as
    // the edge.
    if (isRefTo(*el, op.to)) return {};  // the edge is there already
  }
  Splices added = appendItem(text, *list, ref);
  out.insert(out.end(), added.begin(), added.end());
  return {};
}

Status disconnectRef(TargetEdit& edit) {
  auto to = edgeTarget(edit);
  if (!to) return std::move(to).error();
  const hcl::Block& source = *edit.target.block;
  const Op& op = edit.op;

  const hcl::Attribute* attr = source.body.attribute(op.attr);
  if (!attr) return attrError(Sentinel::notFound, edit);
  // One element that is not plain blocks the removal, even when it does not mention op.to. The
  // catalog's links are not consulted here, so a reference that matches no link can be taken out
  // as well.
  if (const auto* list = attr->expr->as<hcl::TupleConsExpr>(); list && !allPlain(*list)) {
    return attrError(Sentinel::expression, edit);
  }
  const std::string_view text = edit.set.file(edit.target.file).text;
  DroppedRefs d = dropRefs(text, source, *attr, op.to);
  // Checked before anything is copied to edit.splices: either each reference in the attribute goes
  // or none does.
  if (!d.left.empty()) return attrError(Sentinel::expression, edit);
  if (d.splices.empty()) {
    return wrap(Sentinel::notFound, op.to + " in " + std::string(edit.address) + "." + op.attr);
  }
  Splices& out = edit.splices[edit.target.file];
  out.insert(out.end(), d.splices.begin(), d.splices.end());
  return {};
}

}  // namespace tfh
