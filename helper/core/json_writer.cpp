#include "helper/core/json_writer.h"

#include "helper/core/wide_bytes.h"
#include "hcl/unicode.h"
#include "hcl/value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

// TFH_NO_SIMD (the nosimd build) builds the portable escaper on any
// machine, to test it.
#if !defined(TFH_JSON_SSE2)
#if !defined(TFH_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#define TFH_JSON_SSE2 1
#else
#define TFH_JSON_SSE2 0
#endif
#endif
#if TFH_JSON_SSE2
#include <emmintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#endif

namespace tfh {

namespace {

// What one ASCII byte becomes inside a JSON string: `len` bytes of `text`
// (the byte itself when it needs no escape). Written as one 8-byte store.
struct Escape {
  char text[8];
  unsigned char len;
};

constexpr std::array<Escape, 128> makeEscapes() {
  std::array<Escape, 128> t{};
  for (int c = 0; c < 128; ++c) {
    Escape& e = t[static_cast<size_t>(c)];
    auto set = [&e](const char* s) {
      unsigned char n = 0;
      while (s[n] != 0) {
        e.text[n] = s[n];
        ++n;
      }
      e.len = n;
    };
    if (c < 0x20) {
      const char u[] = {'\\', 'u', '0', '0', hcl::kHexDigits[c >> 4], hcl::kHexDigits[c & 15], 0};
      set(u);
    } else {
      e.text[0] = static_cast<char>(c);
      e.len = 1;
    }
  }
  t['\n'] = Escape{{'\\', 'n'}, 2};
  t['\r'] = Escape{{'\\', 'r'}, 2};
  t['\t'] = Escape{{'\\', 't'}, 2};
  t['"'] = Escape{{'\\', '"'}, 2};
  t['\\'] = Escape{{'\\', '\\'}, 2};
  t['<'] = Escape{{'\\', 'u', '0', '0', '3', 'c'}, 6};
  t['>'] = Escape{{'\\', 'u', '0', '0', '3', 'e'}, 6};
  t['&'] = Escape{{'\\', 'u', '0', '0', '2', '6'}, 6};
  return t;
}
constexpr auto kEscapes = makeEscapes();

// Room that one step of the escaper may use: a 16-byte block store, or the
// 8-byte store of an escape (or six bytes for a non-ASCII byte) up to 15
// bytes into the block.
constexpr size_t kStepRoom = 32;
// Room that the writer asks for ahead of a long string, so that its
// 64-byte blocks (which take up to 512 bytes of room) can run.
constexpr size_t kBlockRoom = 512;

// The byte at s, which needs attention (an escape, or a check when it is not
// ASCII), written at p; returns the new cursor and moves s past what it read.
inline char* special(char* p, const unsigned char*& s, const unsigned char* e) {
  const unsigned char c = *s;
  if (c < 0x80) {
    std::memcpy(p, kEscapes[c].text, 8);
    ++s;
    return p + kEscapes[c].len;
  }
  char32_t cp;
  const auto len = static_cast<size_t>(
      hcl::decodeUtf8(std::string_view(reinterpret_cast<const char*>(s), static_cast<size_t>(e - s)), 0, cp));
  if (len == 0) {
    std::memcpy(p, "\\ufffd", 6);
    ++s;
    return p + 6;
  }
  if (len == 3 && c == 0xE2 && s[1] == 0x80 && (s[2] == 0xA8 || s[2] == 0xA9)) {
    std::memcpy(p, s[2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
    s += 3;
    return p + 6;
  }
  std::memcpy(p, s, 4 <= static_cast<size_t>(e - s) ? 4 : len);  // the bytes past len are scratch
  s += len;
  return p + len;
}

#if TFH_JSON_SSE2
// The index of the lowest set bit of a non-zero mask.
inline unsigned lowestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long k;
  _BitScanForward(&k, mask);
  return static_cast<unsigned>(k);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// One bit for each of the 16 bytes of v that needs attention.
inline unsigned specialLanes(__m128i v) {
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i quoteAmp = _mm_set1_epi8(0x26);  // '"' (0x22) or '&' (0x26), with bit 2 set
  const __m128i bit2 = _mm_set1_epi8(0x04);
  const __m128i angles = _mm_set1_epi8(0x3E);  // '<' (0x3C) or '>' (0x3E), with bit 1 set
  const __m128i bit1 = _mm_set1_epi8(0x02);
  const __m128i backslash = _mm_set1_epi8('\\');
  // A signed compare: bytes below 0x20 and bytes at or above 0x80 alike.
  __m128i hit = _mm_cmplt_epi8(v, below);
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(v, bit2), quoteAmp));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(v, bit1), angles));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, backslash));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#else
// Whether any of the 8 bytes of w needs attention: below 0x20, at or above
// 0x80, or one of " \ < > &.
inline bool anySpecial(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & high; };
  uint64_t hit = (w - ones * 0x20) | w;  // below 0x20 (borrow into the high bit) or high bit set
  hit |= zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\')) | zeroByte(w ^ (ones * '<')) |
         zeroByte(w ^ (ones * '>')) | zeroByte(w ^ (ones * '&'));
  return (hit & high) != 0;
}
#endif

