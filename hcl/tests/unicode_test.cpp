// The shared text pieces: UTF-8 decoding at the edges of validity, encoding
// against decoding over every code point, white space trimming, hex digits
// and the edit distance of the "did you mean" suggestions.
#include <gtest/gtest.h>

#include <string>

#include "hcl/unicode.h"

namespace hcl {
namespace {

TEST(Utf8, DecodingAtTheEdgesOfValidity) {
  const struct {
    const char* bytes;
    int len;
    char32_t cp;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\xAF", 0, 0},           // overlong
      {"\xC1\xBF", 0, 0},           // overlong
      {"\xE0\x9F\xBF", 0, 0},       // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},   // overlong
      {"\xED\xA0\x80", 0, 0},       // surrogate
      {"\xED\xBF\xBF", 0, 0},       // surrogate
      {"\xF4\x90\x80\x80", 0, 0},   // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\x80", 0, 0},               // a lone continuation byte
      {"\xE2\x82", 0, 0},           // cut short
      {"\xE2\x28\xA1", 0, 0},       // not a continuation byte
      {"\xFF", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    char32_t cp = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, 0, cp), c.len);
    if (c.len > 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
  // Decoding stops at the end of the view, not at the end of the bytes.
  char32_t cp = 0;
  EXPECT_EQ(decodeUtf8(std::string_view("\xC3\xA9", 1), 0, cp), 0);
}

TEST(Utf8, EncodingIsDecodedBackForEveryCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s;
    appendUtf8(s, cp);
    char32_t back = 0;
    ASSERT_EQ(decodeUtf8(s, 0, back), static_cast<int>(s.size())) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(back, cp);
  }
}

TEST(UnicodeSpace, Trimming) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  EOT  ", "EOT"},
      {"\xC2\xA0" "EOT\xE3\x80\x80", "EOT"},         // no-break and ideographic spaces
      {"\xE2\x80\x83" "a b\xE2\x80\xA9", "a b"},     // em space, paragraph separator
      {"\xC2\x85x", "x"},                            // NEL
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},      // a zero-width space is not white space
      {" \xFF ", "\xFF"},                            // a byte that is not UTF-8 ends the runs
      {"\xA0x\xA0", "\xA0x\xA0"},                    // continuation bytes alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimUnicodeSpace(c.in), c.want);
  }
  EXPECT_EQ(leadingUnicodeSpace(" \xC2\xA0x "), 3u);
  EXPECT_EQ(trailingUnicodeSpace(" x\xC2\xA0 "), 3u);
}

TEST(Hex, DigitsBothWays) {
  EXPECT_EQ(hexDigitValue('0'), 0);
  EXPECT_EQ(hexDigitValue('9'), 9);
  EXPECT_EQ(hexDigitValue('a'), 10);
  EXPECT_EQ(hexDigitValue('F'), 15);
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(hexDigitValue(c), -1) << c;
  std::string s;
  appendHex(s, 0x2028, 4);
  appendHex(s, 0xAB, 2, true);
  appendHex(s, 0x1F600, 8);
  EXPECT_EQ(s, "2028AB0001f600");
}

TEST(EditDistance, Words) {
  const struct {
    const char* a;
    const char* b;
    size_t want;
  } cases[] = {
      {"", "", 0},         {"if", "", 2},         {"", "for", 3},        {"endif", "endif", 0},
      {"edif", "endif", 1}, {"endfro", "endfor", 2}, {"kitten", "sitting", 3}, {"flase", "false", 2},
      {"nul", "null", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(editDistance(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
  // Long words are not compared: never close enough for a suggestion.
  const std::string longWord(kMaxEditWord + 1, 'a');
  EXPECT_EQ(editDistance(longWord, longWord), longWord.size());
  EXPECT_EQ(editDistance(std::string(kMaxEditWord, 'a'), std::string(kMaxEditWord, 'a')), 0u);
}

}  // namespace
}  // namespace hcl
