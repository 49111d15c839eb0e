// Drawing and removing an edge on the canvas: an attribute of one resource
// made to refer to another (by the type links of the catalog), or such a
// reference taken out again.
#pragma once

#include "helper/core/result.h"
#include "helper/edit/operations.h"

namespace tfh {

// "connect": the attribute op.attr of the target (op.from) refers to op.to
// afterwards: a single reference or a literal replaced, a list of plain
// items appended to (nothing when it already refers to op.to), or the
// attribute added. The link of the two types whose attribute is op.attr
// gives the form and the referred attribute (errNoLink when none does).
Status connectRef(TargetEdit& edit);

// "disconnect": the references to op.to taken out of the attribute op.attr
// of the target (the attribute goes with its line when it is nothing but
// the reference; a list element or object item goes with its separator).
// A reference that cannot be taken out without guessing is errExpression.
Status disconnectRef(TargetEdit& edit);

}  // namespace tfh
