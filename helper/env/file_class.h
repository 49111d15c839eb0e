// What a file of the set is, by its name alone.
#pragma once

#include <string_view>

namespace tfh {

// A variable definitions file: the name ends in ".tfvars" or ".tfvars.json"
// (case-sensitive, as the pattern \.tfvars(\.json)?$ reads).
bool isVarFile(std::string_view name);

// The provider lock file: the name is exactly ".terraform.lock.hcl".
bool isLockFile(std::string_view name);

// A file in JSON syntax: the name ends in ".json".
bool isJsonName(std::string_view name);

}  // namespace tfh