// Whether any of the n <= 64 bytes at s needs attention. Reads only those
// bytes: 16 at a time with the last block overlapping the one before, and
// fewer than 16 gathered into one word from two overlapping loads.
inline bool shortSpecial(const unsigned char* s, size_t n) {
  uint64_t lo = 0, hi = 0;
  if (n >= 16) {
#if TFH_JSON_SSE2
    unsigned mask = 0;
    for (size_t i = 0; i + 16 < n; i += 16) mask |= specialLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    return (mask | specialLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)))) != 0;
#else
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&lo, s + i, 8);
      if (anySpecial(lo)) return true;
    }
    std::memcpy(&lo, s + n - 8, 8);
    return anySpecial(lo);
#endif
  }
  if (n >= 8) {
    std::memcpy(&lo, s, 8);
    std::memcpy(&hi, s + n - 8, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    lo = hi = a | uint64_t{b} << 32;
  } else if (n > 0) {
    // Three bytes, one or two of them the same; the rest of the word a
    // plain letter.
    lo = hi = 0x6161616161000000ull | s[0] | uint64_t{s[n / 2]} << 8 | uint64_t{s[n - 1]} << 16;
  } else {
    return false;
  }
#if TFH_JSON_SSE2
  return specialLanes(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo))) != 0;
#else
  return anySpecial(lo) || anySpecial(hi);
#endif
}

// The n bytes at s copied to p (exactly n bytes, as JsonWriter::put
// writes them), checked on the way: whether none of them needs attention.
// A string's bytes are read once, not once to check and again to copy;
// when the answer is no, what was written is scratch.
inline bool copyPlain(char* p, const unsigned char* s, size_t n) {
  uint64_t lo = 0, hi = 0;
  if (n >= 16) {
#if TFH_JSON_SSE2
    unsigned mask = 0;
    for (size_t i = 0; i + 16 < n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
      mask |= specialLanes(v);
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), v);
    return (mask | specialLanes(v)) == 0;
#else
    bool hit = false;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&lo, s + i, 8);
      std::memcpy(p + i, &lo, 8);
      hit |= anySpecial(lo);
    }
    std::memcpy(&lo, s + n - 8, 8);
    std::memcpy(p + n - 8, &lo, 8);
    return !(hit || anySpecial(lo));
