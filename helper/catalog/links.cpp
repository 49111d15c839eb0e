/*
 * Holds the fixed tables that say through which attribute one resource type can point at another,
 * and the lookups over them. Placement links give at most one link per pair of types, while
 * reference links may give several; linksBetween puts both together. A further table, derived from
 * the placement links, answers the reverse question of which attributes lead to a target in a
 * given form. All tables are built once on first use, and most lookups return pointers or
 * references into them, so the tables must not change afterwards.
 */
#include "helper/catalog/links.h"

#include <algorithm>

#include "helper/catalog/string_table.h"

namespace tfh {

namespace {

using ParentMap = std::map<std::string, Link, std::less<>>;

struct PlaceRow {
  const char* from;
  const char* to;
  Link link;
};

// Maps the inner type to its possible parents, each with one link made of attribute, form and
// suffix. For example, aws_lb sits in aws_subnet through "subnets", with form "list" and suffix
// "id".
StringTable<ParentMap> buildPlaceLinks() {
  const PlaceRow rows[] = {
      {"aws_instance", "aws_subnet", {"subnet_id", "single", "id"}},
      {"aws_nat_gateway", "aws_subnet", {"subnet_id", "single", "id"}},
      {"aws_lb", "aws_subnet", {"subnets", "list", "id"}},
      {"aws_db_subnet_group", "aws_subnet", {"subnet_ids", "list", "id"}},
      {"aws_db_instance", "aws_db_subnet_group", {"db_subnet_group_name", "single", "name"}},
      {"aws_subnet", "aws_vpc", {"vpc_id", "single", "id"}},
      {"aws_security_group", "aws_vpc", {"vpc_id", "single", "id"}},
      {"aws_lb_target_group", "aws_vpc", {"vpc_id", "single", "id"}},
      {"aws_internet_gateway", "aws_vpc", {"vpc_id", "single", "id"}},
      {"aws_route_table", "aws_vpc", {"vpc_id", "single", "id"}},
  };
  StringTable<ParentMap> t;
  // Indexing creates the parent map at the first row of a type. emplace keeps an existing entry,
  // so of two rows for the same pair the first would win.
  for (const PlaceRow& r : rows) t[r.from].emplace(r.to, r.link);
  return t;
}

struct RefRow {
  const char* from;
  const char* to;
  std::vector<Link> links;
};

// Unlike a placement, one pair can have several links, and they stand together in one row:
// aws_db_instance refers to aws_kms_key through two different attributes.
StringTable<StringTable<std::vector<Link>>> buildRefLinks() {
  const RefRow rows[] = {
      {"aws_instance", "aws_security_group", {{"vpc_security_group_ids", "list", "id"}}},
      {"aws_instance", "aws_iam_instance_profile", {{"iam_instance_profile", "single", "name"}}},
      {"aws_lambda_function", "aws_iam_role", {{"role", "single", "arn"}}},
      {"aws_lb_target_group_attachment",
       "aws_lb_target_group",
       {{"target_group_arn", "single", "arn"}}},
      {"aws_lb_target_group_attachment", "aws_instance", {{"target_id", "single", "id"}}},
      {"aws_lb_target_group_attachment", "aws_lambda_function", {{"target_id", "single", "arn"}}},
      {"aws_db_instance", "aws_security_group", {{"vpc_security_group_ids", "list", "id"}}},
      {"aws_db_instance",
       "aws_kms_key",
       {{"kms_key_id", "single", "arn"}, {"performance_insights_kms_key_id", "single", "arn"}}},
  };
  StringTable<StringTable<std::vector<Link>>> t;
  for (const RefRow& r : rows) t[r.from].emplace(r.to, r.links);
  return t;
}

StringTable<std::vector<std::string>> buildBlockAttrs() {
  return {
      {"aws_security_group", {"egress", "ingress"}},
      {"aws_default_security_group", {"egress", "ingress"}},
      {"aws_network_acl", {"egress", "ingress"}},
      {"aws_default_network_acl", {"egress", "ingress"}},
      {"aws_route_table", {"route"}},
      {"aws_default_route_table", {"route"}},
  };
}

const StringTable<ParentMap>& placeTable() {
  static const StringTable<ParentMap> t = buildPlaceLinks();
  return t;
}

const StringTable<StringTable<std::vector<Link>>>& refTable() {
  static const StringTable<StringTable<std::vector<Link>>> t = buildRefLinks();
  return t;
}

const StringTable<std::vector<std::string>>& blockTable() {
  static const StringTable<std::vector<std::string>> t = buildBlockAttrs();
  return t;
}

// target type + "\n" + form -> the sorted set of placement attributes.
StringTable<std::vector<std::string>> buildLinkAttrs() {
  StringTable<std::vector<std::string>> t;
  for (const auto& [from, parents] : placeTable()) {
    // The line feed keeps target and form apart in the joined key, as neither contains one.
    // Several types can add the same attribute: "aws_vpc\nsingle" collects "vpc_id" five times.
    for (const auto& [to, link] : parents) t[to + "\n" + link.form].push_back(link.attr);
  }
  for (auto& [key, attrs] : t) {
    // std::unique removes only neighbouring duplicates, so the sort has to come first. The five
    // "vpc_id" entries shrink to one, and "aws_subnet\nlist" ends as "subnet_ids", "subnets".
    std::sort(attrs.begin(), attrs.end());
    attrs.erase(std::unique(attrs.begin(), attrs.end()), attrs.end());
  }
  return t;
}

const StringTable<std::vector<std::string>>& linkAttrTable() {
  static const StringTable<std::vector<std::string>> t = buildLinkAttrs();
  return t;
}

}  // namespace

// The result points into the static table, so the caller must not free it; nullptr means that
// `from` has no placement in `to`.
const Link* placeLink(std::string_view from, std::string_view to) {
  const auto& t = placeTable();
  auto it = t.find(from);
  if (it == t.end()) return nullptr;
  auto jt = it->second.find(to);
  return jt == it->second.end() ? nullptr : &jt->second;
}

// For a type without parents this returns a shared empty map, so callers can loop over the result
// without a check.
const std::map<std::string, Link, std::less<>>& placeParents(std::string_view from) {
  static const ParentMap none;
  const auto& t = placeTable();
  auto it = t.find(from);
  return it == t.end() ? none : it->second;
}

const std::vector<Link>& refLinks(std::string_view from, std::string_view to) {
  static const std::vector<Link> none;
  const auto& t = refTable();
  auto it = t.find(from);
  if (it == t.end()) return none;
  auto jt = it->second.find(to);
  return jt == it->second.end() ? none : jt->second;
}

// Reference links keep their order and come first. The placement link is added at the end unless
// an equal link is already there; a null `place` adds nothing.
std::vector<Link> mergeLinks(const std::vector<Link>& refs, const Link* place) {
  std::vector<Link> out = refs;
  if (place && std::find(out.begin(), out.end(), *place) == out.end()) out.push_back(*place);
  return out;
}

// For aws_instance and aws_subnet there are no reference links, so the result is just the
// "subnet_id" placement link. Direction matters: the pair the other way round gives an empty list.
std::vector<Link> linksBetween(std::string_view from, std::string_view to) {
  return mergeLinks(refLinks(from, to), placeLink(from, to));
}

const std::vector<std::string>* blockAttrTable(std::string_view type) {
  const auto& t = blockTable();
  auto it = t.find(type);
  return it == t.end() ? nullptr : &it->second;
}

const std::vector<std::string>& linkAttrs(std::string_view target, std::string_view form) {
  static const std::vector<std::string> none;
  std::string key;
  key.reserve(target.size() + 1 + form.size());
  // Must be put together exactly as in buildLinkAttrs, or no lookup would match.
  key.append(target).append("\n").append(form);
  const auto& t = linkAttrTable();
  auto it = t.find(key);
  return it == t.end() ? none : it->second;
}

// Building linkAttrTable reads placeTable, which would build itself on demand, so the order of
// these calls is free.
void initLinks() {
  (void)placeTable();
  (void)refTable();
  (void)blockTable();
  (void)linkAttrTable();
}

}  // namespace tfh
