/*
 * Maps operation names to their handlers and sorts the names into the groups that the guards ask
 * about. The table is searched from the top and the first entry that matches the op decides. An
 * entry carries one main handler in the files, set or target slot; delete adds a second one for
 * settings blocks.
 */
#include "helper/edit/operations.h"

#include <array>

#include "helper/edit/add_block.h"
#include "helper/edit/block_edit.h"
#include "helper/edit/connect.h"
#include "helper/edit/delete.h"
#include "helper/edit/paste.h"
#include "helper/edit/rename.h"
#include "helper/edit/reparent.h"
#include "helper/edit/set_backend.h"
#include "helper/edit/set_value.h"
#include "helper/edit/set_var.h"
#include "helper/edit/use_variable.h"

namespace tfh {

// The table is static, so the span returned here and the entry pointers from operationFor stay
// valid until the program ends.
std::span<const Operation> operations() {
  // In the order in which Edit recognises them. An operation that is not
  // listed is answered as an unknown name once its target passed the guards.
  static const std::array table{
      Operation{.name = "setVar", .files = setVar},
      Operation{.name = "setBackend", .files = setBackend},
      Operation{.name = "addBlock", .kind = KindRule::withKind, .set = addTopBlock},
      Operation{.name = "addResource", .set = addResource},
      Operation{.name = "useVariable", .set = useVariable},
      Operation{.name = "paste", .set = paste},
      Operation{.name = "delete", .target = deleteBlock, .setting = deleteSetting},
      Operation{.name = "rename", .target = renameBlock},
      Operation{.name = "connect", .target = connectRef},
      Operation{.name = "disconnect", .target = disconnectRef},
      Operation{.name = "reparent", .target = reparentBlock},
      Operation{.name = "setAttr", .target = setValue},
      Operation{.name = "setExpr", .target = setValue},
      Operation{.name = "removeAttr", .target = setValue},
      Operation{.name = "addBlock", .kind = KindRule::withoutKind, .target = nestedBlockEdit},
      Operation{.name = "removeBlock", .target = nestedBlockEdit},
      Operation{.name = "moveBlock", .target = nestedBlockEdit},
  };
  return table;
}

// The name alone does not decide: "addBlock" with a non-empty kind gives the addTopBlock entry,
// with an empty kind the nestedBlockEdit one. The two conditions exclude each other.
const Operation* operationFor(const Op& op) {
  for (const Operation& o : operations()) {
    if (o.matches(op)) return &o;
  }
  return nullptr;
}

// These names match the entries served by setValue and nestedBlockEdit, so a new operation of that
// sort has to be added here as well.
bool isArgumentOp(std::string_view name) {
  return name == "setAttr" || name == "removeAttr" || name == "setExpr" || name == "addBlock" ||
         name == "removeBlock" || name == "moveBlock";
}

bool isCountOp(std::string_view name) { return name == "rename" || isArgumentOp(name); }

}  // namespace tfh
