// Method dispatch: one handler per method name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/json_writer.h"
#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/main/request.h"

namespace tfh {

// A handler writes its answer, the `result` value, straight into the
// response being built; on failure what it wrote is dropped.
using Handler = Status (*)(const MethodParams&, JsonWriter&);

// {"text": text}
std::string textResultJson(std::string_view text);
void writeTextResult(JsonWriter& w, std::string_view text);

// Calls the handler of r.method, which takes the record in r.params and
// writes the result value to w. A name without handler is
// errUnknownMethod; an exception escaping the handler becomes errInternal
// wrapped with its text ("internal error: ..."). On failure w holds what it
// held before.
Status handle(const Request& r, JsonWriter& w);

// Calls h, turning an exception that escapes it into errInternal wrapped
// with the exception's text ("unknown failure" when it has none). On
// failure w is rewound to where it was.
Status guarded(Handler h, const MethodParams& p, JsonWriter& w);

// Fills the built-in tables; called once before the first request.
void initTables();

}  // namespace tfh
