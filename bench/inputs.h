// The texts the benchmarks run on: the sample configurations of
// ../shared/corpus that parse (when present beside the project) and the
// generated 10,000-resource configuration; and the memchr scan that the
// benchmarks report beside their figures, for scale.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/generate.h"
#include "hcl/parser.h"

namespace bench {

struct Input {
  std::vector<std::string> names;  // file names
  std::vector<std::string> texts;
  size_t bytes = 0;
};

// The native files of the sample configurations that parse cleanly (the
// round trip refuses the rest, and the methods then all do the same work);
// empty when the folder is absent.
inline const Input& corpus() {
  static Input in = [] {
    Input r;
    std::filesystem::path dir = std::filesystem::path(TFH_SHARED_DIR) / "corpus";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return r;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      auto ext = e.path().extension().string();
      if (ext != ".tf" && ext != ".tfvars" && ext != ".hcl" && ext != ".tofu") continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      std::string t = ss.str();
      if (hcl::parseConfig(t, "").diags.hasErrors()) continue;
      r.bytes += t.size();
      r.names.push_back(e.path().filename().string());
      r.texts.push_back(std::move(t));
    }
    return r;
  }();
  return in;
}

inline const Input& generated() {
  static Input in = [] {
    Input r;
    r.names.push_back("main.tf");
    r.texts.push_back(generateConfig(10000));
    r.bytes = r.texts[0].size();
    return r;
  }();
  return in;
}

// 0: the corpus, 1: the generated file.
inline const Input& pick(int which) { return which == 0 ? corpus() : generated(); }

// The line ends of s, found with memchr.
inline size_t countLines(std::string_view s) {
  size_t n = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
    ++n;
    ++p;
  }
  return n;
}

}  // namespace bench
