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

enum class Naming { pathInCorpus, fileName };

// Folder (relative to the corpus) -> the files of that folder that `keep`
// takes, sorted by name; files at the corpus's top (its README and manifest)
// belong to no set.
template <class Keep>
std::map<std::string, std::vector<tfh::File>> fileSets(const std::filesystem::path& root, Keep keep, Naming naming) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<tfh::File>> sets;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().parent_path() == root || !keep(e.path().filename().string())) continue;
    std::string name = naming == Naming::fileName ? e.path().filename().string()
                                                  : fs::relative(e.path(), root).generic_string();
    sets[fs::relative(e.path().parent_path(), root).generic_string()].push_back(
        tfh::File{std::move(name), readFile(e.path())});
  }
  for (auto& [dir, files] : sets) {
    std::sort(files.begin(), files.end(), [](const tfh::File& x, const tfh::File& y) { return x.name < y.name; });
  }
  return sets;
}

// Directory (relative to the corpus) -> its configuration files.
inline std::map<std::string, std::vector<tfh::File>> corpusFileSets(const std::filesystem::path& root) {
  return fileSets(root, configName, Naming::pathInCorpus);
}

#ifdef TFH_SHARED_DIR
inline std::filesystem::path corpusDir() { return sharedDir() / "corpus"; }

// Folder (relative to the corpus) -> all its files. Empty when the corpus is
// absent.
inline std::map<std::string, std::vector<tfh::File>> corpusSets() {
  if (!std::filesystem::is_directory(corpusDir())) return {};
  return fileSets(corpusDir(), [](const std::string&) { return true; }, Naming::fileName);
}
#endif

}  // namespace testsupport
