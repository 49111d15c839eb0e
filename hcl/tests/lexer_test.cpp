/*
 * Checks the lexer's output against hand-written expectations: the kinds and bytes of tokens,
 * their positions, the diagnostics drawn from them, and its behaviour on very large inputs. The
 * sequence tests reduce tokens to type and bytes and compare them as text, while the position
 * tests look at ranges directly or recount them from the input with advancePos(). Tokens point
 * into the lexed text, so each test keeps that text alive while it reads them. Diagnostics come
 * from a separate step, checkTokens(), run over a finished token list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/lexer.h"

namespace hcl {
namespace {

using TT = TokenType;

// Holds its own copy of the bytes, so the list made by simple() does not depend on the Tokens
// object, which is gone once its loop ends.
struct Tok {
  TT type;
  std::string bytes;
};

std::vector<Tok> simple(std::string_view text) {
  std::vector<Tok> v;
  for (const Token& t : lex(text)) v.push_back({t.type, std::string(t.bytes)});
  return v;
}

// Comparing the lists as one string makes a failure print both sequences whole, and spares Tok an
// equality operator.
std::string show(const std::vector<Tok>& v) {
  std::string s;
  for (const auto& t : v) {
    s += tokenTypeName(t.type);
    s += "(";
    s += t.bytes;
    s += ") ";
  }
  return s;
}

struct TokCase {
  const char* name;
  // A std::string rather than a C string, because the NUL case needs its three bytes "a\0b" kept
  // whole.
  std::string input;
  std::vector<Tok> want;
};

TEST(Lexer, TokenSequences) {
  // In the template cases, braces are counted: in "${ {b=1}.b }" the inner brace is a CBrace and
  // only the outer one ends the sequence. A heredoc closes only on a marker line that ends in a
  // line break, so "EOT" at the very end of the text remains content, as does a marker following
  // an interpolation on its line. Blanks around the marker belong to the closing token, even
  // without the dash in the opener.
  const std::vector<TokCase> cases = {
      {"ident with dash and digits", "a-1 1-a",
       {{TT::Ident, "a-1"}, {TT::NumberLit, "1"}, {TT::Minus, "-"}, {TT::Ident, "a"}, {TT::Eof, ""}}},
      {"numbers", "1.e5 1.5.2 1. 0x10 1e 1..2 1E-3",
       {{TT::NumberLit, "1.e5"}, {TT::NumberLit, "1.5.2"}, {TT::NumberLit, "1"}, {TT::Dot, "."},
        {TT::NumberLit, "0"}, {TT::Ident, "x10"}, {TT::NumberLit, "1"}, {TT::Ident, "e"},
        {TT::NumberLit, "1..2"}, {TT::NumberLit, "1E-3"}, {TT::Eof, ""}}},
      {"dot number", ".5 ..",
       {{TT::Dot, "."}, {TT::NumberLit, "5"}, {TT::Dot, "."}, {TT::Dot, "."}, {TT::Eof, ""}}},
      {"operators", "== != >= <= && || :: ... => = < > ! ? : + - * / % ** ,",
       {{TT::EqualOp, "=="}, {TT::NotEqual, "!="}, {TT::GreaterThanEq, ">="}, {TT::LessThanEq, "<="},
        {TT::And, "&&"}, {TT::Or, "||"}, {TT::DoubleColon, "::"}, {TT::Ellipsis, "..."},
        {TT::FatArrow, "=>"}, {TT::Equal, "="}, {TT::LessThan, "<"}, {TT::GreaterThan, ">"},
        {TT::Bang, "!"}, {TT::Question, "?"}, {TT::Colon, ":"}, {TT::Plus, "+"}, {TT::Minus, "-"},
        {TT::Star, "*"}, {TT::Slash, "/"}, {TT::Percent, "%"}, {TT::Star, "*"}, {TT::Star, "*"},
        {TT::Comma, ","}, {TT::Eof, ""}}},
      {"error characters", "& | ^ ~ ; ` ' @ $ \\",
       {{TT::BitwiseAnd, "&"}, {TT::BitwiseOr, "|"}, {TT::BitwiseXor, "^"}, {TT::BitwiseNot, "~"},
        {TT::Semicolon, ";"}, {TT::Backtick, "`"}, {TT::Apostrophe, "'"}, {TT::Invalid, "@"},
        {TT::Invalid, "$"}, {TT::Invalid, "\\"}, {TT::Eof, ""}}},
      {"line comment with crlf takes the line break", "a = 1 # c\r\nb",
       {{TT::Ident, "a"}, {TT::Equal, "="}, {TT::NumberLit, "1"}, {TT::Comment, "# c\r\n"},
        {TT::Ident, "b"}, {TT::Eof, ""}}},
      {"comments", "// x\n/* a\nb */ c /* open",
       {{TT::Comment, "// x\n"}, {TT::Comment, "/* a\nb */"}, {TT::Ident, "c"}, {TT::Slash, "/"},
        {TT::Star, "*"}, {TT::Ident, "open"}, {TT::Eof, ""}}},
      {"comment at end without line break", "# c",
       {{TT::Comment, "# c"}, {TT::Eof, ""}}},
      {"newlines and lone cr", "a\r\nb\nc\rd",
       {{TT::Ident, "a"}, {TT::Newline, "\r\n"}, {TT::Ident, "b"}, {TT::Newline, "\n"}, {TT::Ident, "c"},
        {TT::Invalid, "\r"}, {TT::Ident, "d"}, {TT::Eof, ""}}},
      {"quoted template with escapes of template signs", "\"$${x} %%{y} $$ % $x\"",
       {{TT::OQuote, "\""}, {TT::QuotedLit, "$${"}, {TT::QuotedLit, "x} "}, {TT::QuotedLit, "%%{"},
        {TT::QuotedLit, "y} "}, {TT::QuotedLit, "$"}, {TT::QuotedLit, "$"}, {TT::QuotedLit, " "},
        {TT::QuotedLit, "%"}, {TT::QuotedLit, " "}, {TT::QuotedLit, "$"}, {TT::QuotedLit, "x"},
        {TT::CQuote, "\""}, {TT::Eof, ""}}},
      {"interpolation with nested braces", "\"a${ {b=1}.b }c\"",
       {{TT::OQuote, "\""}, {TT::QuotedLit, "a"}, {TT::TemplateInterp, "${"}, {TT::OBrace, "{"},
        {TT::Ident, "b"}, {TT::Equal, "="}, {TT::NumberLit, "1"}, {TT::CBrace, "}"}, {TT::Dot, "."},
        {TT::Ident, "b"}, {TT::TemplateSeqEnd, "}"}, {TT::QuotedLit, "c"}, {TT::CQuote, "\""},
        {TT::Eof, ""}}},
      {"strip markers and directives", "\"%{~ if x ~}y%{ endif }\"",
       {{TT::OQuote, "\""}, {TT::TemplateControl, "%{~"}, {TT::Ident, "if"}, {TT::Ident, "x"},
        {TT::TemplateSeqEnd, "~}"}, {TT::QuotedLit, "y"}, {TT::TemplateControl, "%{"},
        {TT::Ident, "endif"}, {TT::TemplateSeqEnd, "}"}, {TT::CQuote, "\""}, {TT::Eof, ""}}},
      {"tilde brace outside templates", "~}",
       {{TT::TemplateSeqEnd, "~}"}, {TT::Eof, ""}}},
      {"quoted escapes and newline", "\"a\\\"b\\n\nc\"",
       {{TT::OQuote, "\""}, {TT::QuotedLit, "a\\\"b\\n"}, {TT::QuotedNewline, "\n"}, {TT::QuotedLit, "c"},
        {TT::CQuote, "\""}, {TT::Eof, ""}}},
      {"backslash before line break", "\"a\\\nb\"",
       {{TT::OQuote, "\""}, {TT::QuotedLit, "a"}, {TT::Invalid, "\\"}, {TT::QuotedNewline, "\n"},
        {TT::QuotedLit, "b"}, {TT::CQuote, "\""}, {TT::Eof, ""}}},
      {"dollar at the end of an unterminated string", "\"ab$",
       {{TT::OQuote, "\""}, {TT::QuotedLit, "ab"}, {TT::Invalid, "$"}, {TT::Eof, ""}}},
      {"heredoc", "<<EOT\nhi ${x}\n  EOT  \nz",
       {{TT::OHeredoc, "<<EOT\n"}, {TT::StringLit, "hi "}, {TT::TemplateInterp, "${"}, {TT::Ident, "x"},
        {TT::TemplateSeqEnd, "}"}, {TT::StringLit, "\n"}, {TT::CHeredoc, "  EOT  "}, {TT::Newline, "\n"},
        {TT::Ident, "z"}, {TT::Eof, ""}}},
      {"indented heredoc with crlf", "<<-EOT\r\n  a\r\n  EOT\r\n",
       {{TT::OHeredoc, "<<-EOT\r\n"}, {TT::StringLit, "  a\r\n"}, {TT::CHeredoc, "  EOT"},
        {TT::Newline, "\r\n"}, {TT::Eof, ""}}},
      {"marker after an interpolation is content", "<<EOT\n${x}EOT\nEOT\n",
       {{TT::OHeredoc, "<<EOT\n"}, {TT::TemplateInterp, "${"}, {TT::Ident, "x"}, {TT::TemplateSeqEnd, "}"},
        {TT::StringLit, "EOT\n"}, {TT::CHeredoc, "EOT"}, {TT::Newline, "\n"}, {TT::Eof, ""}}},
      {"heredoc marker without final line break stays open", "<<EOT\nx\nEOT",
       {{TT::OHeredoc, "<<EOT\n"}, {TT::StringLit, "x\n"}, {TT::StringLit, "EOT"}, {TT::Eof, ""}}},
      {"heredoc lone cr swallows the rest", "<<EOT\na\rb\nEOT\n",
       {{TT::OHeredoc, "<<EOT\n"}, {TT::StringLit, "a"}, {TT::Invalid, "\rb\nEOT\n"}, {TT::Eof, ""}}},
      {"not a heredoc opener", "<<EOT x\n<< EOT\n",
       {{TT::LessThan, "<"}, {TT::LessThan, "<"}, {TT::Ident, "EOT"}, {TT::Ident, "x"}, {TT::Newline, "\n"},
        {TT::LessThan, "<"}, {TT::LessThan, "<"}, {TT::Ident, "EOT"}, {TT::Newline, "\n"}, {TT::Eof, ""}}},
      {"heredoc inside interpolation inside heredoc", "<<A\n${<<B\nin\nB\n}\nA\n",
       {{TT::OHeredoc, "<<A\n"}, {TT::TemplateInterp, "${"}, {TT::OHeredoc, "<<B\n"}, {TT::StringLit, "in\n"},
        {TT::CHeredoc, "B"}, {TT::Newline, "\n"}, {TT::TemplateSeqEnd, "}"}, {TT::StringLit, "\n"},
        {TT::CHeredoc, "A"}, {TT::Newline, "\n"}, {TT::Eof, ""}}},
      {"unicode identifiers and invalid characters", "é1 \xC2\xA0 \xFF x",
       {{TT::Ident, "é1"}, {TT::Invalid, "\xC2\xA0"}, {TT::BadUTF8, "\xFF"}, {TT::Ident, "x"}, {TT::Eof, ""}}},
      {"bad utf-8 inside a string", "\"a\xC3\"",
       {{TT::OQuote, "\""}, {TT::QuotedLit, "a"}, {TT::BadUTF8, "\xC3"}, {TT::CQuote, "\""}, {TT::Eof, ""}}},
      {"nul byte", std::string("a\0b", 3),
       {{TT::Ident, "a"}, {TT::Invalid, std::string(1, '\0')}, {TT::Ident, "b"}, {TT::Eof, ""}}},
      {"empty", "", {{TT::Eof, ""}}},
  };
  for (const auto& c : cases) {
    auto got = simple(c.input);
    EXPECT_EQ(show(got), show(c.want)) << c.name;
  }
}

