// useVariable: a literal attribute value replaced by a reference to an input
// variable, the variable declared (with the literal as its default) when
// asked.
#pragma once

#include <string>
#include <string_view>

#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/edit/fileset.h"
#include "helper/edit/op.h"

namespace tfh {

// The operation's handler. Its extra key "addr" names the variable.
Result<EditResult> useVariable(const FileSet& set, const Op& op);

// A variable block's text before formatting: the quoted name, the type
// word, and the default when there is one.
std::string variableText(std::string_view name, std::string_view typeWord, std::string_view defaultText);

}  // namespace tfh
