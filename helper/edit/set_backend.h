// The environment panel's backend fields: the settings of the
// configuration's backend block set or removed, or a new backend block
// written into backend.tf when the configuration has none.
#pragma once

#include <string>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/edit/op.h"

namespace tfh {

// "setBackend": op.name is the backend type, op.attrs maps setting names to
// values (a string, number, bool, list of strings or object of strings
// sets the setting; null removes it). The first `backend` or `cloud` block
// of the native `terraform` blocks is edited in place when it is
// `backend "<op.name>"` (errNotClean for any other); with none, a backend
// kept in a JSON-syntax file is errReadOnly, and otherwise a new block goes
// at the end of backend.tf (made when missing), in that file's own line
// breaks. The answer holds the one file, changed or not.
Result<EditResult> setBackend(const std::vector<File>& files, const Op& op);

// The setting names in the order they are written: bucket, key, region,
// dynamodb_table, use_lockfile, then the others in byte order.
std::vector<std::string> settingOrder(const JsonValue::Map& attrs);

}  // namespace tfh
