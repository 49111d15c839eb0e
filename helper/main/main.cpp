#include <csignal>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "helper/main/serve.h"

int main() {
#ifdef SIGPIPE
  // A closed output pipe must show up as a failed write (exit status 1),
  // not end the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(__GLIBC__)
  // Requests come one after another with texts of similar sizes: keep freed
  // memory (up to a fixed amount) for the next request instead of handing it
  // back to the kernel and faulting fresh pages in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  return tfh::serveStdio();
}
