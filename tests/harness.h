// Runs the built service binary on given input bytes.
#pragma once

#include <string>

namespace tfh::e2e {

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // exit status; -1 when the process did not exit normally
};

// Starts the service, writes input to its standard input, closes it, and
// collects both output streams until the process ends. With closeOutput the
// read end of standard output is closed at once, so that writes fail.
RunResult runService(const std::string& input, bool closeOutput = false);

}  // namespace tfh::e2e
