// How an Op arrives in a request: the object under "op" of the `edit`
// method's parameters, one member per field.
#pragma once

#include "helper/core/json_fields.h"
#include "helper/doc/address_fields.h"
#include "helper/edit/op.h"

namespace tfh {

template <>
struct JsonFields<Op> {
  static constexpr Field<Op> fields[] = {
      field<&Op::op>("op"),
      field<&Op::addr>("addr"),
      field<&Op::block>("block"),
      field<&Op::name>("name"),
      field<&Op::value>("value"),
      field<&Op::to>("to"),
      field<&Op::mode>("mode"),
      field<&Op::type>("type"),
      field<&Op::file>("file"),
      field<&Op::parent>("parent"),
      field<&Op::kind>("kind"),
      field<&Op::version>("version"),
      field<&Op::inputs>("inputs"),
      field<&Op::create>("create"),
      field<&Op::text>("text"),
      field<&Op::after>("after"),
      field<&Op::from>("from"),
      field<&Op::attr>("attr"),
      field<&Op::toIndex>("toIndex"),
      field<&Op::attrs, asMap>("attrs"),
      field<&Op::state>("state"),
      field<&Op::stateUnknown>("stateUnknown"),
  };
};

}  // namespace tfh
