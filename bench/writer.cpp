// Throughput of the response writer's string escaping, beside a memchr scan
// for "\n" of the same bytes: plain ASCII with nothing to escape (the scan
// finds nothing either), ASCII prose in lines of 72 bytes (one escape and
// one scan hit per line), and a generated configuration (a quote or a line
// end every few bytes, as in `roundTrip` answers).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/generate.h"
#include "bench/inputs.h"
#include "bench/throughput.h"
#include "helper/core/json_writer.h"
#include "helper/core/wide_bytes.h"

namespace {

const std::string& text(int which) {
  static const std::string plain = [] {
    std::string s;
    const std::string_view words = "the quick brown fox jumps over the lazy dog 0123456789 ";
    while (s.size() < (1u << 20)) s += words;
    return s;
  }();
  static const std::string lines = [] {
    std::string s;
    const std::string_view line = "a description of the network, its subnets and the rules for its ports\n";
    while (s.size() < (1u << 20)) s += line;
    return s;
  }();
  static const std::string config = bench::generateConfig(3000);
  return which == 0 ? plain : which == 1 ? lines : config;
}

void label(benchmark::State& st) {
  const char* names[] = {"plain ASCII, 1 MB", "ASCII lines, 1 MB", "generated configuration, 0.9 MB"};
  st.SetLabel(names[st.range(0)]);
}

void BM_scan(benchmark::State& st) {
  const std::string& t = text(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    const size_t n = bench::countLines(t);
    benchmark::DoNotOptimize(n);
  }
  bench::reportBytes(st, t.size());
  label(st);
}

// One string value into a writer whose buffer is reused, as the service
// reuses its response buffer between requests.
void BM_escape(benchmark::State& st) {
  const std::string& t = text(static_cast<int>(st.range(0)));
  std::string buf;
  size_t out = 0;
  for (auto _ : st) {
    tfh::JsonWriter w(std::move(buf));
    w.string(t);
    out = w.size();
    buf = w.take();
    benchmark::DoNotOptimize(buf.data());
  }
  bench::reportBytes(st, t.size());
  st.counters["out_x_in"] = static_cast<double>(out) / static_cast<double>(t.size());
  label(st);
}

// The same with the processor's 64-byte byte instructions left unused (the
// same as BM_escape where it has none).
void BM_escapeNarrow(benchmark::State& st) {
  const bool wide = tfh::setWideBytes(false);
  BM_escape(st);
  tfh::setWideBytes(wide);
}

}  // namespace

BENCHMARK(BM_scan)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_escape)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_escapeNarrow)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

#include "bench/main.h"
