// A hint that memory is about to be read, where the compiler has one.
#pragma once

namespace tfh {

inline void prefetchRead(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
  // GCC takes a function whose one effect is a prefetch for a function
  // without effects, and drops its calls (a member function asking for
  // its table's slot, say) before they are inlined: the empty asm is an
  // effect, so the hint stays wherever the function is called.
  asm volatile("" : : "r"(p));
#else
  (void)p;
#endif
}

}  // namespace tfh
