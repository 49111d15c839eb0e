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
#include "helper/doc/layout.h"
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

// ---------------------------------------------------------------------------
// Planning: the splices of an edit of the located block (or body) of a file
// already parsed, against its unedited text. The methods above are these
// plans between one parse of the text and the re-parse guard; the edit
// framework collects them per file instead and applies them once.

// As SetAttribute, without the locating: the name is checked, the value
// converted with toCty, then the attribute's value replaced, its map or list
// edited item by item, or a new attribute line planned. No splices when the
// map or list holds the desired items already.
Result<Splices> planSetAttribute(std::string_view text, const Located& at, std::string_view name,
                                 const JsonValue& value);

// As SetExpr, without the locating.
Result<Splices> planSetExpr(std::string_view text, const Located& at, std::string_view name,
                            std::string_view expr);

// As removeAttribute, without the locating: one deletion (attrSpan).
Result<Splices> planRemoveAttribute(std::string_view text, const Located& at, std::string_view name,
                                    bool force);

// The expression text that SetExpr writes: "\r\n" made "\n", trimmed, and
// checked to be exactly one expression (else errBadValue "... is not an
// expression").
Result<std::string> exprText(std::string_view expr);

// The splice that replaces the attribute's value by valueText, its later
// lines indented like the attribute. A value ending in a heredoc moves what
// followed the old value on its line to a line of its own.
splice planReplaceValue(std::string_view text, const hcl::Attribute& attr, std::string_view valueText);
splice planReplaceValue(std::string_view text, const Attr& attr, std::string_view valueText);

// newAttr for a located block or body.
Result<splice> newAttr(std::string_view text, const Located& at, std::string_view name,
                       std::string_view valueText);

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

}  // namespace tfh
