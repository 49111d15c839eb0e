// Item-by-item edits of plain string maps and lists: the object or tuple
// constructor in the text is made to hold exactly the desired entries, while
// the layout and comments of untouched items stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "hcl/value.h"
#include "helper/core/result.h"
#include "helper/doc/document.h"
#include "helper/doc/splice.h"

namespace hcl {
struct Attribute;
}

namespace tfh {

// Makes the attribute's object constructor hold exactly the desired keys
// (an object value whose members must all be strings): changed values are
// replaced, missing keys removed with their separator (or their whole line),
// new keys added in ascending byte order.
Result<std::string> setMap(std::string_view text, const Attr& attr, const hcl::Value& desired);

// Makes the attribute's tuple constructor hold the desired strings (a tuple
// value), compared as a multiset: order does not matter. An edit that would
// both remove and add elements is refused.
Result<std::string> setList(std::string_view text, const Attr& attr, const hcl::Value& desired);

// The splices of setMap and setList for an attribute of a file already
// parsed (offsets from 0), without the re-parse guard. No splices when the
// value holds the desired items already.
Result<Splices> planSetMap(std::string_view text, const hcl::Attribute& attr, const hcl::Value& desired);
Result<Splices> planSetList(std::string_view text, const hcl::Attribute& attr, const hcl::Value& desired);

}  // namespace tfh