// Pos lists byte, line and column; bytes count from 0, lines and columns from 1, and a range's end
// is exclusive.
TEST(Lexer, PositionsAndRanges) {
  {
    // A BOM is skipped but counted in bytes, not columns.
    Tokens t = lex("\xEF\xBB\xBF" "a = \"x\"");
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0].type, TT::Ident);
    EXPECT_EQ(t[0].range.start, (Pos{3, 1, 1}));
    EXPECT_EQ(t[0].range.end, (Pos{4, 1, 2}));
  }
  {
    Tokens t = lex("a = 1 # c\r\nb");
    ASSERT_EQ(t[3].type, TT::Comment);
    EXPECT_EQ(t[3].range.start, (Pos{6, 1, 7}));
    EXPECT_EQ(t[3].range.end, (Pos{11, 2, 1}));
    EXPECT_EQ(t[4].range.start, (Pos{11, 2, 1}));
    EXPECT_EQ(t.back().type, TT::Eof);
    EXPECT_EQ(t.back().range.start, (Pos{12, 2, 2}));
    EXPECT_TRUE(t.back().range.empty());
  }
  {
    // Tabs count one column; a combining sequence is one column.
    Tokens t = lex("\ta = \"e\xCC\x81x\" b");
    ASSERT_EQ(t[0].type, TT::Ident);
    EXPECT_EQ(t[0].range.start, (Pos{1, 1, 2}));
    ASSERT_EQ(t[3].type, TT::QuotedLit);
    // The tab, a, blank, equals sign, blank and quote take columns 1 to 6. The text then spans
    // four bytes, 6 to 10, but only two columns, 7 to 9.
    EXPECT_EQ(t[3].range.start.column, 7);
    EXPECT_EQ(t[3].range.end.column, 9);  // "é" and "x"
    EXPECT_EQ(t[3].range.end.byte, 10);
    EXPECT_EQ(t[5].range.start.column, 11);
  }
  {
    // The closing-marker line keeps its blanks; the heredoc opener ends on the next line.
    Tokens t = lex("<<EOT\nx\n  EOT  \n");
    EXPECT_EQ(t[0].range.end, (Pos{6, 2, 1}));
    ASSERT_EQ(t[2].type, TT::CHeredoc);
    EXPECT_EQ(t[2].range.start, (Pos{8, 3, 1}));
    // Two blanks, the marker and two more blanks make seven bytes, 8 to 15; the line break after
    // them is a token of its own.
    EXPECT_EQ(t[2].range.end, (Pos{15, 3, 8}));
  }
  {
    // A start position shifts everything.
    Tokens t = lex("a\nb", Pos{100, 5, 3});
    EXPECT_EQ(t[0].range.start, (Pos{100, 5, 3}));
    // The starting column applies to the first line only: after the line break the column is 1
    // again, while byte and line keep their offsets.
    EXPECT_EQ(t[1].range.end, (Pos{102, 6, 1}));
    EXPECT_EQ(t[2].range.start, (Pos{102, 6, 1}));
  }
}

