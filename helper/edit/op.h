// Op: one operation of the `edit` method, decoded from the request
// parameter "op". A key missing from the request leaves the zero value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/core/json_value.h"
#include "helper/doc/address.h"

namespace tfh {

struct Op {
  std::string op;                    // "op": operation name
  std::string addr;                  // "addr": address of the target block
  std::optional<NestedAddr> block;   // "block": nested block inside the target
  std::string name;                  // "name"
  std::optional<JsonValue> value;    // "value": absent or null -> nullopt
  std::string to;                    // "to"
  std::string mode;                  // "mode"
  std::string type;                  // "type"
  std::string file;                  // "file"
  std::string parent;                // "parent"
  std::string kind;                  // "kind"
  std::string version;               // "version"
  std::vector<std::string> inputs;   // "inputs"
  bool create = false;               // "create"
  std::string text;                  // "text"
  bool after = false;                // "after"
  std::string from;                  // "from"
  std::string attr;                  // "attr"
  int64_t toIndex = 0;               // "toIndex"
  std::optional<JsonValue> attrs;    // "attrs": a map when present
  std::vector<std::string> state;    // "state"
  bool stateUnknown = false;         // "stateUnknown"
};

}  // namespace tfh