#endif
  }
  if (n >= 8) {
    std::memcpy(&lo, s, 8);
    std::memcpy(&hi, s + n - 8, 8);
    std::memcpy(p, &lo, 8);
    std::memcpy(p + n - 8, &hi, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(p, &a, 4);
    std::memcpy(p + n - 4, &b, 4);
    lo = hi = a | uint64_t{b} << 32;
  } else if (n > 0) {
    p[0] = static_cast<char>(s[0]);
    p[n / 2] = static_cast<char>(s[n / 2]);
    p[n - 1] = static_cast<char>(s[n - 1]);
    // As in shortSpecial: the rest of the word a plain letter.
    lo = hi = 0x6161616161000000ull | s[0] | uint64_t{s[n / 2]} << 8 | uint64_t{s[n - 1]} << 16;
  } else {
    return true;
  }
#if TFH_JSON_SSE2
  return specialLanes(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo))) == 0;
#else
  return !(anySpecial(lo) || anySpecial(hi));
#endif
}

#if TFH_WIDE_BYTES
// Where the processor can expand the bytes of 64-byte registers (see
// wide_bytes.h): 64 bytes of text whose only special bytes are those with
// a two-byte escape (" \ and the line end, return and tab) are escaped
// without a step per escape, in two halves of 32 (whose output fills at
// most one register each). The letters are translated in the register, and
// the expansion puts each byte where it lands with a backslash in every
// gap: its mask has one bit per output byte, a zero for each backslash,
// laid out by interleaving two slots per input byte (the backslash's, used
// only before a special byte, and the byte's own) and keeping the used
// ones. Stops at 64 bytes that hold anything else, or where fewer than
// `reach` bytes of input or `room` of output remain.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt"))) void wideEscape(
    char*& p, char* end, const unsigned char*& s, const unsigned char* e, ptrdiff_t reach, ptrdiff_t room) {
  const __m512i quote = _mm512_set1_epi8('"'), backslash = _mm512_set1_epi8('\\');
  const __m512i nl = _mm512_set1_epi8('\n'), cr = _mm512_set1_epi8('\r'), tab = _mm512_set1_epi8('\t');
  const __m512i space = _mm512_set1_epi8(0x20), amp = _mm512_set1_epi8('&'), lt = _mm512_set1_epi8('<');
  const __m512i gt = _mm512_set1_epi8('>');
  constexpr uint64_t kOdd = 0xAAAAAAAAAAAAAAAAull, kEven = 0x5555555555555555ull;
  const __m512i fill = _mm512_set1_epi8('\\');
  const unsigned char* sp = s;
  char* pp = p;
  while (e - sp >= reach && end - pp >= room) {
    const __m512i v = _mm512_loadu_si512(sp);
    const __mmask64 n = _mm512_cmpeq_epi8_mask(v, nl), r = _mm512_cmpeq_epi8_mask(v, cr),
                    t = _mm512_cmpeq_epi8_mask(v, tab);
    const uint64_t two = _mm512_cmpeq_epi8_mask(v, quote) | _mm512_cmpeq_epi8_mask(v, backslash) | n | r | t;
    // Bytes below 0x20 and at or above 0x80 (a signed compare), and < > &.
    const uint64_t other = (_mm512_cmplt_epi8_mask(v, space) & ~(n | r | t)) | _mm512_cmpeq_epi8_mask(v, amp) |
                           _mm512_cmpeq_epi8_mask(v, lt) | _mm512_cmpeq_epi8_mask(v, gt);
    if (other != 0) break;
    if (two == 0) {
      _mm512_storeu_si512(pp, v);
      pp += 64;
      sp += 64;
      continue;
    }
    __m512i x = _mm512_mask_mov_epi8(v, n, _mm512_set1_epi8('n'));
    x = _mm512_mask_mov_epi8(x, r, _mm512_set1_epi8('r'));
    x = _mm512_mask_mov_epi8(x, t, _mm512_set1_epi8('t'));
    const uint64_t lo = two & 0xFFFFFFFFu, hi = two >> 32;
    _mm512_storeu_si512(pp, _mm512_mask_expand_epi8(fill, _pext_u64(kOdd, _pdep_u64(lo, kEven) | kOdd), x));
    pp += 32 + _mm_popcnt_u64(lo);
    const __m512i upper = _mm512_maskz_shuffle_i64x2(0xFF, x, x, 0xEE);  // the upper 32 bytes, moved down
    _mm512_storeu_si512(pp, _mm512_mask_expand_epi8(fill, _pext_u64(kOdd, _pdep_u64(hi, kEven) | kOdd), upper));
    pp += 32 + _mm_popcnt_u64(hi);
    sp += 64;
  }
  s = sp;
  p = pp;
}
#endif

