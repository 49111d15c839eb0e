#include <csignal>
#include <cstdio>
#include <cstring>

#include "helper/main/serve.h"

#ifndef TFH_VERSION
#define TFH_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "usage: tfhelper\n"
    "\n"
    "Reads one JSON request per line on standard input and writes one JSON\n"
    "response per line on standard output, until the end of the input.\n"
    "The host application starts it without arguments; see docs/protocol.md\n"
    "for the requests and answers.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // The host starts the service without arguments; these two are for a
  // person at a terminal. Anything else is ignored, as it always was.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("tfhelper " TFH_VERSION "\n", stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
#ifdef SIGPIPE
  // A closed output pipe must show up as a failed write (exit status 1),
  // not end the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tfh::tuneAllocator();
  return tfh::serveStdio();
}
