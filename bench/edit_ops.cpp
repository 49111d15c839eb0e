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

void BM_EditSetAttr(benchmark::State& state) {
  std::vector<std::string> lines;
  std::vector<tfh::Op> ops;
  for (int k = 0; k < kTargets; ++k) {
    tfh::Op op;
    op.op = "setAttr";
    op.addr = "aws_vpc.vpc_" + std::to_string(spread(k, 0));
    op.name = "cidr_block";
    op.value = tfh::JsonValue::makeString("10.99.0.0/16");
    ops.push_back(op);
    lines.push_back(R"({"op":"setAttr","addr":)" + quoted(op.addr) + R"(,"name":"cidr_block","value":"10.99.0.0/16"})");
  }
  if (checked(state, ops)) runEdits(state, lines);
}
BENCHMARK(BM_EditSetAttr)->Unit(benchmark::kMillisecond);

void BM_EditSetExpr(benchmark::State& state) {
  std::vector<std::string> lines;
  std::vector<tfh::Op> ops;
  for (int k = 0; k < kTargets; ++k) {
    tfh::Op op;
    op.op = "setExpr";
    op.addr = "aws_vpc.vpc_" + std::to_string(spread(k, 0));
    op.name = "cidr_block";
    op.value = tfh::JsonValue::makeString("cidrsubnet(var.base, 4, 1)");
    ops.push_back(op);
    lines.push_back(R"({"op":"setExpr","addr":)" + quoted(op.addr) +
                    R"j(,"name":"cidr_block","value":"cidrsubnet(var.base, 4, 1)"})j");
  }
  if (checked(state, ops)) runEdits(state, lines);
}
BENCHMARK(BM_EditSetExpr)->Unit(benchmark::kMillisecond);

void BM_EditAddBlock(benchmark::State& state) {
  std::vector<std::string> lines;
  std::vector<tfh::Op> ops;
  for (int k = 0; k < kTargets; ++k) {
    tfh::Op op;
    op.op = "addBlock";
    op.addr = "aws_security_group.sg_" + std::to_string(spread(k, 2));
    op.name = "ingress";
    ops.push_back(op);
    lines.push_back(R"({"op":"addBlock","addr":)" + quoted(op.addr) + R"(,"name":"ingress"})");
  }
  if (checked(state, ops)) runEdits(state, lines);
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
