// Decoding of one request line into a Request.
//
// The line must be one JSON object (surrounding whitespace, including the
// line end, is allowed). Object keys are matched to fields without regard to
// letter case, an exact match winning; unknown keys are ignored (their
// values must still be well-formed JSON); when a key repeats, the last
// occurrence wins. null leaves a field as it was (lists and optional values
// become empty). A value of the wrong kind for a field, malformed JSON,
// invalid UTF-8 or nesting deeper than kMaxDepth makes the line
// undecodable; the error's message says what was wrong and where.
//
// "params" is decoded into the record of the method named by "method"
// (params.h), wherever in the line "method" stands.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "helper/core/json_reader.h"
#include "helper/core/json_value.h"
#include "helper/core/result.h"
#include "helper/main/request.h"

namespace tfh {

// The line is decoded where it lies: its strings' escapes are replaced in
// place, and the texts of the request's parameters view it, so it must
// outlive the request and is not the same JSON text afterwards.
Result<Request> decodeRequestInPlace(std::span<char> line);
// The same over a copy of the line that the request keeps.
Result<Request> decodeRequest(std::string_view line);

// Decodes one free-form JSON document (same limits as a request line).
Result<JsonValue> decodeJson(std::string_view text);

}  // namespace tfh
