// RoundTrip over every native file of the shared sample configurations: the
// reference text byte for byte (or the same error code), idempotence, and
// the output's tokens equal to the input's apart from white space.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hcl/lexer.h"
#include "helper/core/error.h"
#include "helper/doc/roundtrip.h"
#include "tests/support/files.h"

namespace tfh {
namespace {

namespace fs = std::filesystem;

// One line of the reference lists. A note takes precedence over text and error when the record is
// checked.
struct Expected {
  std::string file;
  std::optional<std::string> text;   // the reference roundTrip result
  std::optional<std::string> error;  // or its error code
  bool note = false;                 // no reference answer; must succeed
};

// On a bad line it sets problem and returns an empty list, dropping records already read; on
// success problem is left as it was, so the caller must pass it in empty.
std::vector<Expected> loadExpected(const fs::path& dir, std::string& problem) {
  std::vector<Expected> all;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the order of cases, and so of failures, the same
  // between runs.
  std::sort(files.begin(), files.end());
  // The parser is reused for each line, and its elements and strings are valid only until the next
  // parse. That is why the fields are copied into std::string before the loop goes on.
  simdjson::dom::parser parser;
  for (const fs::path& f : files) {
    std::istringstream lines(testsupport::readFile(f));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      simdjson::dom::element doc;
      if (parser.parse(line).get(doc)) {
        problem = "unreadable line in " + f.string();
        return {};
      }
      Expected e;
      std::string_view s;
      if (doc["file"].get_string().get(s)) {
        problem = "line without file in " + f.string();
        return {};
      }
      e.file = std::string(s);
      simdjson::dom::element v;
      // The presence of the key counts, whatever its value, unlike the two below, where a null or
      // another non-string leaves the field unset.
      if (!doc["note"].get(v)) e.note = true;
      if (!doc["roundTrip"].get(v) && v.is_string()) e.text = std::string(v.get_string().value());
      if (!doc["roundTripError"].get(v) && v.is_string()) e.error = std::string(v.get_string().value());
      all.push_back(std::move(e));
    }
  }
  return all;
}

// The tokens of a text without their positions: type and bytes.
std::vector<std::pair<hcl::TokenType, std::string_view>> tokenShape(std::string_view text) {
  // The pairs hold views and not copies, so the bytes they point to must outlive the returned
  // list.
  std::vector<std::pair<hcl::TokenType, std::string_view>> shape;
  for (const hcl::Token& t : hcl::lex(text)) shape.emplace_back(t.type, t.bytes);
  return shape;
}

// The line (1-based) and text of the first line where two texts differ.
std::string firstDifference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  // Counts the line breaks before the difference. For got "a\nb" and want "a\nc" the texts part at
  // byte 2, one break lies before it, and the line is 2.
  const size_t line = static_cast<size_t>(std::count(want.begin(), want.begin() + static_cast<long>(i), '\n')) + 1;
  auto lineAt = [i](const std::string& s) {
    // The search starts one byte before the difference, so a difference that falls on a line break
    // is shown with the line it ends, not with an empty one. At byte 0 the line starts at 0.
    const size_t b = s.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t start = (b == std::string::npos || i == 0) ? 0 : b + 1;
    const size_t e = s.find('\n', start);
    return s.substr(start, e == std::string::npos ? std::string::npos : e - start);
  };
  return "line " + std::to_string(line) + "\n  got:  " + lineAt(got) + "\n  want: " + lineAt(want);
}

// Loads the cases afresh before each test. A skip or a failed assert in SetUp also keeps the test
// body from running, so the bodies can rely on a non-empty list.
class RoundTripCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = fs::path(TFH_SHARED_DIR) / "corpus";
    const fs::path expected = fs::path(TFH_SHARED_DIR) / "corpus-expected";
    if (!fs::is_directory(corpus_) || !fs::is_directory(expected))
      GTEST_SKIP() << "sample configurations not found under " << TFH_SHARED_DIR;
    std::string problem;
    cases_ = loadExpected(expected, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_FALSE(cases_.empty()) << "no reference answers in " << expected.string();
  }

  fs::path corpus_;
  std::vector<Expected> cases_;
};

TEST_F(RoundTripCorpus, MatchesReferenceAnswers) {
  for (const Expected& e : cases_) {
    SCOPED_TRACE(e.file);
    const std::string text = testsupport::readFile(corpus_ / e.file);
    Result<std::string> got = RoundTrip(text);
    if (e.note) {
      EXPECT_TRUE(got.ok()) << got.error().message;
    } else if (e.text) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      // Compared inside EXPECT_TRUE so that a failure prints the differing line and not two whole
      // files.
      EXPECT_TRUE(*got == *e.text) << firstDifference(*got, *e.text);
    } else if (e.error) {
      ASSERT_FALSE(got.ok()) << "expected error " << *e.error;
      EXPECT_EQ(errCode(got.error()), *e.error);
      EXPECT_FALSE(got.error().message.empty());
    }
  }
}

// Needs no reference text: the properties must hold for whatever RoundTrip returns. Inputs it
// refuses are passed over here, as their error codes are compared in MatchesReferenceAnswers.
TEST_F(RoundTripCorpus, IdempotentAndChangesOnlyWhiteSpace) {
  for (const Expected& e : cases_) {
    const std::string text = testsupport::readFile(corpus_ / e.file);
    Result<std::string> once = RoundTrip(text);
    if (!once.ok()) continue;
    SCOPED_TRACE(e.file);
    Result<std::string> twice = RoundTrip(*once);
    ASSERT_TRUE(twice.ok()) << twice.error().message;
    EXPECT_TRUE(*twice == *once) << firstDifference(*twice, *once);
    // Compares with the original input, not the second pass, so a lost, added or reordered token
    // shows up even when the layout is stable.
    EXPECT_TRUE(tokenShape(*once) == tokenShape(text)) << "tokens changed";
  }
}

}  // namespace
}  // namespace tfh
