#include "helper/graph/placement.h"

#include <algorithm>
#include <unordered_set>

#include "helper/catalog/links.h"

namespace tfh {

const std::vector<std::string_view>& groupTypes() {
  static const std::vector<std::string_view> t{"aws_vpc", "aws_subnet"};
  return t;
}

std::vector<std::string_view> targets(const gnode& node, std::string_view type,
                                      const std::vector<std::string>& attrs, const NodeSet& set) {
  std::vector<std::string_view> out;
  // Most nodes name one or two targets: a scan of those kept is cheapest.
  // A set takes over for long lists, which would make the scan quadratic.
  constexpr size_t kScanLimit = 16;
  std::unordered_set<std::string_view> seen;
  for (const ref& r : node.refs) {
    // The attribute's name first: the reference holds it, and the names
    // differ in length from the few link attributes for most references,
    // whereas the target's type is read from the target, far away in
    // memory.
    if (std::none_of(attrs.begin(), attrs.end(), [&r](const std::string& a) {
          return a.size() == r.name.size() && std::string_view(a) == r.name;  // the lengths alone, mostly
        }))
      continue;
    const gnode* to = r.node ? r.node : set.find(r.to);
    if (!to || to->node.type != type || to->node.kind != "resource") continue;
    if (out.size() < kScanLimit) {
      if (std::find(out.begin(), out.end(), r.to) != out.end()) continue;
    } else {
      if (seen.empty()) seen.insert(out.begin(), out.end());
      if (!seen.insert(r.to).second) continue;
    }
    out.push_back(r.to);
  }
  return out;
}

namespace {

std::string_view firstOf(const std::vector<std::string_view>& ids) { return ids.empty() ? std::string_view{} : ids[0]; }

// The link attributes placement reads, looked up once.
struct PlaceAttrs {
  const std::vector<std::string>& subnet;   // ("aws_subnet", "single")
  const std::vector<std::string>& subnets;  // ("aws_subnet", "list")
  const std::vector<std::string>& group;    // ("aws_db_subnet_group", "single")
  const std::vector<std::string>& vpc;      // ("aws_vpc", "single")
};

const PlaceAttrs& placeAttrs() {
  static const PlaceAttrs a{linkAttrs("aws_subnet", "single"), linkAttrs("aws_subnet", "list"),
                            linkAttrs("aws_db_subnet_group", "single"), linkAttrs("aws_vpc", "single")};
  return a;
}

std::string_view vpcOf(const gnode& node, const NodeSet& set) {
  return firstOf(targets(node, "aws_vpc", placeAttrs().vpc, set));
}

}  // namespace

bool readWhenPlacingOthers(const gnode& node) {
  return node.node.kind == "resource" && (node.node.type == "aws_subnet" || node.node.type == "aws_db_subnet_group");
}

std::string_view viaSubnets(const gnode& node, const NodeSet& set) {
  std::vector<std::string_view> subnets = targets(node, "aws_subnet", placeAttrs().subnets, set);
  if (subnets.empty()) return {};
  if (subnets.size() == 1) return subnets[0];
  std::string_view shared;
  for (std::string_view id : subnets) {
    const gnode* subnet = set.find(id);
    std::string_view vpc = subnet ? vpcOf(*subnet, set) : std::string_view{};
    if (vpc.empty() || (!shared.empty() && vpc != shared)) return {};
    shared = vpc;
  }
  return shared;
}

std::string_view placement(const gnode& node, const NodeSet& set, PlacementMemo* memo) {
  std::string_view subnet = firstOf(targets(node, "aws_subnet", placeAttrs().subnet, set));
  if (!subnet.empty()) return subnet;
  std::string_view via = viaSubnets(node, set);
  if (!via.empty()) return via;
  for (std::string_view id : targets(node, "aws_db_subnet_group", placeAttrs().group, set)) {
    const gnode* group = set.find(id);
    if (!group) continue;
    std::string_view v;
    if (memo) {
      auto [it, added] = memo->try_emplace(group);
      if (added) it->second = viaSubnets(*group, set);
      v = it->second;
    } else {
      v = viaSubnets(*group, set);
    }
    if (!v.empty()) return v;
  }
  return vpcOf(node, set);
}

}  // namespace tfh