TEST(Lexer, TokensTileTheInput) {
  // Token bytes plus blanks between them give back the input, and each token's
  // range matches its bytes.
  const std::vector<std::string> inputs = {
      "resource \"a\" \"b\" {\n  x = [1, 2]\n  y = <<-EOT\n    hi ${var.x}\n  EOT\n}\n",
      "a = \"unterminated\nb = 2\n",
      "x = \"${\"${\"${1}\"}\"}\" # c\n/* unclosed",
      "\xEF\xBB\xBF" "a = 1\r\n\tb = \"\xE2\x80\x9C\"\r\n",
  };
  for (const auto& in : inputs) {
    Tokens t = lex(in);
    // End of the previous token; whatever lies between it and the next start must be blanks or the
    // BOM.
    size_t off = 0;
    for (const Token& tok : t) {
      ASSERT_GE(size_t(tok.range.start.byte), off) << in;
      for (size_t k = off; k < size_t(tok.range.start.byte); ++k) {
        // The rfind() with position 0 is a prefix test, so the first three bytes are excused only
        // when the text really opens with a BOM.
        bool ok = in[k] == ' ' || in[k] == '\t' || (k < 3 && in.rfind("\xEF\xBB\xBF", 0) == 0);
        EXPECT_TRUE(ok) << "gap byte " << k << " in " << in;
      }
      EXPECT_EQ(size_t(tok.range.end.byte - tok.range.start.byte), tok.bytes.size());
      // Compares addresses, not contents: a token's bytes must be a view into the input itself.
      EXPECT_EQ(tok.bytes.data(), in.data() + tok.range.start.byte);
      off = size_t(tok.range.end.byte);
    }
    // Holds even for a text with blanks at its end, since the last token is an empty Eof placed at
    // the end of the input.
    EXPECT_EQ(off, in.size()) << in;
  }
}

