// Placement: which subnet or VPC a resource, data source or module call is
// drawn inside, read from the references it makes through the link
// attributes of the type links (subnet_id, subnets, db_subnet_group_name,
// vpc_id and the like).
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helper/graph/nodes.h"

namespace tfh {

// The resource types whose nodes can contain others, in this order.
const std::vector<std::string_view>& groupTypes();

// What placement may read a reference as (the bits of `ref::link`): a link
// through one of the link attributes to a `resource` node of the type they
// link to.
enum PlaceLink : uint8_t {
  kLinkSubnet = 1,       // ("aws_subnet", "single")
  kLinkSubnets = 2,      // ("aws_subnet", "list")
  kLinkSubnetGroup = 4,  // ("aws_db_subnet_group", "single")
  kLinkVpc = 8,          // ("aws_vpc", "single")
};

// The links whose attributes name `attr` (a reference's own attribute
// name, at any depth): told by length before any byte is compared, as most
// attribute names are none of the few.
uint8_t placeAttrLinks(std::string_view attr);
// The links whose target `target` can be.
uint8_t placeTargetLinks(const gnode& target);
// A reference's `link`: both of the above.
inline uint8_t placeLinks(std::string_view attr, const gnode& target) {
  const uint8_t links = placeAttrLinks(attr);
  return links ? links & placeTargetLinks(target) : 0;
}

// The references of the node through `link` (some of PlaceLink's bits) to
// distinct nodes, in order of first appearance, into `out` (empty at first).
void targets(const gnode& node, uint8_t link, std::vector<const ref*>& out);

// The subnet a node sits in through a list of subnets: the only one, or,
// for several, the VPC they all share; null otherwise.
const ref* viaSubnets(const gnode& node);

// Whether placing other nodes may read this node's references (those of a
// subnet for its VPC, of a DB subnet group for its subnets): the
// references of any other node are done with once it is placed.
bool readWhenPlacingOthers(const gnode& node);

// What placement learnt of the DB subnet groups of one node set: many
// resources name the same group, whose subnets are then read once.
using PlacementMemo = std::unordered_map<const gnode*, const ref*>;

// The reference to the node this one is drawn inside (its `node` and `to`),
// or null: a subnet named directly, the subnets of a list, those of a DB
// subnet group, a VPC. The references read are the node's and those of the
// subnets and groups it names, with their `link` set: placement reads no
// other node.
const ref* placement(const gnode& node, PlacementMemo* memo = nullptr);

}  // namespace tfh
