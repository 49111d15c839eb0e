// The decoded request line: id, method and the parameters of that method.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "helper/main/params.h"

namespace tfh {

// The parameters of the request's method: the record of the method named
// (params.h); std::monostate when the name is no method's.
using MethodParams =
    std::variant<std::monostate, ParseParams, RoundTripParams, SetAttributeParams, RemoveAttributeParams,
                 AppendBlockParams, AppendImportParams, GraphParams, HasBackendParams, TypesParams, LinksParams,
                 PlaceParams, BlockAttrsParams, EnvParams, EditParams>;

// The index in MethodParams of the record of the method named exactly
// `method`; 0 (std::monostate) when there is none.
size_t methodIndex(std::string_view method);
// An empty record of the alternative at index.
MethodParams emptyParams(size_t index);

struct Request {
  // The request's "id" as compact JSON text; empty when absent.
  std::string id;
  std::string method;
  // Its texts view the decoded line: the caller's, or `line` when the
  // request was decoded from a copy.
  MethodParams params;
  std::unique_ptr<char[]> line;
};

}  // namespace tfh
