/*
 * Decides which code points may start or continue a name and whether a byte string is exactly one
 * name. Both character tests answer ASCII by plain comparisons, then check short exception lists,
 * then fall back on the utf8proc general category. validIdentifier walks an ASCII prefix byte by
 * byte and decodes UTF-8 only from the first non-ASCII byte on.
 */
#include "hcl/ident.h"

#include <utf8proc.h>

#include "hcl/unicode.h"

namespace hcl {

namespace {

// These have symbol or mark categories, which the switch in isIdStart would refuse, so they are
// tested before it.
bool otherIdStart(char32_t c) {
  return c == 0x1885 || c == 0x1886 || c == 0x2118 || c == 0x212E || c == 0x309B || c == 0x309C;
}

bool otherIdContinue(char32_t c) {
  return c == 0x00B7 || c == 0x0387 || (c >= 0x1369 && c <= 0x1371) || c == 0x19DA;
}

// Pattern_Syntax characters that carry a letter or connector category.
bool patternSyntaxLetter(char32_t c) { return c == 0x2E2F; }

}  // namespace

bool isIdStart(char32_t c) {
  // "_" is left out here; validIdentifier admits it as a first character itself.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (otherIdStart(c)) return true;
  if (patternSyntaxLetter(c)) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
      return true;
    default:
      return false;
  }
}

bool isIdContinue(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  if (isIdStart(c) || otherIdContinue(c)) return true;
  if (patternSyntaxLetter(c)) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

bool validIdentifier(std::string_view s) {
  if (s.empty()) return false;
  // ASCII names, the usual case, are told without decoding.
  const auto asciiStart = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  const auto asciiContinue = [&](unsigned char c) {
    return asciiStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  size_t i = 0;
  bool first = true;
  const auto c0 = static_cast<unsigned char>(s[0]);
  if (c0 < 0x80) {
    if (!(asciiStart(c0) || c0 == '_')) return false;
    first = false;
    // Stops with i on the first non-ASCII byte: for "naïve" the loop breaks at i = 2 and decoding
    // goes on from there, with first already false.
    for (i = 1; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) break;
      if (!asciiContinue(c)) return false;
    }
  }
  while (i < s.size()) {
    char32_t cp = 0;
    int len = decodeUtf8(s, i, cp);
    // Malformed UTF-8 anywhere makes the text no identifier.
    if (len == 0) return false;
    if (first) {
      if (!(cp == '_' || isIdStart(cp))) return false;
      first = false;
    } else if (!(cp == '-' || isIdContinue(cp))) {
      return false;
    }
    i += size_t(len);
  }
  return true;
}

}  // namespace hcl
