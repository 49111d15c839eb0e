// The decoded request line: id, method and parameters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/json_value.h"
#include "helper/doc/address.h"
#include "helper/edit/op.h"

namespace tfh {

// Every parameter of every method; absent keys leave their field empty.
struct Params {
  std::string text;                 // one file's whole text
  std::vector<File> files;          // the file set
  std::string filename;             // file name for parser diagnostics
  BlockAddr addr;                   // the block an attribute edit works on
  std::string name;                 // attribute name
  std::optional<JsonValue> value;   // absent or null -> nullopt
  std::string type;
  std::string parent;
  std::string from;
  std::string to;
  std::vector<std::string> labels;
  std::optional<JsonValue> attrs;   // a map when present (null -> nullopt)
  Op op;                            // the edit operation
  std::string opRaw;                // the "op" value's source text, compacted
  std::string id;                   // appendImport: the import ID
};

struct Request {
  // The request's "id" as compact JSON text; empty when absent.
  std::string id;
  std::string method;
  Params params;
};

}  // namespace tfh
