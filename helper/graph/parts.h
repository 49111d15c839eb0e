// Expression trees on the attributes of graph nodes.
#pragma once

#include <functional>
#include <string_view>

#include "helper/graph/nodes.h"
#include "helper/part/part.h"

namespace tfh {

// Whether an address names a node whose instances come from for_each.
using ForEachTest = part::ForEach;

// The test over a node index: true for the id of a node whose multi is
// "for_each". The index must outlive the test.
ForEachTest forEachIn(const NodeSet& set);

// Gives each expression attribute of the node (its own, then those of its
// nested blocks) the tree of its native-syntax expression in `part`, or the
// reason there is none in `codeOnly`. Literal attributes and the attributes
// of JSON-syntax nodes get neither.
void setParts(gnode& node, std::string_view text, const ForEachTest& forEach);

}  // namespace tfh
