// New blocks and import blocks appended at the end of a file, in canonical
// layout, after a blank line; nothing else in the file changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "helper/core/json_value.h"
#include "helper/core/result.h"
#include "helper/doc/splice.h"

namespace hcl {
struct Body;
}

namespace tfh {

// HCL expression text to be written as it is (the service's own callers use
// it; it never arrives from JSON).
struct Expr {
  std::string text;
};

// A constant (a JSON value accepted by toCty) or an expression text.
using AttrValue = std::variant<JsonValue, Expr>;
using BlockAttrs = std::vector<std::pair<std::string, AttrValue>>;

// The members of a JSON object (the `attrs` parameter) as constants; no
// members for anything else.
BlockAttrs constantAttrs(const std::optional<JsonValue>& attrs);

// Appends a block of the given type and labels with the attributes (in
// ascending byte order of their names, "=" aligned).
// Errors: errBadName for a type, attribute name or label that cannot be
// written; errBadValue for a value that cannot be written or an expression
// that does not parse; errNotClean when the result does not parse.
Result<std::string> AppendBlock(std::string_view text, std::string_view type,
                                const std::vector<std::string>& labels, const BlockAttrs& attrs);

// The block's text in canonical layout (line breaks "\n", no final one),
// with the checks and errors of AppendBlock.
Result<std::string> newBlockText(std::string_view type, const std::vector<std::string>& labels,
                                 const BlockAttrs& attrs);

// The splice of AppendBlock: the new block appended after a blank line
// (appendTo).
Result<splice> planAppendBlock(std::string_view text, std::string_view type,
                               const std::vector<std::string>& labels, const BlockAttrs& attrs);

// The error for an import block that exists already: "An import for ADDR
// already exists"; it counts as errExists.
Error importExists(std::string_view address);

// Appends an import block with `to` = the address (unquoted) and `id` = the
// import ID (quoted). An address that is not a traversal of at least two
// steps is errBadValue; a text that does not parse is errNotClean; an import
// block for the same address (blanks aside) is importExists.
Result<std::string> AppendImport(std::string_view text, std::string_view address, std::string_view id);

// The splice of AppendImport for a file already parsed without error
// diagnostics, whose top-level body is top.
Result<splice> planAppendImport(std::string_view text, const hcl::Body& top, std::string_view address,
                                std::string_view id);

}  // namespace tfh
