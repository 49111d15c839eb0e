// The backend that holds the configuration's state.
#pragma once

#include <optional>
#include <vector>

#include "helper/core/file.h"
#include "helper/env/config.h"
#include "helper/env/records.h"

namespace tfh {

// The first `backend` or `cloud` block with at most one label nested in the
// `terraform` blocks: its type (the label, or `cloud`), its file, readOnly
// unless it is "s3", and its arguments with every secret withheld. A backend
// that cannot be read here (in a JSON-syntax file, or a `backend` block with
// two labels) gives a record with empty type, file and attrs, readOnly.
// None when the configuration has no backend.
std::optional<BackendInfo> backendOf(const std::vector<File>& files);
std::optional<BackendInfo> backendOf(FileParses& parses, const TerraformBlocks& tf);

}  // namespace tfh
