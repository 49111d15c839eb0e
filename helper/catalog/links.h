// Type links: through which attribute a resource of one type refers to, or
// is placed inside, a resource of another type.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tfh {

// How one resource refers to another: the referring attribute, its form
// ("single" or "list") and the attribute of the referred resource that is
// used ("id", "name" or "arn").
struct Link {
  std::string attr;
  std::string form;
  std::string suffix;
  friend bool operator==(const Link&, const Link&) = default;
};

// The placement link of a `from` resource inside a `to` resource, or null.
const Link* placeLink(std::string_view from, std::string_view to);

// Every placement link of `from`: parent type -> link, in ascending order
// of the parent type. Empty when `from` is placed nowhere.
const std::map<std::string, Link, std::less<>>& placeParents(std::string_view from);

// The reference links from `from` to `to` in table order; empty when none.
const std::vector<Link>& refLinks(std::string_view from, std::string_view to);

// The candidate links between two types: the reference links in table
// order, then the placement link unless one of them equals it.
std::vector<Link> linksBetween(std::string_view from, std::string_view to);
// The merge rule of linksBetween: `refs` in order, then `place` (when not
// null) unless an entry of `refs` equals it in all three fields.
std::vector<Link> mergeLinks(const std::vector<Link>& refs, const Link* place);

// The nested block types of a resource type that hold attributes, or null
// when the type has no entry.
const std::vector<std::string>* blockAttrTable(std::string_view type);

// The set of `attr` values of all placement links to `target` in `form`,
// whatever their source type, in ascending order.
const std::vector<std::string>& linkAttrs(std::string_view target, std::string_view form);

// Builds the link tables now, so that later lookups only read them.
void initLinks();

}  // namespace tfh
