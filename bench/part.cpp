// Expression parts: partOf over every expression attribute of the generated
// 10,000-resource file (the file parsed once beforehand, its tokens handed
// in as the graph hands them), beside one parse of that file in the same
// run. partOf over the whole file should cost less than the parse.
//
// The same for a 500-resource file, whose text and tree stay in the
// processor's caches: the 10,000-resource tree does not, and reading it
// again costs memory traffic that the parse, which writes it once in
// order, does not pay. BM_walkFile is that traffic alone: a bare walk that
// touches every node and source byte of the same expressions.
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
  // As the graph reads them: each tree in the room the last one took.
  hcl::Arena room;
  const hcl::Arena::Mark empty = room.mark();
  for (auto _ : st) {
    trees = 0;
    for (const hcl::Expr* e : exprs) {
      room.rewind(empty);
      trees += tfh::part::partOf(*e, t, forEach, tfh::part::Room(room), &f.tokens).part != nullptr;
    }
    benchmark::DoNotOptimize(trees);
  }
  bench::reportBytes(st, t.size());
  st.counters["expressions"] = static_cast<double>(exprs.size());
  st.counters["trees"] = static_cast<double>(trees);
  label(st);
}

// Every node of an expression reached once, as the reader reaches them.
size_t touch(const hcl::Expr& e) {
  using K = hcl::ExprKind;
  size_t n = 1;
  const auto all = [&n](const hcl::Span<const hcl::Expr*>& s) {
    for (const hcl::Expr* c : s) n += touch(*c);
  };
  switch (e.kind) {
    case K::ScopeTraversal: {
      const auto& t = e.cast<hcl::ScopeTraversalExpr>();
      for (const hcl::Step& s : t.steps) n += s.name.size();
      break;
    }
    case K::RelativeTraversal: {
      const auto& t = e.cast<hcl::RelativeTraversalExpr>();
      n += touch(*t.source);
      for (const hcl::Step& s : t.steps) n += s.name.size();
      break;
    }
    case K::Template: all(e.cast<hcl::TemplateExpr>().parts); break;
    case K::TemplateWrap: n += touch(*e.cast<hcl::TemplateWrapExpr>().wrapped); break;
    case K::FunctionCall: all(e.cast<hcl::FunctionCallExpr>().args); break;
    case K::TupleCons: all(e.cast<hcl::TupleConsExpr>().elements); break;
    case K::ObjectCons:
      for (const hcl::ObjectItem& i : e.cast<hcl::ObjectConsExpr>().items) n += touch(*i.key) + touch(*i.value);
      break;
    case K::ObjectConsKey: n += touch(*e.cast<hcl::ObjectConsKeyExpr>().wrapped); break;
    case K::BinaryOp: {
      const auto& b = e.cast<hcl::BinaryOpExpr>();
      n += touch(*b.lhs) + touch(*b.rhs);
      break;
    }
    case K::Conditional: {
      const auto& c = e.cast<hcl::ConditionalExpr>();
      n += touch(*c.condition) + touch(*c.trueResult) + touch(*c.falseResult);
      break;
    }
    case K::Splat: {
      const auto& s = e.cast<hcl::SplatExpr>();
      n += touch(*s.source) + touch(*s.each);
      break;
    }
    case K::Literal: n += e.cast<hcl::LiteralExpr>().text.size(); break;
    default: break;
  }
  return n;
}

void BM_walkFile(benchmark::State& st) {
  const std::string& t = text(st.range(0));
  const hcl::File f = hcl::parseConfig(t, "");
  std::vector<const hcl::Expr*> exprs;
  collect(f.body, exprs);
  for (auto _ : st) {
    size_t n = 0;
    for (const hcl::Expr* e : exprs) {
      n += touch(*e);
      for (const char c : hcl::rangeSource(t, e->range)) n += c == '#';
    }
    benchmark::DoNotOptimize(n);
  }
  bench::reportBytes(st, t.size());
  label(st);
}

}  // namespace

BENCHMARK(BM_parseFile)->Arg(10000)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_partOfFile)->Arg(10000)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_walkFile)->Arg(10000)->Arg(500)->Unit(benchmark::kMillisecond);
