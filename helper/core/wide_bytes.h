// Whether the processor can compress and expand the bytes of 64-byte
// registers (x86's AVX-512 with VBMI and VBMI2), which the request decoder and the
// response writer use for their blocks of text when it can. Asked once, when
// the program starts. TFH_WIDE_BYTES says whether such code is built at all:
// with GCC or clang on x86, and not in the nosimd build.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(TFH_NO_SIMD)
#define TFH_WIDE_BYTES 1
#include <immintrin.h>
#else
#define TFH_WIDE_BYTES 0
#endif

namespace tfh {

#if TFH_WIDE_BYTES
// The processor's answer, or what a test set (setWideBytes).
extern bool gWideBytes;
inline bool wideBytes() { return gWideBytes; }
// For tests: runs the narrow code on a processor that has the wide.
// Returns the setting before.
bool setWideBytes(bool on);
#else
constexpr bool wideBytes() { return false; }
inline bool setWideBytes(bool) { return false; }
#endif

}  // namespace tfh
