// The sample configurations as file sets: every directory of the corpus
// is one set. corpusFileSets takes its .tf, .tf.json and .tofu files, named
// by their path in the corpus; corpusSets takes every file of a folder,
// named by its file name alone (as variable files and the lock file need).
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
#ifdef TFH_SHARED_DIR
inline std::filesystem::path corpusDir() { return sharedDir() / "corpus"; }

// Folder (relative to the corpus) -> its files. Empty when the corpus is
// absent.
inline std::map<std::string, std::vector<tfh::File>> corpusSets() {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<tfh::File>> sets;
  const fs::path root = corpusDir();
  if (!fs::is_directory(root)) return sets;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().parent_path() == root) continue;  // the corpus's README and manifest
    sets[fs::relative(e.path().parent_path(), root).generic_string()].push_back(
        tfh::File{e.path().filename().string(), readFile(e.path())});
  }
  for (auto& [dir, files] : sets) {
    std::sort(files.begin(), files.end(), [](const tfh::File& a, const tfh::File& b) { return a.name < b.name; });
  }
  return sets;
}
#endif

}  // namespace testsupport
