#include "helper/main/serve.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "helper/core/json_writer.h"
#include "helper/main/decode.h"
#include "helper/main/dispatch.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tfh {

Result<size_t> StringReader::read(char* buf, size_t n) {
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

namespace {

// Lines and responses larger than this are not kept around between lines.
constexpr size_t kKeepCapacity = size_t(1) << 20;

void writeError(JsonWriter& w, std::string_view code, std::string_view message) {
  w.key("error");
  w.beginObject();
  w.key("code");
  w.string(code);
  w.key("message");
  w.string(message);
  w.endObject();
}

}  // namespace

namespace {

// Decoding allocates as much as the line holds; running out of memory on a
// huge line is answered like any other failure, not by ending the process.
Result<Request> decodeGuarded(std::string_view line) {
  try {
    return decodeRequest(line);
  } catch (const std::exception& e) {
    return wrap(Sentinel::internal, e.what());
  }
}

}  // namespace

void respond(std::string_view line, std::string& out) {
  // The answer is built in place after the response's head and handed on
  // as it lies.
  JsonWriter w = JsonWriter::after(std::move(out));
  auto req = decodeGuarded(line);
  w.beginObject();
  w.key("id");
  if (!req) {
    w.null();
    writeError(w, errCode(req.error()), req.error().message);
  } else {
    const Request& r = *req;
    if (r.id.empty())
      w.null();
    else
      w.raw(r.id);
    const JsonWriter::Mark head = w.mark();
    w.key("result");
    Status res = handle(r, w);
    if (!res) {
      w.rewind(head);
      if (res.error().sentinel == Sentinel::unknownMethod && res.error().rpcCode.empty() &&
          res.error().message == sentinelText(Sentinel::unknownMethod)) {
        std::string m(sentinelText(Sentinel::unknownMethod));
        m += ": ";
        m += r.method;
        writeError(w, "bad_request", m);
      } else {
        writeError(w, errCode(res.error()), res.error().message);
      }
    }
  }
  w.endObject();
  w.bytes("\n");
  out = w.take();
}

Status serve(Reader& in, Writer& out) {
  char buf[4096];
  size_t pos = 0, len = 0;
  std::string line, resp;
  for (;;) {
    // Gather one line, or what is left at the end of input.
    bool last = false;
    std::optional<Error> readError;
    for (;;) {
      if (pos == len) {
        auto r = in.read(buf, sizeof buf);
        if (!r) {
          readError = std::move(r).error();
          last = true;
          break;
        }
        if (*r == 0) {
          last = true;
          break;
        }
        pos = 0;
        len = *r;
      }
      const char* nl = static_cast<const char*>(std::memchr(buf + pos, '\n', len - pos));
      if (nl != nullptr) {
        size_t k = static_cast<size_t>(nl - (buf + pos)) + 1;
        line.append(buf + pos, k);
        pos += k;
        break;
      }
      line.append(buf + pos, len - pos);
      pos = len;
    }
    size_t content = line.size();
    while (content > 0 && (line[content - 1] == '\n' || line[content - 1] == '\r')) --content;
    if (content > 0) {
      respond(line, resp);
      Status w = out.write(resp);
      if (!w) return w;
      resp.clear();
      if (resp.capacity() > kKeepCapacity) std::string().swap(resp);
    }
    line.clear();
    if (line.capacity() > kKeepCapacity) std::string().swap(line);
    if (readError) return std::move(*readError);
    if (last) return {};
  }
}

namespace {

class FdReader : public Reader {
 public:
  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
#ifdef _WIN32
      int k = ::_read(0, buf, static_cast<unsigned>(n));
#else
      auto k = ::read(0, buf, n);
#endif
      if (k >= 0) return static_cast<size_t>(k);
      if (errno == EINTR) continue;
      return plainError(std::string("read error: ") + std::strerror(errno));
    }
  }
};

class FdWriter : public Writer {
 public:
  Status write(std::string_view data) override {
    while (!data.empty()) {
#ifdef _WIN32
      unsigned chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(data.size());
      int k = ::_write(1, data.data(), chunk);
#else
      auto k = ::write(1, data.data(), data.size());
#endif
      if (k < 0) {
        if (errno == EINTR) continue;
        return plainError(std::string("write error: ") + std::strerror(errno));
      }
      data.remove_prefix(static_cast<size_t>(k));
    }
    return {};
  }
};

}  // namespace

void tuneAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

int serveStdio() {
#ifdef _WIN32
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#endif
  initTables();
  FdReader in;
  FdWriter out;
  try {
    Status s = serve(in, out);
    return s ? 0 : 1;
  } catch (...) {
    // Out of memory while gathering a line: nothing sound can follow.
    return 1;
  }
}

}  // namespace tfh
