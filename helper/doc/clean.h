// The re-parse guard of every edit: a text is handed back only when it still
// parses as native syntax without an error.
#pragma once

#include <string>

#include "helper/core/result.h"

namespace tfh {

// The text itself when it parses without an error diagnostic (warnings do
// not count); otherwise errNotClean with the parser's diagnostics
// ("edit would produce invalid HCL: <diagnostics>").
Result<std::string> clean(std::string text);

}  // namespace tfh
