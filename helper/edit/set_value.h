// Setting values: an attribute of a block (or of one of its nested blocks)
// set to a literal or to an expression, or removed. The text work is the
// document edits'; this decides what to hand them, creates a missing nested
// block first, and prints a host-built expression tree.
#pragma once

#include <string>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/json_value.h"
#include "helper/core/result.h"
#include "helper/edit/operations.h"

namespace tfh {

// The handlers of "setAttr", "setExpr" and "removeAttr".
Status setValue(TargetEdit& edit);

// The expression text of an expression tree sent as JSON, printed with an
// empty indent; a splat over a for_each block of the set prints as values(...).
Result<std::string> printValue(const JsonValue& value, const std::vector<File>& files);

}  // namespace tfh
