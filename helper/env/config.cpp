#include "helper/env/config.h"

#include <string>
#include <unordered_set>

#include "hcl/ast.h"
#include "hcl/parser.h"
#include "helper/doc/document.h"
#include "helper/env/file_class.h"
#include "helper/env/value_text.h"

namespace tfh {

FileParses::FileParses(const std::vector<File>& files) : files_(files), parses_(files.size()) {}

FileParses::~FileParses() = default;

const hcl::File& FileParses::native(size_t i) {
  if (!parses_[i]) {
    const File& f = files_[i];
    parses_[i] = std::make_unique<hcl::File>(hcl::parseConfig(f.text, f.name));
  }
  return *parses_[i];
}

namespace {

// A configuration file in native syntax: the files whose `terraform` blocks count.
bool nativeConfig(std::string_view name) {
  return !isVarFile(name) && !isLockFile(name) && !isJsonName(name);
}

std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool literalTrue(const hcl::Expr& e) {
  auto v = literalValue(e);
  const bool* b = v ? std::get_if<bool>(&*v) : nullptr;
  return b && *b;
}

}  // namespace

TerraformBlocks terraformBlocks(FileParses& parses) {
  TerraformBlocks out;
  const std::vector<File>& files = parses.files();
  for (size_t i = 0; i < files.size(); ++i) {
    if (!nativeConfig(files[i].name)) continue;
    for (const hcl::Block& b : parses.native(i).body.blocks) {
      if (b.type != "terraform") continue;
      out.blocks.push_back(&b);
      out.texts.push_back(files[i].text);
      out.names.push_back(files[i].name);
    }
  }
  return out;
}

TerraformBlocks terraformBlocks(const std::vector<File>& files) {
  auto parses = std::make_unique<FileParses>(files);
  TerraformBlocks out = terraformBlocks(*parses);
  out.owned = std::move(parses);
  return out;
}

std::vector<EnvVar> declaredVars(FileParses& parses) {
  std::vector<EnvVar> out;
  std::unordered_set<std::string> sensitive;
  const std::vector<File>& files = parses.files();
  for (size_t i = 0; i < files.size(); ++i) {
    std::string_view name = files[i].name;
    if (!nativeConfig(name) || name.ends_with(".hcl")) continue;
    std::string_view text = files[i].text;
    for (const hcl::Block& b : parses.native(i).body.blocks) {
      if (b.type != "variable" || b.labels.size() != 1) continue;
      EnvVar v;
      v.name = std::string(b.labels[0].value);
      if (const hcl::Attribute* t = b.body.attribute("type"))
        v.type = std::string(trimmed(hcl::rangeSource(text, t->expr->range)));
      if (const hcl::Attribute* s = b.body.attribute("sensitive")) v.sensitive = literalTrue(*s->expr);
      if (const hcl::Attribute* d = b.body.attribute("default")) {
        v.defaultValue = VarValue{};
        if (!v.sensitive) v.defaultValue->value = textOf(*d->expr, text);
      }
      if (v.sensitive) sensitive.insert(v.name);
      out.push_back(std::move(v));
    }
  }
  // A declaration that says nothing of sensitivity must not show what
  // another declaration of the same variable withholds.
  for (EnvVar& v : out) {
    if (!sensitive.count(v.name)) continue;
    v.sensitive = true;
    if (v.defaultValue) *v.defaultValue = VarValue{{}, true, false};
  }
  return out;
}

std::vector<EnvVar> declaredVars(const std::vector<File>& files) {
  FileParses parses(files);
  return declaredVars(parses);
}

}  // namespace tfh
