// Deleting a block and repairing what referred to it.
//
// - A resource or data source (mode "delete"): the block goes, and so do the
//   references that can go without guessing: an attribute that is nothing
//   but the reference, a list element or object item that is, an output
//   whose value is, a moved or import block whose "to" names it. Every
//   other reference is reported ("unresolved", file and line), and the
//   outputs that used the block are listed ("outputs").
// - A resource (mode "forget"): the block gives way to a `removed` block that
//   keeps the deployed object; nothing else is edited, every reference is
//   reported.
// - A variable, output or local value: the declaration goes, every
//   reference is reported.
#pragma once

#include <string_view>
#include <vector>

#include "hcl/ast.h"
#include "helper/core/result.h"
#include "helper/doc/splice.h"
#include "helper/edit/drop_refs.h"
#include "helper/edit/operations.h"

namespace tfh {

// "delete" of a resource or data source, and of a variable, output or
// locals block.
Status deleteBlock(TargetEdit& edit);
Status deleteSetting(TargetEdit& edit);

// The references of one file as the answer reports them: ordered by their
// start, one Loc each.
void addLocs(const File& file, std::vector<const hcl::ScopeTraversalExpr*>& refs, std::vector<Loc>& out);

}  // namespace tfh
