#include "tests/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace tfh::e2e {

RunResult runService(const std::string& input, bool closeOutput, const std::vector<std::string>& args) {
  RunResult res;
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
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    execv(TFHELPER_PATH, argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (closeOutput) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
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
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return res;
}

}  // namespace tfh::e2e
