/*
 * Chooses the file for a new block, appends the text there, and tells whether a type and labels
 * are in use. openFile settles the name and index, and appendBlockText branches on its created
 * flag. The name checks join two sources: the file set's own blocks and the stubs that withJSON
 * builds, which the caller passes along to find and taken.
 */
#include "helper/edit/target_file.h"

#include "helper/doc/layout.h"
#include "helper/graph/nodes.h"

namespace tfh {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<size_t> indexOf(const std::vector<File>& files, std::string_view name) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].name == name) return i;
  }
  return std::nullopt;
}

bool sameLabels(const std::vector<std::string>& a, const std::vector<std::string_view>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

Result<OpenedFile> openFile(const std::vector<File>& files, std::string_view name) {
  std::string chosen(name);
  // For app.tf the last three characters are cut and app.tofu is looked up; without such a file
  // the name stays app.tf.
  if (endsWith(name, ".tf")) {
    std::string tofu = std::string(name.substr(0, name.size() - 3)) + ".tofu";
    if (indexOf(files, tofu)) chosen = std::move(tofu);
  }
  // An existing file is taken whatever its ending; the rules on the name below apply to a file yet
  // to be made.
  if (auto i = indexOf(files, chosen)) return OpenedFile{*i, std::move(chosen), false};
  if (chosen.find_first_of("/\\") != std::string::npos || !(endsWith(chosen, ".tf") || endsWith(chosen, ".tofu"))) {
    return wrap(Sentinel::badName, "file " + quote(chosen));
  }
  return OpenedFile{files.size(), std::move(chosen), true};
}

Result<std::vector<File>> appendBlockText(const std::vector<File>& files, std::string_view name,
                                          std::string_view blockText) {
  auto opened = openFile(files, name);
  if (!opened) return std::move(opened).error();
  if (!opened->created) {
    SpliceLists lists(files.size());
    lists[opened->index].push_back(appendTo(files[opened->index].text, blockText));
    return write(files, lists);
  }
  // The index of a new file is files.size(), one past the end, so the write runs on a list of its
  // own with that one empty file.
  std::vector<File> one{File::owning(opened->name, std::string())};
  SpliceLists lists(1);
  lists[0].push_back(appendTo("", blockText));
  return write(one, lists);
}

std::vector<StubBlock> withJSON(const FileSet& set) {
  std::vector<StubBlock> out;
  for (const File& f : set.files()) {
    if (!isJsonName(f.name)) continue;
    // The stubs copy their text into strings because keep and nodes end with this turn of the
    // loop.
    ParsedFiles keep;
    FileNodes nodes = jsonNodes(f.name, f.text, keep);
    for (const gnode& n : nodes.nodes) {
      if (n.node.kind == "resource" || n.node.kind == "data") {
        out.push_back(StubBlock{std::string(n.node.kind), {std::string(n.node.type), std::string(n.node.name)}});
      } else {
        out.push_back(StubBlock{std::string(n.node.kind), {std::string(n.node.name)}});
      }
    }
  }
  return out;
}

Result<size_t> find(const FileSet& set, const std::vector<StubBlock>& json, std::string_view type,
                    const std::vector<std::string_view>& labels) {
  std::optional<size_t> hit;
  auto inSet = find(set, type, labels);
  if (inSet) {
    hit = inSet->file;
  } else if (inSet.error().sentinel != Sentinel::notFound) {
    return std::move(inSet).error();
  }
  for (const StubBlock& s : json) {
    if (s.type != type || !sameLabels(s.labels, labels)) continue;
    if (hit) return errorOf(Sentinel::ambiguous);
    // No file of the set has this index, so it marks a stub; setting it also makes a second
    // matching stub ambiguous.
    hit = set.size();
  }
  if (!hit) return errorOf(Sentinel::notFound);
  return *hit;
}

bool taken(const FileSet& set, const std::vector<StubBlock>& json, std::string_view type,
           const std::vector<std::string_view>& labels) {
  auto r = find(set, json, type, labels);
  // Ambiguous means more than one match, so the name is taken as well.
  return r.ok() || r.error().sentinel == Sentinel::ambiguous;
}

std::string blockAddr(std::string_view type, const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& l : labels) {
    // Compares addresses, not text, so the labels a and a still give a.a.
    if (&l != &labels.front()) out += '.';
    out += l;
  }
  return type == "resource" ? out : std::string(type) + "." + out;
}

}  // namespace tfh
