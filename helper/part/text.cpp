#include "helper/part/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <system_error>

#include "hcl/byte_scan.h"
#include "hcl/ident.h"
#include "hcl/lexer.h"
#include "hcl/writer.h"
#include "helper/core/json_scan.h"
#include "helper/core/json_writer.h"

namespace tfh::part {

std::vector<Tok> tokens(std::string_view text) {
  const hcl::Tokens all = hcl::lex(text);
  std::vector<Tok> out;
  out.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (all.type(i) != hcl::TokenType::Newline) out.push_back(Tok{all.type(i), all.bytes(i)});
  return out;
}

namespace {

// (The writer escapes quotes, backslashes, "<", ">" and "&".)
struct FreeBytes {
  bool free[256] = {};
  constexpr FreeBytes() {
    for (int c = 0x20; c <= 0x7E; ++c) free[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }
};
constexpr FreeBytes kFree;

}  // namespace

bool escapeFree(std::string_view s) {
  // A table: every quoted string the reader keeps in place comes through.
  for (const char c : s)
    if (!kFree.free[static_cast<unsigned char>(c)]) return false;
  return true;
}

void setString(Room& room, Part& out, std::string_view s) {
  out.kind = Kind::value;
  // Most strings need no escape: their JSON is the text in quotes, written
  // straight into the room.
  if (escapeFree(s)) {
    char* d = room.bytes(s.size() + 2);
    d[0] = '"';
    if (!s.empty()) std::memcpy(d + 1, s.data(), s.size());
    d[s.size() + 1] = '"';
    out.value = std::string_view(d, s.size() + 2);
    return;
  }
  std::string json;
  JsonWriter::appendString(json, s);
  out.value = room.keep(json);
}

const Part& stringValue(Room& room, std::string_view s) {
  Part& p = room.node(Kind::value);
  setString(room, p, s);
  return p;
}

bool plainInteger(std::string_view s) {
  if (s == "-0") return false;  // reads as zero, spelled "0"
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty() || s.size() > 15 || (s[0] == '0' && s.size() > 1)) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool plainJsonString(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(json[i]);
    if (c == '"' || c == '\\' || c < 0x20) return false;
  }
  return true;
}

void setNumber(Room& room, Part& out, double d, std::string_view source) {
  out.kind = Kind::value;
  if (plainInteger(source)) {
    out.value = room.keep(source);
    return;
  }
  std::string json;
  JsonWriter::appendNumber(json, d);
  out.value = room.keep(json);
  if (source != numberText(d)) out.text = room.keep(source);
}

const Part& numberValue(Room& room, double d, std::string_view source) {
  Part& p = room.node(Kind::value);
  setNumber(room, p, d, source);
  return p;
}

void setNull(Part& out) {
  out.kind = Kind::value;
  out.value = "null";
}

const Part& nullValue(Room& room) {
  Part& p = room.node(Kind::value);
  setNull(p);
  return p;
}

const Part& valuePart(Room& room, const hcl::Value& v, std::string_view source) {
  if (v.isPresent()) {
    if (v.isString()) return stringValue(room, v.asString());
    if (v.isBool()) {
      Part& p = room.node(Kind::value);
      p.value = v.asBool() ? "true" : "false";
      return p;
    }
    if (v.isNumber()) return numberValue(room, v.asDouble(), source);
  }
  return nullValue(room);
}

std::string numberText(double d) {
  if (auto t = hcl::numberLiteral(d)) return std::move(*t);
  return hcl::numberText(d);
}

std::string quoted(std::string_view text) { return hcl::quotedString(text); }

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The end of the run of spaces, tabs and line ends (LF or CR LF) at i.
size_t spaceEnd(std::string_view s, size_t i) {
  for (;;) {
    if (i < s.size() && blank(s[i])) {
      ++i;
    } else if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') {
      i += 2;
    } else {
      return i;
    }
  }
}

// Bytes that are a token of their own wherever they stand outside a
// string: spacing next to them never joins or splits a token.
bool standsAlone(char c) {
  switch (c) {
    case ',': case '(': case ')': case '[': case ']': case '{': case '}': case '?': case '"':
      return true;
    default:
      return false;
  }
}

// "//", "/*" or "<<" at i.
bool opensCommentOrHeredoc(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return false;
  const char c = s[i], d = s[i + 1];
  return (c == '/' && (d == '/' || d == '*')) || (c == '<' && d == '<');
}

// Bytes that the comparison below only matches and steps over, in code
// and inside a string's literal text: none starts or ends spacing, a
// string, an interpolation, a brace's count, an escape or a comment.
struct PlainBytes {
  bool code[256] = {};
  bool quoted[256] = {};
  constexpr PlainBytes() {
    for (int c = 0; c < 256; ++c) {
      code[c] = quoted[c] = c != '\\' && c != '"' && c != '$' && c != '%' && c != '\r';
      code[c] = code[c] && c != ' ' && c != '\t' && c != '\n' && c != '{' && c != '}' && c != '#' && c != '/' &&
                c != '<';
    }
  }
};
constexpr PlainBytes kPlain;

}  // namespace

