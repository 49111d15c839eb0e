// Expression parts: partOf over every expression attribute of the generated
// 10,000-resource file (the file parsed once beforehand, its tokens handed
// in as the graph hands them), beside one parse of that file in the same
// run. partOf over the whole file should cost less than the parse.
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

const std::string& text() {
  static const std::string t = bench::generateConfig(10000);
  return t;
}

void collect(const hcl::Body& body, std::vector<const hcl::Expr*>& out) {
  for (const hcl::Attribute& a : body.attributes)
    if (!tfh::literalValue(*a.expr)) out.push_back(a.expr);
  for (const hcl::Block& b : body.blocks) collect(b.body, out);
}

void BM_parseFile(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(hcl::parseConfig(text(), "").body.blocks.size());
  bench::reportBytes(st, text().size());
  st.SetLabel("generated 10,000 resources");
}

void BM_partOfFile(benchmark::State& st) {
  const hcl::File f = hcl::parseConfig(text(), "");
  std::vector<const hcl::Expr*> exprs;
  collect(f.body, exprs);
  // The graph's test looks an address up in its node index.
  const tfh::part::ForEach forEach = [](std::string_view addr) { return addr.size() == 7; };
  size_t trees = 0;
  for (auto _ : st) {
    trees = 0;
    for (const hcl::Expr* e : exprs) trees += tfh::part::partOf(*e, text(), forEach, &f.tokens).part.has_value();
    benchmark::DoNotOptimize(trees);
  }
  bench::reportBytes(st, text().size());
  st.counters["expressions"] = static_cast<double>(exprs.size());
  st.counters["trees"] = static_cast<double>(trees);
  st.SetLabel("generated 10,000 resources");
}

}  // namespace

BENCHMARK(BM_parseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_partOfFile)->Unit(benchmark::kMillisecond);

