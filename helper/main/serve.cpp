#include "helper/main/serve.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "helper/core/json_writer.h"
#include "helper/main/decode.h"
#include "helper/main/dispatch.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/uio.h>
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
// The pieces of a response handed to the writer at once: as many as one
// gathering write takes (IOV_MAX on Linux and the BSDs).
constexpr size_t kPiecesAtOnce = 1024;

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
Result<Request> decodeGuarded(std::span<char> line) {
  try {
    return decodeRequestInPlace(line);
  } catch (const std::exception& e) {
    return wrap(Sentinel::internal, e.what());
  }
}

}  // namespace

Status Writer::writePieces(const std::vector<std::string_view>& pieces) {
  // A graph's answer has a few small pieces for each node: those are
  // gathered into writes of up to kGather bytes, a large piece written as
  // it lies.
  constexpr size_t kGather = size_t(64) << 10;
  std::string gathered;
  for (std::string_view p : pieces) {
    if (!gathered.empty() && gathered.size() + p.size() > kGather) {
      Status s = write(gathered);
      if (!s) return s;
      gathered.clear();
    }
    if (p.size() >= kGather) {
      Status s = write(p);
      if (!s) return s;
      continue;
    }
    if (gathered.capacity() == 0) gathered.reserve(kGather);
    gathered += p;
  }
  return gathered.empty() ? Status{} : write(gathered);
}

void respond(std::string_view line, JsonWriter& w) {
  std::string copy(line);
  respondInPlace(std::span<char>(copy.data(), copy.size()), w);
}

void respondInPlace(std::span<char> line, JsonWriter& w) {
  // The answer is built in place after the response's head and handed on
  // as it lies.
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
}

void respond(std::string_view line, std::string& out) {
  JsonWriter w = JsonWriter::after(std::move(out));
  respond(line, w);
  out = w.take();
}

namespace {

// The bytes read and not yet answered. Lines are answered where they lie
// in it (decoded in place), so each input byte is copied once on its way
// in; only a line that outgrows the buffer moves, as the buffer doubles.
// The buffer is the C allocator's, so that growing and cutting it can
// often keep it where it is (realloc) instead of copying it.
class LineBuffer {
 public:
  static constexpr size_t kStart = size_t(1) << 16;

