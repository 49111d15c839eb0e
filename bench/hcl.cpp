// Throughput of the HCL layer: lexing, formatting lexed tokens, parsing,
// parsing plus conversion to the document model, and the canonical round
// trip, over the sample configurations and over a generated 10,000-resource
// file, each beside a plain byte scan (memchr for "\n") of the same buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/inputs.h"
#include "bench/throughput.h"
#include "bench/memory.h"
#include "hcl/format.h"
#include "hcl/lexer.h"
#include "hcl/parser.h"
#include "helper/doc/document.h"
#include "helper/doc/roundtrip.h"
#include "helper/main/serve.h"

namespace {

using bench::Input;
using bench::pick;

// `peak` counts what operator new holds at the most during one parse (tokens,
// the parser's working lists and the tree's arena); `arena` is the part of
// it the tree takes.
void report(benchmark::State& st, const Input& in, size_t peak, size_t arena = 0) {
  bench::reportBytes(st, in.bytes);
  st.counters["input_MB"] = static_cast<double>(in.bytes) / 1e6;
  if (peak) st.counters["peak_x_input"] = static_cast<double>(peak) / static_cast<double>(in.bytes);
  if (arena) st.counters["arena_x_input"] = static_cast<double>(arena) / static_cast<double>(in.bytes);
  st.SetLabel(st.range(0) == 0 ? "corpus" : "generated 10,000 resources");
}

void BM_scan(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(0)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  for (auto _ : st) {
    size_t lines = 0;
    for (const auto& t : in.texts) lines += bench::countLines(t);
    benchmark::DoNotOptimize(lines);
  }
  report(st, in, 0);
}

void BM_lex(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(0)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  for (auto _ : st)
    for (const auto& t : in.texts) benchmark::DoNotOptimize(hcl::lex(t).size());
  report(st, in, 0);
}

// The canonical layout alone, from tokens lexed beforehand.
void BM_format(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(0)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  std::vector<hcl::Tokens> tokens;
  tokens.reserve(in.texts.size());
  for (const auto& t : in.texts) tokens.push_back(hcl::lex(t));
  for (auto _ : st)
    for (size_t i = 0; i < in.texts.size(); ++i) benchmark::DoNotOptimize(hcl::format(in.texts[i], tokens[i]).size());
  report(st, in, 0);
}

void BM_parse(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(0)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  size_t peak = 0, arena = 0;
  if (in.texts.size() == 1) {
    // Memory is measured on one parse before the timed ones.
    bench::PeakMeter meter;
    auto f = hcl::parseConfig(in.texts[0], "");
    peak = meter.peak();
    arena = f.arena->bytesUsed();
  }
  for (auto _ : st)
    for (const auto& t : in.texts) benchmark::DoNotOptimize(hcl::parseConfig(t, "").body.blocks.size());
  report(st, in, peak, arena);
}

void BM_parseConvert(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(0)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  size_t peak = 0;
  if (in.texts.size() == 1) {
    // The parse with the records beside it, measured as for BM_parse.
    bench::PeakMeter meter;
    auto r = tfh::Parse(in.texts[0], "");
    peak = meter.peak();
  }
  for (auto _ : st)
    for (const auto& t : in.texts) {
      auto r = tfh::Parse(t, "");
      benchmark::DoNotOptimize(r.ok());
    }
  report(st, in, peak);
}

void BM_roundTrip(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(0)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  for (auto _ : st)
    for (const auto& t : in.texts) {
      auto r = tfh::RoundTrip(t);
      benchmark::DoNotOptimize(r.ok());
    }
  report(st, in, 0);
}

}  // namespace

BENCHMARK(BM_scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_format)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_roundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#include "bench/main.h"
