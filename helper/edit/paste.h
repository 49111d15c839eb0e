// Pasting copied blocks: the resource, data and module blocks of a text,
// each under a name that is free in the configuration, with the references
// among them following their renames and, for the types whose argument
// names the cloud object, that argument given the same numeric suffix. The
// copies go to the end of a file, or right after the blocks they were
// copied from. The answer's "names" maps each pasted address to its new one.
#pragma once

#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/edit/fileset.h"
#include "helper/edit/op.h"

namespace tfh {

Result<EditResult> paste(const FileSet& set, const Op& op);

}  // namespace tfh
