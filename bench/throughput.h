// Throughput as the benchmarks report it. Google Benchmark's own
// bytes_per_second counts in binary units (its "M/s" is MiB/s); the "MB"
// counter beside it is in decimal megabytes per second, the unit the
// README's figures and aims are given in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace bench {

inline void reportBytes(benchmark::State& st, size_t bytesPerIteration) {
  const double bytes = static_cast<double>(st.iterations()) * static_cast<double>(bytesPerIteration);
  st.SetBytesProcessed(static_cast<int64_t>(bytes));
  st.counters["MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace bench
