// Whether a file set declares where its state is kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "helper/core/file.h"

namespace hcl {
class Source;
}

namespace tfh {

// True at the first file that declares a backend: a JSON-syntax file (a name
// longer than four characters ending in ".json") that parses without errors
// and has a top-level "terraform" block with a "backend" or "cloud"
// property; any other file whose native parse (errors ignored, the partial
// body used) has a top-level `terraform` block with a direct nested
// `backend` or `cloud` block.
bool HasBackend(const std::vector<File>& files);

// The same over parses the caller already made: sourceOf(i) is files[i]
// parsed from byte 0 in the syntax its name implies (JSON for ".json").
bool HasBackend(const std::vector<File>& files, const std::function<const hcl::Source&(size_t)>& sourceOf);

// The `hasBackend` method: "true" or "false".
std::string hasBackendJson(const std::vector<File>& files);

}  // namespace tfh
