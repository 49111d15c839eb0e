#include "helper/env/file_class.h"

namespace tfh {

// The variable-file pattern is anchored at the end and has no other
// alternation than the optional ".json": two suffix tests say the same
// without a regular-expression match per file.
bool isVarFile(std::string_view name) {
  return name.ends_with(".tfvars") || name.ends_with(".tfvars.json");
}

bool isLockFile(std::string_view name) { return name == ".terraform.lock.hcl"; }

bool isJsonName(std::string_view name) { return name.ends_with(".json"); }

}  // namespace tfh
