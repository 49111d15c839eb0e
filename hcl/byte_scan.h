// Byte scans over a text, 16 bytes at a time with SSE2 and byte by byte in
// their scalar fallbacks. The fallbacks are the only code where SSE2 is not
// available or where the build turns SIMD off (TFH_NO_SIMD, which CI builds
// and tests so that they stay right).
#pragma once

#include <bit>
#include <cstddef>

#if !defined(TFH_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#include <emmintrin.h>
#define HCL_SSE2 1
#else
#define HCL_SSE2 0
#endif

namespace hcl::scan {

// Of internal linkage in each file that includes them, as they were when
// they were the lexer's own: GCC then inlines them into the hot loops as it
// did, which it does not for inline functions of external linkage.
namespace {

#if HCL_SSE2
// The 16 bytes at p, which need no alignment.
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Bytes equal to c.
inline __m128i eqByte(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// Bytes in [lo, hi] (unsigned), by moving the range to the bottom of the
// signed range.
inline __m128i inByteRange(__m128i v, unsigned char lo, unsigned char hi) {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + (hi - lo) + 1)));
}
// One bit per byte, byte 0 in bit 0.
inline unsigned maskOf(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
#endif

// The scanners below return the index of the first byte at or after j
// (below n) that ends the run they skip, or n. With SSE2 they test 16 bytes
// at a time; a text shorter than a block, and the scalar fallback, test byte
// by byte.
//
// scanRun is their common loop: `block` gives the stop bits of 16 bytes,
// `stops` tells one byte.
template <class Block, class Stops>
inline size_t scanRun(const char* s, size_t j, size_t n, Block block, Stops stops) {
#if HCL_SSE2
  while (j + 16 <= n) {
    const unsigned m = block(load16(s + j));
    if (m) return j + static_cast<size_t>(std::countr_zero(m));
    j += 16;
  }
  if (j < n && n >= 16) {
    // The last block of the text, shifted so that bit 0 is byte j.
    const unsigned m = block(load16(s + n - 16)) >> (16 - (n - j));
    return m ? j + static_cast<size_t>(std::countr_zero(m)) : n;
  }
#else
  (void)block;
#endif
  while (j < n && !stops(static_cast<unsigned char>(s[j]))) ++j;
  return j;
}

// Name characters: ASCII letters, digits, "_" and "-".
inline bool isAsciiNameByte(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10 || c == '_' ||
         c == '-';
}

#if HCL_SSE2
// The bytes of a block that cannot continue a name.
inline unsigned nameStops(__m128i v) {
  const __m128i ok = _mm_or_si128(_mm_or_si128(inByteRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'),
                                               inByteRange(v, '0', '9')),
                                  _mm_or_si128(eqByte(v, '_'), eqByte(v, '-')));
  return maskOf(ok) ^ 0xFFFFu;
}
#endif

inline size_t skipAsciiName(const char* s, size_t j, size_t n) {
  return scanRun(
      s, j, n,
#if HCL_SSE2
      [](__m128i v) { return nameStops(v); },
#else
      0,
#endif
      [](unsigned char c) { return !isAsciiNameByte(c); });
}

#if HCL_SSE2
inline __m128i blankBytes(__m128i v) { return _mm_or_si128(eqByte(v, ' '), eqByte(v, '\t')); }
#endif

inline size_t skipBlanks(const char* s, size_t j, size_t n) {
  return scanRun(
      s, j, n,
#if HCL_SSE2
      [](__m128i v) { return maskOf(blankBytes(v)) ^ 0xFFFFu; },
#else
      0,
#endif
      [](unsigned char c) { return c != ' ' && c != '\t'; });
}

// Up to a template sign, a quote, a backslash, a line break or a non-ASCII byte.
inline size_t skipQuotedPlain(const char* s, size_t j, size_t n) {
  return scanRun(
      s, j, n,
#if HCL_SSE2
      [](__m128i v) {
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_or_si128(eqByte(v, '$'), eqByte(v, '%')),
                                                    _mm_or_si128(eqByte(v, '"'), eqByte(v, '\\'))),
                                       _mm_or_si128(eqByte(v, '\r'), eqByte(v, '\n')));
        return maskOf(_mm_or_si128(m, v));
      },
#else
      0,
#endif
      [](unsigned char c) {
        return c >= 0x80 || c == '$' || c == '%' || c == '"' || c == '\\' || c == '\r' || c == '\n';
      });
}

// Up to a template sign, a quote, a backslash, a control character or a
// non-ASCII byte: a quick test for strings of plain text, which stops at
// more bytes than skipQuotedPlain. ("#", between the quote and the signs,
// stops it too: one range test for the four.)
inline size_t skipQuotedSimple(const char* s, size_t j, size_t n) {
  return scanRun(
      s, j, n,
#if HCL_SSE2
      [](__m128i v) {
        const __m128i control = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));  // and 0x80 and up
        const __m128i quoteOrSign = inByteRange(v, '"', '%');
        return maskOf(_mm_or_si128(_mm_or_si128(control, quoteOrSign), eqByte(v, '\\')));
      },
#else
      0,
#endif
      [](unsigned char c) { return c < 0x20 || c >= 0x80 || (c >= '"' && c <= '%') || c == '\\'; });
}

// Up to a template sign, a line break or a non-ASCII byte.
inline size_t skipHeredocPlain(const char* s, size_t j, size_t n) {
  return scanRun(
      s, j, n,
#if HCL_SSE2
      [](__m128i v) {
        const __m128i m = _mm_or_si128(_mm_or_si128(eqByte(v, '$'), eqByte(v, '%')),
                                       _mm_or_si128(eqByte(v, '\r'), eqByte(v, '\n')));
        return maskOf(_mm_or_si128(m, v));
      },
#else
      0,
#endif
      [](unsigned char c) { return c >= 0x80 || c == '$' || c == '%' || c == '\r' || c == '\n'; });
}

// Up to a line break or a non-ASCII byte.
inline size_t skipPlainLine(const char* s, size_t j, size_t n) {
  return scanRun(
      s, j, n,
#if HCL_SSE2
      [](__m128i v) { return maskOf(_mm_or_si128(_mm_or_si128(eqByte(v, '\r'), eqByte(v, '\n')), v)); },
#else
      0,
#endif
      [](unsigned char c) { return c >= 0x80 || c == '\r' || c == '\n'; });
}

}  // namespace

}  // namespace hcl::scan
