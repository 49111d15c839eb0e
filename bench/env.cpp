// Cost of the environment report on the generated 10,000-resource
// configuration with variable files (native and JSON syntax) setting its
// variables and a lock file, beside parsing the same files: `env` should
// cost no more than one `parse` request of each file, since it parses each
// file once and only reads its top-level blocks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/main.h"
#include "bench/throughput.h"
#include "hcl/parser.h"
#include "helper/doc/document.h"
#include "helper/env/environment.h"

namespace {

constexpr int kResources = 10000;

const std::vector<tfh::File>& files() {
  static const std::vector<tfh::File> f = [] {
    std::vector<tfh::File> out;
    out.push_back({"main.tf", bench::generateConfig(kResources)});
    // The generator declares `region` and a map variable v_<i> for every
    // i that leaves 5 when divided by 6.
    std::string tfvars = "region = \"eu-central-1\"\n";
    std::string json = "{\n  \"region\": \"us-east-1\"";
    for (int i = 5; i < kResources; i += 6) {
      std::string n = std::to_string(i);
      tfvars.append("v_").append(n).append(" = {\n  name = \"app-").append(n).append("\"\n  env  = \"prod\"\n}\n");
      json.append(",\n  \"v_").append(n).append("\": {\"name\": \"app-").append(n).append("\"}");
    }
    json += "\n}\n";
    out.push_back({"terraform.tfvars", tfvars});
    out.push_back({"prod.tfvars.json", json});
    out.push_back({".terraform.lock.hcl",
                   "provider \"registry.terraform.io/hashicorp/aws\" {\n  version     = \"5.31.0\"\n"
                   "  constraints = \"~> 5.0\"\n  hashes = [\n    \"h1:abc\",\n  ]\n}\n"});
    return out;
  }();
  return f;
}

size_t totalBytes() {
  size_t n = 0;
  for (const tfh::File& f : files()) n += f.text.size();
  return n;
}

void report(benchmark::State& st) {
  bench::reportBytes(st, totalBytes());
  st.counters["input_MB"] = static_cast<double>(totalBytes()) / 1e6;
}

// The `env` method's work: the report and its JSON.
void BM_env(benchmark::State& st) {
  for (auto _ : st) {
    std::string json = tfh::envJson(files());
    benchmark::DoNotOptimize(json.data());
  }
  report(st);
}

// One `parse` request's work for each file: parse, document model, JSON.
// (The JSON variable file is parsed as native syntax, as `parse` would.)
void BM_parseRequests(benchmark::State& st) {
  for (auto _ : st) {
    for (const tfh::File& f : files()) {
      auto r = tfh::parseMethod(f.text, f.name);
      benchmark::DoNotOptimize(r.ok());
    }
  }
  report(st);
}

// The native parser alone over each file, for scale.
void BM_parseConfig(benchmark::State& st) {
  for (auto _ : st) {
    for (const tfh::File& f : files()) {
      auto p = hcl::parseConfig(f.text, std::string(f.name));
      benchmark::DoNotOptimize(p.body.blocks.size());
    }
  }
  report(st);
}

}  // namespace

BENCHMARK(BM_env)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseConfig)->Unit(benchmark::kMillisecond);
