// Throughput of the formatter alone (tokens already lexed) beside the lexer,
// on a large generated configuration and on the shared sample
// configurations. The whole round trip is measured in bench/hcl.cpp.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "hcl/format.h"
#include "hcl/lexer.h"
#include "helper/main/serve.h"

namespace {

// Keeps the shortest of `runs` timings, since other load on the machine can only lengthen a run.
// With `runs` at zero or less, f is not called and 1e100 comes back.
template <class F>
double bestSeconds(int runs, F&& f) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

// Megabytes are decimal: 8,400,000 bytes in 0.02 s print as 420.0 MB/s and 20.00 ms.
void report(const char* what, size_t bytes, double seconds) {
  std::printf("  %-8s %8.1f MB/s  (%zu bytes, %.2f ms)\n", what, static_cast<double>(bytes) / seconds / 1e6, bytes,
              seconds * 1e3);
}

void measure(const char* name, const std::vector<std::string>& texts) {
  size_t bytes = 0;
  for (const auto& t : texts) bytes += t.size();
  // Lexed once, outside the clock, so the format figure carries no lexing; tokens[i] belongs to
  // texts[i].
  std::vector<hcl::Tokens> tokens;
  tokens.reserve(texts.size());
  for (const auto& t : texts) tokens.push_back(hcl::lex(t));
  // Adding up the result sizes and testing the sum at the end gives the timed work a use, so the
  // optimizer has no ground to drop it.
  size_t sink = 0;
  const double lexS = bestSeconds(7, [&] {
    for (const auto& t : texts) sink += hcl::lex(t).size();
  });
  const double fmtS = bestSeconds(7, [&] {
    for (size_t i = 0; i < texts.size(); ++i) sink += hcl::format(texts[i], tokens[i]).size();
  });
  std::printf("%s:\n", name);
  report("lex", bytes, lexS);
  report("format", bytes, fmtS);
  if (sink == 0) std::printf("(nothing produced)\n");
}

}  // namespace

int main() {
  tfh::tuneAllocator();  // as the service runs
  measure("generated configuration", {bench::generateConfig(20000)});

  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(TFH_SHARED_DIR) / "corpus";
  // With an error code, a missing directory gives false instead of throwing; the generated figures
  // are printed by then, and the program still ends with success.
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) {
    std::printf("sample configurations not found at %s\n", corpus.string().c_str());
    return 0;
  }
  std::vector<std::string> texts;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext != ".tf" && ext != ".tfvars" && ext != ".hcl" && ext != ".tofu") continue;
    // Binary mode keeps line ends as they are on disk, so the byte count is the file's own.
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    texts.push_back(ss.str());
  }
  measure("sample configurations", texts);
  return 0;
}
