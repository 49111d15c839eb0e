// JsonScanner: the byte level of the request decoder. It walks one JSON text
// (already checked to be valid UTF-8) and reads its tokens: white space,
// the literals true, false and null, numbers and strings. It knows nothing
// of objects, arrays or fields (JsonReader, json_reader.h, builds those on
// it).
//
// Faults are recorded, not thrown: the first one is kept with the offset
// where it was found ("... at offset N") and every call after it may fail
// at once. Functions returning bool return false on a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace tfh {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}
  // A text the scanner may write to: its strings can be decoded where
  // they lie (stringInPlace).
  explicit JsonScanner(std::span<char> text) : JsonScanner(std::string_view(text.data(), text.size())) {
    writable_ = true;
  }

  bool writable() const { return writable_; }

  // The first fault's message with its offset; empty while there is none.
  const std::string& error() const { return err_; }

  // Where the scanner is; a position taken earlier can be gone back to.
  const char* pos() const { return p_; }
  void seek(const char* p) { p_ = p; }
  void advance() { ++p_; }
  bool atEnd() const { return p_ == end_; }
  // The byte at the position; only when !atEnd().
  char peek() const { return *p_; }

  // Skips JSON white space (blank, tab, CR, LF).
  void ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Nothing but white space up to the end of the text.
  bool finish() {
    ws();
    if (p_ != end_) return unexpected("after top-level value");
    return true;
  }

  // Moves past word (true, false, null) or reports the first byte that
  // differs from it.
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0) {
      p_ += word.size();
      return true;
    }
    return badLiteral(word);
  }

  // The body of a string, from just after its opening quote to just past
  // its closing one. With out the decoded text replaces *out; without, the
  // string is only checked.
  bool stringBody(std::string* out);
  // A string body decoded over its own bytes in the text (which must be
  // writable): out is the decoded text, from the body's first byte; the
  // bytes between its end and the closing quote are left as they were.
  bool stringInPlace(std::string_view& out);
  // A string body that holds no escape, taken in place: when it has none,
  // out is its text and the position is past its closing quote; otherwise
  // false, with the position unchanged.
  bool plainString(std::string_view& out) {
    const char* q = p_;
    while (q != end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
    if (q == end_ || *q != '"') return false;
    out = std::string_view(p_, static_cast<size_t>(q - p_));
    p_ = q + 1;
    return true;
  }

  // Checks the number grammar at the position and moves past the number;
  // text is its source text.
  bool numberText(std::string_view& text);
  // A number as a double: out of range when its magnitude is too large, 0
  // (of the number's sign) when too small.
  bool number(double& d);

  // Records a fault at the position (only the first fault is kept).
  bool fail(std::string msg);
  // "invalid character X <looking>", or the end of input when there.
  bool unexpected(std::string_view looking);
  // "cannot decode <got> into <field> (want <want>)".
  bool typeError(std::string_view field, std::string_view want, std::string_view got);

  // What the value starting with byte c is: "an object", "a string", ...
  static const char* kindName(char c);

 private:
  bool badLiteral(std::string_view word);
  // What scanString does with the text: checks it only, decodes it into
  // buf_, or decodes it over its own bytes.
  enum class Store { none, copy, inPlace };
  template <Store S>
  bool scanString(std::string* out, char** inPlaceEnd = nullptr);
  template <Store S>
  void fastRun(char*& d, char*& dend);
  void grow(char*& d, char*& dend, size_t need);
  bool hex4(uint32_t& cp);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string err_;
  std::string buf_;  // decoded string text, reused for every string of the text
  bool writable_ = false;
};

}  // namespace tfh
