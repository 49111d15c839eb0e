// Whether a file set declares where its state is kept.
#pragma once

#include <functional>
#include <vector>

#include "helper/core/file.h"

namespace hcl {
struct Body;
}

namespace tfh {

// True at the first file that declares a backend: a JSON-syntax file (a name
// longer than four characters ending in ".json") that parses without errors
// and has a top-level "terraform" block with a "backend" or "cloud"
// property; any other file whose native parse (errors ignored, the partial
// body used) has a top-level `terraform` block with a direct nested
// `backend` or `cloud` block.
bool HasBackend(const std::vector<File>& files);

// The same, with the native bodies taken from parses the caller already
// made: nativeBody(i) is the top-level body of files[i], parsed as native
// syntax from byte 0 (asked only for the files that are not JSON).
bool HasBackend(const std::vector<File>& files, const std::function<const hcl::Body&(size_t)>& nativeBody);

// The `hasBackend` method: "true" or "false".
std::string hasBackendJson(const std::vector<File>& files);

}  // namespace tfh
