// Taking the references to one block out of one attribute: what can go
// without guessing (an attribute that is nothing but the reference, a list
// element, an object item) and what has to stay for the user to mend.
#pragma once

#include <string_view>
#include <vector>

#include "hcl/ast.h"
#include "helper/doc/splice.h"

namespace tfh {

struct DroppedRefs {
  Splices splices;                                    // against the file's text as it came
  std::vector<const hcl::ScopeTraversalExpr*> left;   // references not removed, in the parser's order
};

// The references to `address` in the attribute of the block (a top-level
// or nested block of the file whose text is given):
// - a value that is nothing but such a reference: the attribute goes with
//   its line, or, for the "value" of an `output` block, the whole output;
// - a list or object constructor: each element (item) whose value is
//   nothing but such a reference goes with its separator; the references
//   inside the other elements (keys included) are left;
// - anything else: nothing goes, every reference to the address is left.
DroppedRefs dropRefs(std::string_view text, const hcl::Block& block, const hcl::Attribute& attr,
                     std::string_view address);

// True when the expression is a bare traversal naming `address`
// (aws_subnet.a.id, aws_subnet.a[0].id for aws_subnet.a).
bool isRefTo(const hcl::Expr& e, std::string_view address);

}  // namespace tfh
