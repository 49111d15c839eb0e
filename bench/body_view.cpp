// The cost of walking a configuration through the body view (hcl/body_view.h)
// beside walking the native tree directly: every body listed, every
// attribute's references collected, over the generated 10,000-resource file
// parsed once beforehand. Arg 1 also evaluates every attribute.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/throughput.h"
#include "hcl/body_view.h"
#include "hcl/eval.h"
#include "hcl/parser.h"
#include "hcl/references.h"

namespace {

const std::string& text() {
  static const std::string t = bench::generateConfig(10000);
  return t;
}

size_t walkTree(const hcl::File& f, const hcl::Body& body, bool eval) {
  size_t n = 0;
  for (const hcl::Attribute& a : body.attributes) {
    n += hcl::references(a.expr).size();
    if (eval) n += hcl::evaluate(a.expr, &f.diags, &f.tokens).diags.items.size();
  }
  for (const hcl::Block& b : body.blocks) n += walkTree(f, b.body, eval);
  return n;
}

size_t walkView(const hcl::BodyView& body, bool eval) {
  static const hcl::BodySchema schema;
  hcl::Diagnostics diags;
  hcl::BodyContent c = body.content(schema, diags);
  size_t n = 0;
  for (const hcl::AttributeView& a : c.attributes()) {
    n += a.expr().references().size();
    if (eval) n += a.expr().evaluate().diags.items.size();
  }
  for (const hcl::BlockView& b : c.blocks()) n += walkView(b.body(), eval);
  return n;
}

void BM_walkTree(benchmark::State& st) {
  hcl::File f = hcl::parseConfig(text(), "main.tf");
  for (auto _ : st) benchmark::DoNotOptimize(walkTree(f, f.body, st.range(0) != 0));
  bench::reportBytes(st, text().size());
}

void BM_walkView(benchmark::State& st) {
  hcl::Source src = hcl::Source::parse(text(), "main.tf");
  for (auto _ : st) benchmark::DoNotOptimize(walkView(src.body(), st.range(0) != 0));
  bench::reportBytes(st, text().size());
}

}  // namespace

BENCHMARK(BM_walkTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walkView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#include "bench/main.h"
