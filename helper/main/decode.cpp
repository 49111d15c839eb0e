#include "helper/main/decode.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TFH_SSE2 1
#else
#define TFH_SSE2 0
#endif

namespace tfh {

namespace {

#if !TFH_SSE2
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

inline uint64_t hasZeroByte(uint64_t v) { return (v - kOnes) & ~v & kHigh; }
// Non-zero when some byte of v is below n (n <= 128).
inline uint64_t hasByteBelow(uint64_t v, unsigned n) { return (v - kOnes * n) & ~v & kHigh; }
#endif

// The character that a one-letter escape stands for; 0 for the others.
constexpr std::array<char, 256> makeEscapes() {
  std::array<char, 256> t{};
  t['"'] = '"';
  t['\\'] = '\\';
  t['/'] = '/';
  t['b'] = '\b';
  t['f'] = '\f';
  t['n'] = '\n';
  t['r'] = '\r';
  t['t'] = '\t';
  return t;
}
constexpr auto kEscape = makeEscapes();

const char* kindName(char c) {
  switch (c) {
    case '{': return "an object";
    case '[': return "an array";
    case '"': return "a string";
    case 't':
    case 'f': return "a boolean";
    case 'n': return "null";
    default: return "a number";
  }
}

std::string describeChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  static const char* hex = "0123456789abcdef";
  std::string s = "byte 0x";
  s += hex[u >> 4];
  s += hex[u & 15];
  return s;
}

// Index of the field whose name equals key exactly, else of the last field
// equal to it without regard to letter case; -1 when none.
int matchField(std::string_view key, std::initializer_list<std::string_view> names) {
  int i = 0, folded = -1;
  for (std::string_view n : names) {
    if (n == key) return i;
    if (folded < 0 && foldEqual(n, key)) folded = i;
    ++i;
  }
  return folded;
}

class Decoder {
 public:
  Decoder(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  const std::string& error() const { return err_; }

  bool request(Request& r) {
    ws();
    if (p_ == end_) return fail("unexpected end of input");
    if (*p_ == 'n') {
      // null decodes to an empty request.
      if (!literal("null")) return false;
    } else if (*p_ != '{') {
      const char* at = p_;
      if (!skipValue()) return false;
      p_ = at;
      return typeError("request", "an object", kindAt(at));
    } else {
      bool ok = object([&](std::string_view key) {
        switch (matchField(key, {"id", "method", "params"})) {
          case 0: {
            ws();
            const char* start = p_;
            if (!skipValue()) return false;
            r.id = compact(std::string_view(start, static_cast<size_t>(p_ - start)), true);
            return true;
          }
          case 1: return str(r.method, "method");
          case 2: return params(r.params);
          default: return skipValue();
        }
      });
      if (!ok) return false;
    }
    return finish();
  }

  bool document(JsonValue& v) {
    if (!value(v)) return false;
    return finish();
  }

 private:
  // ---- errors -------------------------------------------------------------

  bool fail(std::string msg) {
    if (err_.empty()) {
      err_ = std::move(msg);
      err_ += " at offset ";
      err_ += std::to_string(p_ - begin_);
    }
    return false;
  }

  const char* kindAt(const char* at) const { return kindName(*at); }

  bool typeError(std::string_view field, std::string_view want, std::string_view got) {
    std::string m = "cannot decode ";
    m += got;
    m += " into ";
    m += field;
    m += " (want ";
    m += want;
    m += ")";
    return fail(std::move(m));
  }

  bool unexpected(std::string_view looking) {
    if (p_ == end_) return fail("unexpected end of input");
    std::string m = "invalid character ";
    m += describeChar(*p_);
    m += " ";
    m += looking;
    return fail(std::move(m));
  }

  // ---- lexical ------------------------------------------------------------

  void ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool finish() {
    ws();
    if (p_ != end_) return unexpected("after top-level value");
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      // Point at the first byte that differs.
      size_t i = 0;
      while (p_ + i != end_ && i < word.size() && p_[i] == word[i]) ++i;
      p_ += i;
      return unexpected(i == 0 ? "looking for beginning of value" : "in literal");
    }
    p_ += word.size();
    return true;
  }