// Escapes from s towards e into the room [p, end); stops when the input is
// done or fewer than kStepRoom bytes of room are left. Returns the cursor.
char* escapeSome(char* p, char* end, const unsigned char*& s, const unsigned char* e) {
#if TFH_JSON_SSE2
  auto store = [](char* to, const unsigned char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  };
  // 64-byte blocks of ASCII: one mask for the block, then one step per
  // special byte: the run before it copied with two 16-byte stores (runs
  // lie inside the block; a longer one takes two more, which real texts
  // rarely need, so the test is seldom mispredicted) and the escape's
  // 8-byte store. The branches that depend on the text are the block's
  // "anything to escape" and the end of its steps: one or two a block
  // instead of one or two every 16 bytes. A block reads up to 127 bytes
  // ahead and writes at most 6 * 64 bytes plus 32 of scratch.
  auto copy64 = [&](char* to, const unsigned char* from) {
    store(to, from);
    store(to + 16, from + 16);
    store(to + 32, from + 32);
    store(to + 48, from + 48);
  };
  // 16 bytes at a time up to `stop`, each special byte on its own: blocks
  // that are not all ASCII, and the end of the text.
  auto sixteen = [&](const unsigned char* stop) {
    while (s < stop && e - s >= 16 && end - p >= static_cast<ptrdiff_t>(kStepRoom)) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      const unsigned mask = specialLanes(v);
      if (mask == 0) {
        s += 16;
        p += 16;
        continue;
      }
      const unsigned k = lowestBit(mask);
      s += k;
      p += k;
      p = special(p, s, e);
    }
  };
  while (e - s >= 128 && end - p >= static_cast<ptrdiff_t>(kBlockRoom)) {
#if TFH_WIDE_BYTES
    if (wideBytes()) {
      wideEscape(p, end, s, e, 128, static_cast<ptrdiff_t>(kBlockRoom));
      if (e - s < 128 || end - p < static_cast<ptrdiff_t>(kBlockRoom)) break;
    }
#endif
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    uint64_t mask = uint64_t{specialLanes(v0)} | uint64_t{specialLanes(v1)} << 16 | uint64_t{specialLanes(v2)} << 32 |
                    uint64_t{specialLanes(v3)} << 48;
    if (mask == 0) {
      copy64(p, s);
      s += 64;
      p += 64;
      continue;
    }
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3))) != 0) {
      sixteen(s + 64);
      continue;
    }
    unsigned i = 0;  // the block's first byte not yet written
    do {
      const unsigned k = static_cast<unsigned>(std::countr_zero(mask));
      mask &= mask - 1;
      store(p, s + i);
      store(p + 16, s + i + 16);
      if (k - i > 32) [[unlikely]] {
        store(p + 32, s + i + 32);
        store(p + 48, s + i + 48);
      }
      p += k - i;
      const Escape& esc = kEscapes[s[k]];
      std::memcpy(p, esc.text, 8);
      p += esc.len;
      i = k + 1;
    } while (mask != 0);
    if (i < 64) {
      copy64(p, s + i);
      p += 64 - i;
    }
    s += 64;
  }
#if TFH_WIDE_BYTES
  // The text's last blocks: whole ones still go wide.
  if (wideBytes()) wideEscape(p, end, s, e, 64, 128);
#endif
  sixteen(e);
