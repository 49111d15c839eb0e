// The sample configurations as file sets: every directory of the corpus
// with its .tf, .tf.json and .tofu files, named by their path in the corpus
// (as the host would name them), directories and files in sorted order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/file.h"
#include "tests/support/files.h"

namespace testsupport {

inline bool configName(const std::string& name) {
  auto ends = [&](std::string_view s) { return name.size() >= s.size() && name.substr(name.size() - s.size()) == s; };
  return ends(".tf") || ends(".tf.json") || ends(".tofu");
}

// Directory (relative to the corpus) -> its configuration files.
inline std::map<std::string, std::vector<tfh::File>> corpusFileSets(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<tfh::File>> sets;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && configName(e.path().filename().string())) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    sets[fs::relative(p.parent_path(), root).generic_string()].push_back(
        tfh::File{fs::relative(p, root).generic_string(), readFile(p)});
  }
  return sets;
}

}  // namespace testsupport
