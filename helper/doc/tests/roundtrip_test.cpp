// RoundTrip on small texts: the layout it returns and the errors it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/core/error.h"
#include "helper/doc/roundtrip.h"

namespace tfh {
namespace {

TEST(RoundTrip, ReturnsCanonicalLayout) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"empty text", "", ""},
      {"tabs become spaces", "resource \"a\" \"b\" {\n\tx = 1\n\tyy = 2\n}\n",
       "resource \"a\" \"b\" {\n  x  = 1\n  yy = 2\n}\n"},
      {"CRLF kept", "a=1\r\nbb=2\r\n", "a  = 1\r\nbb = 2\r\n"},
      {"no final newline stays so", "x {\n    y=1\n}", "x {\n  y = 1\n}"},
      {"comments and blank lines kept", "# c\n\n\na = 1 # t\n", "# c\n\n\na = 1 # t\n"},
      {"heredoc body untouched", "x {\n  s = <<EOT\n   a  b\nEOT\n}\n", "x {\n  s = <<EOT\n   a  b\nEOT\n}\n"},
      {"provider function call", "x = provider :: ns :: f( 1 )\n", "x = provider::ns::f(1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> got = RoundTrip(c.in);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(RoundTrip, ErrorDiagnosticsAreTheError) {
  const std::vector<std::string> bad = {
      "a = \n",            // value missing
      "a = 1 b = 2\n",     // two attributes on one line
      "x {\n",             // unclosed block
      "a = 1 & 2\n",       // lexer error: bitwise operator
      "a = \"x\xFF\"\n",   // lexer error: bad UTF-8
      "a = 1\na = 2\n",    // duplicate attribute
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    Result<std::string> got = RoundTrip(text);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(errCode(got.error()), "parse");
    EXPECT_EQ(got.error().sentinel, Sentinel::none);
    const hcl::File f = hcl::parseConfig(text, "");
    EXPECT_EQ(got.error().message, hcl::diagnosticsText(f.diags));
  }
}

TEST(RoundTrip, RefusesALayoutManyTimesTheTextsSize) {
  // A wide first item makes every aligned comment below it as wide.
  std::string wide = "x = [\n  \"" + std::string(100000, 'a') + "\", # c\n";
  for (int i = 0; i < 2000; ++i) wide += "  1, # c\n";
  wide += "]\n";
  Result<std::string> got = RoundTrip(wide);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(errCode(got.error()), "parse");

  // The same shape at a modest width is laid out as usual.
  std::string narrow = "x = [\n  \"aaaa\", # c\n  1, # c\n]\n";
  Result<std::string> ok = RoundTrip(narrow);
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(*ok, "x = [\n  \"aaaa\", # c\n  1,      # c\n]\n");
}

}  // namespace
}  // namespace tfh
