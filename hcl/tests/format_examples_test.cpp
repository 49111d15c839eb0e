// Every example pair of the shared formatter examples, byte for byte, and
// idempotence of the formatter over the expected outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hcl/format.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

struct Pair {
  std::string name;
  std::string in;
  std::string out;
};

// Matches files by name: lists.in.hcl has the stem lists and is paired with lists.out.hcl. An
// input without an output file is left out silently.
std::vector<Pair> loadPairs(const fs::path& dir) {
  std::vector<Pair> pairs;
  const std::string suffix = ".in.hcl";
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // The length test comes first because the subtraction after it would wrap around for a name
    // shorter than the suffix.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string stem = file.substr(0, file.size() - suffix.size());
    const fs::path outPath = dir / (stem + ".out.hcl");
    if (!fs::exists(outPath)) continue;
    pairs.push_back({stem, testsupport::readFile(entry.path()), testsupport::readFile(outPath)});
  }
  // Directory iteration has no specified order; sorting keeps the order of failures stable.
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.name < b.name; });
  return pairs;
}

// Shows line ends and tabs so that a failing comparison is readable.
std::string visible(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\r') r += "\\r";
    else if (c == '\t') r += "\\t";
    else if (c == '\n') r += "$\n";
    else r += c;
  }
  return r;
}

TEST(FormatExamples, EveryPairByteForByteAndIdempotent) {
  const fs::path dir = fs::path(TFH_SHARED_DIR) / "format-examples";
  // A missing directory skips the test, but one that exists without a single pair fails below, so
  // a renamed suffix cannot pass unnoticed.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "formatter examples not found at " << dir.string();
  const std::vector<Pair> pairs = loadPairs(dir);
  ASSERT_FALSE(pairs.empty()) << "no example pairs in " << dir.string();
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const std::string got = hcl::formatText(p.in);
    EXPECT_EQ(got, p.out) << "got:\n" << visible(got) << "\nwant:\n" << visible(p.out);
    // Starts from the expected text, not from got, so this check means something even when the
    // first one failed.
    const std::string again = hcl::formatText(p.out);
    EXPECT_EQ(again, p.out) << "formatting the expected output changed it:\n" << visible(again);
  }
}

}  // namespace
