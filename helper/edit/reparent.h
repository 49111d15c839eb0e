// Dragging a resource into another container on the canvas (a subnet, a
// VPC, a DB subnet group), or out of every container: its placement
// attribute rewritten, added or removed.
#pragma once

#include "helper/core/result.h"
#include "helper/edit/operations.h"

namespace tfh {

// "reparent": the target (op.addr) placed in op.to, or in nothing when
// op.to is empty. Every placement attribute the target's type has is
// removed with its line, except the one that links it to the new parent,
// whose value becomes the new reference (added when missing). A placement
// the canvas does not draw as a container, or one written as an
// expression, is errExpression; a parent of a type the target cannot be
// placed in is errNoLink.
Status reparentBlock(TargetEdit& edit);

}  // namespace tfh
