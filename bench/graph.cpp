// The graph method through the whole request loop (decode, build, encode)
// on generated configurations of 1,000 to 100,000 resources spread over 50
// files, against `parse` requests of the same files, with the peak memory
// of one graph request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/loop.h"
#include "bench/memory.h"
#include "bench/throughput.h"
#include "helper/core/json_writer.h"
#include "helper/main/dispatch.h"

namespace {

constexpr int kFiles = 50;

struct Config {
  std::vector<std::string> names;
  std::vector<std::string> texts;
  std::string graphLine;  // one graph request over all files, with its line end
  std::string parseLines;  // one parse request per file
};

const Config& config(int resources) {
  static std::map<int, Config> made;
  auto it = made.find(resources);
  if (it != made.end()) return it->second;
  Config c;
  const int per = resources / kFiles;
  for (int f = 0; f < kFiles; ++f) {
    c.names.push_back("f" + std::to_string(f) + ".tf");
    c.texts.push_back(bench::generateConfig(per, f * per, f == 0));
  }
  c.graphLine = R"({"id":1,"method":"graph","params":{"files":[)";
  for (int f = 0; f < kFiles; ++f) {
    if (f > 0) c.graphLine += ',';
    c.graphLine += R"({"name":)";
    tfh::JsonWriter::appendString(c.graphLine, c.names[f]);
    c.graphLine += R"(,"text":)";
    tfh::JsonWriter::appendString(c.graphLine, c.texts[f]);
    c.graphLine += '}';
  }
  c.graphLine += "]}}\n";
  for (int f = 0; f < kFiles; ++f) {
    c.parseLines += R"({"id":1,"method":"parse","params":{"filename":)";
    tfh::JsonWriter::appendString(c.parseLines, c.names[f]);
    c.parseLines += R"(,"text":)";
    tfh::JsonWriter::appendString(c.parseLines, c.texts[f]);
    c.parseLines += "}}\n";
  }
  return made.emplace(resources, std::move(c)).first->second;
}

void BM_Graph(benchmark::State& state) {
  tfh::initTables();
  const int resources = static_cast<int>(state.range(0));
  const Config& c = config(resources);
  size_t peak = 0, out = 0;
  {
    bench::PeakMeter meter;
    out = bench::serveAll(c.graphLine);
    peak = meter.peak();
  }
  for (auto _ : state) benchmark::DoNotOptimize(bench::serveAll(c.graphLine));
  bench::reportBytes(state, c.graphLine.size());
  state.SetItemsProcessed(state.iterations() * resources);
  state.counters["us/resource"] = benchmark::Counter(static_cast<double>(state.iterations()) * resources / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["request_MB"] = static_cast<double>(c.graphLine.size()) / 1e6;
  state.counters["answer_MB"] = static_cast<double>(out) / 1e6;
  state.counters["peak_x_request"] = static_cast<double>(peak) / static_cast<double>(c.graphLine.size());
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

}  // namespace

#include "bench/main.h"
