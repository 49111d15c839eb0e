/*
 * Moves a block between containers by rewriting the attributes that place it. The wanted parent is
 * looked up and its link held in pending before anything is planned; the walk over the type's
 * placement links then gives an attribute the new reference or deletes it, and a link still
 * pending afterwards is added as a new attribute. Splices gather in a local list and join the
 * edit's list at the end, so an error on the way leaves that list as it was.
 */
#include "helper/edit/reparent.h"

#include <algorithm>
#include <optional>

#include "helper/catalog/links.h"
#include "helper/doc/plan.h"
#include "helper/graph/placement.h"

namespace tfh {
namespace {

bool isGroupType(std::string_view type) {
  const auto& groups = groupTypes();
  return std::find(groups.begin(), groups.end(), type) != groups.end();
}

// Whether the value is one the canvas reads as a placement: a bare reference
// for a single link, a list of at most one item for a list link.
bool readable(const Link& l, const hcl::Expr& e) {
  if (l.form == "single") return e.kind == hcl::ExprKind::ScopeTraversal;
  const auto* list = e.as<hcl::TupleConsExpr>();
  return list != nullptr && list->elements.size() <= 1;
}

// Parent aws_subnet.a with suffix id gives aws_subnet.a.id for a single link and [aws_subnet.a.id]
// for any other form.
std::string valueForm(const Link& l, std::string_view parent) {
  std::string ref = std::string(parent) + "." + l.suffix;
  return l.form == "single" ? ref : "[" + ref + "]";
}

}  // namespace

Status reparentBlock(TargetEdit& edit) {
  const hcl::Block& child = *edit.target.block;
  const Op& op = edit.op;
  std::string_view type = child.labels.empty() ? std::string_view() : child.labels[0].value;

  std::optional<Link> pending;
  if (!op.to.empty()) {
    auto parent = lookupPlain(edit.set, op.to);
    if (!parent) return std::move(parent).error();
    const hcl::Block& p = *parent->block;
    const Link* l = placeLink(type, p.labels.empty() ? std::string_view() : p.labels[0].value);
    if (l == nullptr || child.type == "data") {
      return wrap(Sentinel::noLink, std::string(edit.address) + " in " + op.to);
    }
    pending = *l;
  }

  const std::string_view text = edit.set.file(edit.target.file).text;
  Splices planned;
  for (const auto& [parentType, l] : placeParents(type)) {
    const hcl::Attribute* attr = child.body.attribute(l.attr);
    if (attr == nullptr) continue;
    if (!isGroupType(parentType) || !readable(l, *attr->expr)) {
      return wrap(Sentinel::expression, std::string(edit.address) + " placed by " + l.attr);
    }
    if (pending && pending->attr == l.attr) {
      planned.push_back(planReplaceValue(text, *attr, valueForm(*pending, op.to)));
      // With pending cleared, the step after the loop does not add the same attribute a second
      // time.
      pending.reset();
      continue;
    }
    Span sp = attrSpan(text, spanOf(attr->range));
    planned.push_back(splice{sp.start, sp.end, ""});
  }
  if (pending) {
    auto s = newAttr(text, Located::of(child), pending->attr, valueForm(*pending, op.to));
    if (!s) return std::move(s).error();
    planned.push_back(std::move(*s));
  }
  Splices& out = edit.splices[edit.target.file];
  out.insert(out.end(), planned.begin(), planned.end());
  return {};
}

}  // namespace tfh
