// Throughput of the request service: small requests through the whole loop
// (decode, dispatch, encode, one write per response) on in-memory streams,
// and decoding of one request line carrying 50 MB of file texts.
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "bench/generate.h"
#include "bench/loop.h"
#include "bench/throughput.h"
#include "bench/memory.h"
#include "helper/core/json_writer.h"
#include "helper/main/decode.h"
#include "helper/main/dispatch.h"
#include "helper/main/serve.h"

namespace {

std::string repeatLines(std::string_view line, int n) {
  std::string s;
  s.reserve((line.size() + 1) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    s += line;
    s += '\n';
  }
  return s;
}

void runLoop(benchmark::State& state, std::string_view line) {
  tfh::initTables();
  const int n = 10000;
  std::string input = repeatLines(line, n);
  size_t out = 0;
  for (auto _ : state) out += bench::serveAll(input);
  state.SetItemsProcessed(state.iterations() * n);
  bench::reportBytes(state, input.size());
  state.counters["out_bytes/req"] = static_cast<double>(out) / static_cast<double>(state.iterations() * n);
}

void BM_LoopPlace(benchmark::State& state) {
  runLoop(state, R"({"id":17,"method":"place","params":{"type":"aws_subnet","parent":"aws_vpc"}})");
}
BENCHMARK(BM_LoopPlace)->Unit(benchmark::kMillisecond);

void BM_LoopTypes(benchmark::State& state) { runLoop(state, R"({"id":"t-1","method":"types"})"); }
BENCHMARK(BM_LoopTypes)->Unit(benchmark::kMillisecond);

void BM_LoopLinks(benchmark::State& state) {
  runLoop(state, R"({"id":3,"method":"links","params":{"from":"aws_instance","to":"aws_subnet"}})");
}
BENCHMARK(BM_LoopLinks)->Unit(benchmark::kMillisecond);

void BM_LoopUnknownMethod(benchmark::State& state) { runLoop(state, R"({"id":3,"method":"nothing"})"); }
BENCHMARK(BM_LoopUnknownMethod)->Unit(benchmark::kMillisecond);

// One request line with at least 50 MiB of files of 0.75 MB each.
std::string bigRequest() {
  std::string file = bench::generateConfig(2500);
  std::string line = R"({"id":1,"method":"graph","params":{"files":[)";
  size_t total = 0;
  for (int i = 0; total < (50u << 20); ++i) {
    if (i > 0) line += ',';
    line += R"({"name":"f)" + std::to_string(i) + R"(.tf","text":)";
    tfh::JsonWriter::appendString(line, file);
    line += '}';
    total += file.size();
  }
  line += "]}}";
  return line;
}

void BM_DecodeFiles50MB(benchmark::State& state) {
  // Decoded where it lies, as the service does; the files' texts are
  // copied out (only the text methods' texts are decoded over the line), so
  // the line is the same for every iteration.
  std::string line = bigRequest();
  const std::span<char> inPlace(line.data(), line.size());
  size_t peak = 0;
  {
    bench::PeakMeter meter;
    auto r = tfh::decodeRequestInPlace(inPlace);
    benchmark::DoNotOptimize(r);
    peak = meter.peak();
  }
  for (auto _ : state) {
    auto r = tfh::decodeRequestInPlace(inPlace);
    benchmark::DoNotOptimize(r);
  }
  bench::reportBytes(state, line.size());
  state.counters["line_MB"] = static_cast<double>(line.size()) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_DecodeFiles50MB)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/main.h"
