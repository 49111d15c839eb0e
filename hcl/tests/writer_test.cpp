// The token writer: value texts and new blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hcl/format.h"
#include "hcl/lexer.h"
#include "hcl/writer.h"

namespace {

using hcl::Value;

// True when the text lexes as one quoted string with no lexical errors.
bool lexesAsOneString(const std::string& text) {
  // The tokens point into text, which the caller keeps alive for the whole check.
  hcl::Tokens toks = hcl::lex(text);
  hcl::Diagnostics diags;
  hcl::checkTokens(toks, diags);
  // Even an empty string gives an opening quote, a closing quote and one token after them. The
  // size check also keeps the index size() - 2 below from wrapping around.
  if (diags.hasErrors() || toks.size() < 3) return false;
  if (toks.front().type != hcl::TokenType::OQuote) return false;
  if (toks[toks.size() - 2].type != hcl::TokenType::CQuote) return false;
  // Only literal pieces may stand between the quotes. An opener that was left unescaped would lex
  // as a template token and be caught here.
  for (size_t i = 1; i + 2 < toks.size(); ++i)
    if (toks[i].type != hcl::TokenType::QuotedLit) return false;
  return true;
}

TEST(WriterQuotedString, EscapesAndNormalises) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // Inputs with control bytes are built with an explicit length where needed: from a plain
  // literal, std::string would stop at the NUL.
  const std::vector<Case> cases = {
      {"plain", "hello world", R"("hello world")"},
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"line end, carriage return, tab", "l1\nl2\r\tx", R"("l1\nl2\r\tx")"},
      {"interpolation opener", "${var.x}", R"("$${var.x}")"},
      {"directive opener", "%{ if x }", R"("%%{ if x }")"},
      {"lone dollar and percent", "cost $5, 100% ok $ %", R"("cost $5, 100% ok $ %")"},
      {"escaped opener stays escaped", "$${x}", R"("$$${x}")"},
      {"dollar at the end", "a$", R"("a$")"},
      {"NFC first", "e\xCC\x81", "\"\xC3\xA9\""},
      {"letters of other scripts", "\xE6\x97\xA5\xE6\x9C\xAC gr\xC3\xB6\xC3\x9F" "e", "\"\xE6\x97\xA5\xE6\x9C\xAC gr\xC3\xB6\xC3\x9F" "e\""},
      {"symbol above the BMP", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"control character", std::string("a\x01" "b\x7F", 4), R"("a\u0001b\u007f")"},
      {"NUL", std::string("\0", 1), R"("\u0000")"},
      {"no-break space is not printable", "a\xC2\xA0" "b", R"("a\u00a0b")"},
      {"zero-width space (format)", "\xE2\x80\x8B", R"("\u200b")"},
      {"line separator", "\xE2\x80\xA8", R"("\u2028")"},
      {"format character above the BMP", "\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"private use", "\xEE\x80\x80", R"("\ue000")"},
      {"invalid byte", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = hcl::quotedString(c.in);
    EXPECT_EQ(got, c.want);
    // Besides matching the expected text, the result must be read by the lexer as a single string,
    // so writer and lexer have to agree on the escapes.
    EXPECT_TRUE(lexesAsOneString(got)) << got;
  }
}

// These digits go into source text, so negative zero is written as 0 here. The literal
// 9007199254740993.0 is already rounded to the neighbouring even number before the call, hence the
// different last digit.
TEST(WriterNumber, ShortestPlainDigits) {
  struct Case {
    double in;
    const char* want;
  };
  const std::vector<Case> cases = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-3, "-3"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {1e21, "1000000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e-7, "0.0000001"},
      {123456.789, "123456.789"},
      {9007199254740993.0, "9007199254740992"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto got = hcl::numberLiteral(c.in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
    // Holds for every row, whatever its expected text: no exponent and no plus sign may appear.
    EXPECT_EQ(got->find_first_of("eE+"), std::string::npos);
  }
  // The largest double has 309 digits and still no exponent.
  auto big = hcl::numberLiteral(std::numeric_limits<double>::max());
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->size(), 309u);
  auto tiny = hcl::numberLiteral(5e-324);
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->substr(0, 4), "0.00");
  // The smallest positive double needs just one significant digit, so its text is a long run of
  // zeros ending in 5.
  EXPECT_EQ(tiny->back(), '5');

  // Infinities and NaN cannot be written as a number literal, so the result is empty rather than a
  // text like +Inf.
  EXPECT_FALSE(hcl::numberLiteral(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(hcl::numberLiteral(-std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(hcl::numberLiteral(std::nan("")).has_value());
}

// Object keys are sorted by bytes, which puts Name before a, and are quoted only when they are not
// identifiers: k-2 stays bare, "a b" does not. Equals signs line up within a run of one-line
// items, and the quotes count towards the width. A value spanning several lines breaks the run, so
// in the nested object a = 2 is not padded to match outer.
TEST(WriterValueText, ScalarsTuplesAndObjects) {
  struct Case {
    const char* name;
    Value in;
    std::string want;
  };
  // Width is counted in characters: größe has five characters in seven bytes, so ab is padded to
  // five columns.
  const std::vector<Case> cases = {
      {"string", Value::string("a\"b"), R"("a\"b")"},
      {"number", Value::number(42), "42"},
      {"fraction", Value::number(-0.5), "-0.5"},
      {"true", Value::boolean(true), "true"},
      {"false", Value::boolean(false), "false"},
      {"null", Value::null(), "null"},
      {"tuple of strings", Value::tuple({Value::string("a"), Value::string("b c")}), R"(["a", "b c"])"},
      {"empty tuple", Value::tuple({}), "[]"},
      {"mixed tuple", Value::tuple({Value::number(1), Value::boolean(true), Value::string("${x}")}),
       R"([1, true, "$${x}"])"},
      {"empty object", Value::object({}), "{}"},
      {"object sorted and aligned",
       Value::object({{"b", Value::string("x")}, {"Name", Value::string("web")}, {"a b", Value::string("z")},
                      {"a", Value::string("y")}}),
       "{\n  Name  = \"web\"\n  a     = \"y\"\n  \"a b\" = \"z\"\n  b     = \"x\"\n}"},
      {"object key needing escapes",
       Value::object({{"k\"1", Value::string("v")}, {"k-2", Value::string("w")}}),
       "{\n  \"k\\\"1\" = \"v\"\n  k-2    = \"w\"\n}"},
      {"key aligned by characters, not bytes",
       Value::object({{"gr\xC3\xB6\xC3\x9F" "e", Value::string("1")}, {"ab", Value::string("2")}}),
       "{\n  ab    = \"2\"\n  gr\xC3\xB6\xC3\x9F" "e = \"1\"\n}"},
      {"nested object",
       Value::object({{"outer", Value::object({{"inner", Value::number(1)}})}, {"a", Value::number(2)}}),
       "{\n  a = 2\n  outer = {\n    inner = 1\n  }\n}"},
      {"tuple inside object", Value::object({{"xs", Value::tuple({Value::string("a")})}, {"y", Value::number(1)}}),
       "{\n  xs = [\"a\"]\n  y  = 1\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = hcl::valueText(c.in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
    // The text is already in canonical layout.
    EXPECT_EQ(hcl::formatText(*got), *got);
  }
  // A value without a literal form gives no text at all. This also holds deep inside: the NaN in
  // the last line discards the whole tuple, including the element that could be written.
  EXPECT_FALSE(hcl::valueText(Value::unknown(hcl::Type::string())).has_value());
  EXPECT_FALSE(hcl::valueText(Value::number(std::numeric_limits<double>::infinity())).has_value());
  EXPECT_FALSE(hcl::valueText(Value::tuple({Value::string("a"), Value::number(std::nan(""))})).has_value());
}

TEST(WriterValueText, DeepNestingIsRefusedNotOverflowed) {
  // Deeper than the writer's bound and than anything evaluation or request
  // decoding can build (both stop near two thousand levels).
  Value v = Value::string("x");
  // Each pass wraps the value so far in a one-element tuple, so the depth grows by one per pass.
  for (int i = 0; i < 2500; ++i) v = Value::tuple({v});
  EXPECT_FALSE(hcl::valueText(v).has_value());
}

// Attributes are sorted by name whether they hold a value or an expression, and labels are escaped
// like any string. Expressions keep their tokens but take the canonical spacing, so {k=1} becomes
// { k = 1 }.
TEST(WriterBlockText, HeaderLabelsAndSortedAlignedAttributes) {
  struct Case {
    const char* name;
    std::string type;
    std::vector<std::string> labels;
    std::vector<hcl::WriterAttr> attrs;
    std::string want;
  };
  using A = hcl::WriterAttr;
  // The two values that span lines are aligned differently: tags, an object, leaves a = true
  // unpadded, while the heredoc script still lines up with b. The heredoc body keeps its inner
  // spaces, and the line break that ends the expression is not doubled before the closing brace.
  const std::vector<Case> cases = {
      {"no labels, no attributes", "terraform", {}, {}, "terraform {\n}"},
      {"labels and attributes in name order",
       "resource",
       {"aws_instance", "web"},
       {A::constant("instance_type", Value::string("t3.micro")), A::constant("ami", Value::string("ami-1")),
        A::constant("count", Value::number(2))},
       "resource \"aws_instance\" \"web\" {\n  ami           = \"ami-1\"\n  count         = 2\n"
       "  instance_type = \"t3.micro\"\n}"},
      {"labels escaped like strings",
       "module",
       {"a${b}", "gr\xC3\xB6\xC3\x9F" "e"},
       {},
       "module \"a$${b}\" \"gr\xC3\xB6\xC3\x9F" "e\" {\n}"},
      {"expression written as it is",
       "import",
       {},
       {A::expr("to", "aws_instance.web"), A::constant("id", Value::string("i-123"))},
       "import {\n  id = \"i-123\"\n  to = aws_instance.web\n}"},
      {"expression reformatted with the block",
       "locals",
       {},
       {A::expr("x", "merge(var.a,{k=1})")},
       "locals {\n  x = merge(var.a, { k = 1 })\n}"},
      {"object value indented one level deeper",
       "resource",
       {"a", "b"},
       {A::constant("tags", Value::object({{"Name", Value::string("n")}, {"env", Value::string("dev")}})),
        A::constant("a", Value::boolean(true)), A::constant("zz", Value::tuple({}))},
       "resource \"a\" \"b\" {\n  a = true\n  tags = {\n    Name = \"n\"\n    env  = \"dev\"\n  }\n  zz = []\n}"},
      {"heredoc expression keeps its body",
       "locals",
       {},
       {A::expr("script", "<<EOT\n  keep   this\nEOT\n"), A::constant("b", Value::number(1))},
       "locals {\n  b      = 1\n  script = <<EOT\n  keep   this\nEOT\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = hcl::blockText(c.type, c.labels, c.attrs);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
    // The block text ends at its closing brace, so a line break is added on both sides to compare
    // it as a complete text.
    EXPECT_EQ(hcl::formatText(*got + "\n"), *got + "\n");
  }
  // One value that cannot be written refuses the whole block, so no partial block is returned.
  EXPECT_FALSE(hcl::blockText("x", {}, {A::constant("v", Value::unknown())}).has_value());
}

}  // namespace
