// JsonWriter: the byte-exact encoder of response lines.
//
// Everything is appended to one std::string. Commas between members and
// elements are inserted by the writer; callers only say what comes next.
//
// Strings are escaped the way the host application expects:
//   - `"` and `\` get a backslash; \n, \r and \t are written as two-character
//     escapes, every other byte below 0x20 as \u00XX;
//   - `<`, `>` and `&` become \u003c, \u003e and \u0026;
//   - U+2028 and U+2029 become \u2028 and \u2029;
//   - every byte that is not part of a well-formed UTF-8 sequence (stray
//     continuation bytes, overlong forms, surrogates, code points above
//     U+10FFFF, truncated sequences) becomes \ufffd, one per byte, as a
//     decoder that consumes one byte per error would see them.
//
// Numbers use the shortest text that reads back to the same double: plain
// digits when 1e-6 <= |x| < 1e21 (or x is 0), otherwise exponent form with
// no leading zeros in the exponent ("1e+21", "1e-7"). JSON has no spelling
// for NaN or the infinities; a non-finite double is written as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tfh {

class JsonWriter {
 public:
  JsonWriter() = default;
  // Writes into `buf` after clearing it (keeps its capacity for reuse).
  explicit JsonWriter(std::string buf) : out_(std::move(buf)) { out_.clear(); }

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The key of the next object member; the member's value follows.
  void key(std::string_view k);
  void string(std::string_view s);
  void number(double d);
  void integer(int64_t i);
  void boolean(bool b);
  void null();
  // Already-encoded JSON, written as one value.
  void raw(std::string_view json);

  std::string& out() { return out_; }
  const std::string& out() const { return out_; }
  std::string take() {
    pending_ = false;
    return std::move(out_);
  }

  // The encoders themselves, for callers that build text by hand.
  static void appendString(std::string& out, std::string_view s);
  static void appendNumber(std::string& out, double d);
  static void appendInteger(std::string& out, int64_t i);

 private:
  void sep() {
    if (pending_) out_ += ',';
  }
  std::string out_;
  // A value was just completed: the next member or element needs a comma.
  bool pending_ = false;
};

}  // namespace tfh
