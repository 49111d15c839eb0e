// The whole request loop (read, decode, dispatch, the method, encode, one
// write per answer) on streams of `parse`, `roundTrip` and `graph`
// requests, beside the methods' own work on the same texts (`Parse`,
// `RoundTrip`, `BuildGraph`, timed in the same iterations) and a memchr scan of the same request lines, all in
// one run. The texts are the
// generated 10,000-resource configuration and, when present, the sample
// configurations of ../shared/corpus that parse. Every figure is in MB/s of
// the files' texts, so the figures of one input compare directly; the loop's
// rate in request-line bytes is the counter `lines_MB/s`.
//
// `BM_answer` times the `parse` answer alone beside `Parse`, to tell the
// answer's cost from the wire's. The peak memory of one request is measured on one `parse` and one
// `roundTrip` line carrying the generated file, as a multiple of the line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/inputs.h"
#include "bench/memory.h"
#include "bench/throughput.h"
#include "hcl/parser.h"
#include "helper/core/json_writer.h"
#include "helper/doc/document.h"
#include "helper/doc/roundtrip.h"
#include "helper/graph/graph.h"
#include "helper/main/decode.h"
#include "helper/main/dispatch.h"
#include "helper/main/serve.h"

namespace {

using bench::Input;
using bench::pick;

// The methods the loop is driven with: `parse` and `roundTrip` one request
// per file, `graph` one request of all the input's files as one file set.
enum Method { kParse, kRoundTrip, kGraph };
const char* const kMethodNames[] = {"parse", "roundTrip", "graph"};

// The input's files as one file set (names made unique, extensions kept).
std::vector<tfh::File> fileSet(const Input& in) {
  std::vector<tfh::File> files;
  for (size_t i = 0; i < in.texts.size(); ++i) files.push_back({std::to_string(i) + "_" + in.names[i], in.texts[i]});
  return files;
}

std::string graphLine(const Input& in) {
  std::string line = "{\"id\":1,\"method\":\"graph\",\"params\":{\"files\":[";
  const auto files = fileSet(in);
  for (size_t i = 0; i < files.size(); ++i) {
    line += i ? ",{\"name\":" : "{\"name\":";
    tfh::JsonWriter::appendString(line, files[i].name);
    line += ",\"text\":";
    tfh::JsonWriter::appendString(line, files[i].text);
    line += '}';
  }
  return line + "]}}\n";
}

std::string requestLine(Method m, int id, const std::string& name, const std::string& text) {
  std::string line = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + kMethodNames[m] + "\",\"params\":{";
  if (m == kParse) {
    line += "\"filename\":";
    tfh::JsonWriter::appendString(line, name);
    line += ',';
  }
  line += "\"text\":";
  tfh::JsonWriter::appendString(line, text);
  line += "}}\n";
  return line;
}

std::string requestStream(Method m, const Input& in) {
  if (m == kGraph) return graphLine(in);
  std::string s;
  for (size_t i = 0; i < in.texts.size(); ++i) s += requestLine(m, static_cast<int>(i), in.names[i], in.texts[i]);
  return s;
}

// A writer that only counts, so the measurement is the service's own work.
class CountingWriter : public tfh::Writer {
 public:
  tfh::Status write(std::string_view data) override {
    bytes += data.size();
    return {};
  }
  tfh::Status writePieces(const std::vector<std::string_view>& pieces) override {
    for (std::string_view p : pieces) bytes += p.size();
    return {};
  }
  size_t bytes = 0;
};

void label(benchmark::State& st, const Input& in) {
  st.SetLabel(st.range(1) == 0 ? "corpus" : "generated 10,000 resources");
  bench::reportBytes(st, in.bytes);
}

// The method's own work over the texts of the input.
void runMethod(Method m, const Input& in) {
  if (m == kGraph) {
    static const std::vector<tfh::File> corpusFiles = fileSet(bench::corpus());
    static const std::vector<tfh::File> generatedFiles = fileSet(bench::generated());
    auto g = tfh::BuildGraph(&in == &bench::corpus() ? corpusFiles : generatedFiles);
    benchmark::DoNotOptimize(g.nodes.data());
    return;
  }
  for (size_t i = 0; i < in.texts.size(); ++i) {
    if (m == kParse) {
      auto r = tfh::Parse(in.texts[i], in.names[i]);
      benchmark::DoNotOptimize(r.ok());
    } else {
      auto r = tfh::RoundTrip(in.texts[i]);
      benchmark::DoNotOptimize(r.ok());
    }
  }
}

// range(0): the method; range(1): the input. Each iteration runs the
// method's own work and then the whole loop on the same texts, so the two
// share the machine's state of the moment (this shared machine's speed
// drifts by tens of percent from one second to the next); the iteration's
// time is the loop's, `x_method` the loop's time over the method's.
void BM_loop(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(1)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  tfh::initTables();
  const Method m = static_cast<Method>(st.range(0));
  const std::string stream = requestStream(m, in);
  using Clock = std::chrono::steady_clock;
  double methodSeconds = 0, loopSeconds = 0;
  size_t out = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    runMethod(m, in);
    const auto t1 = Clock::now();
    tfh::StringReader reader(stream);
    CountingWriter w;
    tfh::Status s = tfh::serve(reader, w);
    benchmark::DoNotOptimize(s);
    const auto t2 = Clock::now();
    out = w.bytes;
    const double method = std::chrono::duration<double>(t1 - t0).count();
    const double loop = std::chrono::duration<double>(t2 - t1).count();
    methodSeconds += method;
    loopSeconds += loop;
    st.SetIterationTime(loop);
  }
  label(st, in);
  const double texts = static_cast<double>(in.bytes) * static_cast<double>(st.iterations());
  st.counters["method_MB/s"] = texts / methodSeconds / 1e6;
  st.counters["lines_MB/s"] = static_cast<double>(stream.size()) * static_cast<double>(st.iterations()) / loopSeconds / 1e6;
  st.counters["x_method"] = loopSeconds / methodSeconds;
  st.counters["answers_MB"] = static_cast<double>(out) / 1e6;
}