  LineBuffer() : data_(allocate(nullptr, kStart)) {}
  ~LineBuffer() { std::free(data_); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // The bytes held from the start of the current line.
  char* begin() { return data_ + begin_; }
  size_t held() const { return end_ - begin_; }
  // Room to read into, after what is held; grows when there is none.
  std::span<char> room() {
    if (end_ == cap_) {
      const size_t used = held();
      if (used * 2 <= cap_) {
        toFront();
      } else {
        resize(cap_ * 2);
      }
    }
    return {data_ + end_, cap_ - end_};
  }
  void filled(size_t n) { end_ += n; }
  // The current line's first n bytes are answered.
  void consume(size_t n) { begin_ += n; }
  // A long line's buffer grew by doubling: it is cut to what it holds
  // before the line is answered, so it adds no slack to the answer's peak.
  void trim() {
    if (cap_ > kKeepCapacity && cap_ - held() > held() / 8) resize(std::max(held(), kStart));
  }
  // Between lines a large buffer is not kept. It is given back whole and
  // a small one taken, not shrunk in place: a buffer past the C library's
  // mapping threshold is a mapping of its own, which shrinking in place
  // keeps, so the next large line would grow it again into fresh pages,
  // the kernel zeroing each of them (8,000 for a 33 MB line). Given back,
  // the next line grows in memory the allocator holds already.
  void settle() {
    if (cap_ > kKeepCapacity && held() <= kStart) renew(kStart);
  }

 private:
  static char* allocate(char* old, size_t cap) {
    void* d = std::realloc(old, cap);
    if (d == nullptr) throw std::bad_alloc();
    return static_cast<char*>(d);
  }
  // What is held moved to the buffer's start.
  void toFront() {
    const size_t used = held();
    if (begin_ > 0 && used > 0) std::memmove(data_, begin(), used);
    begin_ = 0;
    end_ = used;
  }
  // A fresh buffer of cap bytes (at least what is held) holding what is
  // held, from its start; the old one is freed.
  void renew(size_t cap) {
    char* d = allocate(nullptr, cap);
    const size_t used = held();
    if (used > 0) std::memcpy(d, begin(), used);
    std::free(data_);
    data_ = d;
    cap_ = cap;
    begin_ = 0;
    end_ = used;
  }
  // A buffer of cap bytes (at least what is held) holding what is held,
  // from its start.
  void resize(size_t cap) {
    toFront();
    data_ = allocate(data_, cap);
    cap_ = cap;
  }

  char* data_;
  size_t cap_ = kStart;
  size_t begin_ = 0, end_ = 0;
};

}  // namespace

Status serve(Reader& in, Writer& out) {
  LineBuffer buf;
  JsonWriter resp;
  std::vector<std::string_view> pieces;
  size_t scanned = 0;  // bytes of the current line known to hold no "\n"
  for (;;) {
    // Gather one line, or what is left at the end of input.
    bool last = false;
    std::optional<Error> readError;
    size_t size = 0;
    for (;;) {
      const char* from = buf.begin() + scanned;
      const char* nl = static_cast<const char*>(std::memchr(from, '\n', buf.held() - scanned));
      if (nl != nullptr) {
        size = static_cast<size_t>(nl - buf.begin()) + 1;
        break;
      }
      scanned = buf.held();
      std::span<char> room = buf.room();
      auto r = in.read(room.data(), room.size());
      if (!r || *r == 0) {
        if (!r) readError = std::move(r).error();
        last = true;
        size = buf.held();
        break;
      }
      buf.filled(*r);
    }
    scanned = 0;
    if (size > kKeepCapacity) buf.trim();
    std::span<char> line(buf.begin(), size);
    size_t content = size;
    while (content > 0 && (line[content - 1] == '\n' || line[content - 1] == '\r')) --content;
    if (content > 0) {
      respondInPlace(line, resp);
      // A graph's answer has pieces by the node: they are handed on a
      // gathering write's worth at a time, never listed whole.
      Status w;
      resp.pieces(pieces, kPiecesAtOnce, [&](const std::vector<std::string_view>& batch) {
        w = out.writePieces(batch);
        return w.ok();
      });
      if (!w) return w;
      resp.clear(kKeepCapacity);
    }
    buf.consume(size);
    buf.settle();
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
#ifndef _WIN32
  // A large answer's pieces go out with one gathering write (more when the
  // pipe takes only part of them, or when there are more pieces than one
  // call takes). A graph's answer has a few pieces for each node (the
  // encoded nodes are borrowed where they were written): the call's list
  // is filled a window at a time rather than copied whole.
  Status writePieces(const std::vector<std::string_view>& pieces) override {
    if (pieces.size() == 1) return write(pieces[0]);
    constexpr size_t kMaxIov = 1024;  // IOV_MAX on Linux and the BSDs
    std::array<iovec, kMaxIov> iov;
    size_t next = 0;  // the first piece not in a window yet
    size_t count = 0, first = 0;  // the window: iov[first, count)
    for (;;) {
      if (first == count) {
        first = count = 0;
        for (; next < pieces.size() && count < kMaxIov; ++next)
          if (!pieces[next].empty())
            iov[count++] = iovec{const_cast<char*>(pieces[next].data()), pieces[next].size()};
        if (count == 0) return {};
      }
      auto k = ::writev(1, iov.data() + first, static_cast<int>(count - first));
      if (k < 0) {
        if (errno == EINTR) continue;
        return plainError(std::string("write error: ") + std::strerror(errno));
      }
      auto done = static_cast<size_t>(k);
      while (first < count && done >= iov[first].iov_len) done -= iov[first++].iov_len;
      if (done > 0) {
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
        iov[first].iov_len -= done;
      }
    }
  }
#endif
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
