#include "helper/core/json_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "hcl/byte_scan.h"
#include "hcl/unicode.h"

#include "helper/core/wide_bytes.h"

namespace tfh {

namespace {

#if !HCL_SSE2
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

std::string describeChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  std::string s = "byte 0x";
  hcl::appendHex(s, u, 2);
  return s;
}

// Position of the first byte in [p, p + 16) that is a quote, a backslash
// or a control character; 16 when there is none. p + 16 <= end.
#if HCL_SSE2
// The bytes of a block below 0x20.
__m128i controlBytes(__m128i x) {
  const __m128i c1f = _mm_set1_epi8(0x1F);
  return _mm_cmpeq_epi8(_mm_max_epu8(x, c1f), c1f);
}
#endif

unsigned firstSpecial16(const char* p) {
#if HCL_SSE2
  using namespace hcl::scan;
  const __m128i x = load16(p);
  unsigned bits = maskOf(_mm_or_si128(_mm_or_si128(eqByte(x, '"'), eqByte(x, '\\')), controlBytes(x)));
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

constexpr uint64_t kEvenBits = 0x5555555555555555ULL;

#if !HCL_SSE2
// 0x80 in each byte of w that is zero, 0 in the others (exact, no carries
// between bytes).
uint64_t zeroBytes(uint64_t w) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((w & low7) + low7) | w | low7);
}
// 0x80 in each byte of w below 0x20.
uint64_t bytesBelow20(uint64_t w) {
  // A byte is below 0x20 when its top three bits are clear.
  return zeroBytes(w & (kOnes * 0xE0));
}
// One bit per byte: bit i from the top bit of byte i (little-endian order
// of the bytes in memory).
uint64_t gatherHighBits(uint64_t h) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    unsigned char b;
    std::memcpy(&b, reinterpret_cast<const char*>(&h) + i, 1);
    bits |= static_cast<uint64_t>(b >> 7) << i;
  }
  return bits;
}
#endif