bool sameBarSpacing(std::string_view a, std::string_view b) {
  // What encloses the current byte, innermost on top: the code it starts
  // in, each string opened in code, each interpolation opened in a string,
  // and for code the braces opened in it.
  constexpr size_t kDeep = 64;
  struct Frame {
    bool quoted;     // inside a string's literal text
    uint32_t braces;  // code: "{" open since the interpolation (or the start)
  };
  Frame stack[kDeep];
  size_t top = 0;
  stack[0] = Frame{false, 0};
  size_t i = 0, j = 0;
  char last = 0;  // the last byte both had, outside the spacing
  for (;;) {
    if (!stack[top].quoted) {
      const size_t si = spaceEnd(a, i), sj = spaceEnd(b, j);
      if ((si != i) != (sj != j)) {
        const bool nextAlone = (si < a.size() && standsAlone(a[si])) || (sj < b.size() && standsAlone(b[sj]));
        if (!standsAlone(last) && !nextAlone) return false;
      }
      i = si;
      j = sj;
    }
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size() && top == 0;
    // Most bytes are alike and plain: a run of them at once (each would
    // only be matched, with no spacing before the next).
    {
      const bool* plain = stack[top].quoted ? kPlain.quoted : kPlain.code;
      const size_t room = std::min(a.size() - i, b.size() - j);
      size_t k = 0;
      while (k < room && a[i + k] == b[j + k] && plain[static_cast<unsigned char>(a[i + k])]) ++k;
      if (k > 0) {
        i += k;
        j += k;
        last = a[i - 1];
        continue;
      }
    }
    const char c = a[i];
    if (c != b[j]) return false;
    Frame& f = stack[top];
    if (f.quoted) {
      if (c == '\\') {
        // The escaped byte is the string's (both sides have the same).
        if (i + 1 >= a.size() || j + 1 >= b.size() || a[i + 1] != b[j + 1]) return false;
        i += 2;
        j += 2;
        last = a[i - 1];
        continue;
      }
      if (c == '"') {
        --top;
      } else if ((c == '$' || c == '%') && i + 2 < a.size() && j + 2 < b.size() && a[i + 1] == c && a[i + 2] == '{') {
        // "$${" and "%%{" are the literal signs.
        if (b[j + 1] != c || b[j + 2] != '{') return false;
        i += 3;
        j += 3;
        last = '{';
        continue;
      } else if ((c == '$' || c == '%') && i + 1 < a.size() && a[i + 1] == '{') {
        if (j + 1 >= b.size() || b[j + 1] != '{' || top + 1 == kDeep) return false;
        stack[++top] = Frame{false, 0};
        i += 2;
        j += 2;
        last = '{';
        continue;
      }
    } else {
      if (c == '"') {
        if (top + 1 == kDeep) return false;
        stack[++top] = Frame{true, 0};
      } else if (c == '{') {
        ++f.braces;
      } else if (c == '}') {
        if (f.braces > 0) {
          --f.braces;
        } else if (top > 0) {
          --top;  // back in the string the interpolation is in
        } else {
          return false;
        }
      } else if (c == '#' || opensCommentOrHeredoc(a, i)) {
        return false;
      }
    }
    last = c;
    ++i;
    ++j;
  }
}


std::optional<std::string> stringOf(const Part* p) {
  if (!p || p->kind != Kind::value) return std::nullopt;
  std::optional<Scalar> s = decodeScalar(p->value);
  if (!s || s->kind != Scalar::Kind::string) return std::nullopt;
  return std::move(s->string);
}

bool idents(std::string_view text, std::string_view separator) {
  if (separator.empty()) return hcl::validIdentifier(text);
  // ASCII names a block of bytes at a time, the usual case (every reference
  // printed goes through here); anything else piece by piece.
  const char* s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (;;) {
    if (i == n) return false;  // an empty piece
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) break;
    if (!(static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '_')) return false;
    i = hcl::scan::skipAsciiName(s, i + 1, n);
    if (i == n) return true;
    if (static_cast<unsigned char>(s[i]) >= 0x80) break;
    if (text.compare(i, separator.size(), separator) != 0) return false;
    i += separator.size();
  }
  for (;;) {
    const size_t at = text.find(separator);
    if (!hcl::validIdentifier(text.substr(0, at))) return false;
    if (at == std::string_view::npos) return true;
    text.remove_prefix(at + separator.size());
  }
}

std::optional<Scalar> decodeScalar(std::string_view json) {
  Scalar s;
  if (plainInteger(json)) {
    s.kind = Scalar::Kind::number;
    std::from_chars(json.data(), json.data() + json.size(), s.number);
    return s;
  }
  // The request decoder's own scanner, so that a value reads as it would
  // have read in the request.
  JsonScanner scan(json);
  scan.ws();
  if (scan.atEnd()) return std::nullopt;
  switch (scan.peek()) {
    case 'n':
      if (!scan.literal("null")) return std::nullopt;
      break;
    case 't':
    case 'f':
      s.kind = Scalar::Kind::boolean;
      s.boolean = scan.peek() == 't';
      if (!scan.literal(s.boolean ? "true" : "false")) return std::nullopt;
      break;
    case '"': {
      s.kind = Scalar::Kind::string;
      scan.advance();
      std::string_view plain;
      if (scan.plainString(plain)) {
        s.string.assign(plain);
      } else if (!scan.stringBody(&s.string)) {
        return std::nullopt;
      }
      break;
    }
    default:
      s.kind = Scalar::Kind::number;
      if (!scan.number(s.number) || !std::isfinite(s.number)) return std::nullopt;
  }
  if (!scan.finish()) return std::nullopt;
  return s;
}

}  // namespace tfh::part
