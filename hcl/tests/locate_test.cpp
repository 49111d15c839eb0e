/*
 * Checks that positions looked up through a lexed token list agree with positions counted directly
 * from the text. The first test compares each code-point boundary of several texts with advancePos
 * run from the start of the text. The second pins hand-counted answers for a start other than the
 * default and for a leading byte order mark.
 */
#include <gtest/gtest.h>

#include <string>

#include "hcl/lexer.h"
#include "hcl/locate.h"

namespace hcl {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, so that byte starts no
// code point.
bool codePointStart(unsigned char c) { return (c & 0xC0) != 0x80; }

// Every code-point boundary of the text, inside tokens, between them and at
// their ends, has the position a walk from the text's start gives.
TEST(Locate, AgreesWithAWalkFromTheStart) {
  const std::string texts[] = {
      "a = 1\nb = \"x\"\n",
      "name = \"caf\xC3\xA9 e\xCC\x81 \xF0\x9F\x98\x80\"  # \xE2\x82\xAC\r\n\tblk {\r\n  x = [1,\t2]\r\n}\r\n",
      "p = <<-EOT\n    \xC3\xA9t\xC3\xA9\n    ${v}\n  EOT\n/* a\nb */ q = 1",
      "  lead = \"no newline at end\"",
  };
  for (const std::string& t : texts) {
    const Tokens toks = lex(t);
    for (size_t k = 0; k <= t.size(); ++k) {
      if (k < t.size() && !codePointStart(static_cast<unsigned char>(t[k]))) continue;
      const Pos want = advancePos(Pos{}, std::string_view(t).substr(0, k));
      EXPECT_EQ(positionAt(toks, static_cast<int64_t>(k)), want) << "offset " << k << " of " << t;
    }
  }
}

TEST(Locate, CountsTheStartAndTheByteOrderMark) {
  {
    const std::string t = "x = y";
    const Tokens toks = lex(t, Pos{100, 7, 3});
    EXPECT_EQ(positionAt(toks, 104), (Pos{104, 7, 7}));
    const Range r = rangeAt(toks, Extent{Offset{100}, Offset{105}});
    EXPECT_EQ(r.start, (Pos{100, 7, 3}));
    EXPECT_EQ(r.end, (Pos{105, 7, 8}));
  }
  {
    const std::string t = "\xEF\xBB\xBF" "a = 1\n";
    const Tokens toks = lex(t);
    EXPECT_EQ(positionAt(toks, 3), (Pos{3, 1, 1}));
    EXPECT_EQ(positionAt(toks, 7), (Pos{7, 1, 5}));
    // The mark's three bytes and the line's six make 9, the end of the text; the mark takes up
    // bytes but no column.
    EXPECT_EQ(positionAt(toks, 9), (Pos{9, 2, 1}));
  }
}

}  // namespace
}  // namespace hcl
