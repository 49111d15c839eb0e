// Runs the built service binary on given input bytes.
#pragma once

#include <string>
#include <vector>

namespace tfh::e2e {

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // exit status; -1 when the process did not exit normally
};

// Starts the service, writes input to its standard input, closes it, and
// collects both output streams until the process ends. With closeOutput the
// read end of standard output is closed at once, so that writes fail.
// `args` are passed on the command line (the host passes none).
RunResult runService(const std::string& input, bool closeOutput = false,
                     const std::vector<std::string>& args = {});

// One request line and the answer line it must get (both without line end).
struct Exchange {
  const char* name;
  std::string request;
  std::string response;
};

// Sends every request to one process and expects the answers in order, one
// line each, nothing on standard error, exit status 0; a failure names its
// exchange.
void expectExchanges(const std::vector<Exchange>& xs);

}  // namespace tfh::e2e
