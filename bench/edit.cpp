// Cost of one text edit on a 1 MB generated configuration, beside a plain
// parse of the same file: setAttribute, removeAttribute, appendBlock and
// appendImport, 1,000 edits each, every one on the unedited text and on a
// different block. An edit parses its file once, plans its splices and
// re-parses only the block it changed (appendBlock, which does not parse
// first, re-parses the whole result), so each should cost about one parse.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/throughput.h"
#include "hcl/parser.h"
#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/document.h"

namespace {

// About 1 MB: the generator writes some 300 bytes per resource.
const std::string& text() {
  static const std::string t = bench::generateConfig(3400);
  return t;
}

constexpr int kEdits = 1000;

// The generator writes an aws_vpc "vpc_<i>" for every i divisible by 6.
tfh::BlockAddr vpc(int64_t k) {
  tfh::BlockAddr a;
  a.type = "resource";
  a.labels = {"aws_vpc", "vpc_" + std::to_string((k * 6) % 3396)};
  return a;
}

void report(benchmark::State& st) {
  bench::reportBytes(st, text().size());
  st.counters["input_MB"] = static_cast<double>(text().size()) / 1e6;
}

void BM_parse(benchmark::State& st) {
  for (auto _ : st) {
    auto f = hcl::parseConfig(text(), "");
    benchmark::DoNotOptimize(f.body.blocks.size());
  }
  report(st);
}

void BM_parseConvert(benchmark::State& st) {
  for (auto _ : st) {
    auto r = tfh::Parse(text(), "");
    benchmark::DoNotOptimize(r.ok());
  }
  report(st);
}

void BM_setAttribute(benchmark::State& st) {
  int64_t k = 0;
  const tfh::JsonValue v = tfh::JsonValue::makeString("10.99.0.0/16");
  for (auto _ : st) {
    auto r = tfh::SetAttribute(text(), "cidr_block", v, vpc(k++));
    if (!r.ok()) return st.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r->size());
  }
  report(st);
}

void BM_removeAttribute(benchmark::State& st) {
  int64_t k = 0;
  for (auto _ : st) {
    auto r = tfh::removeAttribute(text(), "enable_dns_hostnames", false, vpc(k++));
    if (!r.ok()) return st.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r->size());
  }
  report(st);
}

void BM_appendBlock(benchmark::State& st) {
  int64_t k = 0;
  for (auto _ : st) {
    tfh::BlockAttrs attrs;
    // Appended rather than `"b-" + std::to_string(k)`, which draws a false
    // -Wrestrict from GCC 12's inlined string code.
    std::string bucket = "b-";
    bucket += std::to_string(k);
    attrs.emplace_back("bucket", tfh::AttrValue(tfh::JsonValue::makeString(bucket)));
    attrs.emplace_back("tags", tfh::AttrValue(tfh::JsonValue::makeMap(
                                   {{"Name", tfh::JsonValue::makeString("logs")}})));
    std::string label = "b";
    label += std::to_string(k++);
    auto r = tfh::AppendBlock(text(), "resource", {"aws_s3_bucket", label}, attrs);
    if (!r.ok()) return st.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r->size());
  }
  report(st);
}

void BM_appendImport(benchmark::State& st) {
  int64_t k = 0;
  for (auto _ : st) {
    auto r = tfh::AppendImport(text(), "aws_vpc.vpc_" + std::to_string((k * 6) % 3396), "vpc-" + std::to_string(k));
    ++k;
    if (!r.ok()) return st.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r->size());
  }
  report(st);
}

}  // namespace

BENCHMARK(BM_parse)->Iterations(kEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseConvert)->Iterations(kEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_setAttribute)->Iterations(kEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_removeAttribute)->Iterations(kEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_appendBlock)->Iterations(kEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_appendImport)->Iterations(kEdits)->Unit(benchmark::kMillisecond);
#include "bench/main.h"