#else
  // Eight bytes at a time: a block with something in it goes byte by byte,
  // each byte taking at most six bytes of room.
  while (e - s >= 8 && end - p >= 64) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    if (!anySpecial(w)) {
      std::memcpy(p, s, 8);
      s += 8;
      p += 8;
      continue;
    }
    const unsigned char* stop = s + 8;
    while (s < stop) {
      if (*s < 0x80) {
        std::memcpy(p, kEscapes[*s].text, 8);
        p += kEscapes[*s].len;
        ++s;
      } else {
        p = special(p, s, e);
      }
    }
  }
#endif
  // The last bytes, fewer than a block: one at a time.
  while (s < e && end - p >= static_cast<ptrdiff_t>(kStepRoom)) {
    const unsigned char c = *s;
    if (c < 0x80) {
      std::memcpy(p, kEscapes[c].text, 8);
      p += kEscapes[c].len;
      ++s;
    } else {
      p = special(p, s, e);
    }
  }
  return p;
}

// The shortest text of d that reads back to d, into buf (64 bytes);
// returns its length.
size_t numberText(char* buf, double d) {
  if (!std::isfinite(d)) {
    std::memcpy(buf, "null", 4);
    return 4;
  }
  char tmp[64];
  double a = std::fabs(d);
  std::to_chars_result r;
  bool sci = a != 0 && (a < 1e-6 || a >= 1e21);
  if (sci) {
    r = std::to_chars(tmp, tmp + sizeof tmp, d, std::chars_format::scientific);
  } else {
    r = std::to_chars(tmp, tmp + sizeof tmp, d, std::chars_format::fixed);
  }
  if (r.ec != std::errc()) {  // cannot happen with this buffer size
    std::memcpy(buf, "null", 4);
    return 4;
  }
  size_t n = 0;
  auto put = [&](const char* from, const char* to) {
    std::memcpy(buf + n, from, static_cast<size_t>(to - from));
    n += static_cast<size_t>(to - from);
  };
  if (!sci) {
    // Beyond 2^53 the fixed form spells the exact binary value; the shortest
    // digits that read back, padded with zeros, are wanted instead.
    if (a >= 1e16) {
      const std::string t = hcl::numberText(d);
      put(t.data(), t.data() + std::min<size_t>(t.size(), 64));
    } else {
      put(tmp, r.ptr);
    }
    return n;
  }
  // Drop leading zeros of the exponent: "1e-07" -> "1e-7".
  char* e = static_cast<char*>(std::memchr(tmp, 'e', static_cast<size_t>(r.ptr - tmp)));
  if (e == nullptr) {
    put(tmp, r.ptr);
    return n;
  }
  char* digits = e + 1;
  if (digits < r.ptr && (*digits == '+' || *digits == '-')) ++digits;
  put(tmp, digits);
  char* p = digits;
  while (p + 1 < r.ptr && *p == '0') ++p;
  put(p, r.ptr);
  return n;
}

// Room is added a window at a time: the string's size runs ahead of the
// cursor by at most this much, so its zero filling stays in the cache.
constexpr size_t kMinWindow = 256;
constexpr size_t kMaxWindow = size_t(64) << 10;

}  // namespace

JsonWriter::JsonWriter(std::string buf) : first_(std::move(buf)), inString_(true) {
  first_.clear();
  settle();
  p_ = begin_;
}

JsonWriter JsonWriter::after(std::string buf) {
  JsonWriter w;
  w.first_ = std::move(buf);
  w.inString_ = true;
  w.settle();
  w.p_ = w.end_;
  return w;
}

JsonWriter::JsonWriter(JsonWriter&& o) noexcept { *this = std::move(o); }

