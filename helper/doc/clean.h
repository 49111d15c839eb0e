// The re-parse guard of every edit: a text is handed back only when it still
// parses as native syntax without an error.
#pragma once

#include <string>

#include "helper/core/result.h"
#include "helper/doc/splice.h"

namespace tfh {

// The text itself when it parses without an error diagnostic (warnings do
// not count); otherwise errNotClean with the parser's diagnostics
// ("edit would produce invalid HCL: <diagnostics>").
Result<std::string> clean(std::string text);

// The splices applied to the text and the result passed through clean: the
// last step of every edit of one file. No splices give the text unchanged,
// without a parse.
Result<std::string> applyClean(std::string_view text, Splices splices);

}  // namespace tfh