// Every token's stored position against one counted afresh from the text,
// for lists that outgrow their first reservation, tokens of several lines or
// multi-byte characters, and tokens beyond the columns stored inline.
TEST(Lexer, StoredPositionsMatchTheText) {
  std::string dense;
  // Each letter and each comma is a token, which gives 200000 tokens before the Eof.
  for (int i = 0; i < 100000; ++i) dense += "a,";
  // The run of 17000000 bytes is longer than 2^24, so the tokens after the comment on its line
  // have very wide columns; the line break then brings d back to column 1.
  const std::string wide = "/*" + std::string(17000000, 'x') + "*/ a \"\xC3\xA9\" b # c\r\nd";
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"a token per byte", dense},
      {"comments and line breaks",
       "/* one\r\ntwo */ a # x\r\n// y\rz\nb /* \xE2\x80\x9C */ c\n\n#"},
      {"strings and heredocs",
       "a = \"\xC3\xA9\\n${b}\"\nc = <<-EOT\n  \xC3\xA9 ${d}\r\n  EOT\ne = \"x\ny\"\n"},
      {"columns beyond the inline range", wide},
  };
  for (const auto& [name, text] : inputs) {
    const Tokens t = lex(text, Pos{5, 3, 2});
    ASSERT_FALSE(t.empty()) << name;
    EXPECT_EQ(t.back().type, TT::Eof) << name;
    // This position is counted only from the text, starting at the same place as the lexer, and so
    // serves as an independent reference for the stored ones.
    Pos p{5, 3, 2};
    size_t off = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      const Token tok = t[i];
      // Ranges include the start offset of 5, which has to come off before indexing into the text.
      const size_t at = size_t(tok.range.start.byte - 5);
      ASSERT_GE(at, off) << name;
      // Steps over the gap before the token first, then over the token's own bytes below, so p
      // meets both its start and its end.
      p = advancePos(p, std::string_view(text).substr(off, at - off));
      ASSERT_EQ(tok.range.start, p) << name << ", token " << i;
      EXPECT_EQ(t.start(i), p) << name;
      p = advancePos(p, tok.bytes);
      ASSERT_EQ(tok.range.end, p) << name << ", token " << i;
      EXPECT_EQ(t.end(i), p) << name;
      EXPECT_EQ(tok.bytes.data(), text.data() + at) << name;
      off = at + tok.bytes.size();
    }
    EXPECT_EQ(off, text.size()) << name;

    // Copies and moves keep every token.
    Tokens copy = t;
    Tokens moved = std::move(copy);
    ASSERT_EQ(moved.size(), t.size()) << name;
    // The stride of 97 keeps the dense list cheap, with about two thousand of its tokens compared;
    // token 0 is checked for every input.
    for (size_t i = 0; i < t.size(); i += 97) {
      EXPECT_EQ(moved[i].type, t[i].type) << name;
      EXPECT_EQ(moved[i].range, t[i].range) << name;
      // Equal addresses show that copying or moving a list leaves its tokens viewing the same
      // input text.
      EXPECT_EQ(moved[i].bytes.data(), t[i].bytes.data()) << name;
    }
  }
}

