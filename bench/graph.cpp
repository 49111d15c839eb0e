// The graph method through the whole request loop (decode, build, encode)
// on generated configurations of 1,000 to 100,000 resources spread over 50
// files, against `parse` requests of the same files. The peak memory of one
// graph request is measured apart (graph_memory.cpp): counting allocations
// replaces operator new, which would tax the graph's many small allocations
// more than the parse requests' and so weigh on the ratio timed here.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/faults.h"
#include "bench/graph_config.h"
#include "bench/loop.h"
#include "bench/throughput.h"
#include "helper/graph/graph.h"
#include "helper/main/dispatch.h"

namespace {

using bench::graph::Config;
using bench::graph::config;

void BM_Graph(benchmark::State& state) {
  tfh::initTables();
  const int resources = static_cast<int>(state.range(0));
  const Config& c = config(resources);
  const size_t out = bench::serveAll(c.graphLine);
  // Counted after a first request, which grows the heap for the later ones
  // (each page it touches the first time is a fault). Each request here
  // starts a request loop of its own, with a line buffer of its own: the
  // service's one loop for all lines is measured through the binary.
  const int64_t faults = bench::pageFaults();
  for (auto _ : state) benchmark::DoNotOptimize(bench::serveAll(c.graphLine));
  state.counters["faults/request"] =
      static_cast<double>(bench::pageFaults() - faults) / static_cast<double>(state.iterations());
  bench::reportBytes(state, c.graphLine.size());
  state.SetItemsProcessed(state.iterations() * resources);
  state.counters["us/resource"] = benchmark::Counter(static_cast<double>(state.iterations()) * resources / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["request_MB"] = static_cast<double>(c.graphLine.size()) / 1e6;
  state.counters["answer_MB"] = static_cast<double>(out) / 1e6;
}
BENCHMARK(BM_Graph)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The 50 parse requests of the same files: the unit the graph is measured in.
void BM_ParseFiles(benchmark::State& state) {
  tfh::initTables();
  const Config& c = config(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bench::serveAll(c.parseLines));
  bench::reportBytes(state, c.parseLines.size());
}
BENCHMARK(BM_ParseFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

// The graph against the parse requests, request by request in turn, so a
// machine's changing load falls on both alike: graph_x_parse is the clock
// ratio the budget is stated in.
void BM_GraphOverParse(benchmark::State& state) {
  tfh::initTables();
  const Config& c = config(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  Clock::duration graph{}, parse{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(bench::serveAll(c.graphLine));
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(bench::serveAll(c.parseLines));
    const Clock::time_point t2 = Clock::now();
    graph += t1 - t0;
    parse += t2 - t1;
  }
  state.counters["graph_x_parse"] =
      std::chrono::duration<double>(graph).count() / std::chrono::duration<double>(parse).count();
}
BENCHMARK(BM_GraphOverParse)->Arg(10000)->Unit(benchmark::kMillisecond);

// The cost per resource at 100,000 resources against 1,000, the two sizes
// served in turn in one process (a hundred 1,000-resource requests, then
// one 100,000-resource request, in each iteration), so that a machine's
// changing load falls on both alike: `per_resource_x` is the clock ratio
// linearity is stated in. Runs of BM_Graph at the two sizes taken apart
// swing with the load by more than the figure itself.
void BM_GraphScale(benchmark::State& state) {
  tfh::initTables();
  const Config& small = config(1000);
  const Config& large = config(100000);
  constexpr int kSmallRuns = 100;
  using Clock = std::chrono::steady_clock;
  Clock::duration smallTime{}, largeTime{};
  benchmark::DoNotOptimize(bench::serveAll(large.graphLine));
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kSmallRuns; ++i) benchmark::DoNotOptimize(bench::serveAll(small.graphLine));
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(bench::serveAll(large.graphLine));
    const Clock::time_point t2 = Clock::now();
    smallTime += t1 - t0;
    largeTime += t2 - t1;
  }
  const double perSmall = std::chrono::duration<double>(smallTime).count() / (kSmallRuns * 1000.0);
  const double perLarge = std::chrono::duration<double>(largeTime).count() / 100000.0;
  state.counters["per_resource_x"] = perLarge / perSmall;
  state.counters["us_1k"] = perSmall * 1e6 / static_cast<double>(state.iterations());
  state.counters["us_100k"] = perLarge * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GraphScale)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The graph method's answer with each native block made into its nodes as
// the parser hands it over, against the same answer made from each file's
// finished tree, in turn in one process: `as_parsed_x_tree` is the clock
// ratio of the two walks (below 1 when reading each block's tree while it
// is in the caches pays).
void BM_GraphWalks(benchmark::State& state) {
  const Config& c = config(static_cast<int>(state.range(0)));
  std::vector<tfh::File> files;
  for (size_t f = 0; f < c.names.size(); ++f) files.emplace_back(c.names[f], c.texts[f]);
  using Clock = std::chrono::steady_clock;
  Clock::duration asParsed{}, tree{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(tfh::GraphAnswer(files, tfh::BlockWalk::AsParsed));
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(tfh::GraphAnswer(files, tfh::BlockWalk::FromTree));
    const Clock::time_point t2 = Clock::now();
    asParsed += t1 - t0;
    tree += t2 - t1;
  }
  state.counters["as_parsed_x_tree"] =
      std::chrono::duration<double>(asParsed).count() / std::chrono::duration<double>(tree).count();
}
BENCHMARK(BM_GraphWalks)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/main.h"
