// Placement: which subnet or VPC a resource, data source or module call is
// drawn inside, read from the references it makes through the link
// attributes of the type links (subnet_id, subnets, db_subnet_group_name,
// vpc_id and the like).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helper/graph/nodes.h"

namespace tfh {

// The resource types whose nodes can contain others, in this order.
const std::vector<std::string_view>& groupTypes();

// The ids of the `resource` nodes of `type` that the node refers to through
// an attribute named in `attrs` (the attribute's own name, at any depth), in
// order of first appearance, without repeats.
std::vector<std::string_view> targets(const gnode& node, std::string_view type,
                                      const std::vector<std::string>& attrs, const NodeSet& set);

// The subnet a node sits in through a list of subnets: the only one, or,
// for several, the VPC they all share; "" otherwise.
std::string_view viaSubnets(const gnode& node, const NodeSet& set);

// Whether placing other nodes may read this node's references (those of a
// subnet for its VPC, of a DB subnet group for its subnets): the
// references of any other node are done with once it is placed.
bool readWhenPlacingOthers(const gnode& node);

// What placement learnt of the DB subnet groups of one node set: many
// resources name the same group, whose subnets are then read once.
using PlacementMemo = std::unordered_map<const gnode*, std::string_view>;

// The id of the node this one is drawn inside, or "": a subnet named
// directly, the subnets of a list, those of a DB subnet group, a VPC.
// `memo` (when given) must stay with the one `set`.
std::string_view placement(const gnode& node, const NodeSet& set, PlacementMemo* memo = nullptr);

}  // namespace tfh
