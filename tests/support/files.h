// Reading test inputs: whole files as bytes, and the folder of shared
// sample material beside the project (absent in a lone clone, where the
// tests that need it skip).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

#ifdef TFH_SHARED_DIR
inline std::filesystem::path sharedDir() { return std::filesystem::path(TFH_SHARED_DIR); }
#endif

}  // namespace testsupport
