/*
 * Replaces a literal attribute value with a reference to a variable and, when asked, declares that
 * variable with the literal as its default. The handler finds the attribute, settles the name,
 * edits the file's text, then appends the declaration to the already edited file list. Errors
 * return before any result exists, so a half-done change is never handed back. The input set is
 * not modified: the answer holds the new texts and the address of the variable used.
 */
#include "helper/edit/use_variable.h"

#include <unordered_set>

#include "hcl/format.h"
#include "helper/catalog/string_table.h"
#include "helper/core/json_writer.h"
#include "helper/doc/plan.h"
#include "helper/edit/lookup.h"
#include "helper/edit/target_file.h"

namespace tfh {
namespace {

// The type follows from the literal itself: 2 gives number, true gives bool, and what is neither
// is taken as a string.
const char* typeWord(const LiteralValue& v) {
  if (std::holds_alternative<bool>(v)) return "bool";
  if (std::holds_alternative<double>(v)) return "number";
  return "string";
}

// A name is taken when any variable block has it, however many do: the
// native ones and those of JSON-syntax files.
std::string freeVariableName(const FileSet& set, const std::string& wanted) {
  std::unordered_set<std::string_view, StringHash, std::equal_to<>> names;
  for (size_t i = 0; i < set.size(); ++i) {
    for (const hcl::Block& b : set.body(i).blocks) {
      if (b.type == "variable" && b.labels.size() == 1) names.insert(b.labels[0].value);
    }
  }
  // Kept in a local because names stores views: the labels must stay alive until the search below
  // has ended.
  std::vector<StubBlock> json = withJSON(set);
  for (const StubBlock& s : json) {
    if (s.type == "variable" && s.labels.size() == 1) names.insert(s.labels[0]);
  }
  std::string name = wanted;
  // Numbering starts at 2: with size and size_2 taken, the result is size_3. It ends because the
  // set of names is finite.
  for (int n = 2; names.count(name) != 0; ++n) name = wanted + "_" + std::to_string(n);
  return name;
}

}  // namespace

std::string variableText(std::string_view name, std::string_view typeWord, std::string_view defaultText) {
  std::string out = "variable " + quote(name) + " {\ntype = " + std::string(typeWord) + "\n";
  if (!defaultText.empty()) out += "default = " + std::string(defaultText) + "\n";
  out += "}";
  return out;
}

Result<EditResult> useVariable(const FileSet& set, const Op& op) {
  auto t = lookupAny(set, op.addr);
  if (!t) return std::move(t).error();
  const hcl::File* parsed = set.parsed(t->file);
  if (!parsed) return errorOf(Sentinel::notFound);  // a target is only ever found in a parsed file
  BlockAddr addr = t->addr;
  addr.block = op.block;
  auto at = locate(*parsed, addr);
  if (!at) return std::move(at).error();
  const hcl::Attribute* attr = at->body->attribute(op.name);
  if (!attr) return wrap(Sentinel::notFound, op.addr + "." + op.name);
  std::optional<LiteralValue> literal = literalValue(*attr->expr);
  if (!literal) return wrap(Sentinel::expression, op.addr + "." + op.name);
  // Checked before either branch, as the name goes unquoted into the reference.
  if (Status s = validIdent({op.to}); !s) return std::move(s).error();

  std::string name;
  if (op.create) {
    name = freeVariableName(set, op.to);
  } else {
    // Any failure of find counts as not found, including a name that several variables share.
    auto v = find(set, withJSON(set), "variable", {op.to});
    if (!v) return wrap(Sentinel::notFound, "var." + op.to);
    name = op.to;
  }

  const File& file = set.file(t->file);
  auto s = planSetExpr(file.text, *at, op.name, "var." + name);
  if (!s) return std::move(s).error();
  auto edited = applyClean(file.text, std::move(*s));
  if (!edited) return std::move(edited).error();
  EditResult out;
  out.files.push_back(File::owning(file.name, std::move(*edited)));

  if (op.create) {
    // Cut from the original text, because the attribute's range holds offsets into it and not into
    // the edited text. Using the source keeps the default as it was written; trailing line breaks
    // are dropped because variableText adds its own.
    std::string_view written = std::string_view(file.text).substr(attr->expr->range.start.byte,
                                                                  attr->expr->range.end.byte - attr->expr->range.start.byte);
    while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) written.remove_suffix(1);
    std::string block = hcl::formatText(variableText(name, typeWord(*literal), written));
    std::vector<File> files = set.files();
    // Without this, a declaration going into the edited file would be appended to its old text and
    // the replacement lost.
    files[t->file] = out.files[0];  // shares the new text's bytes
    auto appended = appendBlockText(files, op.file.empty() ? std::string_view("variables.tf") : op.file, block);
    if (!appended) return std::move(appended).error();
    for (File& f : *appended) {
      // When the declaration went into the edited file, the appended text already has both changes
      // and takes the place of the first entry, so no file is listed twice.
      if (f.name == out.files[0].name) out.files[0] = std::move(f);
      else out.files.push_back(std::move(f));
    }
  }
  JsonWriter w;
  // Reports the name actually used, which can differ from the one asked for.
  w.string("var." + name);
  out.extra.emplace_back("addr", w.take());
  return out;
}

}  // namespace tfh
