// Feeds arbitrary bytes to the request service as one input stream: every
// line is decoded, dispatched and answered; every answer must be one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "helper/main/dispatch.h"
#include "helper/main/serve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (tfh::initTables(), true);
  (void)ready;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  tfh::StringReader reader(in);
  tfh::StringWriter writer;
  if (!tfh::serve(reader, writer).ok()) std::abort();
  // One answer per non-empty line, each ending in exactly one "\n".
  size_t lines = 0, answers = 0;
  size_t start = 0;
  while (start < in.size()) {
    size_t nl = in.find('\n', start);
    size_t end = nl == std::string_view::npos ? in.size() : nl;
    std::string_view line = in.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) ++lines;
    start = end + 1;
  }
  for (char c : writer.out) answers += c == '\n';
  if (lines != answers) std::abort();
  if (!writer.out.empty() && writer.out.back() != '\n') std::abort();
  return 0;
}