// Bit i set when p[i] is a backslash; with ends, bit i of *ends set when
// p[i] is a quote or a control character. p + 64 <= end.
uint64_t blockMasks(const char* p, uint64_t* ends) {
#if HCL_SSE2
  using namespace hcl::scan;
  uint64_t bs = 0, en = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = load16(p + 16 * k);
    bs |= static_cast<uint64_t>(maskOf(eqByte(x, '\\'))) << (16 * k);
    if (ends != nullptr) en |= static_cast<uint64_t>(maskOf(_mm_or_si128(eqByte(x, '"'), controlBytes(x)))) << (16 * k);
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


// The backslashes in bs that begin an escape. *escaped says whether the
// block's first byte is taken by an escape begun in the block before, and
// is updated for the next block. Within a run of backslashes every other
// one, counted from the run's first, begins an escape.
uint64_t escapeStarts(uint64_t bs, uint64_t* escaped) {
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

// ---- wide blocks ------------------------------------------------------------
//
// Where the processor has byte compression in 64-byte registers (x86's
// AVX-512 VBMI2, see wide_bytes.h), a block whose escapes are all one-letter
// ones is decoded in place without a step per escape: the letters are
// translated in the register (looked up in the escapes' table, held in two
// registers), the backslashes dropped from it in one instruction and the
// block stored whole. The store reaches at most the block's own end, whose
// bytes are all in the register by then, so no byte still to be read is
// written over. Elsewhere, and for the other blocks, the per-escape steps
// below do the same.
#if TFH_WIDE_BYTES
// Decodes whole blocks from b to o for as long as each holds nothing but
// text and one-letter escapes (no end of the string, no \u escape) and at
// least `reach` bytes of input remain, then the block that has such a byte
// up to it; b, o and escaped (as in escapeStarts) move past what is done.
// On entry and return every byte before b is decoded: when escaped is set,
// the letter at b is too.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi"))) void wideBlocks(const char*& b, char*& o,
                                                                                   uint64_t& escaped,
                                                                                   const char* end,
                                                                                   ptrdiff_t reach) {
  const __m512i backslash = _mm512_set1_epi8('\\'), quote = _mm512_set1_epi8('"'), space = _mm512_set1_epi8(0x20);
  const __m512i low = _mm512_loadu_si512(kEscape.data()), high = _mm512_loadu_si512(kEscape.data() + 64);
  const char* bp = b;
  char* op = o;
  uint64_t carry = escaped;
  while (end - bp >= reach) {
    const __m512i v = _mm512_loadu_si512(bp);
    const uint64_t bs = _mm512_cmpeq_epi8_mask(v, backslash);
    const uint64_t ends = _mm512_cmpeq_epi8_mask(v, quote) | _mm512_cmplt_epu8_mask(v, space);
    // The escapes for both values of the carry from the block before, then
    // the one that holds: the blocks are then not chained through the whole
    // of escapeStarts, only through the choice.
    uint64_t next0 = 0, next1 = 1;
    const uint64_t starts0 = escapeStarts(bs, &next0), starts1 = escapeStarts(bs, &next1);
    const uint64_t starts = carry != 0 ? starts1 : starts0;
    const uint64_t next = carry != 0 ? next1 : next0;
    const uint64_t letters = starts << 1;  // the letters of escapes begun in this block
    // Each letter's character, from the table of one-letter escapes (0 for
    // the others: \u and invalid ones, left to the steps below). The
    // lookup reads seven bits of the byte: a letter at or above 0x80 is
    // left to the steps too.
    const __m512i plain = _mm512_permutex2var_epi8(low, v, high);
    const uint64_t badLetters = letters & (~_mm512_test_epi8_mask(plain, plain) | _mm512_movepi8_mask(v));
    // Where the steps take over: the string's end (or a control
    // character), or the backslash of an escape they decode.
    uint64_t stops = (ends & ~(letters | carry)) | (badLetters >> 1);
    // An escape begun at the block's last byte: its letter is the next
    // block's first, decoded with this block.
    char last = 0;
    if (stops == 0 && next != 0) {
      last = kEscape[static_cast<unsigned char>(bp[64])];
      if (last == 0) stops = uint64_t{1} << 63;
    }
    if (stops != 0) {
      // The bytes before the stop, and no further: the store is masked to
      // what they decode to, so the bytes from the stop on stay as read.
      // Every escape begun before the stop has its letter before it.
      const unsigned k = static_cast<unsigned>(std::countr_zero(stops));
      if (k == 0) break;
      const uint64_t before = (uint64_t{1} << k) - 1;  // k < 64
      const uint64_t keep = ~(starts | carry) & before;
      const __m512i x = _mm512_mask_mov_epi8(v, letters & before, plain);
      const unsigned n = static_cast<unsigned>(_mm_popcnt_u64(keep));
      _mm512_mask_storeu_epi8(op, (uint64_t{1} << n) - 1, _mm512_maskz_compress_epi8(keep, x));  // n <= k
      op += n;
      bp += k;
      carry = 0;
      break;
    }
    const __m512i x = _mm512_mask_mov_epi8(v, letters, plain);
    const uint64_t keep = ~(starts | carry);
    _mm512_storeu_si512(op, _mm512_maskz_compress_epi8(keep, x));
    op += _mm_popcnt_u64(keep);
    if (next != 0) *op++ = last;
    carry = next;
    bp += 64;
  }
  b = bp;
  o = op;
  escaped = carry;
}
#endif

// Input a block step reads from the block's start: the block itself and
// the 32-byte move that may start at its last byte.
constexpr ptrdiff_t kBlockReach = 64 + 32;

// Room kept past the write position in buf_: a copy writes up to 16
// bytes past what it copies, an escape at most 4.
constexpr size_t kSlack = 32;

// Copies [from, to) to o in 16-byte pieces: reads and writes at least 16
// bytes, and up to 15 past the end.
void copyRun(char* o, const char* from, const char* to) {
  std::memcpy(o, from, 16);
  for (ptrdiff_t k = 16; k < to - from; k += 16) std::memcpy(o + k, from + k, 16);
}

// Moves len bytes (sizeof(W) <= len <= 2 * sizeof(W)) from `from` down to o
// as two words, the first and the last, both loaded before either is
// stored.
template <class W>
inline void movePair(char* o, const char* from, size_t len) {
  W a, b;
  std::memcpy(&a, from, sizeof(W));
  std::memcpy(&b, from + len - sizeof(W), sizeof(W));
  std::memcpy(o, &a, sizeof(W));
  std::memcpy(o + len - sizeof(W), &b, sizeof(W));
}

// Moves [from, to) down to o (o < from) in the same buffer, writing
// nothing at or past `to`: the bytes there are still to be read. Each piece
// is loaded before anything is stored over it, so the move is right however
// small the gap between o and from.
inline void moveDown(char* o, const char* from, const char* to) {
  const ptrdiff_t gap = from - o;
  const size_t len = static_cast<size_t>(to - from);
  if (gap >= 32) {
    // Most runs between escapes are short: two stores that may reach past
    // the run (never as far as `to`), and a loop only for the long ones.
#if HCL_SSE2
    const __m128i a = hcl::scan::load16(from), b = hcl::scan::load16(from + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), b);
#else
    char a[32];
    std::memcpy(a, from, 32);
    std::memcpy(o, a, 32);
#endif
    if (len > 32) [[unlikely]] {
      for (size_t k = 32; k < len; k += 16) std::memcpy(o + k, from + k, 16);
    }
    return;
  }
  if (gap >= 16) {
    copyRun(o, from, to);
    return;
  }
  // A gap under 16 bytes (the first escapes of a string): whole pieces
  // forwards, the run's last 16 bytes loaded first and stored last.
  if (len >= 16) {
    char last[16];
    std::memcpy(last, to - 16, 16);
    for (size_t k = 0; k + 16 <= len; k += 16) {
      char piece[16];
      std::memcpy(piece, from + k, 16);
      std::memcpy(o + k, piece, 16);
    }
    std::memcpy(o + len - 16, last, 16);
  } else if (len >= 8) {
    movePair<uint64_t>(o, from, len);
  } else if (len >= 4) {
    movePair<uint32_t>(o, from, len);
  } else if (len > 0) {
    const char a = from[0], b = from[len / 2], c = to[-1];
    o[0] = a;
    o[len / 2] = b;
    o[len - 1] = c;
  }
}

