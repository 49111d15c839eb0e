// The answers of the catalog methods `types`, `links`, `place` and
// `blockAttrs`, written as JSON values. None of them can fail.
#pragma once

#include <string_view>

#include "helper/core/json_writer.h"
#include "helper/catalog/links.h"

namespace tfh {

// [{"type","service","label"}, ...] for every catalog row, by type.
void writeTypes(JsonWriter& w);
// The candidate links from `from` to `to`; [] when there are none.
void writeLinks(JsonWriter& w, std::string_view from, std::string_view to);
// The placement link of `type` inside `parent`, or null.
void writePlace(JsonWriter& w, std::string_view type, std::string_view parent);
// The nested block types of `type` that hold attributes, or null.
void writeBlockAttrs(JsonWriter& w, std::string_view type);

// One link as {"attr","form","suffix"}.
void writeLink(JsonWriter& w, const Link& link);

}  // namespace tfh
