// The required providers with their constraints and locked versions.
#pragma once

#include <string_view>
#include <vector>

#include "helper/core/file.h"
#include "helper/env/config.h"
#include "helper/env/records.h"

namespace tfh {

// One entry per argument of every `required_providers` block nested in the
// `terraform` blocks, sorted by name: the source (default "hashicorp/" and
// the name), the version constraint, and the version that the lock file
// (`lockText`, native syntax) locks for a provider address ending in "/"
// and the source.
std::vector<ProviderInfo> providersOf(const std::vector<File>& files, std::string_view lockText);
std::vector<ProviderInfo> providersOf(const TerraformBlocks& tf, std::string_view lockText);

}  // namespace tfh
