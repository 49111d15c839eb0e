#include "helper/edit/operations.h"

#include <array>

namespace tfh {

std::span<const Operation> operations() {
  // In the order in which Edit recognises them. An operation that is not
  // listed is answered as an unknown name once its target passed the guards.
  static const std::array<Operation, 0> table{};
  return table;
}

const Operation* operationFor(const Op& op) {
  for (const Operation& o : operations()) {
    if (o.matches(op)) return &o;
  }
  return nullptr;
}

bool isArgumentOp(std::string_view name) {
  return name == "setAttr" || name == "removeAttr" || name == "setExpr" || name == "addBlock" ||
         name == "removeBlock" || name == "moveBlock";
}

bool isCountOp(std::string_view name) { return name == "rename" || isArgumentOp(name); }

}  // namespace tfh
