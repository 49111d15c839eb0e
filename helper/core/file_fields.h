// How a File arrives in a request: {"name": ..., "text": ...}.
#pragma once

#include <string_view>

#include "helper/core/file.h"
#include "helper/core/json_fields.h"

namespace tfh {

template <>
struct JsonFields<File> {
  static constexpr Field<File> fields[] = {
      field<&File::name>("name"),
      field<&File::text>("text"),
  };
  static constexpr std::string_view listKind = "a list of files";
};

}  // namespace tfh
