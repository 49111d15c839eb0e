// The environment panel's variable fields: one variable's value set in, or
// removed from, one variable file, written as the kind of value the
// variable takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/edit/op.h"

namespace tfh {

// "setVar": the top-level argument op.name of the variable file op.file set
// to the text op.value (a JSON string; another JSON value counts as the
// empty text), or removed when op.value is absent or null. The kind of the
// setting decides how the text is written: an existing constant keeps its
// kind (a string stays a quoted string), a new one takes the kind of the
// variable's declared type (or, untyped, what the text looks like); an
// existing expression is not overwritten (errExpression). The answer holds
// the file, changed or not.
Result<EditResult> setVar(const std::vector<File>& files, const Op& op);

// How a setting is written: "string" (quoted), "number", "bool", or "code"
// (an expression free of references, written as typed).
std::string_view valueKind(const hcl::Expr& expr);
std::string_view newKind(std::string_view declaredType, std::string_view text);

// A text the file may hold as a number: an HCL number literal, optionally
// negative, whose value is a finite double (no "Inf", "0x1A" or ".5", which
// would be a reference or no expression at all).
bool isNumberText(std::string_view text);

}  // namespace tfh