// Decimal magnitude of a valid number literal: > 0 when |x| >= 1.
long long magnitude(std::string_view t) {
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

}  // namespace

// Makes room in buf_ for need more bytes at d, keeping what is before d.
void JsonScanner::grow(char*& d, char*& dend, size_t need) {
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
template <JsonScanner::Store S>
void JsonScanner::fastRun(char*& d, char*& dend) {
  // In place the output never outgrows the input it came from, so there is
  // nothing to grow.
  auto run = [](char* o, const char* from, const char* to) {
    if constexpr (S == Store::inPlace) {
      if (o != from) moveDown(o, from, to);
    } else {
      copyRun(o, from, to);
    }
  };
  const char* from = p_;  // next byte to copy
  const char* b = p_;
  uint64_t escaped = 0;
  char* o = d;
  while (end_ - b >= kBlockReach) {
#if TFH_WIDE_BYTES
    if constexpr (S == Store::inPlace) {
      if (wideBytes()) {
        if (from < b) {
          // The run that blocks without escapes left: wide blocks start
          // with nothing owed.
          run(o, from, b);
          o += b - from;
          from = b;
        }
        wideBlocks(b, o, escaped, end_, kBlockReach);
        from = b + escaped;
        if (end_ - b < kBlockReach) break;
      }
    }
#endif
    // What is still to be copied up to the end of this block (from is at
    // most one past b).
    if constexpr (S == Store::copy) {
      size_t need = static_cast<size_t>(b + 64 - from) + kSlack;
      if (static_cast<size_t>(dend - o) < need) grow(o, dend, need);
    }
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
      run(o, from, at);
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
      run(o, from, stop);
      o += stop - from;
      p_ = stop;
      d = o;
      return;
    }
    b += 64;
  }
  // An escape at the end of the last block leaves from one past b.
  if (b > from) {
    run(o, from, b);
    o += b - from;
    from = b;
  }
  p_ = from;
  d = o;
}

