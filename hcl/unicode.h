// UTF-8 decoding and encoding, Unicode white space, hexadecimal digits and
// the edit distance of two words: the low-level text pieces of the HCL
// layer, and of the service above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hcl {

// Decodes one UTF-8 sequence at s[i] (i < s.size()). Returns its length (1-4)
// and stores the code point, or returns 0 for a byte that does not start a
// valid sequence (overlong forms, surrogates and values above U+10FFFF are
// invalid). Inline: the lexer and the response writer call it per character.
inline int decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  const size_t n = s.size();
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  const auto cont = [&](size_t k) -> int {
    if (i + k >= n) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    return b & 0x3F;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    const int c1 = cont(1);
    if (c1 < 0) return 0;
    cp = (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const int c1 = cont(1), c2 = c1 < 0 ? -1 : cont(2);
    if (c1 < 0 || c2 < 0) return 0;
    const char32_t v = (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const int c1 = cont(1), c2 = c1 < 0 ? -1 : cont(2), c3 = c2 < 0 ? -1 : cont(3);
    if (c1 < 0 || c2 < 0 || c3 < 0) return 0;
    const char32_t v = (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) | char32_t(c3);
    if (v < 0x10000 || v > 0x10FFFF) return 0;
    cp = v;
    return 4;
  }
  return 0;
}

// Writes the UTF-8 bytes of cp (at most U+10FFFF) at d, which has room for
// four; returns the end. Surrogates are written like any other value (the
// callers have rejected or joined them before).
inline char* encodeUtf8(char* d, char32_t cp) {
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

inline void appendUtf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<size_t>(encodeUtf8(buf, cp) - buf));
}

// Unicode white space (the White_Space property): the ASCII blanks and line
// breaks, NEL, no-break spaces, the typographic spaces and the line and
// paragraph separators.
bool isUnicodeSpace(char32_t c);

// The number of bytes of Unicode white space at the start of s, and at its
// end (a byte that is not UTF-8 ends either run).
size_t leadingUnicodeSpace(std::string_view s);
size_t trailingUnicodeSpace(std::string_view s);

// s without its leading and trailing Unicode white space.
std::string_view trimUnicodeSpace(std::string_view s);

// The lower-case hexadecimal digits, indexed by value.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit (either case), -1 for any other byte.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the low `digits` hexadecimal digits of v, most significant first.
inline void appendHex(std::string& out, uint32_t v, int digits, bool upperCase = false) {
  const char* const d = upperCase ? "0123456789ABCDEF" : kHexDigits;
  for (int i = digits - 1; i >= 0; --i) out += d[(v >> (4 * i)) & 0xF];
}

// The Levenshtein distance of two words in bytes (insertions, deletions and
// substitutions), for "did you mean" suggestions. Words are compared in
// time proportional to the product of their lengths; a word longer than
// kMaxEditWord bytes is not compared and gives the larger of the two
// lengths, which no suggestion threshold reaches.
inline constexpr size_t kMaxEditWord = 64;
size_t editDistance(std::string_view a, std::string_view b);

}  // namespace hcl
