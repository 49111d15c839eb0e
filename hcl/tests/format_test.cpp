// Formatter behaviour beyond the shared example pairs: ends of files, byte
// order marks, column counting, namespaced calls and hostile input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hcl/format.h"
#include "hcl/lexer.h"

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string want;
};

// White space at the very end of the text is kept, while white space elsewhere is laid out anew.
// Equals signs on neighbouring lines are aligned, as in the CRLF row, where a gets a second space
// to match bb; a line with a one-line block ends such a group.
TEST(Format, EdgesOfTheText) {
  // Literals are split after a hex escape when the next character is a hex digit: without the
  // split, the a of a=1 would be read as part of the escape for the last byte of the mark.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"only a line end", "\n", "\n"},
      {"blank lines with white space", "  \n\t\n", "\n\n"},
      {"byte order mark kept", "\xEF\xBB\xBF" "a=1\n", "\xEF\xBB\xBF" "a = 1\n"},
      {"byte order mark before an indented line", "\xEF\xBB\xBF  a=1\n", "\xEF\xBB\xBF" "a = 1\n"},
      {"trailing comment without final line end", "a=1   # c  ", "a = 1 # c  "},
      {"white space before the end kept", "x {\n}   ", "x {\n}   "},
      {"white space after a final comment kept once", "# c\n  ", "# c\n  "},
      {"white space after a final line end kept", "a=1\n\t ", "a = 1\n\t "},
      {"CRLF inside comments kept", "a = 1 # c\r\nbb = 2 # d\r\n", "a  = 1 # c\r\nbb = 2 # d\r\n"},
      {"namespaced function call", "v = provider :: aws :: arn_parse ( x )\n", "v = provider::aws::arn_parse(x)\n"},
      {"multi-line block comment keeps its lines", "x {\n/* a\n     b */ y = 1\n}\n", "x {\n  /* a\n     b */ y = 1\n}\n"},
      // The line end after the inner closing marker is inside the "${ }":
      // it cuts the line, which leaves the first line unbalanced.
      {"heredoc inside a heredoc interpolation", "x = <<A\n${ f(<<B\n  in\nB\n) }\nA\nyy = 1\n",
       "x = <<A\n${f(<<B\n  in\nB\n)}\nA\nyy = 1\n"},
      {"line comment inside a heredoc interpolation cuts the line",
       "x {\n  a = <<E\n${f( # c\n      1)}\nE\n  b = 2\n}\n", "x {\n  a = <<E\n${f( # c\n1)}\nE\nb = 2\n}\n"},
      {"brackets before the heredoc opener count, those after it do not",
       "b {\n  x = f(<<E\n${g(\n1,\n2)}\nE\n  )\n}\n", "b {\n  x = f(<<E\n${g(\n    1,\n2)}\nE\n)\n}\n"},
      {"newline inside an interpolation",
       "a = \"${\nx\n}\"\nbb = 1\n", "a = \"${\n  x\n}\"\nbb = 1\n"},
      {"alignment group of a one-line-block line breaks", "a = 1\nb { c = 2 }\ndd = 3\n",
       "a = 1\nb { c = 2 }\ndd = 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = hcl::formatText(c.in);
    EXPECT_EQ(got, c.want);
    // Formats the actual output again, so a row can fail on its layout and still show whether that
    // layout is stable.
    EXPECT_EQ(hcl::formatText(got), got) << "not idempotent";
  }
}

// The first text ends in spaces without a line end, so the tokens alone must carry enough to
// restore trailing white space.
TEST(Format, TokensAloneGiveTheSameLayout) {
  const std::vector<std::string> texts = {
      "a  =  1   ",
      "resource \"a\" \"b\" {\n\tx=1 # c\n\tyyy = [1,2]\n}\n",
      "x = <<EOT\n  body\nEOT\n",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const hcl::Tokens toks = hcl::lex(t);
    EXPECT_EQ(hcl::format(toks), hcl::format(t, toks));
    EXPECT_EQ(hcl::format(toks), hcl::formatText(t));
  }
}

