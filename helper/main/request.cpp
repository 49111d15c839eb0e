/*
 * Turns a method name into its index in MethodParams, and an index into an empty record, by folds
 * that stop at the first match.
 */
#include "helper/main/request.h"

#include <utility>

namespace tfh {

namespace {

template <size_t... I>
size_t methodIndexOf(std::string_view method, std::index_sequence<I...>) {
  size_t found = 0;
  (void)((std::variant_alternative_t<I + 1, MethodParams>::method == method ? (found = I + 1, true) : false) || ...);
  return found;
}

template <size_t... I>
MethodParams emptyAt(size_t index, std::index_sequence<I...>) {
  // Stays std::monostate when index is past the last alternative.
  MethodParams p;
  (void)((index == I ? (p.emplace<I>(), true) : false) || ...);
  return p;
}

}  // namespace

size_t methodIndex(std::string_view method) {
  return methodIndexOf(method, std::make_index_sequence<std::variant_size_v<MethodParams> - 1>());
}

MethodParams emptyParams(size_t index) {
  return emptyAt(index, std::make_index_sequence<std::variant_size_v<MethodParams>>());
}

}  // namespace tfh
