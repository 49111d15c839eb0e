/*
 * Runs the binary at TFHELPER_PATH as a child process and checks its answers. expectExchanges
 * sends all requests in one run, one per line, and walks the output line by line, so answers are
 * matched by position and not by id. Under it, runService writes the input from a second thread
 * while the calling thread drains stdout and stderr, then waits for the child. Runs without extra
 * arguments are also logged when TFH_WIRE_LOG is set.
 */
#include "tests/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <thread>

namespace tfh::e2e {
namespace {

// Keeps quotes and newlines out of the log, so that each exchange stays one line of JSON. A short
// last group is padded: "a" gives YQ== and "ab" gives YWI=.
std::string base64(const std::string& in) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint32_t(uint8_t(in[i + 1])) << 8 : 0);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// With TFH_WIRE_LOG set, every exchange is appended to that file, so that the
// schema test can check every answer these tests provoked.
void logExchange(const std::string& input, const std::string& output) {
  const char* path = std::getenv("TFH_WIRE_LOG");
  if (path == nullptr || *path == '\0') return;
  std::ofstream log(path, std::ios::app | std::ios::binary);
  log << R"({"in":")" << base64(input) << R"(","out":")" << base64(output) << "\"}\n";
}

}  // namespace

RunResult runService(const std::string& input, bool closeOutput, const std::vector<std::string>& args) {
  RunResult res;
  // Without this, writing to a service that has already exited would kill the test process instead
  // of failing with EPIPE. An ignored signal stays ignored across exec, so the child inherits the
  // setting.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<char*> argv{const_cast<char*>(TFHELPER_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return res;
  pid_t pid = fork();
  if (pid < 0) return res;
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must not keep the write end of its own stdin, or it would never see the end of the
    // input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    execv(TFHELPER_PATH, argv.data());
    _exit(127);
  }
  // The parent drops the child's ends for the same reason: a write end left open here would keep
  // the poll loop from ever seeing the end of the output.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (closeOutput) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  // Writing needs its own thread: with large input and output both pipes could fill up, and each
  // process would wait for the other. Closing the descriptor at the end is what tells the service
  // that no more requests follow.
  std::thread feeder([fd = inPipe[1], &input] {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t k = write(fd, input.data() + off, input.size() - off);
      if (k < 0) {
        if (errno == EINTR) continue;
        break;  // the service went away
      }
      off += static_cast<size_t>(k);
    }
    close(fd);
  });
  char buf[65536];
  int open = (outPipe[0] >= 0 ? 1 : 0) + 1;
  while (open > 0) {
    pollfd fds[2];
    int n = 0;
    if (outPipe[0] >= 0) fds[n++] = {outPipe[0], POLLIN, 0};
    if (errPipe[0] >= 0) fds[n++] = {errPipe[0], POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t k = read(fds[i].fd, buf, sizeof buf);
      if (k < 0 && errno == EINTR) continue;
      std::string& dst = fds[i].fd == outPipe[0] ? res.out : res.err;
      if (k <= 0) {
        int& fd = fds[i].fd == outPipe[0] ? outPipe[0] : errPipe[0];
        close(fd);
        fd = -1;
        --open;
        continue;
      }
      dst.append(buf, static_cast<size_t>(k));
    }
  }
  feeder.join();
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal becomes -1, and a failed exec shows as 127.
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (args.empty()) logExchange(input, res.out);  // with arguments it is not speaking the protocol
  return res;
}

}  // namespace tfh::e2e

namespace tfh::e2e {

void expectExchanges(const std::vector<Exchange>& xs) {
  std::string in;
  for (const Exchange& x : xs) in += x.request + "\n";
  RunResult r = runService(in);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  size_t at = 0;
  for (const Exchange& x : xs) {
    size_t nl = r.out.find('\n', at);
    ASSERT_NE(nl, std::string::npos) << "no answer for " << x.name;
    EXPECT_EQ(r.out.substr(at, nl - at), x.response) << x.name;
    at = nl + 1;
  }
  // Catches answers beyond the last request, and stray text after the last newline.
  EXPECT_EQ(at, r.out.size()) << "extra output";
}

}  // namespace tfh::e2e
