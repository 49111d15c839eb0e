/*
 * Renames a block with two labels by collecting splices for its label, for the references to it
 * across the set, and for the moved blocks that tell Terraform about the change. Splices refer to
 * the texts as they came, so the order of collecting does not shift offsets. The checks that can
 * refuse the rename run before the first splice is added. renameRef also serves paste, which
 * shifts the result to its own slice of text.
 */
#include "helper/edit/rename.h"

#include <algorithm>

#include "helper/doc/layout.h"
#include "helper/edit/drop_refs.h"
#include "helper/edit/lookup.h"
#include "helper/edit/target_file.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

constexpr std::string_view kMoved = "moved {\n  from = FROM\n  to   = TO\n}";

// Exactly the address, no instance key: what a rename's own moved block
// holds. A move between instance keys of one resource is the user's own
// history and neither undone nor redirected by a rename.
bool isBareRefTo(const hcl::Attribute* a, std::string_view address) {
  if (!a || !isRefTo(*a->expr, address)) return false;
  const auto& t = a->expr->cast<hcl::ScopeTraversalExpr>();
  // Steps leave out the root, so a bare address has as many steps as dots: aws_instance.web has
  // one of each, while aws_instance.web[0] has two steps and is rejected.
  return t.steps.size() == static_cast<size_t>(std::count(address.begin(), address.end(), '.'));
}

// Looser than isBareRefTo: a reference with an instance key or a further attribute counts too.
bool refersTo(const hcl::Attribute* a, std::string_view address) {
  return a && !refsTo(a->expr, address).empty();
}

}  // namespace

std::optional<splice> renameRef(const hcl::ScopeTraversalExpr& ref, size_t dots, std::string_view oldName,
                                std::string_view newName) {
  // The root is not among the steps: the name is step dots - 1.
  if (dots == 0 || ref.steps.size() < dots) return std::nullopt;
  // For data.aws_ami.x.id with two dots the steps are aws_ami, x and id, so steps[1] is the name.
  const hcl::Step& step = ref.steps[dots - 1];
  if (step.kind != hcl::StepKind::Attr || step.name != oldName) return std::nullopt;
  size_t end = step.range.end.byte;
  if (end - step.range.start.byte < oldName.size()) return std::nullopt;
  // Measuring back from the end leaves a leading dot alone: if ".web" covers bytes 12 to 16, the
  // splice covers 13 to 16.
  return splice{end - oldName.size(), end, std::string(newName)};
}

Status renameBlock(TargetEdit& edit) {
  const hcl::Block& target = *edit.target.block;
  const std::string& to = edit.op.to;
  if (Status s = validIdent({to}); !s) return std::move(s).error();
  if (target.labels.size() != 2) return wrap(Sentinel::badValue, std::string(edit.address) + " edits only its arguments");
  const std::string_view oldName = target.labels[1].value;
  if (oldName == to) return {};
  auto other = find(edit.set, withJSON(edit.set), target.type, {target.labels[0].value, to});
  // Only a clear "not found" frees the name; an ambiguous result also means that it is in use.
  if (other || other.error().sentinel != Sentinel::notFound) return wrap(Sentinel::exists, to);

  const hcl::Extent& label = target.labels[1].range;
  // A label written bare stays bare: the new name is an identifier too.
  const bool quoted = edit.set.file(edit.target.file).text[label.start.byte] == '"';
  // The range of a quoted label includes its quotes, so the replacement has to bring them along.
  edit.splices[edit.target.file].push_back(splice{label.start.byte, label.end.byte, quoted ? "\"" + to + "\"" : to});

  const std::string oldAddr = blockAddr(target.type, {std::string(target.labels[0].value), std::string(oldName)});
  const std::string newAddr = blockAddr(target.type, {std::string(target.labels[0].value), to});
  const size_t dots = static_cast<size_t>(std::count(oldAddr.begin(), oldAddr.end(), '.'));
  // An unknown state is treated as holding the block, so that a needed move is not left out.
  const bool inState = edit.op.stateUnknown ||
                       std::find(edit.op.state.begin(), edit.op.state.end(), oldAddr) != edit.op.state.end();

  bool movedHandled = false;
  for (size_t i = 0; i < edit.set.size(); ++i) {
    const std::string_view text = edit.set.file(i).text;
    Splices& list = edit.splices[i];
    for (const hcl::Block& b : edit.set.body(i).blocks) {
      const bool moved = b.type == "moved";
      const hcl::Attribute* from = moved ? b.body.attribute("from") : nullptr;
      const hcl::Attribute* mto = moved ? b.body.attribute("to") : nullptr;
      if (moved && isBareRefTo(from, newAddr) && isBareRefTo(mto, oldAddr)) {
        // Renaming back: the move it undoes goes.
        Span gone = blockSpan(text, spanOf(b.range));
        list.push_back(splice{gone.start, gone.end, ""});
        movedHandled = true;
        // Skipping the rest keeps further splices from landing inside the removed block.
        continue;
      }
      bool toRefers = false;
      eachAttr(b.body, [&](const hcl::Attribute& a) {
        // The from side of a move is history and stays. Take a move from a to b and a rename of b
        // to c: if b is in the state, its to side stays and a new move from b to c follows; if
        // not, the old move is redirected to end at c.
        if (&a == from || (inState && &a == mto)) return;
        for (const hcl::ScopeTraversalExpr* r : refsTo(a.expr, oldAddr)) {
          if (&a == mto) toRefers = true;
          if (auto s = renameRef(*r, dots, oldName, to)) list.push_back(std::move(*s));
        }
      });
      if (!moved) continue;
      if (!inState && toRefers) movedHandled = true;  // the older move now ends at the new name
      // A move that already starts at the old address is pointed at the new one, since a second
      // move from the same address would conflict with it. The last test avoids overlapping a
      // splice made in the loop above.
      if (mto && isBareRefTo(from, oldAddr) && !refersTo(mto, oldAddr)) {
        list.push_back(splice{mto->expr->range.start.byte, mto->expr->range.end.byte, newAddr});
        movedHandled = true;
      }
    }
  }

  // Without a moved block Terraform would plan to destroy the resource and create it again under
  // the new name. A data source has nothing to move, and neither has a resource that is known to
  // be absent from the state.
  if (target.type == "resource" && !movedHandled && inState) {
    std::string block(kMoved);
    block.replace(block.find("FROM"), 4, oldAddr);
    block.replace(block.find("TO"), 2, newAddr);
    const std::string_view text = edit.set.file(edit.target.file).text;
    edit.splices[edit.target.file].push_back(insertAfter(text, target.range.end.byte, block));
    edit.extra.emplace_back("moved", "true");
  }
  return {};
}

}  // namespace tfh