  bool enter() {
    if (++depth_ > kMaxDepth) {
      return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    return true;
  }
  void leave() { --depth_; }

  // Scans the body of a string from just after its opening quote. With
  // out != nullptr the decoded content replaces *out. On success p_ is just
  // past the closing quote.
  bool stringBody(std::string* out) {
    if (out == nullptr) return scanString<false>(nullptr);
    return scanString<true>(out);
  }

  // Position of the first byte in [p, p + 16) that is a quote, a backslash
  // or a control character; 16 when there is none. p + 16 <= end.
  static unsigned firstSpecial16(const char* p) {
#if TFH_SSE2
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i c1f = _mm_set1_epi8(0x1F);
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                          _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                             _mm_cmpeq_epi8(_mm_max_epu8(x, c1f), c1f));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m));
    return bits == 0 ? 16u : static_cast<unsigned>(std::countr_zero(bits));
#else
    for (unsigned half = 0; half < 16; half += 8) {
      uint64_t w;
      std::memcpy(&w, p + half, 8);
      if (hasZeroByte(w ^ (kOnes * '"')) | hasZeroByte(w ^ (kOnes * '\\')) | hasByteBelow(w, 0x20)) {
        for (unsigned i = half; i < half + 8; ++i) {
          unsigned char c = static_cast<unsigned char>(p[i]);
          if (c == '"' || c == '\\' || c < 0x20) return i;
        }
      }
    }
    return 16;
#endif
  }

  // ---- block scanning -----------------------------------------------------
  //
  // Long strings are scanned 64 bytes at a time: one bit per byte for the
  // backslashes and for the bytes that can end a string (a quote or a
  // control character), then plain integer arithmetic to tell which
  // backslashes begin an escape. That keeps the per-escape work free of
  // loads that depend on the escape before.

  static constexpr uint64_t kEvenBits = 0x5555555555555555ULL;

  // Bit i set when p[i] is a backslash; with ends, bit i of *ends set when
  // p[i] is a quote or a control character. p + 64 <= end.
  static uint64_t blockMasks(const char* p, uint64_t* ends) {
#if TFH_SSE2
    const __m128i bsl = _mm_set1_epi8('\\');
    const __m128i quo = _mm_set1_epi8('"');
    const __m128i c1f = _mm_set1_epi8(0x1F);
    uint64_t bs = 0, en = 0;
    for (int k = 0; k < 4; ++k) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      bs |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, bsl)))) << (16 * k);
      if (ends != nullptr) {
        __m128i e = _mm_or_si128(_mm_cmpeq_epi8(x, quo), _mm_cmpeq_epi8(_mm_max_epu8(x, c1f), c1f));
        en |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(e))) << (16 * k);
      }
    }
    if (ends != nullptr) *ends = en;
    return bs;
#else
    uint64_t bs = 0, en = 0;
    for (int k = 0; k < 8; ++k) {
      uint64_t w;
      std::memcpy(&w, p + 8 * k, 8);
      bs |= gatherHighBits(zeroBytes(w ^ (kOnes * '\\'))) << (8 * k);
      if (ends != nullptr) en |= gatherHighBits(zeroBytes(w ^ (kOnes * '"')) | bytesBelow20(w)) << (8 * k);
    }
    if (ends != nullptr) *ends = en;
    return bs;
#endif
  }

#if !TFH_SSE2
  // 0x80 in each byte of w that is zero, 0 in the others (exact, no carries
  // between bytes).
  static uint64_t zeroBytes(uint64_t w) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((w & low7) + low7) | w | low7);
  }
  // 0x80 in each byte of w below 0x20.
  static uint64_t bytesBelow20(uint64_t w) {
    // A byte is below 0x20 when its top three bits are clear.
    return zeroBytes(w & (kOnes * 0xE0));
  }
  // One bit per byte: bit i from the top bit of byte i (little-endian order
  // of the bytes in memory).
  static uint64_t gatherHighBits(uint64_t h) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      unsigned char b;
      std::memcpy(&b, reinterpret_cast<const char*>(&h) + i, 1);
      bits |= static_cast<uint64_t>(b >> 7) << i;
    }
    return bits;
  }
