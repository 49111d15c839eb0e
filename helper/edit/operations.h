// The operation table of `edit`: how each operation name reaches its
// handler. An operation is one entry here plus its own file(s) in this
// folder; `Edit` tries the entries in table order.
//
// Three forms of handler, by what the operation needs before it runs:
// - Files: handed the request's files before anything is parsed (variable
//   files and the backend);
// - Set: handed the parsed file set; the operation creates blocks and finds
//   whatever it names itself (its own address checks);
// - Target: the framework finds the target block by its address, applies
//   the guards (syntax errors, .tf.json files, count / for_each, kind of
//   block) and hands over the target and the splice lists.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/edit/fileset.h"
#include "helper/edit/lookup.h"
#include "helper/edit/op.h"

namespace tfh {

// What a Target handler works with. It adds splices to `splices[file]` of
// every file it changes (all against the files' texts as they came) and
// extra keys to `extra`; `write` does the rest.
struct TargetEdit {
  const FileSet& set;
  const Op& op;
  const Target& target;
  std::string_view address;  // the target's address as the op gave it
  SpliceLists& splices;
  std::vector<std::pair<std::string, std::string>>& extra;
};

using FilesHandler = Result<EditResult> (*)(const std::vector<File>& files, const Op& op);
using SetHandler = Result<EditResult> (*)(const FileSet& set, const Op& op);
using TargetHandler = Status (*)(TargetEdit& edit);

enum class KindRule { any, withKind, withoutKind };

struct Operation {
  std::string_view name;
  KindRule kind = KindRule::any;  // addBlock: a non-empty `kind` selects the top-level form
  FilesHandler files = nullptr;
  SetHandler set = nullptr;
  TargetHandler target = nullptr;
  // delete of a variable, output or locals block: those edit only their
  // arguments otherwise, but deleting one is what the canvas asks for.
  TargetHandler setting = nullptr;

  bool matches(const Op& op) const {
    if (op.op != name) return false;
    if (kind == KindRule::withKind) return !op.kind.empty();
    if (kind == KindRule::withoutKind) return op.kind.empty();
    return true;
  }
};

// The table, in the order in which `Edit` recognises the operations.
std::span<const Operation> operations();

// The entry for the op, or null: an operation name that no entry handles.
const Operation* operationFor(const Op& op);

// The operations that edit only a block's own attributes and nested blocks
// (they work beside a broken file, on any kind of block), and those allowed
// on a block with count or for_each.
bool isArgumentOp(std::string_view name);
bool isCountOp(std::string_view name);

}  // namespace tfh