JsonWriter& JsonWriter::operator=(JsonWriter&& o) noexcept {
  if (this == &o) return *this;
  const size_t at = static_cast<size_t>(o.p_ - o.begin_);
  first_ = std::move(o.first_);
  inString_ = o.inString_;
  fresh_ = std::move(o.fresh_);
  freshCapacity_ = o.freshCapacity_;
  freshSize_ = o.freshSize_;
  more_ = std::move(o.more_);
  doneBytes_ = o.doneBytes_;
  pending_ = o.pending_;
  borrowed_ = std::move(o.borrowed_);
  borrowedBytes_ = o.borrowedBytes_;
  held_ = std::move(o.held_);
  maxPiece_ = o.maxPiece_;
  settle();
  p_ = begin_ + at;
  o.first_.clear();
  o.inString_ = false;
  o.dropFresh();
  o.more_.clear();
  o.doneBytes_ = 0;
  o.borrowed_.clear();
  o.borrowedBytes_ = 0;
  o.held_.clear();
  o.settle();
  o.p_ = o.begin_;
  o.pending_ = false;
  return *this;
}

void JsonWriter::settle() {
  if (more_.empty() && inString_) {
    begin_ = first_.data();
    end_ = begin_ + first_.size();
  } else if (more_.empty()) {
    begin_ = fresh_.get();
    end_ = begin_ + freshSize_;
  } else {
    begin_ = more_.back().bytes.get();
    end_ = begin_ + more_.back().capacity;
  }
}

void JsonWriter::grow(size_t n) {
  const auto at = static_cast<size_t>(p_ - begin_);
  if (more_.empty()) {
    const size_t window = std::clamp(at / 2, kMinWindow, kMaxWindow);
    const size_t want = at + std::max(n, window);
    const size_t capacity = inString_ ? first_.capacity() : freshCapacity_;
    if (at == 0 || want <= std::max(capacity, kPiece)) {
      // The string's own doubling would take the first piece well past
      // kPiece (and hold the old and the new room at once while it copies):
      // its room goes by powers of two, which meet kPiece exactly.
      const size_t grown = want <= kPiece ? std::bit_ceil(want) : want;
      if (inString_) {
        if (want > capacity) first_.reserve(grown);
        first_.resize(std::max(first_.size(), want));
      } else {
        if (want > capacity) {
          std::unique_ptr<char[]> bytes(new char[grown]);
          if (at > 0) std::memcpy(bytes.get(), begin_, at);
          fresh_ = std::move(bytes);
          freshCapacity_ = grown;
        }
        freshSize_ = std::max(freshSize_, want);
      }
      settle();
      p_ = begin_ + at;
      return;
    }
    if (inString_) {
      first_.resize(at);
    } else {
      freshSize_ = at;
    }
  } else {
    more_.back().size = at;
  }
  // The piece is full: it is kept as it is and a new one begun, with room
  // for an eighth of what came before (so a huge answer has a few dozen
  // pieces at most), no less than a quarter of kPiece (an answer just past
  // kPiece does not get a second megabyte for its last bytes), and no more
  // than limitPieces() allows.
  doneBytes_ += at;
  const size_t capacity = std::max(n, std::clamp(doneBytes_ / 8, kPiece / 4, std::max(maxPiece_, kPiece / 4)));
  more_.push_back(Piece{std::unique_ptr<char[]>(new char[capacity]), 0, capacity});
  settle();
  p_ = begin_;
}

void JsonWriter::rewind(Mark m) {
  const size_t own = borrowed_.empty() ? m.at : dropBorrowedAfter(m.at);
  while (!more_.empty() && own < doneBytes_) {
    // The mark lies in an earlier piece: it becomes the piece being written.
    more_.pop_back();
    doneBytes_ -= more_.empty() ? firstPiece().size() : more_.back().size;
  }
  settle();
  p_ = begin_ + (own - doneBytes_);
  pending_ = m.pending;
}

size_t JsonWriter::dropBorrowedAfter(size_t at) {
  while (!borrowed_.empty()) {
    Borrowed& b = borrowed_.back();
    const size_t start = b.at + borrowedBytes_ - b.bytes.size();  // where it lies in the whole text
    if (at >= start + b.bytes.size()) break;
    if (at > start) {
      // A mark inside the run keeps the run's start.
      borrowedBytes_ -= start + b.bytes.size() - at;
      b.bytes = b.bytes.substr(0, at - start);
      break;
    }
    borrowedBytes_ -= b.bytes.size();
    borrowed_.pop_back();
  }
  return at - borrowedBytes_;
}

