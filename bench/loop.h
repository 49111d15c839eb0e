// The request loop on in-memory streams, for benchmarks that measure whole
// requests: a writer that only counts what the service writes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "helper/main/serve.h"

namespace bench {

class CountingWriter : public tfh::Writer {
 public:
  tfh::Status write(std::string_view data) override {
    bytes += data.size();
    ++lines;
    return {};
  }
  tfh::Status writePieces(const std::vector<std::string_view>& pieces) override {
    for (std::string_view p : pieces) bytes += p.size();
    ++lines;
    return {};
  }
  size_t bytes = 0;
  size_t lines = 0;
};

// Serves every line of `input`; the bytes written.
inline size_t serveAll(std::string_view input) {
  tfh::StringReader in(input);
  CountingWriter w;
  tfh::Status s = tfh::serve(in, w);
  (void)s;
  return w.bytes;
}

}  // namespace bench
