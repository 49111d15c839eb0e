// Hash maps keyed by std::string that can be searched with a string_view.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "helper/core/hash.h"

namespace tfh {

// The inline address hash: every node's type is looked up in these tables,
// and the standard string hash is a call into the library each time.
using StringHash = AddressHash;

template <class V>
using StringTable = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace tfh