template <JsonScanner::Store S>
bool JsonScanner::scanString(std::string* out, char** inPlaceEnd) {
  // With Store::copy the text is decoded into buf_, which the strings of a
  // line share, and copied to *out once complete; d always has kSlack
  // bytes of room. With Store::inPlace it is decoded over itself, d
  // trailing p_ by what the escapes saved, and *inPlaceEnd is its end.
  constexpr bool kStore = S != Store::none;
  char* d = nullptr;
  char* dend = nullptr;
  if constexpr (S == Store::copy) {
    if (buf_.size() < 256) buf_.resize(256);
    d = buf_.data();
    dend = d + buf_.size();
  } else if constexpr (S == Store::inPlace) {
    d = const_cast<char*>(p_);
  }
  for (;;) {
    if constexpr (S == Store::copy) {
      if (static_cast<size_t>(dend - d) < kSlack) grow(d, dend, kSlack);
    }
    if constexpr (kStore) {
      if (end_ - p_ >= kBlockReach) fastRun<S>(d, dend);
    }
    if (end_ - p_ >= 16) {
      unsigned k = firstSpecial16(p_);
      if constexpr (S == Store::copy) {
        std::memcpy(d, p_, 16);
      } else if constexpr (S == Store::inPlace) {
        if (p_ - d >= 16) std::memcpy(d, p_, 16);
        else if (p_ != d) moveDown(d, p_, p_ + k);
      }
      p_ += k;
      if constexpr (kStore) d += k;
      if (k == 16) continue;
    } else {
      while (p_ != end_) {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if constexpr (kStore) *d++ = static_cast<char>(c);
        ++p_;
      }
      if (p_ == end_) return fail("unexpected end of input in string");
    }
    char c = *p_;
    if (c == '"') {
      if constexpr (S == Store::copy) out->assign(buf_.data(), static_cast<size_t>(d - buf_.data()));
      if constexpr (S == Store::inPlace) *inPlaceEnd = d;
      ++p_;
      return true;
    }
    if (c != '\\') return unexpected("in string literal");
    ++p_;
    if (p_ == end_) return fail("unexpected end of input in string");
    char e = *p_;
    char plain = kEscape[static_cast<unsigned char>(e)];
    if (plain != 0) {
      if constexpr (kStore) *d++ = plain;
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
        if constexpr (kStore) d = hcl::encodeUtf8(d, cp);
        continue;
      }
      default: return unexpected("in string escape code");
    }
  }
}

bool JsonScanner::hex4(uint32_t& cp) {
  cp = 0;
  for (int i = 0; i < 4; ++i) {
    if (p_ == end_) return fail("unexpected end of input in string");
    const int d = hcl::hexDigitValue(*p_);
    if (d < 0) return unexpected("in \\u hexadecimal character escape");
    cp = cp * 16 + static_cast<uint32_t>(d);
    ++p_;
  }
  return true;
}

bool JsonScanner::numberText(std::string_view& text) {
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


bool JsonScanner::number(double& d) {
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

bool JsonScanner::stringBody(std::string* out) {
  if (out == nullptr) return scanString<Store::none>(nullptr);
  return scanString<Store::copy>(out);
}

bool JsonScanner::stringInPlace(std::string_view& out) {
  if (!writable_) return fail("string decoded in place in a read-only text");
  char* start = const_cast<char*>(p_);
  char* end = nullptr;
  if (!scanString<Store::inPlace>(nullptr, &end)) return false;
  out = std::string_view(start, static_cast<size_t>(end - start));
  return true;
}

bool JsonScanner::badLiteral(std::string_view word) {
  // Point at the first byte that differs.
  size_t i = 0;
  while (p_ + i != end_ && i < word.size() && p_[i] == word[i]) ++i;
  p_ += i;
  return unexpected(i == 0 ? "looking for beginning of value" : "in literal");
}

bool JsonScanner::fail(std::string msg) {
  if (err_.empty()) {
    err_ = std::move(msg);
    err_ += " at offset ";
    err_ += std::to_string(p_ - begin_);
  }
  return false;
}

bool JsonScanner::unexpected(std::string_view looking) {
  if (p_ == end_) return fail("unexpected end of input");
  std::string m = "invalid character ";
  m += describeChar(*p_);
  m += " ";
  m += looking;
  return fail(std::move(m));
}

bool JsonScanner::typeError(std::string_view field, std::string_view want, std::string_view got) {
  std::string m = "cannot decode ";
  m += got;
  m += " into ";
  m += field;
  m += " (want ";
  m += want;
  m += ")";
  return fail(std::move(m));
}

const char* JsonScanner::kindName(char c) {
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

}  // namespace tfh
