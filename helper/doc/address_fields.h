// How block addresses arrive in a request: BlockAddr as {"type", "labels",
// "index", "block"}, its nested block as {"name", "index"}.
#pragma once

#include "helper/core/json_fields.h"
#include "helper/doc/address.h"

namespace tfh {

template <>
struct JsonFields<NestedAddr> {
  static constexpr Field<NestedAddr> fields[] = {
      field<&NestedAddr::name>("name"),
      field<&NestedAddr::index>("index"),
  };
  // Its members' messages have always named them alone ("name", "index"),
  // wherever the nested address sits.
  static constexpr bool bareNames = true;
};

template <>
struct JsonFields<BlockAddr> {
  static constexpr Field<BlockAddr> fields[] = {
      field<&BlockAddr::type>("type"),
      field<&BlockAddr::labels>("labels"),
      field<&BlockAddr::index>("index"),
      field<&BlockAddr::block>("block"),
  };
};

}  // namespace tfh
