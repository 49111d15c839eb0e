// Nested block edits: adding a nested block to a block, removing one, and
// moving one among the nested blocks of the same type. The blocks are those
// directly inside the parent; a `dynamic` block counts as type "dynamic".
#pragma once

#include <string_view>

#include "hcl/ast.h"
#include "helper/core/result.h"
#include "helper/doc/splice.h"
#include "helper/edit/op.h"
#include "helper/edit/operations.h"

namespace tfh {

// The splices against the parent's file text: "addBlock" (a new empty block
// of type op.name, after the last one of that type or after the body's last
// item, indented like the body's first item; before the closing brace of an
// empty body), else "removeBlock" or "moveBlock" of the nested block
// op.block (moveBlock to op.toIndex). Moving a block to its own place gives
// no splices.
Result<Splices> blockEdit(std::string_view text, const hcl::Block& parent, const Op& op);

// The handler of the three operations: blockEdit on the target's file.
Status nestedBlockEdit(TargetEdit& edit);

}  // namespace tfh
