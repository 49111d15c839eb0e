// Renaming a resource or data source: its second label, every reference to
// it in every file (templates, import and removed blocks included), and,
// for a resource that exists in the deployed state, a `moved` block so that
// the deployed object is moved rather than replaced. Earlier moves are kept
// consistent: a rename back drops the move it undoes, and a move that ended
// at the old name is made to end at the new one when the old name was never
// deployed.
#pragma once

#include <string_view>

#include "hcl/ast.h"
#include "helper/core/result.h"
#include "helper/doc/splice.h"
#include "helper/edit/operations.h"

namespace tfh {

// The handler of "rename". Renaming a block to the name it has is a change
// to nothing.
Status renameBlock(TargetEdit& edit);

// The splice that gives one reference to `oldName` (whose address has
// `dots` dots) the new name: the end of its name step replaced. None when
// the step is not a name of that length.
std::optional<splice> renameRef(const hcl::ScopeTraversalExpr& ref, size_t dots, std::string_view oldName,
                                std::string_view newName);

}  // namespace tfh
