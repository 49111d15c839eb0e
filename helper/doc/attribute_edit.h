// Attribute edits: set an attribute to a constant or to an expression, or
// remove it, by splicing the file's text. Everything outside the replaced
// bytes stays as the user wrote it, and every result re-parses.
#pragma once

#include <string>
#include <string_view>

#include "helper/core/json_value.h"
#include "helper/core/result.h"
#include "helper/doc/address.h"
#include "helper/doc/clean.h"
#include "helper/doc/document.h"
#include "helper/doc/splice.h"
#include "helper/doc/value_text.h"

namespace tfh {

// Sets attribute name of the addressed block to a constant: a string,
// bool, number, object of strings or array of strings. An existing plain
// map or list given an object or array is edited item by item; another
// existing literal has its value replaced; an expression is never
// overwritten (errExpression). A missing attribute is added.
Result<std::string> SetAttribute(std::string_view text, std::string_view name, const JsonValue& value,
                                 const BlockAddr& addr);

// Sets attribute name of the addressed block to the expression text, whatever
// the attribute held; adds it when missing. Text that is not exactly one
// expression is errBadValue.
Result<std::string> SetExpr(std::string_view text, std::string_view name, std::string_view expr,
                            const BlockAddr& addr);

// Removes attribute name of the addressed block (errNotFound when missing);
// an expression is refused with errExpression unless force is set.
Result<std::string> removeAttribute(std::string_view text, std::string_view name, bool force,
                                    const BlockAddr& addr);

// The text with the attribute's value replaced by valueText (its later lines
// indented like the attribute), passed through clean.
Result<std::string> replaceValue(std::string_view text, const Attr& attr, std::string_view valueText);

// Where and what to insert for a new attribute line in block (a block with an
// empty type stands for the file's top-level body): an insertion splice. The
// caller applies it and passes the result through clean. A block whose
// closing brace shares its line with other text is refused with the plain
// error "cannot add attribute to single-line block".
Result<splice> newAttr(std::string_view text, const Block& block, std::string_view name,
                       std::string_view valueText);

// The value text with every line after the first indented by indentation,
// except the body and closing marker lines of heredocs, which are copied
// unchanged. Line breaks are written in the file's style.
std::string indentTail(std::string_view value, std::string_view indentation,
                       std::string_view fileText);

// The bytes to delete to remove the attribute whose range (name start to
// value end) is given: its whole line, with a trailing line comment, when it
// stands alone on it; otherwise exactly its range.
Span attrSpan(std::string_view text, Span range);
Span attrSpan(std::string_view text, Range range);


}  // namespace tfh