struct DiagCase {
  const char* name;
  std::string input;
  std::vector<std::string> subjects;  // "L,C-C" of each diagnostic
};

TEST(Lexer, Diagnostics) {
  // Most limits hold per kind of problem: the fifth bitwise operator, the second semicolon and the
  // second bad byte add nothing, and for backticks and apostrophes the second of each is passed
  // over. Invalid characters and line breaks within quotes are reported every time.
  const std::vector<DiagCase> cases = {
      {"bitwise operators, at most four", "a & b | c ^ d ~ e & f", {"1,3-4", "1,7-8", "1,11-12", "1,15-16"}},
      {"backticks report 1st and 3rd", "` ` ` `", {"1,1-2", "1,5-6"}},
      {"apostrophes report 1st and 3rd", "' ' ' ' '", {"1,1-2", "1,5-6"}},
      {"one semicolon", "; ;", {"1,1-2"}},
      {"one bad byte", "\xFF \xFE", {"1,1-2"}},
      {"every invalid character", "@ \xC2\xA0 @", {"1,1-2", "1,3-4", "1,5-6"}},
      {"curly quotes", "a = \xE2\x80\x9Cx\xE2\x80\x9D", {"1,5-6", "1,7-8"}},
      {"every quoted newline", "\"a\nb\nc\"", {"1,3-2,1", "2,2-3,1"}},
      {"clean input", "a = \"x\" # ok\n", {}},
  };
  for (const auto& c : cases) {
    Diagnostics d;
    checkTokens(lex(c.input), d);
    std::vector<std::string> got;
    for (const auto& item : d.items) {
      EXPECT_EQ(item.severity, Severity::error);
      ASSERT_TRUE(item.subject.has_value());
      std::string r = rangeText("", *item.subject);
      // With an empty file name the text still begins with a separator, which is cut off here. A
      // range over two lines shows both, as in "1,3-2,1".
      got.push_back(r.substr(1));
    }
    EXPECT_EQ(got, c.subjects) << c.name;
  }
  Diagnostics d;
  checkTokens(lex("a = \xE2\x80\x9Cx"), d);
  ASSERT_EQ(d.items.size(), 1u);
  // The advice about straight quotes is looked for in the detail, by fragment, so the rest of the
  // wording may change.
  EXPECT_NE(d.items[0].detail.find("straight quote"), std::string::npos);
}

TEST(Lexer, PathologicalInputsStayLinear) {
  // Many unterminated block comments, deep template nesting and a huge line.
  std::string comments;
  for (int i = 0; i < 200000; ++i) comments += "/* ";
  Tokens t = lex(comments);
  EXPECT_EQ(t.size(), 400001u);

  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "\"${";
  t = lex(nested);
  // Every string opens inside the interpolation before it, 100000 levels deep and none closed.
  // Reaching the Eof is all that is asked, which a lexer recursing once per level might not
  // manage.
  EXPECT_EQ(t.back().type, TT::Eof);

  std::string line(10 * 1024 * 1024, 'a');
  t = lex(line);
  ASSERT_EQ(t.size(), 2u);
  // The whole line is one name, so its exclusive end is one column past its 10485760 letters.
  EXPECT_EQ(t[0].range.end.column, 10 * 1024 * 1024 + 1);
}

}  // namespace
}  // namespace hcl
