#include <csignal>

#include "helper/main/serve.h"

int main() {
#ifdef SIGPIPE
  // A closed output pipe must show up as a failed write (exit status 1),
  // not end the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tfh::tuneAllocator();
  return tfh::serveStdio();
}
