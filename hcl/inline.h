// Inlining hints for the hot loops, portable to GCC, clang and MSVC.
//
// HCL_ALWAYS_INLINE forces a small function inline in optimised builds only:
// unoptimised builds keep it a call, since there every inlined temporary
// takes its own slot in the caller's frame and deep recursions (the parser,
// evaluation) would need much more stack. HCL_LAMBDA_INLINE is the same for
// a lambda (written after its parameter list). HCL_NOINLINE keeps a function
// out of line in every build: a rarely taken path whose locals would
// otherwise enlarge its caller's frame or push its registers.
#pragma once

#if defined(_MSC_VER)
#define HCL_ALWAYS_INLINE __forceinline
#define HCL_LAMBDA_INLINE
#define HCL_NOINLINE __declspec(noinline)
#elif defined(__GNUC__) || defined(__clang__)
#if defined(__OPTIMIZE__)
#define HCL_ALWAYS_INLINE inline __attribute__((always_inline))
#define HCL_LAMBDA_INLINE __attribute__((always_inline))
#else
#define HCL_ALWAYS_INLINE inline
#define HCL_LAMBDA_INLINE
#endif
#define HCL_NOINLINE __attribute__((noinline))
#else
#define HCL_ALWAYS_INLINE inline
#define HCL_LAMBDA_INLINE
#define HCL_NOINLINE
#endif

// HCL_PREFETCH(p) asks for the cache line at p ahead of a read that would
// otherwise wait on memory; nothing where the compiler has no such hint.
#if defined(__GNUC__) || defined(__clang__)
#define HCL_PREFETCH(p) __builtin_prefetch(p)
#else
#define HCL_PREFETCH(p) ((void)(p))
#endif
