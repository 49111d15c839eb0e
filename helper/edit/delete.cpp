/*
 * Removes a declaration and deals with the references to it across the whole file set. Both
 * handlers queue the removal in the target's file, then walk the top-level blocks of each file;
 * deleteBlock also queues repairs through dropRefs, while deleteSetting only collects. What stays
 * behind passes through addLocs, file by file, and ends as JSON in edit.extra. The target is
 * recognized by its pointer, so it must come from the same FileSet that is walked.
 */
#include "helper/edit/delete.h"

#include <algorithm>

#include "helper/core/json_writer.h"
#include "helper/doc/layout.h"
#include "helper/edit/lookup.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

// ADDR is the placeholder that deleteBlock replaces; the line breaks are turned into those of the
// target's file there.
constexpr std::string_view kForget = "removed {\n  from = ADDR\n\n  lifecycle {\n    destroy = false\n  }\n}";

using Refs = std::vector<const hcl::ScopeTraversalExpr*>;

void append(Refs& to, const Refs& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

void addLocs(const File& file, Refs& refs, std::vector<Loc>& out) {
  std::sort(refs.begin(), refs.end(),
            [](const auto* a, const auto* b) { return a->range.start.byte < b->range.start.byte; });
  // One walk over the text for all of them: the references are in order.
  size_t at = 0;
  int64_t line = 1;
  for (const hcl::ScopeTraversalExpr* r : refs) {
    size_t to = std::min<size_t>(r->range.start.byte, file.text.size());
    line += std::count(file.text.begin() + static_cast<std::ptrdiff_t>(at),
                       file.text.begin() + static_cast<std::ptrdiff_t>(to), '\n');
    at = to;
    out.push_back(Loc{std::string(file.name), line});
  }
}

Status deleteBlock(TargetEdit& edit) {
  const std::string_view address = edit.address;
  const hcl::Block& target = *edit.target.block;
  const bool forget = edit.op.mode == "forget";
  // "forget" is accepted for resources only; a data source can only be deleted.
  if (!(edit.op.mode == "delete" || (forget && target.type == "resource"))) {
    return wrap(Sentinel::badValue, "mode " + quote(edit.op.mode));
  }
  const std::string_view targetText = edit.set.file(edit.target.file).text;
  if (forget) {
    std::string removed(kForget);
    removed.replace(removed.find("ADDR"), 4, address);
    edit.splices[edit.target.file].push_back(splice{target.range.start.byte, target.range.end.byte,
                                                    withNewline(removed, newlineOf(targetText))});
  } else {
    Span gone = blockSpan(targetText, spanOf(target.range));
    edit.splices[edit.target.file].push_back(splice{gone.start, gone.end, ""});
  }

  std::vector<std::string> outputs;
  std::vector<Loc> unresolved;
  for (size_t i = 0; i < edit.set.size(); ++i) {
    const std::string_view text = edit.set.file(i).text;
    Refs left;
    for (const hcl::Block& b : edit.set.body(i).blocks) {
      // References inside the target disappear with it, so they are neither repaired nor reported.
      if (&b == &target) {
        continue;
      }
      bool moveOrImport = b.type == "moved" || b.type == "import";
      if (moveOrImport) {
        const hcl::Attribute* to = b.body.attribute("to");
        // This comes before the mode is considered, so "forget" also drops a moved or import block
        // whose `to` names the address.
        if (to && !refsTo(to->expr, address).empty()) {
          Span gone = blockSpan(text, spanOf(b.range));
          edit.splices[i].push_back(splice{gone.start, gone.end, ""});
          continue;
        }
        // A moved block that leads elsewhere may still name the address in its `from`; it is
        // neither edited nor reported.
        if (b.type == "moved") continue;
      }
      bool isOutput = b.type == "output" && !b.labels.empty();
      bool refers = false;
      bool blockGone = false;
      // Splices and leftovers are gathered per block first, because an output may turn out to go
      // as a whole. Take `value = aws_subnet.a.id` beside `depends_on = [aws_subnet.a]`: the
      // splice for the list would lie inside the removed block, so both buffers are discarded.
      Splices mine;
      Refs stays;
      eachAttr(b.body, [&](const hcl::Attribute& a) {
        Refs refs = refsTo(a.expr, address);
        if (refs.empty()) return;
        refers = true;
        if (forget || moveOrImport) {
          append(stays, refs);
          return;
        }
        DroppedRefs d = dropRefs(text, b, a, address);
        if (b.type == "output" && b.body.attribute("value") == &a && isRefTo(*a.expr, address)) blockGone = true;
        mine.insert(mine.end(), d.splices.begin(), d.splices.end());
        append(stays, d.left);
      });
      // Outputs are listed whether they are removed, repaired or left alone; one entry per output,
      // however many references it holds.
      if (isOutput && refers) outputs.emplace_back(b.labels[0].value);
      if (blockGone) {
        // The output goes as a whole: what else in it named the block goes
        // with it and is no longer a reference to report.
        Span gone = blockSpan(text, spanOf(b.range));
        edit.splices[i].push_back(splice{gone.start, gone.end, ""});
        continue;
      }
      edit.splices[i].insert(edit.splices[i].end(), mine.begin(), mine.end());
      append(left, stays);
    }
    addLocs(edit.set.file(i), left, unresolved);
  }
  if (!unresolved.empty()) edit.extra.emplace_back("unresolved", locsJson(unresolved));
  if (!outputs.empty()) {
    JsonWriter w;
    w.beginArray();
    for (const std::string& o : outputs) w.string(o);
    w.endArray();
    edit.extra.emplace_back("outputs", w.take());
  }
  return {};
}

Status deleteSetting(TargetEdit& edit) {
  if (edit.op.mode != "delete") return wrap(Sentinel::badValue, "mode " + quote(edit.op.mode));
  const std::string_view address = edit.address;
  const hcl::Block& target = *edit.target.block;
  const std::string_view targetText = edit.set.file(edit.target.file).text;
  // A local value of a locals block that defines others goes alone.
  const hcl::Attribute* local = nullptr;
  Span gone = blockSpan(targetText, spanOf(target.range));
  if (target.type == "locals" && target.body.attributes.size() > 1) {
    // The part after the first dot is the attribute's name: `local.a` gives `a`.
    local = target.body.attribute(address.substr(address.find('.') + 1));
    if (local) gone = attrSpan(targetText, spanOf(local->range));
  }
  edit.splices[edit.target.file].push_back(splice{gone.start, gone.end, ""});

  std::vector<Loc> unresolved;
  for (size_t i = 0; i < edit.set.size(); ++i) {
    Refs left;
    for (const hcl::Block& b : edit.set.body(i).blocks) {
      // The block is skipped only when it goes entirely. When a single local goes, its siblings
      // are still searched: with `a = 1` and `b = local.a`, deleting `local.a` reports the
      // reference in `b`.
      if (&b == &target && !local) continue;
      eachAttr(b.body, [&](const hcl::Attribute& a) {
        if (&a != local) append(left, refsTo(a.expr, address));
      });
    }
    addLocs(edit.set.file(i), left, unresolved);
  }
  if (!unresolved.empty()) edit.extra.emplace_back("unresolved", locsJson(unresolved));
  return {};
}

}  // namespace tfh
