// The request loop: one JSON request per input line, one response per line.
#pragma once

namespace tfh {

// Serves standard input to standard output; returns the process exit status.
int serveStdio();

}  // namespace tfh
