// The sample configurations beside the project as file sets: each folder of
// ../shared/corpus holding files is one set, its files named as the host
// sends them (the file name alone) and sorted by name.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helper/core/file.h"
#include "tests/support/files.h"

namespace testsupport {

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