// The `parse` answer alone (`writeParse` into one writer, no request line
// read or decoded, no response framed), beside `Parse` in the same
// iterations: what of the loop's cost is the answer and what the wire.
void BM_answer(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(1)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  using Clock = std::chrono::steady_clock;
  double methodSeconds = 0, answerSeconds = 0;
  tfh::JsonWriter w;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    runMethod(kParse, in);
    const auto t1 = Clock::now();
    for (size_t i = 0; i < in.texts.size(); ++i) {
      w.clear(tfh::JsonWriter::kPiece);
      tfh::Status s = tfh::writeParse(w, in.texts[i], in.names[i]);
      benchmark::DoNotOptimize(s);
    }
    const auto t2 = Clock::now();
    methodSeconds += std::chrono::duration<double>(t1 - t0).count();
    answerSeconds += std::chrono::duration<double>(t2 - t1).count();
    st.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  label(st, in);
  st.counters["x_method"] = answerSeconds / methodSeconds;
}

// The loop's own two passes over the text, each alone: decoding the
// `roundTrip` request lines (each copied into a reused buffer first, as the
// loop reads it, then decoded in place) and escaping the `roundTrip`
// answers' texts into a reused response writer. MB/s of the files' texts,
// as in BM_loop.
void BM_decode(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(1)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  std::vector<std::string> lines;
  size_t longest = 0;
  for (size_t i = 0; i < in.texts.size(); ++i) {
    lines.push_back(requestLine(kRoundTrip, static_cast<int>(i), in.names[i], in.texts[i]));
    longest = std::max(longest, lines.back().size());
  }
  std::vector<char> buf(longest);
  for (auto _ : st) {
    for (const std::string& l : lines) {
      std::memcpy(buf.data(), l.data(), l.size());
      auto req = tfh::decodeRequestInPlace(std::span<char>(buf.data(), l.size()));
      benchmark::DoNotOptimize(req.ok());
    }
  }
  label(st, in);
}

void BM_encode(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(1)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  std::vector<std::string> answers;
  for (const std::string& t : in.texts) {
    auto r = tfh::RoundTrip(t);
    answers.push_back(r ? *r : std::string());
  }
  tfh::JsonWriter w;
  for (auto _ : st) {
    for (const std::string& a : answers) {
      tfh::writeTextResult(w, a);
      benchmark::DoNotOptimize(w.size());
      w.clear(tfh::JsonWriter::kPiece);
    }
  }
  label(st, in);
}

// A memchr scan for "\n" over the request lines of `parse`.
void BM_scan(benchmark::State& st) {
  const Input& in = pick(static_cast<int>(st.range(1)));
  if (in.texts.empty()) return st.SkipWithError("../shared/corpus not found");
  const std::string stream = requestStream(kParse, in);
  for (auto _ : st) {
    const size_t lines = bench::countLines(stream);
    benchmark::DoNotOptimize(lines);
  }
  label(st, in);
}

// The most memory held at once while one request line is read and
// answered (the line's buffer included), as a multiple of the line; measured
// once, the timing repeats the whole.
void BM_peak(benchmark::State& st) {
  tfh::initTables();
  const Method m = static_cast<Method>(st.range(0));
  const int resources = static_cast<int>(st.range(1));
  const std::string line = requestLine(m, 1, "main.tf", bench::generateConfig(resources));
  size_t peak = 0, answer = 0;
  {
    tfh::StringReader reader(line);
    CountingWriter w;
    bench::PeakMeter meter;
    tfh::Status s = tfh::serve(reader, w);
    peak = meter.peak();
    benchmark::DoNotOptimize(s);
    answer = w.bytes;
  }
  for (auto _ : st) {
    tfh::StringReader reader(line);
    CountingWriter w;
    tfh::Status s = tfh::serve(reader, w);
    benchmark::DoNotOptimize(s);
  }
  bench::reportBytes(st, line.size());
  st.counters["line_MB"] = static_cast<double>(line.size()) / 1e6;
  st.counters["peak_x_line"] = static_cast<double>(peak) / static_cast<double>(line.size());
  st.counters["answer_x_line"] = static_cast<double>(answer) / static_cast<double>(line.size());
  st.SetLabel(std::to_string(resources) + " resources");
}

void inputs(benchmark::internal::Benchmark* b) {
  for (int m : {kParse, kRoundTrip, kGraph})
    for (int in : {0, 1}) b->Args({m, in});
}

}  // namespace

BENCHMARK(BM_scan)->Args({kParse, 0})->Args({kParse, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode)->Args({kRoundTrip, 0})->Args({kRoundTrip, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode)->Args({kRoundTrip, 0})->Args({kRoundTrip, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loop)->Apply(inputs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_answer)->Args({kParse, 0})->Args({kParse, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peak)->ArgsProduct({{kParse, kRoundTrip}, {10000, 100000}})->Iterations(2)->Unit(benchmark::kMillisecond);

#include "bench/main.h"