TEST(Format, LimitedOutput) {
  const std::string text = "x = [\n  1,\n]\n";
  const hcl::Tokens toks = hcl::lex(text);
  auto fits = hcl::formatLimited(text, toks, 100);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(*fits, hcl::formatText(text));
  // The result is 13 bytes long, so a limit of 5 must give no value, not a shortened text.
  EXPECT_FALSE(hcl::formatLimited(text, toks, 5).has_value());

  // Deep nesting over many short lines grows quadratically; the limit stops
  // it early.
  std::string deep = "x = ";
  // The input is about 64 kB, which puts the limit near 2 MB. At two spaces a level, each of the
  // 20000 inner lines gets 1800 spaces, about 36 MB in all.
  for (int i = 0; i < 900; ++i) deep += "[\n";
  for (int i = 0; i < 20000; ++i) deep += "1,\n";
  for (int i = 0; i < 900; ++i) deep += "]\n";
  const hcl::Tokens deepToks = hcl::lex(deep);
  EXPECT_FALSE(hcl::formatLimited(deep, deepToks, deep.size() * 32).has_value());
  // Shows that the unlimited output really exceeds the bound, so the empty result above comes from
  // the limit.
  EXPECT_GT(hcl::format(deep, deepToks).size(), deep.size() * 32);
}

// The width counts grapheme clusters, neither bytes nor terminal cells: each CJK character counts
// as one, and so does a CRLF pair.
TEST(Format, GraphemeWidth) {
  struct W {
    std::string s;
    size_t want;
  };
  const std::vector<W> cases = {
      {"", 0},
      {"abc", 3},
      {"\"gr\xC3\xB6\xC3\x9F" "e\"", 7},
      {"\"e\xCC\x81\"", 3},                      // e + combining acute
      {"\"\xE6\x97\xA5\xE6\x9C\xAC\"", 4},        // two CJK characters
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},   // thumbs up with skin tone
      {"\r\n", 1},
      {"a\xFF" "b", 3},                          // an invalid byte counts as one
  };
  for (const W& w : cases) {
    SCOPED_TRACE(w.s);
    EXPECT_EQ(hcl::graphemeWidth(w.s), w.want);
  }
}

TEST(Format, HostileInputNeverBreaksIt) {
  // Deep nesting, unbalanced brackets, unterminated strings and heredocs,
  // stray closers and random bytes: formatting still returns, and keeps
  // every token byte.
  std::vector<std::string> texts = {
      std::string(200000, '['),
      std::string(200000, ')') + "\n" + std::string(1000, '{'),
      "a = \"unterminated\n  b = 1\n",
      "x = <<EOT\nno end\n",
      "}}}\n  ]]]\n\t)))\n",
      "= = =\n==\n",
      "${ %{ ~} }",
      "a = 1 /* never closed\n b = 2\n",
  };
  // The fixed seed and the plain remainder make the same 300 texts on every platform, which a
  // standard distribution would not promise.
  std::mt19937 rng(7);
  // Bytes are drawn one at a time, so the two bytes of é often come apart and give invalid UTF-8.
  const std::string alphabet = "ab1 \t\n\r{}[]()\"$%<-#/*=,.:?!~\\EOT\xC3\xA9\xFF";
  for (int n = 0; n < 300; ++n) {
    std::string s;
    const size_t len = rng() % 200;
    for (size_t i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
    texts.push_back(s);
  }
  // Removes only spaces and tabs. Both a=1 and a = 1 become a=1, but line ends stay, so the
  // formatter may neither add nor drop one.
  auto ink = [](const std::string& s) {
    std::string r;
    for (char c : s)
      if (c != ' ' && c != '\t') r += c;
    return r;
  };
  for (const std::string& t : texts) {
    // Some texts are 200000 bytes long, so only their beginning goes into the trace.
    SCOPED_TRACE(t.substr(0, 60));
    EXPECT_EQ(ink(hcl::formatText(t)), ink(t));
  }
}

}  // namespace
