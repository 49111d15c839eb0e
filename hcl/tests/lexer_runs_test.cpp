// The lexer scans names, blanks, string text and heredoc text many bytes at a
// time; these tests put runs of every length up to a few blocks at the start,
// the middle and the very end of a text, and count columns across multi-byte
// characters, so that every way a run can end is checked against plain
// expectations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hcl/format.h"
#include "hcl/lexer.h"

namespace hcl {
namespace {

using TT = TokenType;

struct Want {
  TT type;
  std::string bytes;
  int32_t line;
  int32_t column;
};

std::string describe(const Tokens& t) {
  std::string s;
  for (size_t i = 0; i < t.size(); ++i) {
    const Pos p = t.start(i);
    s += std::string(tokenTypeName(t.type(i))) + "(" + std::string(t.bytes(i)) + ")@" + std::to_string(p.line) +
         ":" + std::to_string(p.column) + " ";
  }
  return s;
}

void expectTokens(const std::string& text, const std::vector<Want>& want, const std::string& what) {
  const Tokens t = lex(text);
  ASSERT_EQ(t.size(), want.size() + 1) << what << ": " << describe(t);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(t.type(i), want[i].type) << what << ", token " << i << ": " << describe(t);
    EXPECT_EQ(t.bytes(i), want[i].bytes) << what << ", token " << i;
    EXPECT_EQ(t.start(i).line, want[i].line) << what << ", token " << i;
    EXPECT_EQ(t.start(i).column, want[i].column) << what << ", token " << i;
    EXPECT_EQ(t.start(i).byte, static_cast<int64_t>(t.offset(i))) << what;
  }
  EXPECT_EQ(t.type(want.size()), TT::Eof) << what;
  EXPECT_EQ(t.offset(want.size()), text.size()) << what;
}

// What follows a run: nothing (the run ends the text), a line break (the
// usual last byte), a blank, an operator.
struct Tail {
  const char* name;
  std::string text;
  std::vector<TT> types;
};

const std::vector<Tail>& tails() {
  static const std::vector<Tail> t = {
      {"at the end", "", {}},
      {"before a line break", "\n", {TT::Newline}},
      {"before a blank and a name", " z\n", {TT::Ident, TT::Newline}},
      {"before an operator", "=1", {TT::Equal, TT::NumberLit}},
  };
  return t;
}

int32_t leadingBlanks(const Tail& tail) { return !tail.text.empty() && tail.text[0] == ' ' ? 1 : 0; }

void expectTail(const Tokens& t, size_t from, const Tail& tail, const std::string& what) {
  ASSERT_EQ(t.size(), from + tail.types.size() + 1) << what << ": " << describe(t);
  for (size_t k = 0; k < tail.types.size(); ++k) EXPECT_EQ(t.type(from + k), tail.types[k]) << what;
}

constexpr size_t kLongest = 150;  // past two 64-byte blocks

TEST(LexerRuns, NamesOfEveryLength) {
  for (size_t len = 1; len <= kLongest; ++len) {
    std::string name(len, 'n');
    for (size_t k = 1; k < len; k += 7) name[k] = "_-9Zq"[k % 5];
    for (const Tail& tail : tails()) {
      const std::string what = "name of " + std::to_string(len) + " bytes " + tail.name;
      const std::string text = name + tail.text;
      const Tokens t = lex(text);
      ASSERT_GE(t.size(), 2u) << what;
      EXPECT_EQ(t.type(0), TT::Ident) << what;
      EXPECT_EQ(t.bytes(0), name) << what;
      expectTail(t, 1, tail, what);
      if (!tail.types.empty()) {
        EXPECT_EQ(t.start(1).column, static_cast<int32_t>(len) + leadingBlanks(tail) + 1) << what;
      }
    }
    // A name going on in a non-ASCII letter stays one token, whatever its
    // ASCII part's length.
    const std::string text = name + "\xC3\xA9x = 1\n";
    const Tokens t = lex(text);
    EXPECT_EQ(t.bytes(0), name + "\xC3\xA9x") << len;
    EXPECT_EQ(t.start(1).column, static_cast<int32_t>(len) + 4) << len;
  }
}

TEST(LexerRuns, BlanksOfEveryLength) {
  for (size_t len = 1; len <= kLongest; ++len) {
    std::string blanks(len, ' ');
    for (size_t k = 0; k < len; k += 5) blanks[k] = '\t';
    for (const Tail& tail : tails()) {
      const std::string what = std::to_string(len) + " blanks " + tail.name;
      // After a name, and as a line's indentation.
      const std::string afterName = "a" + blanks + tail.text;
      const Tokens a = lex(afterName);
      EXPECT_EQ(a.bytes(0), "a") << what;
      expectTail(a, 1, tail, what);
      if (!tail.types.empty()) {
        EXPECT_EQ(a.start(1).column, static_cast<int32_t>(len) + leadingBlanks(tail) + 2) << what;
      }
      const std::string indented = "{\n" + blanks + "b" + tail.text;
      const Tokens b = lex(indented);
      ASSERT_GE(b.size(), 3u) << what;
      EXPECT_EQ(b.bytes(2), "b") << what;
      EXPECT_EQ(b.start(2).line, 2) << what;
      EXPECT_EQ(b.start(2).column, static_cast<int32_t>(len) + 1) << what;
      expectTail(b, 3, tail, what);
    }
  }
}

TEST(LexerRuns, StringTextOfEveryLength) {
  for (size_t len = 0; len <= kLongest; ++len) {
    const std::string plain(len, 's');
    const std::string what = "string of " + std::to_string(len) + " bytes";
    std::vector<Want> want = {{TT::OQuote, "\"", 1, 1}};
    if (len > 0) want.push_back({TT::QuotedLit, plain, 1, 2});
    want.push_back({TT::CQuote, "\"", 1, static_cast<int32_t>(len) + 2});
    expectTokens("\"" + plain + "\"", want, what);
    // Unterminated: the text runs to the end of the input.
    std::vector<Want> open = {{TT::OQuote, "\"", 1, 1}};
    if (len > 0) open.push_back({TT::QuotedLit, plain, 1, 2});
    expectTokens("\"" + plain, open, what + ", unterminated");

    // Every kind of byte that ends or continues plain text, after `len`
    // plain bytes and before more of them.
    const std::string after(len % 23, 't');
    const auto n = static_cast<int32_t>(len);
    const auto na = static_cast<int32_t>(after.size());
    std::vector<Want> interp = {{TT::OQuote, "\"", 1, 1}};
    if (len > 0) interp.push_back({TT::QuotedLit, plain, 1, 2});
    interp.push_back({TT::TemplateInterp, "${", 1, n + 2});
    interp.push_back({TT::Ident, "x", 1, n + 4});
    interp.push_back({TT::TemplateSeqEnd, "}", 1, n + 5});
    if (na > 0) interp.push_back({TT::QuotedLit, after, 1, n + 6});
    interp.push_back({TT::CQuote, "\"", 1, n + na + 6});
    expectTokens("\"" + plain + "${x}" + after + "\"", interp, what + ", interpolation");
    expectTokens("\"" + plain + "\\\"" + after + "\xC3\xA9" + after + "\"",
                 {{TT::OQuote, "\"", 1, 1},
                  {TT::QuotedLit, plain + "\\\"" + after + "\xC3\xA9" + after, 1, 2},
                  {TT::CQuote, "\"", 1, static_cast<int32_t>(len + 2 * after.size()) + 5}},
                 what + ", escape and non-ASCII letter");
    if (len == 0) continue;  // (a line break right after the quote is its own case)
    std::vector<Want> broken = {
        {TT::OQuote, "\"", 1, 1}, {TT::QuotedLit, plain, 1, 2}, {TT::QuotedNewline, "\n", 1, n + 2}};
    if (na > 0) broken.push_back({TT::QuotedLit, after, 2, 1});
    broken.push_back({TT::CQuote, "\"", 2, na + 1});
    broken.push_back({TT::Newline, "\n", 2, na + 2});
    expectTokens("\"" + plain + "\n" + after + "\"\n", broken, what + ", line break");
  }
}

TEST(LexerRuns, HeredocLinesOfEveryLength) {
  for (size_t len = 0; len <= kLongest; ++len) {
    const std::string plain(len, 'h');
    const std::string what = "heredoc line of " + std::to_string(len) + " bytes";
    expectTokens("<<EOT\n" + plain + "\n" + plain + "\r\nEOT\n",
                 {{TT::OHeredoc, "<<EOT\n", 1, 1},
                  {TT::StringLit, plain + "\n", 2, 1},
                  {TT::StringLit, plain + "\r\n", 3, 1},
                  {TT::CHeredoc, "EOT", 4, 1},
                  {TT::Newline, "\n", 4, 4}},
                 what);
    const auto n = static_cast<int32_t>(len);
    std::vector<Want> interp = {{TT::OHeredoc, "<<EOT\n", 1, 1}};
    if (len > 0) interp.push_back({TT::StringLit, plain, 2, 1});
    interp.push_back({TT::TemplateInterp, "${", 2, n + 1});
    interp.push_back({TT::Ident, "x", 2, n + 3});
    interp.push_back({TT::TemplateSeqEnd, "}", 2, n + 4});
    interp.push_back({TT::StringLit, "\xC3\xA9" + plain + "\n", 2, n + 5});
    interp.push_back({TT::CHeredoc, "EOT", 3, 1});
    interp.push_back({TT::Newline, "\n", 3, 4});
    expectTokens("<<EOT\n" + plain + "${x}\xC3\xA9" + plain + "\nEOT\n", interp, what + ", interpolation");
  }
}

TEST(LexerRuns, CommentsOfEveryLength) {
  for (size_t len = 0; len <= kLongest; ++len) {
    const std::string body(len, 'c');
    const std::string what = "comment of " + std::to_string(len) + " bytes";
    expectTokens("# " + body + "\nx", {{TT::Comment, "# " + body + "\n", 1, 1}, {TT::Ident, "x", 2, 1}}, what);
    expectTokens("// " + body, {{TT::Comment, "// " + body, 1, 1}}, what + " at the end");
    // A block comment over lines, with a non-ASCII letter in its last line.
    expectTokens("/* " + body + "\r\n" + body + "\xC3\xA9 */ x",
                 {{TT::Comment, "/* " + body + "\r\n" + body + "\xC3\xA9 */", 1, 1},
                  {TT::Ident, "x", 2, static_cast<int32_t>(len) + 6}},
                 what + ", block");
  }
}

// Columns count user-perceived characters: a mark joins the letter before it
// (ASCII or not), an invalid byte stands alone, "\r\n" ends a line and a lone
// "\r" is a character. Runs long enough to be counted a block at a time are
// included on either side of such characters.
TEST(LexerRuns, ColumnsAcrossCharacters) {
  const std::string runA(40, 'a');
  struct Case {
    const char* name;
    std::string text;
    int32_t line, column;  // position after the text, from 1:1
  };
  const std::vector<Case> cases = {
      {"plain", runA, 1, 41},
      {"letter then a long run", "\xC3\xA9" + runA, 1, 42},
      {"long run then a combining mark", runA + "\xCC\x81", 1, 41},
      {"combining mark then a long run", "e\xCC\x81" + runA, 1, 42},
      {"letter, long run, combining mark", "\xC3\xA9" + runA + "\xCC\x81", 1, 42},
      {"line break, long run, combining mark", runA + "\n" + runA + "\xCC\x81", 2, 41},
      {"mark on a non-ASCII letter", "\xC3\xA9\xCC\x81" + runA, 1, 42},
      {"invalid bytes", "\xFF\xFE" + runA + "\xC3", 1, 44},
      {"emoji with modifier", runA + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" + runA, 1, 82},
      {"wide characters", "\xE4\xB8\xAD\xE6\x96\x87" + runA, 1, 43},
      {"line breaks", runA + "\r\n" + runA + "\n" + "\xC3\xA9", 3, 2},
      {"lone carriage return", runA + "\r" + runA, 1, 82},
      {"carriage return before a mark", "a\r\xCC\x81" + runA, 1, 44},
  };
  for (const Case& c : cases) {
    const Pos p = advancePos(Pos{}, c.text);
    EXPECT_EQ(p.byte, static_cast<int64_t>(c.text.size())) << c.name;
    EXPECT_EQ(p.line, c.line) << c.name;
    EXPECT_EQ(p.column, c.column) << c.name;
    // The same count for a token that follows the text in a comment.
    const std::string inComment = "/*" + c.text + "*/x";
    const Tokens t = lex(inComment);
    ASSERT_EQ(t.size(), 3u) << c.name;
    EXPECT_EQ(t.start(1).line, c.line) << c.name;
    EXPECT_EQ(t.start(1).column, c.column + (c.line == 1 ? 4 : 2)) << c.name;
  }
}

// Texts held in buffers of exactly their size, so that a sanitizer build
// reports any read past the end of a run that ends the text.
TEST(LexerRuns, RunsEndingAnExactBuffer) {
  const std::vector<std::string> shapes = {"n", " ", "\"s", "# c", "<<EOT\nh", "x = \"${a}", "/* c", "1.5e"};
  for (const std::string& shape : shapes) {
    for (size_t len = 1; len <= 70; ++len) {
      std::string text = shape;
      while (text.size() < shape.size() + len) text += shape.back();
      std::unique_ptr<char[]> exact(new char[text.size()]);
      std::memcpy(exact.get(), text.data(), text.size());
      const std::string_view view(exact.get(), text.size());
      const Tokens t = lex(view);
      ASSERT_FALSE(t.empty());
      EXPECT_EQ(t.type(t.size() - 1), TT::Eof) << text;
      EXPECT_EQ(t.offset(t.size() - 1), text.size()) << text;
      EXPECT_EQ(format(view, t).empty(), false) << text;
    }
  }
}

// Alignment measures cells in columns; tokens of plain ASCII are measured by
// their length, the rest character by character.
TEST(LexerRuns, AlignmentWidthsOfMixedTokens) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"non-ASCII name", "\xC3\xA9\xC3\xA9 = 1\nabc = 2\n", "\xC3\xA9\xC3\xA9  = 1\nabc = 2\n"},
      {"non-ASCII string before a comment", "a = \"\xC3\xA9\" # x\nb = \"ee\" # y\n",
       "a = \"\xC3\xA9\"  # x\nb = \"ee\" # y\n"},
      {"invalid byte in a string", "a = \"\xFF\" # x\nb = 1 # y\n", "a = \"\xFF\" # x\nb = 1   # y\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatText(c.in), c.want) << c.name;
}

// Some steps of the lexer write several tokens at once (a name with the
// blanks and equals sign after it, dotted names, a quoted string with a
// template sequence, a heredoc with its closing marker), and the last block
// of a text is lexed by other code than the rest: each shape is checked at
// the end of the text and with many lines after it.
TEST(LexerRuns, StepsOfSeveralTokens) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Want> want;
  };
  const std::vector<Case> cases = {
      {"name, blanks, equals sign", "ab   = 1\n",
       {{TT::Ident, "ab", 1, 1}, {TT::Equal, "=", 1, 6}, {TT::NumberLit, "1", 1, 8}, {TT::Newline, "\n", 1, 9}}},
      {"equals operator after a name", "a ==b\n",
       {{TT::Ident, "a", 1, 1}, {TT::EqualOp, "==", 1, 3}, {TT::Ident, "b", 1, 5}, {TT::Newline, "\n", 1, 6}}},
      {"dotted names", "a.b.c1..d\n",
       {{TT::Ident, "a", 1, 1},
        {TT::Dot, ".", 1, 2},
        {TT::Ident, "b", 1, 3},
        {TT::Dot, ".", 1, 4},
        {TT::Ident, "c1", 1, 5},
        {TT::Dot, ".", 1, 7},
        {TT::Dot, ".", 1, 8},
        {TT::Ident, "d", 1, 9},
        {TT::Newline, "\n", 1, 10}}},
      {"template in a quoted string", "a = \"x${b}y\"\n",
       {{TT::Ident, "a", 1, 1},
        {TT::Equal, "=", 1, 3},
        {TT::OQuote, "\"", 1, 5},
        {TT::QuotedLit, "x", 1, 6},
        {TT::TemplateInterp, "${", 1, 7},
        {TT::Ident, "b", 1, 9},
        {TT::TemplateSeqEnd, "}", 1, 10},
        {TT::QuotedLit, "y", 1, 11},
        {TT::CQuote, "\"", 1, 12},
        {TT::Newline, "\n", 1, 13}}},
      {"directive and text with a sign after it", "\"%{~if a}#$\"\n",
       {{TT::OQuote, "\"", 1, 1},
        {TT::TemplateControl, "%{~", 1, 2},
        {TT::Ident, "if", 1, 5},
        {TT::Ident, "a", 1, 8},
        {TT::TemplateSeqEnd, "}", 1, 9},
        {TT::QuotedLit, "#", 1, 10},
        {TT::QuotedLit, "$", 1, 11},
        {TT::CQuote, "\"", 1, 12},
        {TT::Newline, "\n", 1, 13}}},
      {"heredoc with a template and an indented marker", "v = <<-EOT\n  a ${b} c\n  EOT\n",
       {{TT::Ident, "v", 1, 1},
        {TT::Equal, "=", 1, 3},
        {TT::OHeredoc, "<<-EOT\n", 1, 5},
        {TT::StringLit, "  a ", 2, 1},
        {TT::TemplateInterp, "${", 2, 5},
        {TT::Ident, "b", 2, 7},
        {TT::TemplateSeqEnd, "}", 2, 8},
        {TT::StringLit, " c\n", 2, 9},
        {TT::CHeredoc, "  EOT", 3, 1},
        {TT::Newline, "\n", 3, 6}}},
      {"lines like the marker", "v = <<EOT\nEOTX\n EO\nEOT \nEOT\n",
       {{TT::Ident, "v", 1, 1},
        {TT::Equal, "=", 1, 3},
        {TT::OHeredoc, "<<EOT\n", 1, 5},
        {TT::StringLit, "EOTX\n", 2, 1},
        {TT::StringLit, " EO\n", 3, 1},
        {TT::CHeredoc, "EOT ", 4, 1},
        {TT::Newline, "\n", 4, 5},
        {TT::Ident, "EOT", 5, 1},
        {TT::Newline, "\n", 5, 4}}},
      {"block comment", "/* c */ x\n",
       {{TT::Comment, "/* c */", 1, 1}, {TT::Ident, "x", 1, 9}, {TT::Newline, "\n", 1, 10}}},
  };
  for (const Case& c : cases) {
    expectTokens(c.text, c.want, std::string(c.name) + ", at the end");
    std::string text = c.text;
    std::vector<Want> want = c.want;
    const int32_t lines = want.back().line;
    for (int k = 1; k <= 40; ++k) {
      text += "\n";
      want.push_back({TT::Newline, "\n", lines + k, 1});
    }
    expectTokens(text, want, std::string(c.name) + ", before more lines");
  }
}

}  // namespace
}  // namespace hcl
