// Counts the bytes held by operator new while a `PeakMeter` is alive, so a
// benchmark can report the peak memory of one operation. Outside a meter
// an allocation costs one untaken branch more than plain malloc, so timed
// loops run without a meter. Include from exactly one .cpp of a benchmark.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "hcl/inline.h"

namespace bench {
inline std::atomic<bool> gCounting{false};
inline std::atomic<size_t> gLive{0};
inline std::atomic<size_t> gPeak{0};

// The peak of the bytes allocated (and not yet freed) since it was made.
class PeakMeter {
 public:
  PeakMeter() {
    gLive.store(0);
    gPeak.store(0);
    gCounting.store(true);
  }
  ~PeakMeter() { gCounting.store(false); }
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;
  size_t peak() const { return gPeak.load(); }
};
}  // namespace bench

// Each block carries a 16-byte header: its size, with the top bit set when
// it was counted. The replacements are kept out of line: inlined into a
// caller, GCC cannot see that delete's pointer came from this new and warns
// about the header arithmetic (-Warray-bounds, -Wmismatched-new-delete).
namespace bench::detail {
constexpr size_t kCounted = size_t{1} << (sizeof(size_t) * 8 - 1);
}

HCL_NOINLINE void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  size_t header = n;
  if (bench::gCounting.load(std::memory_order_relaxed)) {
    header |= bench::detail::kCounted;
    size_t live = bench::gLive.fetch_add(n) + n;
    size_t peak = bench::gPeak.load();
    while (live > peak && !bench::gPeak.compare_exchange_weak(peak, live)) {
    }
  }
  *static_cast<size_t*>(p) = header;
  return static_cast<char*>(p) + 16;
}
HCL_NOINLINE void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  const size_t header = *reinterpret_cast<size_t*>(base);
  if (header & bench::detail::kCounted) bench::gLive.fetch_sub(header & ~bench::detail::kCounted);
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
