// Method dispatch: one handler per method name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/main/request.h"

namespace tfh {

// A handler's answer: the `result` value as encoded JSON text.
using Handler = Result<std::string> (*)(const MethodParams&);

// {"text": text}
std::string textResultJson(std::string_view text);

// Calls the handler of r.method, which takes the record in r.params. A name
// without handler is errUnknownMethod; an exception escaping the handler
// becomes errInternal wrapped with its text ("internal error: ...").
Result<std::string> handle(const Request& r);

// Calls h, turning an exception that escapes it into errInternal wrapped
// with the exception's text ("unknown failure" when it has none).
Result<std::string> guarded(Handler h, const MethodParams& p);

// Fills the built-in tables; called once before the first request.
void initTables();

}  // namespace tfh
