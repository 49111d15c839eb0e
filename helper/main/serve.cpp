#include "helper/main/serve.h"

namespace tfh {

int serveStdio() { return 0; }

}  // namespace tfh
