/*
 * Pastes the resource, data and module blocks of a text into the file set under free names. It
 * works in two passes: the first chooses a name for each block, the second rewrites the block
 * texts, because a block may refer to one that comes later in the text. Each rewritten copy
 * becomes an insertion in a per-file splice list, and write applies the lists and checks the
 * result.
 */
#include "helper/edit/paste.h"

#include <map>
#include <unordered_map>

#include "hcl/parser.h"
#include "helper/catalog/catalog.h"
#include "helper/core/json_writer.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/layout.h"
#include "helper/edit/add_block.h"
#include "helper/edit/lookup.h"
#include "helper/edit/rename.h"
#include "helper/edit/target_file.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

// The label counts tested here are what allow the later code to read labels[0], labels[1] and
// labels.back() without further checks.
bool pastable(const hcl::Block& b) {
  return ((b.type == "resource" || b.type == "data") && b.labels.size() == 2) ||
         (b.type == "module" && b.labels.size() == 1);
}

std::vector<std::string> labelsOf(const hcl::Block& b) {
  std::vector<std::string> out;
  for (const hcl::Label& l : b.labels) out.emplace_back(l.value);
  return out;
}

// The search resumes after the inserted text, so a replacement is not scanned again. The searched
// string must not be empty, or the loop would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// oldName is a view tied to the parsed clipboard, so these records must not outlive it.
struct Renamed {
  std::string newName;  // the new last label
  size_t dots = 0;      // of the old address
  std::string_view oldName;
};

// The cloud-side name of a renamed resource given the block name's suffix:
// "app-web_3" of web_3 pasted as web_4 becomes "app-web_4".
Result<std::string> suffixName(std::string blockText, const hcl::Block& b, const std::string& newName) {
  const std::vector<std::string>& attrs = nameAttrs(b.labels[0].value);
  // A type without a naming argument, a block that does not set it, or a value that is not a
  // literal string leaves the text as it is.
  if (attrs.empty()) return blockText;
  const hcl::Attribute* a = b.body.attribute(attrs.front());
  if (!a) return blockText;
  auto lit = literalValue(*a->expr);
  if (!lit || !std::holds_alternative<std::string>(*lit)) return blockText;
  std::string_view oldName = b.labels[1].value;
  size_t baseLen = nameBase(oldName).size();
  std::string_view oldSuffix = oldName.substr(baseLen);
  // The suffix is whatever follows the old base's length; the minimum keeps substr in range when
  // the new name is shorter than that.
  std::string newSuffix = newName.substr(std::min(baseLen, newName.size()));
  std::string value = std::get<std::string>(*lit);
  // The old suffix is cut only when the value really ends in it; otherwise the new suffix is added
  // to the whole value. An old name without a suffix has nothing to cut, so the new suffix is
  // simply appended.
  if (value.size() >= oldSuffix.size() && value.compare(value.size() - oldSuffix.size(), oldSuffix.size(), oldSuffix) == 0) {
    value.resize(value.size() - oldSuffix.size());
  }
  value += newSuffix;
  // The block text already carries its new label at this point, so the address must use the new
  // name.
  BlockAddr addr;
  addr.type = "resource";
  addr.labels = {std::string(b.labels[0].value), newName};
  return SetAttribute(blockText, attrs.front(), JsonValue::makeString(std::move(value)), addr);
}

}  // namespace

