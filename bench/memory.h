// Counts the bytes held by operator new, so a benchmark can report the peak
// memory of one operation. Include from exactly one .cpp of a benchmark.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<size_t> gLive{0};
inline std::atomic<size_t> gPeak{0};

inline void resetPeak() { gPeak.store(gLive.load()); }
inline size_t peakAbove(size_t base) { return gPeak.load() - base; }
}  // namespace bench

// Each block carries its size in a 16-byte header.
void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  size_t live = bench::gLive.fetch_add(n) + n;
  size_t peak = bench::gPeak.load();
  while (live > peak && !bench::gPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  bench::gLive.fetch_sub(*reinterpret_cast<size_t*>(base));
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
