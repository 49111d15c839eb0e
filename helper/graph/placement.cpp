#include "helper/graph/placement.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "helper/catalog/links.h"

namespace tfh {

const std::vector<std::string_view>& groupTypes() {
  static const std::vector<std::string_view> t{"aws_vpc", "aws_subnet"};
  return t;
}

namespace {

// The link attributes, with the lengths they have: a name of another
// length (most of them) is told apart without reading its bytes.
struct AttrLinks {
  struct Entry {
    std::string_view name;
    uint8_t links;
  };
  std::vector<Entry> entries;
  uint64_t lengths = 0;  // bit n: some name is n bytes long (63: at least 63)

  static size_t lengthBit(size_t n) { return n < 63 ? n : 63; }

  AttrLinks() {
    const std::pair<uint8_t, const std::vector<std::string>*> lists[] = {
        {kLinkSubnet, &linkAttrs("aws_subnet", "single")},
        {kLinkSubnets, &linkAttrs("aws_subnet", "list")},
        {kLinkSubnetGroup, &linkAttrs("aws_db_subnet_group", "single")},
        {kLinkVpc, &linkAttrs("aws_vpc", "single")},
    };
    for (const auto& [link, attrs] : lists) {
      for (const std::string& a : *attrs) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == a; });
        if (it != entries.end()) {
          it->links |= link;
          continue;
        }
        entries.push_back(Entry{a, link});
        lengths |= uint64_t{1} << lengthBit(a.size());
      }
    }
  }

  uint8_t of(std::string_view attr) const {
    if (!((lengths >> lengthBit(attr.size())) & 1)) return 0;
    uint8_t links = 0;
    for (const Entry& e : entries)
      if (e.name == attr) links |= e.links;
    return links;
  }
};

const AttrLinks& attrLinks() {
  static const AttrLinks a;
  return a;
}

// The first reference of the node through `link`, or null.
const ref* firstTarget(const gnode& node, uint8_t link) {
  for (const ref& r : node.refs)
    if (r.link & link) return &r;
  return nullptr;
}

}  // namespace

// Most nodes name one or two: a scan of those kept is cheapest; a set takes
// over for long lists, which would make the scan quadratic.
void targets(const gnode& node, uint8_t link, std::vector<const ref*>& out) {
  constexpr size_t kScanLimit = 16;
  std::unordered_set<const gnode*> seen;
  for (const ref& r : node.refs) {
    if (!(r.link & link)) continue;
    if (out.size() < kScanLimit) {
      if (std::any_of(out.begin(), out.end(), [&r](const ref* k) { return k->node == r.node; })) continue;
    } else {
      if (seen.empty())
        for (const ref* k : out) seen.insert(k->node);
      if (!seen.insert(r.node).second) continue;
    }
    out.push_back(&r);
  }
}

namespace {

// The links a node's references carry between them: most nodes have none.
uint8_t linksOf(const gnode& node) {
  uint8_t links = 0;
  for (const ref& r : node.refs) links |= r.link;
  return links;
}

}  // namespace

uint8_t placeAttrLinks(std::string_view attr) { return attrLinks().of(attr); }

uint8_t placeTargetLinks(const gnode& target) {
  const NodeFields& n = target.node;
  if (n.kind != "resource") return 0;
  if (n.type == "aws_subnet") return kLinkSubnet | kLinkSubnets;
  if (n.type == "aws_db_subnet_group") return kLinkSubnetGroup;
  if (n.type == "aws_vpc") return kLinkVpc;
  return 0;
}

bool readWhenPlacingOthers(const gnode& node) {
  return node.node.kind == "resource" && (node.node.type == "aws_subnet" || node.node.type == "aws_db_subnet_group");
}

const ref* viaSubnets(const gnode& node) {
  if (!(linksOf(node) & kLinkSubnets)) return nullptr;
  std::vector<const ref*> subnets;
  targets(node, kLinkSubnets, subnets);
  if (subnets.size() == 1) return subnets[0];
  const ref* shared = nullptr;
  for (const ref* s : subnets) {
    const ref* vpc = s->node ? firstTarget(*s->node, kLinkVpc) : nullptr;
    if (!vpc || (shared && vpc->node != shared->node)) return nullptr;
    shared = vpc;
  }
  return shared;
}

const ref* placement(const gnode& node, PlacementMemo* memo) {
  const uint8_t links = linksOf(node);
  if (!links) return nullptr;
  if (links & kLinkSubnet) return firstTarget(node, kLinkSubnet);
  if (links & kLinkSubnets)
    if (const ref* via = viaSubnets(node)) return via;
  if (links & kLinkSubnetGroup) {
    std::vector<const ref*> groups;
    targets(node, kLinkSubnetGroup, groups);
    for (const ref* g : groups) {
      if (!g->node) continue;
      const ref* v;
      if (memo) {
        auto [it, added] = memo->try_emplace(g->node);
        if (added) it->second = viaSubnets(*g->node);
        v = it->second;
      } else {
        v = viaSubnets(*g->node);
      }
      if (v) return v;
    }
  }
  return (links & kLinkVpc) ? firstTarget(node, kLinkVpc) : nullptr;
}

}  // namespace tfh
