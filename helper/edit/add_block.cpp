/*
 * Adds a new block, or a new local, to a file set and returns the changed files with the address
 * of what was added. Both entry points settle the name, build rough unindented text, let
 * hcl::formatText lay it out and hand it to appendBlockText; a local goes into an existing locals
 * block when one fits. Names are checked against the native blocks and the stubs from withJSON
 * together, so that neither form hides a clash. Checks come before the edit, and a failure returns
 * an error and no files.
 */
#include "helper/edit/add_block.h"

#include "hcl/format.h"
#include "helper/catalog/catalog.h"
#include "helper/catalog/links.h"
#include "helper/core/json_writer.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/value_text.h"
#include "helper/edit/lookup.h"
#include "helper/edit/use_variable.h"

namespace tfh {
namespace {

// Puts a NUL before each label so that the parts cannot run together: labels "a", "bc" and "ab",
// "c" give different keys. The label type is left open because callers pass both strings and
// string views.
std::string keyOf(std::string_view type, const auto& labels) {
  std::string k(type);
  for (const auto& l : labels) {
    k += '\0';
    k += l;
  }
  return k;
}

std::string jsonString(std::string_view s) {
  JsonWriter w;
  w.string(s);
  return w.take();
}

// The address travels in extra as encoded JSON, so it must be quoted and escaped here and not
// stored as plain text.
EditResult withAddr(std::vector<File> files, std::string_view addr) {
  EditResult out;
  out.files = std::move(files);
  out.extra.emplace_back("addr", jsonString(addr));
  return out;
}

std::string_view defaultFile(std::string_view kind) {
  if (kind == "variable") return "variables.tf";
  if (kind == "output") return "outputs.tf";
  return "main.tf";
}

// A provider's default configuration is the block without an alias: aliased
// blocks of the same provider do not hold its place.
bool defaultProviderTaken(const FileSet& set, const std::vector<StubBlock>& json, std::string_view name) {
  if (lookupAny(set, "provider." + std::string(name))) return true;
  for (const StubBlock& s : json) {
    if (s.type == "provider" && s.labels.size() == 1 && s.labels[0] == name) return true;
  }
  return false;
}

// "local": name = null added to the first multi-line locals block of the
// target file, when it has one.
std::optional<Result<std::vector<File>>> addToLocals(const FileSet& set, std::string_view fileName,
                                                     std::string_view name) {
  // An empty optional means there is no block to add to and the caller should append a new one; a
  // filled one holds the outcome of the write, which may itself be an error. A file that would
  // first have to be created has no locals block.
  auto opened = openFile(set.files(), fileName);
  if (!opened || opened->created) return std::nullopt;
  const hcl::File* parsed = set.parsed(opened->index);
  if (!parsed) return std::nullopt;
  const std::string_view text = set.file(opened->index).text;
  for (const hcl::Block& b : parsed->body.blocks) {
    if (b.type != "locals") continue;
    auto s = newAttr(text, Located::of(b), name, "null");
    // A block that cannot take the attribute is passed over, and the search goes on with the next
    // locals block.
    if (!s) continue;
    // One list of splices per file of the set, addressed by file index; the others stay empty.
    SpliceLists lists(set.size());
    lists[opened->index].push_back(std::move(*s));
    return write(set, lists);
  }
  return std::nullopt;
}

}  // namespace

// Collects a snapshot of the names. Later changes to the set are not seen, so a caller that picks
// several names must report each one through add.
TakenNames::TakenNames(const FileSet& set, const std::vector<StubBlock>& json) {
  for (size_t i = 0; i < set.size(); ++i) {
    for (const hcl::Block& b : set.body(i).blocks) {
      std::vector<std::string_view> labels;
      for (const hcl::Label& l : b.labels) labels.push_back(l.value);
      keys_.insert(keyOf(b.type, labels));
    }
  }
  for (const StubBlock& s : json) keys_.insert(keyOf(s.type, s.labels));
}

void TakenNames::add(std::string_view type, const std::vector<std::string>& labels) {
  keys_.insert(keyOf(type, labels));
}

bool TakenNames::has(std::string_view type, const std::vector<std::string>& labels) const {
  return keys_.count(keyOf(type, labels)) != 0;
}

// Strips a numeric suffix only when an underscore and a non-empty run of digits end the label:
// "web_12" gives "web", while "web2", "web_" and "12" come back whole.
std::string_view nameBase(std::string_view label) {
  size_t i = label.size();
  while (i > 0 && label[i - 1] >= '0' && label[i - 1] <= '9') --i;
  if (i == label.size() || i == 0 || label[i - 1] != '_') return label;
  return label.substr(0, i - 1);
}

// Returns the last label unchanged when it is free, otherwise counts up from 2 on its base. With
// "web_2" and "web_3" taken, "web_2" leads to the base "web", tries both again and ends at
// "web_4", not "web_2_2". Without labels the result is empty.
std::string freeName(const TakenNames& taken, std::string_view type, std::vector<std::string> labels) {
  if (labels.empty()) return {};
  std::string base(nameBase(labels.back()));
  for (int n = 2; taken.has(type, labels); ++n) labels.back() = base + "_" + std::to_string(n);
  return labels.back();
}

Result<EditResult> addResource(const FileSet& set, const Op& op) {
  std::vector<StubBlock> json = withJSON(set);
  std::string name = freeName(TakenNames(set, json), "resource", {op.type, std::string(shortName(op.type))});
  // Type and name are checked before they go into the text and the address.
  if (Status s = validIdent({op.type, name}); !s) return std::move(s).error();

  std::string text = "resource " + quote(op.type) + " " + quote(name) + " {\n";
  std::string_view file = op.file;
  if (!op.parent.empty()) {
    auto parent = lookupPlain(set, op.parent);
    if (!parent) return std::move(parent).error();
    // The parent's first label is its resource type. The pair of types decides which attribute of
    // the new block refers to the parent; without a known link the request is refused, as the
    // block could not be placed.
    const Link* link = placeLink(op.type, parent->addr.labels[0]);
    if (!link) return wrap(Sentinel::noLink, op.type + " in " + op.parent);
    std::string ref = op.parent + "." + link->suffix;
    // An attribute that takes a list needs the single reference in brackets, so "p.q.id" becomes
    // "[p.q.id]".
    if (link->form == "list") ref = "[" + ref + "]";
    text += link->attr + " = " + ref + "\n";
    // A child is written to its parent's file, even when the request names another.
    file = set.file(parent->file).name;
  }
  for (const auto& [attr, value] : defaultAttrs(op.type)) text += attr + " = " + quotedString(value) + "\n";
  text += "}";

  auto files = appendBlockText(set.files(), file, hcl::formatText(text));
  if (!files) return std::move(files).error();
  return withAddr(std::move(*files), op.type + "." + name);
}

// The order matters: an unknown kind is refused first, then the text is built, the names are
// validated, a clash is looked for, and only then is a file changed.
Result<EditResult> addTopBlock(const FileSet& set, const Op& op) {
  const std::string_view kind = op.kind;
  std::string_view file = op.file.empty() ? defaultFile(kind) : std::string_view(op.file);
  std::vector<StubBlock> json = withJSON(set);
  std::string name = op.name;
  if (kind == "data") {
    // Only a data block gets a generated name. For the other kinds the given name is kept, and a
    // clash ends in the exists error.
    if (name.empty()) name = freeName(TakenNames(set, json), "data", {op.type, std::string(shortName(op.type))});
  } else if (kind == "module") {
    // An empty type or version is checked as "-", so leaving one out is not judged as an empty
    // label.
    Status labels = validLabels({op.type.empty() ? "-" : op.type, op.version.empty() ? "-" : op.version});
    if (!labels) return std::move(labels).error();
    if (Status s = validIdent(op.inputs); !s) return std::move(s).error();
  } else if (kind != "local" && kind != "output" && kind != "provider" && kind != "variable") {
    return wrap(Sentinel::badValue, "kind " + quote(kind));
  }

  std::string text, addr;
  if (kind == "data") {
    text = "data " + quote(op.type) + " " + quote(name) + " {\n}";
    addr = "data." + op.type + "." + name;
  } else if (kind == "local") {
    text = "locals {\n" + name + " = null\n}";
    addr = "local." + name;
  } else if (kind == "module") {
    text = "module " + quote(name) + " {\nsource = " + quote(op.type) + "\n";
    if (!op.version.empty()) text += "version = " + quote(op.version) + "\n";
    for (const std::string& in : op.inputs) text += in + " = null\n";
    text += "}";
    addr = "module." + name;
  } else if (kind == "output") {
    text = "output " + quote(name) + " {\nvalue = null\n}";
    addr = "output." + name;
  } else if (kind == "provider") {
    text = "provider " + quote(name) + " {\n}";
    addr = "provider." + name;
  } else {
    // Only "variable" can arrive here, since the chain above has refused unknown kinds.
    text = variableText(name, "string", "");
    addr = "var." + name;
  }

  // A module's type is its source, which need not be an identifier, so the name is checked in its
  // place. For other kinds a given type must be an identifier too.
  const std::string& first = !op.type.empty() && kind != "module" ? op.type : name;
  if (Status s = validIdent({first, name}); !s) return std::move(s).error();

  bool exists = false;
  if (kind == "local") {
    // Locals are attributes inside a block and have no labels of their own, so they are looked up
    // by address and not by block key.
    exists = lookupAny(set, "local." + name).ok();
  } else if (kind == "provider") {
    exists = defaultProviderTaken(set, json, name);
  } else {
    std::vector<std::string_view> labels;
    if (kind == "data") labels.push_back(op.type);
    labels.push_back(name);
    exists = taken(set, json, kind, labels);
  }
  if (exists) return wrap(Sentinel::exists, name);

  if (kind == "local") {
    // Falls through to appending a whole new locals block when no existing one could take the
    // name.
    if (auto added = addToLocals(set, file, name)) {
      if (!*added) return std::move(*added).error();
      return withAddr(std::move(**added), addr);
    }
  }
  auto files = appendBlockText(set.files(), file, hcl::formatText(text));
  if (!files) return std::move(files).error();
  return withAddr(std::move(*files), addr);
}

}  // namespace tfh
