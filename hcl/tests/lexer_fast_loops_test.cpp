// The lexer's fast loops (the main mode's run over common tokens, whole
// heredoc lines, the SIMD scans) must give exactly what its general step
// gives token by token. Held to it over the sample configurations and over
// mutated copies of them that put quotes, template signs, heredoc markers,
// line breaks, blanks and bad bytes in arbitrary places.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hcl/lexer.h"
#include "tests/support/files.h"

namespace hcl {
namespace {

namespace fs = std::filesystem;

std::string tokenText(const Tokens& t, size_t i) {
  const Range r = t.range(i);
  std::string bytes;
  for (char c : t.bytes(i).substr(0, 40)) bytes += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return std::string(tokenTypeName(t.type(i))) + " \"" + bytes + "\" at byte " + std::to_string(r.start.byte) +
         " line " + std::to_string(r.start.line) + " column " + std::to_string(r.start.column) + " to line " +
         std::to_string(r.end.line) + " column " + std::to_string(r.end.column);
}

// Compares every property of every token, and the diagnostics the lists
// imply; reports the first difference only.
::testing::AssertionResult sameTokens(const std::string& text, Pos start) {
  const Tokens fast = lex(text, start);
  const Tokens slow = lexStepByStep(text, start);
  const size_t n = std::min(fast.size(), slow.size());
  for (size_t i = 0; i < n; ++i) {
    const bool same = fast.type(i) == slow.type(i) && fast.offset(i) == slow.offset(i) &&
                      fast.length(i) == slow.length(i) && fast.range(i) == slow.range(i) &&
                      fast.endsInLineBreak(i) == slow.endsInLineBreak(i) && fast.plainAscii(i) == slow.plainAscii(i);
    if (!same)
      return ::testing::AssertionFailure() << "token " << i << ": fast loop " << tokenText(fast, i)
                                           << (fast.plainAscii(i) ? " (plain)" : "") << ", general step "
                                           << tokenText(slow, i) << (slow.plainAscii(i) ? " (plain)" : "");
  }
  if (fast.size() != slow.size())
    return ::testing::AssertionFailure() << fast.size() << " tokens from the fast loop, " << slow.size()
                                         << " from the general step";
  if (fast.hasSuspectTokens() != slow.hasSuspectTokens())
    return ::testing::AssertionFailure() << "suspect-token flags differ";
  Diagnostics df, ds;
  checkTokens(fast, df);
  checkTokens(slow, ds);
  if (diagnosticsText(df) != diagnosticsText(ds))
    return ::testing::AssertionFailure() << "diagnostics differ:\n"
                                         << diagnosticsText(df) << "\nagainst\n"
                                         << diagnosticsText(ds);
  return ::testing::AssertionSuccess();
}

// Where a text may be lexed from: the start of a file, and a column so far
// right that the tokens reach the columns a token's packed form cannot hold
// (from 2^24 - 1 on), which the list keeps aside.
const Pos kStarts[] = {Pos{}, Pos{100, 7, (1 << 24) - 64}};

std::vector<std::string> corpusTexts() {
  std::vector<std::string> out;
  const fs::path root = testsupport::sharedDir() / "corpus";
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".tf" || ext == ".tofu" || ext == ".tfvars" || ext == ".hcl"))
      paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) out.push_back(testsupport::readFile(p));
  return out;
}

#define REQUIRE_CORPUS()                                                                          \
  do {                                                                                            \
    if (!fs::is_directory(testsupport::sharedDir() / "corpus")) {                                 \
      GTEST_SKIP() << "sample configurations not found at " << (testsupport::sharedDir() / "corpus"); \
    }                                                                                             \
  } while (0)

TEST(LexerFastLoops, SameTokensAsTheGeneralStepOverTheCorpus) {
  REQUIRE_CORPUS();
  const std::vector<std::string> texts = corpusTexts();
  ASSERT_FALSE(texts.empty());
  for (size_t k = 0; k < texts.size(); ++k) {
    ASSERT_TRUE(sameTokens(texts[k], kStarts[0])) << "corpus file " << k;
    // The wide columns on some of them: it is the same loop with checks.
    if (k % 16 == 0) {
      ASSERT_TRUE(sameTokens(texts[k], kStarts[1])) << "corpus file " << k << ", wide columns";
    }
  }
}

// Pieces that change a lexer's mode or end one of its runs.
const char* const kPieces[] = {
    "\"",     "${",    "%{",      "}",         "~}",   "$${",   "%%{",     "$",     "<<EOT\n", "<<-EOT\n",
    "\nEOT\n", "EOT",   "  EOT \n", "\n",        "\r\n", "\r",    " ",       "\t",    "   =  ",  "\\",
    "\\\"",   "#",     "//",      "/*",        "*/",   "\xff",  "\xc3",    "\xc3\xa9", "e\xcc\x81", "\xe2\x80\x9c",
    "\xe6\x97\xa5", "\xe2\x80\x83", "a.b.c", "...", "::", "=>", "==", "<<",    "1.5e+3", "x-1",
    "{",      "[",     "(",       "\v",        "\f",   "`",     "'",       ";",     "&",       "|",
};

std::string mutate(std::string text, std::mt19937& rng) {
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const size_t edits = 1 + pick(6);
  for (size_t e = 0; e < edits; ++e) {
    const size_t at = text.empty() ? 0 : pick(text.size() + 1);
    switch (pick(4)) {
      case 0:
      case 1: text.insert(at, kPieces[pick(std::size(kPieces))]); break;
      case 2:
        if (at < text.size()) text.erase(at, 1 + pick(std::min<size_t>(32, text.size() - at)));
        break;
      case 3:
        if (at < text.size()) text[at] = static_cast<char>(pick(256));
        break;
    }
  }
  // Often cut short: runs that meet the end of the text take other paths.
  if (!text.empty() && pick(3) == 0) text.resize(pick(text.size()));
  return text;
}

TEST(LexerFastLoops, SameTokensAsTheGeneralStepOverMutatedTexts) {
  std::vector<std::string> seeds = {
      "resource \"a\" \"b\" {\n  name   = \"x-${var.y}-z\"\n  tags = { k = [1, 2.5, -3] }\n}\n",
      "x = <<-EOT\n  line ${a.b} and %{ if c }d%{ endif }\n  EOT\ny = \"\\\"q\\u00e9\" # c\r\n",
      "/* a\n b */ v = a.b[0].c[*].d # \xc3\xa9\n",
  };
  if (fs::is_directory(testsupport::sharedDir() / "corpus")) {
    std::vector<std::string> corpus = corpusTexts();
    for (size_t k = 0; k < corpus.size(); k += 4) seeds.push_back(std::move(corpus[k]));
  }
  std::mt19937 rng(20261224);
  for (size_t k = 0; k < seeds.size(); ++k) {
    const int rounds = k < 3 ? 400 : 3;
    for (int r = 0; r < rounds; ++r) {
      const std::string text = mutate(seeds[k], rng);
      ASSERT_TRUE(sameTokens(text, kStarts[r % 2])) << "seed " << k << ", round " << r << ":\n" << text;
    }
  }
}

}  // namespace
}  // namespace hcl
