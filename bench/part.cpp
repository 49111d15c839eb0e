// Expression parts: partOf over every expression attribute of the generated
// 10,000-resource file (the file parsed once beforehand, its tokens handed
// in as the graph hands them), beside one parse of that file in the same
// run. partOf over the whole file should cost less than the parse.
//
// The same for a 500-resource file, whose text and tree stay in the
// processor's caches: the 10,000-resource tree does not, and reading it
// again costs memory traffic that the parse, which writes it once in
// order, does not pay.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/main.h"
#include "bench/throughput.h"
#include "hcl/parser.h"
#include "helper/doc/document.h"
#include "helper/part/reader.h"

namespace {

const std::string& text(int64_t resources) {
  static const std::string large = bench::generateConfig(10000);
  static const std::string small = bench::generateConfig(500);
  return resources == 500 ? small : large;
}

void label(benchmark::State& st) {
  st.SetLabel("generated " + std::string(st.range(0) == 500 ? "500" : "10,000") + " resources");
}

void collect(const hcl::Body& body, std::vector<const hcl::Expr*>& out) {
  for (const hcl::Attribute& a : body.attributes)
    if (!tfh::literalValue(*a.expr)) out.push_back(a.expr);
  for (const hcl::Block& b : body.blocks) collect(b.body, out);
}

void BM_parseFile(benchmark::State& st) {
  const std::string& t = text(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(hcl::parseConfig(t, "").body.blocks.size());
  bench::reportBytes(st, t.size());
  label(st);
}

void BM_partOfFile(benchmark::State& st) {
  const std::string& t = text(st.range(0));
  const hcl::File f = hcl::parseConfig(t, "");
  std::vector<const hcl::Expr*> exprs;
  collect(f.body, exprs);
  // The graph's test looks an address up in its node index.
  const tfh::part::ForEach forEach = [](std::string_view addr) { return addr.size() == 7; };
  size_t trees = 0;
  for (auto _ : st) {
    trees = 0;
    for (const hcl::Expr* e : exprs) trees += tfh::part::partOf(*e, t, forEach, &f.tokens).part.has_value();
    benchmark::DoNotOptimize(trees);
  }
  bench::reportBytes(st, t.size());
  st.counters["expressions"] = static_cast<double>(exprs.size());
  st.counters["trees"] = static_cast<double>(trees);
  label(st);
}

}  // namespace

BENCHMARK(BM_parseFile)->Arg(10000)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_partOfFile)->Arg(10000)->Arg(500)->Unit(benchmark::kMillisecond);