#endif

  // The backslashes in bs that begin an escape. *escaped says whether the
  // block's first byte is taken by an escape begun in the block before, and
  // is updated for the next block. Within a run of backslashes every other
  // one, counted from the run's first, begins an escape.
  static uint64_t escapeStarts(uint64_t bs, uint64_t* escaped) {
    bs &= ~*escaped;
    uint64_t runStarts = bs & ~(bs << 1);
    // Adding a run's first bit to bs clears the run; so these are the
    // backslashes in runs that begin at an even and at an odd position.
    uint64_t evenRuns = bs & ~(bs + (runStarts & kEvenBits));
    uint64_t oddRuns = bs & ~(bs + (runStarts & ~kEvenBits));
    uint64_t starts = (evenRuns & kEvenBits) | (oddRuns & ~kEvenBits);
    *escaped = starts >> 63;
    return starts;
  }

  // Input a block step reads from the block's start: the block itself and
  // the 16-byte copy that may start at its last byte.
  static constexpr ptrdiff_t kBlockReach = 64 + 16;

  // Room kept past the write position in buf_: a copy writes up to 16
  // bytes past what it copies, an escape at most 4.
  static constexpr size_t kSlack = 32;

  // Makes room in buf_ for need more bytes at d, keeping what is before d.
  void grow(char*& d, char*& dend, size_t need) {
    size_t used = static_cast<size_t>(d - buf_.data());
    buf_.resize(std::max(buf_.size() * 2, used + need));
    d = buf_.data() + used;
    dend = buf_.data() + buf_.size();
  }

  // Decodes string text from p_ into buf_ at d, a block at a time, for as
  // long as the escapes are one-letter ones and enough input remains for
  // whole-block reads. Returns with p_ at the string's closing quote or at
  // a control character, at an escape it leaves to the caller, or wherever
  // the input grew too short; p_ is never inside an escape. The output is
  // never longer than the input consumed.
  void fastRun(char*& d, char*& dend) {
    const char* from = p_;  // next byte to copy
    const char* b = p_;
    uint64_t escaped = 0;
    char* o = d;
    while (end_ - b >= kBlockReach) {
      // What is still to be copied up to the end of this block (from is at
      // most one past b).
      size_t need = static_cast<size_t>(b + 64 - from) + kSlack;
      if (static_cast<size_t>(dend - o) < need) grow(o, dend, need);
      uint64_t ends;
      uint64_t bs = blockMasks(b, &ends);
      uint64_t in = escaped;
      uint64_t starts = escapeStarts(bs, &escaped);
      uint64_t hits = ends & ~((starts << 1) | in);
      const char* stop = nullptr;
      if (hits != 0) {
        int k = std::countr_zero(hits);
        starts &= (uint64_t{1} << k) - 1;
        stop = b + k;
      }
      while (starts != 0) {
        const char* at = b + std::countr_zero(starts);
        starts &= starts - 1;
        copyRun(o, from, at);
        o += at - from;
        char plain = kEscape[static_cast<unsigned char>(at[1])];
        if (plain == 0) {
          p_ = at;
          d = o;
          return;
        }
        *o++ = plain;
        from = at + 2;
      }
      if (stop != nullptr) {
        copyRun(o, from, stop);
        o += stop - from;
        p_ = stop;
        d = o;
        return;
      }
      b += 64;
    }
    // An escape at the end of the last block leaves from one past b.
    if (b > from) {
      copyRun(o, from, b);
      o += b - from;
      from = b;
    }
    p_ = from;
    d = o;
  }

  // Copies [from, to) to o in 16-byte pieces: reads and writes at least 16
  // bytes, and up to 15 past the end.
  static void copyRun(char* o, const char* from, const char* to) {
    std::memcpy(o, from, 16);
    for (ptrdiff_t k = 16; k < to - from; k += 16) std::memcpy(o + k, from + k, 16);
  }

  template <bool Store>
  bool scanString(std::string* out) {
    // With Store the text is decoded into buf_, which the strings of a line
    // share, and copied to *out once complete; d always has kSlack bytes
    // of room.
    char* d = nullptr;
    char* dend = nullptr;
    if constexpr (Store) {
      if (buf_.size() < 256) buf_.resize(256);
      d = buf_.data();
      dend = d + buf_.size();
    }
    for (;;) {
      if constexpr (Store) {
        if (static_cast<size_t>(dend - d) < kSlack) grow(d, dend, kSlack);
        if (end_ - p_ >= kBlockReach) fastRun(d, dend);
      }
      if (end_ - p_ >= 16) {
        unsigned k = firstSpecial16(p_);
        if constexpr (Store) std::memcpy(d, p_, 16);
        p_ += k;
        if constexpr (Store) d += k;
        if (k == 16) continue;
      } else {
        while (p_ != end_) {
          unsigned char c = static_cast<unsigned char>(*p_);
          if (c == '"' || c == '\\' || c < 0x20) break;
          if constexpr (Store) *d++ = static_cast<char>(c);
          ++p_;
        }
        if (p_ == end_) return fail("unexpected end of input in string");
      }
      char c = *p_;
      if (c == '"') {
        if constexpr (Store) out->assign(buf_.data(), static_cast<size_t>(d - buf_.data()));
        ++p_;
        return true;
      }
      if (c != '\\') return unexpected("in string literal");
      ++p_;
      if (p_ == end_) return fail("unexpected end of input in string");
      char e = *p_;
      char plain = kEscape[static_cast<unsigned char>(e)];
      if (plain != 0) {
        if constexpr (Store) *d++ = plain;
        ++p_;
        continue;
      }
      switch (e) {
        case 'u': {
          ++p_;
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            uint32_t lo = 0;
            if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
              const char* save = p_;
              p_ += 2;
              if (!hex4(lo)) return false;
              if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              } else {
                p_ = save;  // not a pair: the second escape stands alone
                cp = 0xFFFD;
              }
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          if constexpr (Store) d = putUtf8(d, cp);
          continue;
        }
        default: return unexpected("in string escape code");
      }
    }
  }

  bool hex4(uint32_t& cp) {
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return fail("unexpected end of input in string");
      char c = *p_;
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return unexpected("in \\u hexadecimal character escape");
      cp = cp * 16 + d;
      ++p_;
    }
    return true;
  }

  static char* putUtf8(char* d, uint32_t cp) {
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

  // Checks the number grammar at p_ and moves past it; returns its text.
  bool numberText(std::string_view& text) {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return fail("unexpected end of input in number");
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      return unexpected("in numeric literal");
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return unexpected("after decimal point in numeric literal");
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return unexpected("in exponent of numeric literal");
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    text = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }

  // Decimal magnitude of a valid number literal: > 0 when |x| >= 1.
  static long long magnitude(std::string_view t) {
    size_t i = 0;
    if (t[i] == '-') ++i;
    long long intDigits = 0;
    bool nonzeroInt = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      if (t[i] != '0') nonzeroInt = true;
      if (nonzeroInt) ++intDigits;
    }
    long long mag = intDigits;
    if (!nonzeroInt && i < t.size() && t[i] == '.') {
      ++i;
      long long zeros = 0;
      while (i < t.size() && t[i] == '0') ++zeros, ++i;
      mag = -zeros;
    }
    while (i < t.size() && t[i] != 'e' && t[i] != 'E') ++i;
    if (i < t.size()) {
      ++i;
      bool neg = false;
      if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
      long long e = 0;
      for (; i < t.size(); ++i) {
        if (e < 1000000000) e = e * 10 + (t[i] - '0');
      }
      mag += neg ? -e : e;
    }
    return mag;
  }

  bool number(double& d) {
    std::string_view t;
    if (!numberText(t)) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      if (magnitude(t) > 0) return fail("number " + std::string(t.substr(0, 40)) + " is out of range");
      d = t[0] == '-' ? -0.0 : 0.0;  // underflow reads as zero
      return true;
    }
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return fail("invalid number");
    return true;
  }

  // ---- structure ----------------------------------------------------------

  // Parses an object at p_ (after whitespace), calling member(key) for each
  // member with p_ at the member's value; member must consume the value.
  template <class F>
  bool object(F&& member) {
    ws();
    if (p_ == end_ || *p_ != '{') return unexpected("looking for beginning of object");
    if (!enter()) return false;
    ++p_;
    ws();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      leave();
      return true;
    }
    for (;;) {
      ws();
      if (p_ == end_ || *p_ != '"') return unexpected("looking for beginning of object key string");
      ++p_;
      // Keys without escapes are used in place.
      const char* ks = p_;
      std::string_view key;
      {
        const char* q = p_;
        while (q != end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) ++q;
        if (q != end_ && *q == '"') {
          key = std::string_view(ks, static_cast<size_t>(q - ks));
          p_ = q + 1;
        } else {
          keyBuf_.clear();
          if (!stringBody(&keyBuf_)) return false;
          key = keyBuf_;
        }
      }
      ws();
      if (p_ == end_ || *p_ != ':') return unexpected("after object key");
      ++p_;
      ws();
      if (!member(key)) return false;
      ws();
      if (p_ == end_) return fail("unexpected end of input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        leave();
        return true;
      }
      return unexpected("after object key:value pair");
    }
  }

  template <class F>
  bool array(F&& element) {
    ws();
    if (!enter()) return false;
    ++p_;  // '['
    ws();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      leave();
      return true;
    }
    for (;;) {
      ws();
      if (!element()) return false;
      ws();
      if (p_ == end_) return fail("unexpected end of input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        leave();
        return true;
      }
      return unexpected("after array element");
    }
  }

  // Checks and skips any value.
  bool skipValue() {
    ws();
    if (p_ == end_) return fail("unexpected end of input");
    switch (*p_) {
      case '{': return object([&](std::string_view) { return skipValue(); });
      case '[': return array([&] { return skipValue(); });
      case '"': ++p_; return stringBody(nullptr);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: {
        if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return unexpected("looking for beginning of value");
        double d;
        return number(d);
      }
    }
  }

  // A free-form value.
  bool value(JsonValue& v) {
    ws();
    if (p_ == end_) return fail("unexpected end of input");
    switch (*p_) {
      case '{': {
        std::vector<JsonValue::Member> members;
        bool ok = object([&](std::string_view key) {
          members.emplace_back(std::string(key), JsonValue());
          return value(members.back().second);
        });
        if (!ok) return false;
        v = JsonValue::makeMap(std::move(members));
        return true;
      }
      case '[': {
        JsonValue::List items;
        bool ok = array([&] {
          items.emplace_back();
          return value(items.back());
        });
        if (!ok) return false;
        v = JsonValue::makeList(std::move(items));
        return true;
      }
      case '"': {
        ++p_;
        std::string s;
        if (!stringBody(&s)) return false;
        v = JsonValue::makeString(std::move(s));
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        v = JsonValue::makeBool(true);
        return true;
      case 'f':
        if (!literal("false")) return false;
        v = JsonValue::makeBool(false);
        return true;
      case 'n':
        if (!literal("null")) return false;
        v = JsonValue();
        return true;
      default: {
        if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return unexpected("looking for beginning of value");
        double d;
        if (!number(d)) return false;
        v = JsonValue::makeNumber(d);
        return true;
      }
    }
  }

  // ---- typed fields -------------------------------------------------------

  bool isNull() { return p_ != end_ && *p_ == 'n'; }

  bool wrongKind(std::string_view field, std::string_view want) {
    const char* at = p_;
    if (!skipValue()) return false;
    p_ = at;
    return typeError(field, want, kindAt(at));
  }

  bool str(std::string& out, std::string_view field) {
    if (p_ == end_) return fail("unexpected end of input");
    if (*p_ == '"') {
      ++p_;
      out.clear();
      return stringBody(&out);
    }
    if (isNull()) return literal("null");
    return wrongKind(field, "a string");
  }

  bool boolean(bool& out, std::string_view field) {
    if (p_ != end_ && *p_ == 't') {
      out = true;
      return literal("true");
    }
    if (p_ != end_ && *p_ == 'f') {
      out = false;
      return literal("false");
    }
    if (isNull()) return literal("null");
    return wrongKind(field, "a boolean");
  }

  bool integer(int64_t& out, std::string_view field) {
    if (isNull()) return literal("null");
    if (p_ == end_ || (*p_ != '-' && (*p_ < '0' || *p_ > '9'))) return wrongKind(field, "an integer");
    std::string_view t;
    const char* at = p_;
    if (!numberText(t)) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
      p_ = at;
      std::string m = "cannot decode number ";
      m += t.substr(0, 40);
      m += " into ";
      m += field;
      m += " (want an integer)";
      return fail(std::move(m));
    }
    return true;
  }

  bool strings(std::vector<std::string>& out, std::string_view field) {
    if (isNull()) {
      out.clear();
      return literal("null");
    }
    if (p_ == end_ || *p_ != '[') return wrongKind(field, "a list of strings");
    out.clear();
    return array([&] {
      out.emplace_back();
      return str(out.back(), field);
    });
  }

  bool optValue(std::optional<JsonValue>& out) {
    JsonValue v;
    if (!value(v)) return false;
    if (v.isNull()) out.reset();
    else out = std::move(v);
    return true;
  }

  bool optMap(std::optional<JsonValue>& out, std::string_view field) {
    if (isNull()) {
      out.reset();
      return literal("null");
    }
    if (p_ == end_ || *p_ != '{') return wrongKind(field, "an object");
    JsonValue v;
    if (!value(v)) return false;
    // A repeated key adds to the map already decoded.
    if (!out) out = JsonValue::makeMap();
    for (auto& m : v.asMap()) out->set(m.first, m.second);
    return true;
  }

  template <class F>
  bool record(std::string_view field, F&& body) {
    if (isNull()) return literal("null");
    if (p_ == end_ || *p_ != '{') return wrongKind(field, "an object");
    return object(body);
  }

  bool nested(NestedAddr& a, std::string_view field) {
    return record(field, [&](std::string_view key) {
      switch (matchField(key, {"name", "index"})) {
        case 0: ws(); return str(a.name, "name");
        case 1: ws(); return integer(a.index, "index");
        default: return skipValue();
      }
    });
  }

  bool optNested(std::optional<NestedAddr>& a, std::string_view field) {
    if (isNull()) {
      a.reset();
      return literal("null");
    }
    if (!a) a.emplace();
    return nested(*a, field);
  }

  bool blockAddr(BlockAddr& a) {
    return record("params.addr", [&](std::string_view key) {
      switch (matchField(key, {"type", "labels", "index", "block"})) {
        case 0: return str(a.type, "params.addr.type");
        case 1: return strings(a.labels, "params.addr.labels");
        case 2: {
          if (isNull()) {
            a.index.reset();
            return literal("null");
          }
          int64_t i = 0;
          if (!integer(i, "params.addr.index")) return false;
          a.index = i;
          return true;
        }
        case 3: return optNested(a.block, "params.addr.block");
        default: return skipValue();
      }
    });
  }

  bool files(std::vector<File>& out) {
    if (isNull()) {
      out.clear();
      return literal("null");
    }
    if (p_ == end_ || *p_ != '[') return wrongKind("params.files", "a list of files");
    out.clear();
    return array([&] {
      out.emplace_back();
      File& f = out.back();
      return record("params.files[]", [&](std::string_view key) {
        switch (matchField(key, {"name", "text"})) {
          case 0: return str(f.name, "params.files[].name");
          case 1: return str(f.text, "params.files[].text");
          default: return skipValue();
        }
      });
    });
  }

  bool op(Op& o) {
    return record("params.op", [&](std::string_view key) {
      switch (matchField(key, {"op", "addr", "block", "name", "value", "to", "mode", "type", "file",
                               "parent", "kind", "version", "inputs", "create", "text", "after",
                               "from", "attr", "toIndex", "attrs", "state", "stateUnknown"})) {
        case 0: return str(o.op, "params.op.op");
        case 1: return str(o.addr, "params.op.addr");
        case 2: return optNested(o.block, "params.op.block");
        case 3: return str(o.name, "params.op.name");
        case 4: return optValue(o.value);
        case 5: return str(o.to, "params.op.to");
        case 6: return str(o.mode, "params.op.mode");
        case 7: return str(o.type, "params.op.type");
        case 8: return str(o.file, "params.op.file");
        case 9: return str(o.parent, "params.op.parent");
        case 10: return str(o.kind, "params.op.kind");
        case 11: return str(o.version, "params.op.version");
        case 12: return strings(o.inputs, "params.op.inputs");
        case 13: return boolean(o.create, "params.op.create");
        case 14: return str(o.text, "params.op.text");
        case 15: return boolean(o.after, "params.op.after");
        case 16: return str(o.from, "params.op.from");
        case 17: return str(o.attr, "params.op.attr");
        case 18: return integer(o.toIndex, "params.op.toIndex");
        case 19: return optMap(o.attrs, "params.op.attrs");
        case 20: return strings(o.state, "params.op.state");
        case 21: return boolean(o.stateUnknown, "params.op.stateUnknown");
        default: return skipValue();
      }
    });
  }

  bool params(Params& pr) {
    return record("params", [&](std::string_view key) {
      switch (matchField(key, {"text", "files", "filename", "addr", "name", "value", "type", "parent",
                               "from", "to", "labels", "attrs", "op", "id"})) {
        case 0: return str(pr.text, "params.text");
        case 1: return files(pr.files);
        case 2: return str(pr.filename, "params.filename");
        case 3: return blockAddr(pr.addr);
        case 4: return str(pr.name, "params.name");
        case 5: return optValue(pr.value);
        case 6: return str(pr.type, "params.type");
        case 7: return str(pr.parent, "params.parent");
        case 8: return str(pr.from, "params.from");
        case 9: return str(pr.to, "params.to");
        case 10: return strings(pr.labels, "params.labels");
        case 11: return optMap(pr.attrs, "params.attrs");
        case 12: {
          const char* start = p_;
          if (!op(pr.op)) return false;
          pr.opRaw = compact(std::string_view(start, static_cast<size_t>(p_ - start)), false);
          return true;
        }
        case 13: return str(pr.id, "params.id");
        default: return skipValue();
      }
    });
  }

 public:
  // Compact form of valid JSON text: whitespace outside strings removed.
  // With html set, `<`, `>`, `&`, U+2028 and U+2029 inside strings are
  // written as \u escapes, as the response writer does.
  static std::string compact(std::string_view s, bool html) {
    std::string out;
    out.reserve(s.size());
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (inString) {
        if (c == '\\') {
          out += c;
          if (i + 1 < s.size()) out += s[++i];
          continue;
        }
        if (c == '"') inString = false;
        if (html) {
          if (c == '<') { out += "\\u003c"; continue; }
          if (c == '>') { out += "\\u003e"; continue; }
          if (c == '&') { out += "\\u0026"; continue; }
          if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
          }
        }
        out += c;
        continue;
      }
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
      if (c == '"') inString = true;
      out += c;
    }
    return out;
  }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  std::string err_;
  std::string keyBuf_;
  std::string buf_;  // decoded string text, reused for every string of the line
};

bool validUtf8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

}  // namespace

Result<Request> decodeRequest(std::string_view line) {
  if (!validUtf8(line)) return rpcError("bad_request", "invalid UTF-8 in request line");
  Decoder d(line);
  Request r;
  if (!d.request(r)) return rpcError("bad_request", d.error());
  return r;
}

Result<JsonValue> decodeJson(std::string_view text) {
  if (!validUtf8(text)) return rpcError("bad_request", "invalid UTF-8 in JSON text");
  Decoder d(text);
  JsonValue v;
  if (!d.document(v)) return rpcError("bad_request", d.error());
  return v;
}

}  // namespace tfh
