// The environment report of a file set: the `env` method.
#pragma once

#include <string>
#include <vector>

#include "helper/core/file.h"
#include "helper/env/records.h"

namespace tfh {

// Declared variables, the variable files with the values they set, the
// backend and the required providers. It never fails: unreadable files give
// what could still be read. It never shows a secret: the default of a
// sensitive variable and every value set for it are masked, and so are the
// backend settings that look secret.
EnvInfo Environment(const std::vector<File>& files);

// The `env` method's answer: Environment as JSON.
std::string envJson(const std::vector<File>& files);

}  // namespace tfh
