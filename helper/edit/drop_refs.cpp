/*
 * Sorts the references to one address within one attribute into splices that remove them and
 * pointers to those that must stay. dropRefs tries three shapes in turn: the whole value, a list,
 * an object; anything else is only reported. Nothing is applied here, and the pointers in `left`
 * lead into the parsed tree, which must outlive the result.
 */
#include "helper/edit/drop_refs.h"

#include "helper/doc/layout.h"
#include "helper/edit/lookup.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

void keep(std::vector<const hcl::ScopeTraversalExpr*>& left, const hcl::Expr* e, std::string_view address) {
  for (const hcl::ScopeTraversalExpr* t : refsTo(e, address)) left.push_back(t);
}

// The span between the brackets, without the brackets themselves.
Span inside(const hcl::Extent& open, const hcl::Extent& close) { return Span{open.end.byte, close.start.byte}; }

}  // namespace

bool isRefTo(const hcl::Expr& e, std::string_view address) {
  const auto* t = e.as<hcl::ScopeTraversalExpr>();
  return t != nullptr && addrOf(*t) == address;
}

DroppedRefs dropRefs(std::string_view text, const hcl::Block& block, const hcl::Attribute& attr,
                     std::string_view address) {
  DroppedRefs out;
  const hcl::Expr& e = *attr.expr;
  if (isRefTo(e, address)) {
    Span sp = block.type == "output" && attr.name == "value" ? blockSpan(text, spanOf(block.range))
                                                              : attrSpan(text, spanOf(attr.range));
    out.splices.push_back(splice{sp.start, sp.end, ""});
    return out;
  }
  // The two vectors run in parallel: gone[i] says whether items[i] is to be removed.
  std::vector<Span> items;
  std::vector<bool> gone;
  if (const auto* list = e.as<hcl::TupleConsExpr>()) {
    for (const hcl::Expr* el : list->elements) {
      items.push_back(spanOf(el->range));
      // Only a bare reference goes. In `[aws_subnet.a.id, [aws_subnet.a.id]]` the first element is
      // removed, while the inner list stays and its reference is reported.
      gone.push_back(isRefTo(*el, address));
      if (!gone.back()) keep(out.left, el, address);
    }
    out.splices = removeItems(text, items, gone, inside(list->openRange, list->closeRange), AllGone::emptyInside);
    return out;
  }
  if (const auto* obj = e.as<hcl::ObjectConsExpr>()) {
    for (const hcl::ObjectItem& item : obj->items) {
      items.push_back(Span{item.key->range.start.byte, item.value->range.end.byte});
      gone.push_back(isRefTo(*item.value, address));
      // A removed item takes its key along, so references in that key are not reported.
      if (gone.back()) continue;
      keep(out.left, item.key, address);
      keep(out.left, item.value, address);
    }
    // The only item takes everything between the braces, as the only
    // element of a list does; several take each its own separators.
    AllGone all = items.size() == 1 ? AllGone::emptyInside : AllGone::itemByItem;
    out.splices = removeItems(text, items, gone, inside(obj->openRange, obj->closeRange), all);
    return out;
  }
  keep(out.left, &e, address);
  return out;
}

}  // namespace tfh
