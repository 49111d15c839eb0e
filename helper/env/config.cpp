#include "helper/env/config.h"

#include <string>

#include "hcl/unicode.h"
#include "helper/doc/document.h"
#include "helper/env/file_class.h"
#include "helper/env/value_text.h"

namespace tfh {

hcl::Source bodyOf(std::string_view name, std::string_view text) {
  return hcl::Source::parse(text, std::string(name));
}

FileParses::FileParses(const std::vector<File>& files) : files_(files), sources_(files.size()) {}

const hcl::Source& FileParses::source(size_t i) {
  if (!sources_[i]) sources_[i].emplace(bodyOf(files_[i].name, files_[i].text));
  return *sources_[i];
}

namespace {

// A configuration file in native syntax: the files whose `terraform` blocks count.
bool nativeConfig(std::string_view name) {
  return !isVarFile(name) && !isLockFile(name) && !isJsonName(name);
}

// The literal `true` (in JSON syntax, the value true).
bool literalTrue(const hcl::ExprView& e) {
  if (const hcl::json::Node* j = e.json()) return j->kind == hcl::json::Kind::True;
  if (!e.native()) return false;
  auto v = literalValue(*e.native());
  const bool* b = v ? std::get_if<bool>(&*v) : nullptr;
  return b && *b;
}

// Native bodies list everything and report nothing here: their problems are
// the parse's.
hcl::BodyContent contentOf(const hcl::BodyView& body) {
  static const hcl::BodySchema any;
  hcl::Diagnostics unused;
  return body.content(any, unused);
}

// The variables that a JSON-syntax configuration file declares sensitive.
// Such declarations are not listed, but the values set for them must not
// show either.
void jsonSensitive(const hcl::Source& src, NameSet& sensitive) {
  if (src.hasErrors()) return;
  static const hcl::BodySchema top{{"variable", {"name"}}};
  hcl::Diagnostics shape;  // a block of the wrong shape declares nothing
  hcl::BodyContent content = src.body().content(top, shape);
  for (const hcl::BlockView& b : content.blocks()) {
    if (b.type() != "variable" || b.labelCount() != 1) continue;
    hcl::BodyContent body = b.body().attributes(shape);
    if (const hcl::AttributeView* s = body.attribute("sensitive"); s && literalTrue(s->expr()))
      sensitive.insert(std::string(b.label(0)));
  }
}

}  // namespace

TerraformBlocks terraformBlocks(FileParses& parses) {
  TerraformBlocks out;
  const std::vector<File>& files = parses.files();
  for (size_t i = 0; i < files.size(); ++i) {
    if (!nativeConfig(files[i].name)) continue;
    hcl::BodyContent top = contentOf(parses.source(i).body());
    for (const hcl::BlockView& b : top.blocks()) {
      if (b.type() != "terraform") continue;
      out.blocks.push_back(b);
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

std::vector<EnvVar> declaredVars(FileParses& parses, NameSet* sensitiveOut) {
  std::vector<EnvVar> out;
  NameSet sensitive;
  const std::vector<File>& files = parses.files();
  for (size_t i = 0; i < files.size(); ++i) {
    std::string_view name = files[i].name;
    if (isJsonName(name) && !isVarFile(name)) {
      jsonSensitive(parses.source(i), sensitive);
      continue;
    }
    if (!nativeConfig(name) || name.ends_with(".hcl")) continue;
    hcl::BodyContent top = contentOf(parses.source(i).body());
    for (const hcl::BlockView& b : top.blocks()) {
      if (b.type() != "variable" || b.labelCount() != 1) continue;
      hcl::BodyContent body = contentOf(b.body());
      EnvVar v;
      v.name = std::string(b.label(0));
      if (const hcl::AttributeView* t = body.attribute("type"))
        v.type = std::string(hcl::trimUnicodeSpace(t->expr().text()));
      if (const hcl::AttributeView* s = body.attribute("sensitive")) v.sensitive = literalTrue(s->expr());
      if (const hcl::AttributeView* d = body.attribute("default")) {
        v.defaultValue = VarValue{};
        if (!v.sensitive) v.defaultValue->value = textOf(d->expr());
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
  if (sensitiveOut) *sensitiveOut = std::move(sensitive);
  return out;
}

std::vector<EnvVar> declaredVars(const std::vector<File>& files) {
  FileParses parses(files);
  return declaredVars(parses);
}

}  // namespace tfh
