// Cost of one `edit` request over the generated 10,000-resource
// configuration in 50 files (3 MB), beside the 50 `parse` requests of the
// same files: setAttr, setExpr and addBlock (a nested block), each request
// on another block. An edit decodes the request, parses every file once,
// splices the target's file and parses that one file again, so it should
// cost well under three `parse` requests.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/loop.h"
#include "bench/throughput.h"
#include "helper/core/json_reader.h"
#include "helper/core/json_writer.h"
#include "helper/edit/edit.h"
#include "helper/main/dispatch.h"

namespace {

constexpr int kFiles = 50;
constexpr int kResources = 10000;
constexpr int kPer = kResources / kFiles;
constexpr int kTargets = 16;  // request lines per operation, used in turn

struct Config {
  std::vector<tfh::File> files;
  std::string filesJson;   // the "files" array
  std::string parseLines;  // one parse request per file
};

const Config& config() {
  static const Config c = [] {
    Config c;
    for (int f = 0; f < kFiles; ++f) {
      c.files.push_back({"f" + std::to_string(f) + ".tf", bench::generateConfig(kPer, f * kPer, f == 0)});
    }
    c.filesJson = "[";
    for (const tfh::File& f : c.files) {
      if (c.filesJson.size() > 1) c.filesJson += ',';
      c.filesJson += R"({"name":)";
      tfh::JsonWriter::appendString(c.filesJson, f.name);
      c.filesJson += R"(,"text":)";
      tfh::JsonWriter::appendString(c.filesJson, f.text);
      c.filesJson += '}';
      c.parseLines += R"({"id":1,"method":"parse","params":{"filename":)";
      tfh::JsonWriter::appendString(c.parseLines, f.name);
      c.parseLines += R"(,"text":)";
      tfh::JsonWriter::appendString(c.parseLines, f.text);
      c.parseLines += "}}\n";
    }
    c.filesJson += "]";
    return c;
  }();
  return c;
}

// The generator numbers resources through the files; i % 6 == 0 is an
// aws_vpc "vpc_<i>", i % 6 == 2 an aws_security_group "sg_<i>".
int spread(int k, int kind) { return (k * (kResources / kTargets) / 6) * 6 + kind; }

std::string editLine(const std::string& op) {
  return R"({"id":1,"method":"edit","params":{"files":)" + config().filesJson + R"(,"op":)" + op + "}}\n";
}

void runEdits(benchmark::State& state, const std::vector<std::string>& ops) {
  tfh::initTables();
  std::vector<std::string> lines;
  for (const std::string& op : ops) lines.push_back(editLine(op));
  size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bench::serveAll(lines[k++ % lines.size()]));
  bench::reportBytes(state, lines[0].size());
  state.counters["request_MB"] = static_cast<double>(lines[0].size()) / 1e6;
}

// Each op must succeed and change one file: a benchmark of error answers
// would measure nothing.
bool checked(benchmark::State& state, const std::vector<tfh::Op>& ops) {
  for (const tfh::Op& op : ops) {
    auto r = tfh::Edit(config().files, op);
    if (!r.ok() || r->files.size() != 1) {
      state.SkipWithError((op.op + " " + op.addr + ": " + (r.ok() ? "no change" : r.error().message)).c_str());
      return false;
    }
  }
  return true;
}

std::string quoted(const std::string& s) {
  std::string out;
  tfh::JsonWriter::appendString(out, s);
  return out;
}

// One op per target: `kind` picks the generated block (see spread), `value`
// is the op's "value" as JSON text, or empty for none.
void runOp(benchmark::State& state, const std::string& name, const std::string& type, int kind,
           const std::string& attr, const std::string& value) {
  std::vector<std::string> lines;
  std::vector<tfh::Op> ops;
  for (int k = 0; k < kTargets; ++k) {
    tfh::Op op;
    op.op = name;
    op.addr = type + std::to_string(spread(k, kind));
    op.name = attr;
    std::string line = R"({"op":)" + quoted(name) + R"(,"addr":)" + quoted(op.addr) + R"(,"name":)" + quoted(attr);
    if (!value.empty()) {
      tfh::JsonReader r(value);
      tfh::JsonValue v;
      if (!r.value(v)) return state.SkipWithError("bad value");
      op.value = std::move(v);
      line += R"(,"value":)" + value;
    }
    ops.push_back(std::move(op));
    lines.push_back(line + "}");
  }
  if (checked(state, ops)) runEdits(state, lines);
}

void BM_EditSetAttr(benchmark::State& state) {
  runOp(state, "setAttr", "aws_vpc.vpc_", 0, "cidr_block", R"("10.99.0.0/16")");
}
BENCHMARK(BM_EditSetAttr)->Unit(benchmark::kMillisecond);

void BM_EditSetExpr(benchmark::State& state) {
  runOp(state, "setExpr", "aws_vpc.vpc_", 0, "cidr_block", R"j("cidrsubnet(var.base, 4, 1)")j");
}
BENCHMARK(BM_EditSetExpr)->Unit(benchmark::kMillisecond);

void BM_EditAddBlock(benchmark::State& state) {
  runOp(state, "addBlock", "aws_security_group.sg_", 2, "ingress", "");
}
BENCHMARK(BM_EditAddBlock)->Unit(benchmark::kMillisecond);

// The 50 parse requests of the same files: the unit edits are measured in.
void BM_ParseFiles(benchmark::State& state) {
  tfh::initTables();
  for (auto _ : state) benchmark::DoNotOptimize(bench::serveAll(config().parseLines));
  bench::reportBytes(state, config().parseLines.size());
}
BENCHMARK(BM_ParseFiles)->Unit(benchmark::kMillisecond);

}  // namespace

#include "bench/main.h"