Result<EditResult> paste(const FileSet& set, const Op& op) {
  hcl::File clip = hcl::parseConfig(op.text, "clipboard");
  if (clip.diags.hasErrors()) {
    const hcl::Diagnostic& first = clip.diags.items.front();
    int64_t line = first.subject ? first.subject->start.line : 0;
    return plainError("syntax error in the pasted text line " + std::to_string(line));
  }
  std::vector<const hcl::Block*> blocks;
  for (const hcl::Block& b : clip.body.blocks) {
    // Other block types in the text are dropped silently; the paste fails only when nothing
    // remains.
    if (pastable(b)) blocks.push_back(&b);
  }
  if (blocks.empty()) return wrap(Sentinel::badValue, "no resource, data or module block to paste");

  auto opened = openFile(set.files(), op.file);
  if (!opened) return std::move(opened).error();
  if (isJsonName(opened->name)) return wrap(Sentinel::readOnly, opened->name);

  TakenNames taken(set, withJSON(set));
  std::map<std::string, std::string> names;
  std::unordered_map<std::string, Renamed> renames;  // old address -> how its references change
  std::vector<std::string> newNames;
  for (const hcl::Block* b : blocks) {
    std::vector<std::string> labels = labelsOf(*b);
    std::string oldAddr = blockAddr(b->type, labels);
    std::string name = freeName(taken, b->type, labels);
    labels.back() = name;
    // Each chosen name is reserved at once, so two pasted blocks of the same type cannot both
    // receive it.
    taken.add(b->type, labels);
    std::string newAddr = blockAddr(b->type, labels);
    names[oldAddr] = newAddr;
    renames[oldAddr] = Renamed{name, static_cast<size_t>(std::count(oldAddr.begin(), oldAddr.end(), '.')),
                               b->labels.back().value};
    newNames.push_back(std::move(name));
  }

  // The list is copied because a newly created file may have to join it. The set's files keep
  // their indexes, so a Target found in the set is valid for this list too.
  std::vector<File> files = set.files();
  if (opened->created) files.push_back(File::owning(opened->name, std::string()));
  SpliceLists lists(files.size());
  std::string appended;
  std::string addr;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const hcl::Block& b = *blocks[k];
    // Parser offsets count from the start of the pasted text, while the splices apply to the
    // block's own slice. A label at byte 125 of a block starting at 100 becomes 25.
    const size_t start = b.range.start.byte, end = b.range.end.byte;
    Splices s;
    const hcl::Label& last = b.labels.back();
    if (newNames[k] != last.value) s.push_back(splice{last.range.start.byte - start, last.range.end.byte - start, "\"" + newNames[k] + "\""});
    eachAttr(b.body, [&](const hcl::Attribute& a) {
      for (const hcl::ScopeTraversalExpr* r : hcl::references(a.expr)) {
        addrOf(*r, addr);
        auto it = renames.find(addr);
        // References to blocks outside the pasted text are not in the map, so they keep naming
        // what they named before.
        if (it == renames.end() || it->second.newName == it->second.oldName) continue;
        if (auto sp = renameRef(*r, it->second.dots, it->second.oldName, it->second.newName)) {
          sp->start -= start;
          sp->end -= start;
          s.push_back(std::move(*sp));
        }
      }
    });
    std::string text = tfh::apply(std::string_view(op.text).substr(start, end - start), std::move(s));
    if (b.type == "resource" && newNames[k] != last.value) {
      auto named = suffixName(std::move(text), b, newNames[k]);
      if (!named) return std::move(named).error();
      text = std::move(*named);
    }
    // Line endings are changed only after the splices are applied, since dropping bytes earlier
    // would shift their offsets.
    text = replaceAll(std::move(text), "\r\n", "\n");

    std::optional<Target> source;
    if (op.after) {
      std::vector<std::string_view> labels;
      for (const hcl::Label& l : b.labels) labels.push_back(l.value);
      // The original is looked up by its old labels. If it is missing or ambiguous, source stays
      // empty and the copy goes to the end of the opened file.
      if (auto t = find(set, b.type, labels)) source = *t;
    }
    if (source) {
      lists[source->file].push_back(insertAfter(files[source->file].text, source->block->range.end.byte, text));
    } else {
      if (!appended.empty()) appended += "\n\n";
      appended += text;
    }
  }
  // Copies for the end of the file go in as one insertion, which keeps their order and the blank
  // line between them.
  if (!appended.empty()) lists[opened->index].push_back(appendTo(files[opened->index].text, appended));

  auto written = write(files, lists);
  if (!written) return std::move(written).error();
  EditResult out;
  out.files = std::move(*written);
  JsonWriter w;
  w.beginObject();
  for (const auto& [from, to] : names) {
    w.key(from);
    w.string(to);
  }
  w.endObject();
  out.extra.emplace_back("names", w.take());
  return out;
}

}  // namespace tfh
