/*
 * Runs an operation from request to answer. Edit looks up the operation's entry and hands over to
 * the earliest handler that fits: one on the raw files, one on the parsed set, or one on a single
 * target block. A target handler only fills splice lists and extra keys; write then turns the
 * lists into new texts. writeEditResult renders the outcome as JSON, and locsJson prepares one of
 * the extra values for it.
 */
#include "helper/edit/edit.h"

#include <algorithm>
#include <unordered_set>

#include "helper/core/json_writer.h"
#include "helper/edit/operations.h"

namespace tfh {
namespace {

bool isTop(const Op& op) { return op.op == "addBlock" && !op.kind.empty(); }

Result<Target> findTarget(const FileSet& set, const Op& op, std::string_view address) {
  auto t = lookupAny(set, address);
  if (t) {
    // JSON-syntax files are not parsed into the set, so their references could not be followed;
    // renaming or deleting what they mention is refused.
    if (op.op == "rename" || op.op == "delete") {
      std::string holder = jsonHolding(set.files(), address, false);
      if (!holder.empty()) return wrap(Sentinel::readOnly, holder + " mentions " + std::string(address));
    }
    return t;
  }
  if (t.error().sentinel == Sentinel::notFound) {
    // The target may be in the broken file.
    if (set.syntaxError()) return *set.syntaxError();
    std::string holder = jsonHolding(set.files(), address, true);
    if (!holder.empty()) return wrap(Sentinel::readOnly, std::string(address) + " is in " + holder);
  }
  return t;
}

// The host stores answers by file name: two files of one name would make
// an answer ambiguous, and one could be overwritten with the other's edit.
Status uniqueNames(const std::vector<File>& files) {
  std::unordered_set<std::string_view> seen;
  for (const File& f : files) {
    if (!seen.insert(f.name).second) return wrap(Sentinel::exists, "file " + quote(f.name) + " given twice");
  }
  return {};
}

}  // namespace

Result<EditResult> Edit(const std::vector<File>& files, const Op& op) {
  if (Status s = uniqueNames(files); !s) return std::move(s).error();
  const Operation* entry = operationFor(op);
  // Runs before any parsing, so such an operation does not depend on the files being free of
  // syntax errors.
  if (entry && entry->files) return entry->files(files, op);

  FileSet set(files);
  // Argument operations may go on while some file is broken, as long as their target is found in
  // another. Adding a top-level block may not, even if its op name counts as an argument
  // operation.
  if (set.syntaxError() && (!isArgumentOp(op.op) || isTop(op))) return *set.syntaxError();
  if (entry && entry->set) return entry->set(set, op);

  // connect and disconnect name their block by `from`, which stands in for
  // addr from here on, in messages too.
  std::string_view address = (op.op == "connect" || op.op == "disconnect") ? std::string_view(op.from)
                                                                           : std::string_view(op.addr);
  auto target = findTarget(set, op, address);
  if (!target) return std::move(target).error();
  const hcl::Block& block = *target->block;

  // A block that repeats itself is closed to all but the count operations.
  if (std::string_view rep = repeatAttr(block); !rep.empty() && !isCountOp(op.op)) {
    return wrap(Sentinel::expression, std::string(address) + " uses " + std::string(rep));
  }
  TargetHandler handler = entry ? entry->target : nullptr;
  if (block.type != "resource" && block.type != "data") {
    // Deleting a block that is neither resource nor data switches to the entry's setting handler,
    // except for provider, terraform and module blocks, which accept argument operations only.
    bool setting = op.op == "delete" && block.type != "provider" && block.type != "terraform" && block.type != "module";
    if (setting && entry && entry->setting) {
      handler = entry->setting;
    } else if (!isArgumentOp(op.op)) {
      return wrap(Sentinel::badValue, std::string(address) + " edits only its arguments");
    }
  }

  if (!handler) return wrap(Sentinel::badValue, "unknown op " + quote(op.op));
  // One list per file, at the file's index in the set. The handler fills lists and extra; if it or
  // write fails, both are dropped and no partial edit gets out.
  SpliceLists lists(set.size());
  std::vector<std::pair<std::string, std::string>> extra;
  TargetEdit edit{set, op, *target, address, lists, extra};
  if (Status s = handler(edit); !s) return std::move(s).error();
  auto written = write(set, lists);
  if (!written) return std::move(written).error();
  return EditResult{std::move(*written), std::move(extra)};
}

void writeEditResult(JsonWriter& w, const EditResult& r) {
  // The files' texts are the bulk of the answer: written once, where the
  // answer is built. An empty value stands for "files" in the key order.
  std::vector<std::pair<std::string_view, std::string_view>> keys;
  keys.emplace_back("files", std::string_view());
  for (const auto& [k, v] : r.extra) {
    if (k != "files") keys.emplace_back(k, v);
  }
  // The sort must be stable: equal keys keep their order of insertion, so skipping each key that
  // is followed by its equal leaves the last one. Extras moved=1, addr=2, moved=3 come out as
  // addr, files, moved=3.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  w.beginObject();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + 1 < keys.size() && keys[i + 1].first == keys[i].first) continue;
    w.key(keys[i].first);
    if (keys[i].first != "files") {
      // Extra values are JSON text already; writing them as strings would quote them a second
      // time.
      w.raw(keys[i].second);
      continue;
    }
    w.beginArray();
    for (const File& f : r.files) {
      w.beginObject();
      w.key("name");
      w.string(f.name);
      w.key("text");
      w.string(f.text);
      w.endObject();
    }
    w.endArray();
  }
  w.endObject();
}

std::string editResultJson(const EditResult& r) {
  JsonWriter w;
  writeEditResult(w, r);
  return w.take();
}

std::string locsJson(const std::vector<Loc>& locs) {
  JsonWriter w;
  w.beginArray();
  for (const Loc& l : locs) {
    w.beginObject();
    w.key("file");
    w.string(l.file);
    w.key("line");
    w.integer(l.line);
    w.endObject();
  }
  w.endArray();
  return w.take();
}

}  // namespace tfh
