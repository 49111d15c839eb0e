// Rename and delete through the whole request loop on the generated
// 10,000-resource configuration in 50 files, against the 50 parse requests
// of the same files. Both find the references in one pass over the set's
// expressions, so each should cost at most about three parse requests: the
// decode of the request, the parse of every file, the walk, and the
// re-parse of the changed files.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/loop.h"
#include "bench/throughput.h"
#include "helper/core/json_writer.h"
#include "helper/main/dispatch.h"

namespace {

constexpr int kFiles = 50;
constexpr int kResources = 10000;

struct Config {
  std::string files;       // the "files" array of a request
  std::string parseLines;  // one parse request per file
};

const Config& config() {
  static const Config c = [] {
    Config c;
    const int per = kResources / kFiles;
    c.files = "[";
    for (int f = 0; f < kFiles; ++f) {
      std::string name = "f" + std::to_string(f) + ".tf";
      std::string text = bench::generateConfig(per, f * per, f == 0);
      if (f > 0) c.files += ',';
      c.files += R"({"name":)";
      tfh::JsonWriter::appendString(c.files, name);
      c.files += R"(,"text":)";
      tfh::JsonWriter::appendString(c.files, text);
      c.files += '}';
      c.parseLines += R"({"id":1,"method":"parse","params":{"filename":)";
      tfh::JsonWriter::appendString(c.parseLines, name);
      c.parseLines += R"(,"text":)";
      tfh::JsonWriter::appendString(c.parseLines, text);
      c.parseLines += "}}\n";
    }
    c.files += "]";
    return c;
  }();
  return c;
}

std::string editLine(const std::string& op) {
  return R"({"id":1,"method":"edit","params":{"files":)" + config().files + R"(,"op":)" + op + "}}\n";
}

void run(benchmark::State& state, const std::string& line) {
  tfh::initTables();
  // An answer with changed files, not an error line.
  const size_t out = bench::serveAll(line);
  if (out < 10000) return state.SkipWithError("the edit did not answer with files");
  state.counters["answer_KB"] = static_cast<double>(out) / 1e3;
  for (auto _ : state) benchmark::DoNotOptimize(bench::serveAll(line));
  bench::reportBytes(state, line.size());
}

// A VPC in the middle of the set, referenced by a subnet and a security
// group; deployed, so the rename adds a moved block.
void BM_Rename(benchmark::State& state) {
  run(state, editLine(R"({"op":"rename","addr":"aws_vpc.vpc_4998","to":"core","state":["aws_vpc.vpc_4998"]})"));
}
BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond);

// The same VPC deleted: the subnet's and the group's vpc_id lines go.
void BM_Delete(benchmark::State& state) {
  run(state, editLine(R"({"op":"delete","addr":"aws_vpc.vpc_4998","mode":"delete"})"));
}
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond);

// The unit: 50 parse requests of the same files.
void BM_ParseFiles(benchmark::State& state) { run(state, config().parseLines); }
BENCHMARK(BM_ParseFiles)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/main.h"
