#include "helper/core/json_writer.h"

#include "hcl/unicode.h"
#include "hcl/value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tfh {

namespace {

// 0: byte copied as is; 1: byte needs attention (escape or UTF-8 check).
constexpr std::array<unsigned char, 256> makeSpecial() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  t['<'] = 1;
  t['>'] = 1;
  t['&'] = 1;
  return t;
}
constexpr auto kSpecial = makeSpecial();

void appendU00(std::string& out, unsigned char c) {
  char buf[6] = {'\\', 'u', '0', '0', hcl::kHexDigits[c >> 4], hcl::kHexDigits[c & 15]};
  out.append(buf, 6);
}

}  // namespace

void JsonWriter::appendString(std::string& out, std::string_view str) {
  const auto* s = reinterpret_cast<const unsigned char*>(str.data());
  const size_t n = str.size();
  out.reserve(out.size() + n + 2);
  out += '"';
  size_t run = 0;  // start of the pending run of plain bytes
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (!kSpecial[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      char32_t cp;
      const auto len = static_cast<size_t>(hcl::decodeUtf8(str, i, cp));
      if (len == 3 && c == 0xE2 && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9)) {
        out.append(str.data() + run, i - run);
        out += s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
        run = i;
        continue;
      }
      if (len != 0) {
        i += len;
        continue;
      }
      out.append(str.data() + run, i - run);
      out += "\\ufffd";
      ++i;
      run = i;
      continue;
    }
    out.append(str.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: appendU00(out, c); break;
    }
    ++i;
    run = i;
  }
  out.append(str.data() + run, n - run);
  out += '"';
}

void JsonWriter::appendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  std::to_chars_result r;
  bool sci = a != 0 && (a < 1e-6 || a >= 1e21);
  if (sci) {
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  }
  if (r.ec != std::errc()) {  // cannot happen with this buffer size
    out += "null";
    return;
  }
  if (!sci) {
    // Beyond 2^53 the fixed form spells the exact binary value; the shortest
    // digits that read back, padded with zeros, are wanted instead.
    if (a >= 1e16)
      out += hcl::numberText(d);
    else
      out.append(buf, r.ptr);
    return;
  }
  // Drop leading zeros of the exponent: "1e-07" -> "1e-7".
  char* e = static_cast<char*>(std::memchr(buf, 'e', static_cast<size_t>(r.ptr - buf)));
  if (e == nullptr) {
    out.append(buf, r.ptr);
    return;
  }
  char* digits = e + 1;
  if (digits < r.ptr && (*digits == '+' || *digits == '-')) ++digits;
  out.append(buf, digits);
  char* p = digits;
  while (p + 1 < r.ptr && *p == '0') ++p;
  out.append(p, r.ptr);
}

void JsonWriter::appendInteger(std::string& out, int64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

void JsonWriter::beginObject() {
  sep();
  out_ += '{';
  pending_ = false;
}

void JsonWriter::endObject() {
  out_ += '}';
  pending_ = true;
}

void JsonWriter::beginArray() {
  sep();
  out_ += '[';
  pending_ = false;
}

void JsonWriter::endArray() {
  out_ += ']';
  pending_ = true;
}

void JsonWriter::key(std::string_view k) {
  sep();
  appendString(out_, k);
  out_ += ':';
  pending_ = false;
}

void JsonWriter::string(std::string_view s) {
  sep();
  appendString(out_, s);
  pending_ = true;
}

void JsonWriter::number(double d) {
  sep();
  appendNumber(out_, d);
  pending_ = true;
}

void JsonWriter::integer(int64_t i) {
  sep();
  appendInteger(out_, i);
  pending_ = true;
}

void JsonWriter::boolean(bool b) {
  sep();
  out_ += b ? "true" : "false";
  pending_ = true;
}

void JsonWriter::null() {
  sep();
  out_ += "null";
  pending_ = true;
}

void JsonWriter::raw(std::string_view json) {
  sep();
  out_ += json;
  pending_ = true;
}

}  // namespace tfh