void JsonWriter::borrow(std::string_view b) {
  if (b.size() < kBorrowAtLeast) {
    room(b.size());
    copy(b);
    return;
  }
  borrowed_.push_back(Borrowed{ownBytes(), b});
  borrowedBytes_ += b.size();
}

const JsonWriter& JsonWriter::hold(JsonWriter&& text) {
  held_.push_back(std::make_unique<JsonWriter>(std::move(text)));
  return *held_.back();
}

template <class F>
void JsonWriter::eachPiece(F&& f) const {
  // The own pieces, each cut where borrowed runs go between its bytes.
  size_t next = 0;  // the first borrowed run not handed on yet
  size_t base = 0;  // the own bytes before `piece`
  bool any = false;  // an empty text is one empty piece
  auto own = [&](std::string_view piece) {
    size_t from = 0;
    for (; next < borrowed_.size() && borrowed_[next].at - base <= piece.size(); ++next) {
      const size_t cut = borrowed_[next].at - base;
      if (cut > from) f(piece.substr(from, cut - from));
      from = cut;
      f(borrowed_[next].bytes);
      any = true;
    }
    if (from < piece.size() || !any) {
      f(piece.substr(from));
      any = true;
    }
    base += piece.size();
  };
  if (!more_.empty()) {
    own(firstPiece());
    for (size_t i = 0; i + 1 < more_.size(); ++i) own(std::string_view(more_[i].bytes.get(), more_[i].size));
  }
  own(std::string_view(begin_, static_cast<size_t>(p_ - begin_)));
}

std::vector<std::string_view> JsonWriter::pieces() const {
  std::vector<std::string_view> out;
  out.reserve(more_.size() + 1 + 2 * borrowed_.size());
  eachPiece([&](std::string_view p) { out.push_back(p); });
  return out;
}

bool JsonWriter::pieces(std::vector<std::string_view>& out, size_t batch, const PieceBatch& take) const {
  // The batch is filled by position (a push_back's room check for each
  // piece is most of the cost of handing it on), cut to size for the last.
  out.resize(std::min(std::max<size_t>(batch, 1), more_.size() + 1 + 2 * borrowed_.size()));
  const size_t full = out.size();
  size_t n = 0;
  bool taken = true;
  eachPiece([&](std::string_view p) {
    out[n] = p;
    if (++n == full) {
      n = 0;
      if (taken) taken = take(out);
    }
  });
  if (taken && n > 0) {
    out.resize(n);
    taken = take(out);
  }
  out.clear();
  return taken;
}

std::string JsonWriter::joined() const {
  std::string all;
  all.reserve(size());
  for (std::string_view piece : pieces()) all += piece;
  return all;
}

std::string JsonWriter::take() {
  std::string out;
  if (more_.empty() && borrowed_.empty() && inString_) {
    first_.resize(static_cast<size_t>(p_ - begin_));
    out = std::move(first_);
  } else if (more_.empty() && borrowed_.empty()) {
    out.assign(begin_, static_cast<size_t>(p_ - begin_));
  } else {
    out = joined();
  }
  first_.clear();
  inString_ = false;
  dropFresh();
  more_.clear();
  doneBytes_ = 0;
  borrowed_.clear();
  borrowedBytes_ = 0;
  held_.clear();
  settle();
  p_ = begin_;
  pending_ = false;
  return out;
}

