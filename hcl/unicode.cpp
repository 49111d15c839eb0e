/*
 * Trims white space from UTF-8 text by code point and counts the edits between two words by byte.
 * Trimming cuts the front first and then measures the back of what remains, so a text of nothing
 * but spaces ends up empty. Both scans stop at bytes that do not decode and leave them in place.
 */
#include "hcl/unicode.h"

#include <algorithm>
#include <cstring>

namespace hcl {

bool isUnicodeSpace(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 ||
      c == 0xA0 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
      c == 0x3000)
    return true;
  return c >= 0x2000 && c <= 0x200A;
}

size_t leadingUnicodeSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // ASCII: no decoding
      if (c != ' ' && (c < '\t' || c > '\r')) break;
      ++i;
      continue;
    }
    char32_t cp = 0;
    const int len = decodeUtf8(s, i, cp);
    if (len == 0 || !isUnicodeSpace(cp)) break;
    i += size_t(len);
  }
  return i;
}

size_t trailingUnicodeSpace(std::string_view s) {
  size_t e = s.size();
  while (e > 0) {
    // Step back over one UTF-8 sequence.
    size_t k = e - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    char32_t cp = 0;
    const int len = decodeUtf8(s, k, cp);
    // The sequence must end exactly at e. For a space followed by a stray 0x80, the step back
    // lands on the space, whose length of 1 falls short of e, so nothing is trimmed.
    if (len == 0 || k + size_t(len) != e || !isUnicodeSpace(cp)) break;
    e = k;
  }
  return s.size() - e;
}

std::string_view trimUnicodeSpace(std::string_view s) {
  s.remove_prefix(leadingUnicodeSpace(s));
  s.remove_suffix(trailingUnicodeSpace(s));
  return s;
}

size_t editDistance(std::string_view a, std::string_view b) {
  // Longer words would not fit the fixed rows below. They get the larger length, the highest
  // distance possible.
  if (a.size() > kMaxEditWord || b.size() > kMaxEditWord) return std::max(a.size(), b.size());
  size_t prev[kMaxEditWord + 1], cur[kMaxEditWord + 1];
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    std::memcpy(prev, cur, sizeof(size_t) * (b.size() + 1));
  }
  return prev[b.size()];
}

}  // namespace hcl
