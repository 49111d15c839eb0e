// Hash maps keyed by std::string that can be searched with a string_view.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tfh {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using StringTable = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace tfh