const std::string& JsonWriter::out() {
  if (more_.empty() && borrowed_.empty() && inString_) {
    first_.resize(static_cast<size_t>(p_ - begin_));
  } else if (more_.empty() && borrowed_.empty()) {
    first_.assign(begin_, static_cast<size_t>(p_ - begin_));
  } else {
    first_ = joined();
    more_.clear();
    doneBytes_ = 0;
    borrowed_.clear();
    borrowedBytes_ = 0;
  }
  // What follows goes on after it, in the string.
  inString_ = true;
  dropFresh();
  settle();
  p_ = end_;
  return first_;
}

void JsonWriter::clear(size_t keep) {
  more_.clear();
  doneBytes_ = 0;
  if (borrowed_.capacity() * sizeof(Borrowed) > keep) {
    std::vector<Borrowed>().swap(borrowed_);
  } else {
    borrowed_.clear();
  }
  borrowedBytes_ = 0;
  held_.clear();
  if (first_.capacity() > keep) std::string().swap(first_);
  if (freshCapacity_ > keep) dropFresh();
  // The string keeps its size: its bytes are scratch room for the next
  // answer, which then does not zero-fill them again.
  settle();
  p_ = begin_;
  pending_ = false;
}

void JsonWriter::escaped(std::string_view str) {
  const auto* s = reinterpret_cast<const unsigned char*>(str.data());
  const auto* e = s + str.size();
  *p_++ = '"';  // room for it was made by the caller
  if (str.size() <= 64) {
    // Most strings of an answer are short names and values with nothing to
    // escape: copied whole and checked as they are copied (the escaper
    // would go a byte at a time over their last bytes); the rare one that
    // needs escaping is written again over the copy.
    room(str.size() + 1);
    if (copyPlain(p_, s, str.size())) {
      p_ += str.size();
      *p_++ = '"';
      return;
    }
  }
  for (;;) {
    // Room for the plain case (every byte as it is) and a little more,
    // within one window.
    const size_t left = static_cast<size_t>(e - s);
    room(std::min(left + left / 8 + kBlockRoom + 1, kMaxWindow));
    p_ = escapeSome(p_, end_, s, e);
    if (s == e) break;
  }
  room(1);
  *p_++ = '"';
}

bool JsonWriter::plain(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  for (; n > 64; n -= 64, b += 64)
    if (shortSpecial(b, 64)) return false;
  return !shortSpecial(b, n);
}

char* JsonWriter::putPlain(char* p, std::string_view s, std::string_view readable) {
#if TFH_JSON_SSE2
  const auto at = reinterpret_cast<uintptr_t>(s.data()), from = reinterpret_cast<uintptr_t>(readable.data());
  if (s.size() <= 16 && at >= from && at - from + 16 <= readable.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
    if ((specialLanes(v) & ((1u << s.size()) - 1)) != 0) return nullptr;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    return p + s.size();
  }
#else
  (void)readable;
#endif
  return copyPlain(p, reinterpret_cast<const unsigned char*>(s.data()), s.size()) ? p + s.size() : nullptr;
}

void JsonWriter::keyText(std::string_view k) {
  room(2);
  comma();
  escaped(k);
  room(1);
  *p_++ = ':';
  pending_ = false;
}

void JsonWriter::number(double d) {
  room(65);
  comma();
  p_ += numberText(p_, d);
  pending_ = true;
}

void JsonWriter::appendString(std::string& out, std::string_view s) {
  // A short string with nothing to escape (most names and literals) goes in
  // as it is: setting a writer up over `out` costs more than the string.
  if (s.size() <= 64) {
    char quoted[64 + 2];
    quoted[0] = '"';
    if (copyPlain(quoted + 1, reinterpret_cast<const unsigned char*>(s.data()), s.size())) {
      quoted[s.size() + 1] = '"';
      out.append(quoted, s.size() + 2);
      return;
    }
  }
  JsonWriter w = after(std::move(out));
  w.room(1);
  w.escaped(s);
  out = w.take();
}

void JsonWriter::appendNumber(std::string& out, double d) {
  char buf[64];
  out.append(buf, numberText(buf, d));
}

void JsonWriter::appendInteger(std::string& out, int64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

}  // namespace tfh
