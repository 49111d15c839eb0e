// The page faults a process has taken so far, for benchmarks that report
// how many a request costs: memory the allocator hands out afresh (or that
// it gave back to the kernel after the last request) is paid for again in
// the kernel, a cost the clock shows only at large sizes. Zero where the
// count is not to be had.
#pragma once

#include <cstdint>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace bench {

inline int64_t pageFaults() {
#if defined(__unix__) || defined(__APPLE__)
  rusage u{};
  if (getrusage(RUSAGE_SELF, &u) == 0) return static_cast<int64_t>(u.ru_minflt) + static_cast<int64_t>(u.ru_majflt);
#endif
  return 0;
}

}  // namespace bench
