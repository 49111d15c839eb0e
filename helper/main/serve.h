// The request loop: one JSON request per input line, one response per line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/json_writer.h"
#include "helper/core/result.h"

namespace tfh {

// A byte source. read fills at most n bytes and returns how many it read,
// 0 at the end of input, or an error.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

// A byte sink. write hands all of data on (one response line) at once.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status write(std::string_view data) = 0;
  // A response line held in pieces, in order: a large one comes in
  // several calls, a thousand pieces at a time. By default small pieces
  // are joined into writes of up to 64 KiB and large ones written as they
  // are; a sink that can gather them (writev) hands them on at once.
  virtual Status writePieces(const std::vector<std::string_view>& pieces);
};

// Reads from a string.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string_view data) : data_(data) {}
  Result<size_t> read(char* buf, size_t n) override;

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Appends to a string.
class StringWriter : public Writer {
 public:
  Status write(std::string_view data) override {
    out.append(data);
    return {};
  }
  Status writePieces(const std::vector<std::string_view>& pieces) override {
    for (std::string_view p : pieces) out.append(p);
    return {};
  }
  std::string out;
};

// The response line for one request line (without its line end trimmed
// away: the line as read), "\n" included, written to out after what it
// holds.
void respond(std::string_view line, JsonWriter& out);
// The same over a line it may decode in place (see decodeRequest).
void respondInPlace(std::span<char> line, JsonWriter& out);
// The same, appended to a string.
void respond(std::string_view line, std::string& out);

// Serves lines from in until the end of input (no error) or a failed read
// or write (that error). Lines are split at "\n"; a line that is empty once
// its trailing "\r" and "\n" bytes are removed gets no response.
Status serve(Reader& in, Writer& out);

// Sets the process's allocator up for a long run of requests: freed memory
// (up to a fixed amount) is kept for the next request instead of being
// handed back to the kernel and faulted in afresh. Does nothing where the
// allocator offers no such setting.
void tuneAllocator();

// Serves standard input to standard output; returns the process exit
// status (0 at the end of input, 1 after a failed read or write).
int serveStdio();

}  // namespace tfh
