// The peak memory of one graph request through the whole request loop, on
// the generated configurations of graph.cpp, against the request's size.
// A program of its own: its operator new counts what is allocated, which
// the timed benchmarks must not pay.
#include <benchmark/benchmark.h>

#include "bench/graph_config.h"
#include "bench/loop.h"
#include "bench/memory.h"
#include "helper/main/dispatch.h"

namespace {

void BM_GraphPeak(benchmark::State& state) {
  tfh::initTables();
  const bench::graph::Config& c = bench::graph::config(static_cast<int>(state.range(0)));
  size_t peak = 0;
  for (auto _ : state) {
    bench::PeakMeter meter;
    benchmark::DoNotOptimize(bench::serveAll(c.graphLine));
    peak = meter.peak();
  }
  state.counters["request_MB"] = static_cast<double>(c.graphLine.size()) / 1e6;
  state.counters["peak_x_request"] = static_cast<double>(peak) / static_cast<double>(c.graphLine.size());
}
BENCHMARK(BM_GraphPeak)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/main.h"
