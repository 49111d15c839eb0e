#include "helper/env/environment.h"

#include <algorithm>

#include "helper/env/backend.h"
#include "helper/env/config.h"
#include "helper/env/file_class.h"
#include "helper/env/providers.h"
#include "helper/env/value_text.h"

namespace tfh {

namespace {

// One argument of a variable file.
struct Setting {
  std::string_view name;
  ValueText value;
};

// The top-level arguments of a variable file in either syntax; the blocks of
// a native one are ignored. A file that does not parse sets nothing.
std::vector<Setting> settingsOf(const hcl::Source& src) {
  std::vector<Setting> out;
  if (src.hasErrors()) return out;
  // A JSON file whose top level is no object, or repeats a name, is read as
  // far as it goes (a repeated name keeps its first value).
  hcl::Diagnostics shape;
  hcl::BodyContent body = src.body().attributes(shape);
  out.reserve(body.attributes().size());
  for (const hcl::AttributeView& a : body.attributes()) out.push_back(Setting{a.name(), valueText(a.expr())});
  return out;
}

}  // namespace

EnvInfo Environment(const std::vector<File>& files) {
  EnvInfo env;
  FileParses parses(files);
  NameSet sensitive;
  env.variables = declaredVars(parses, &sensitive);
  // Variables only set are appended after the declared ones, once each, in
  // file and source order.
  NameSet listed;
  listed.reserve(env.variables.size());
  for (const EnvVar& v : env.variables) listed.insert(v.name);

  const File* lock = nullptr;
  std::vector<EnvVar> extra;
  for (size_t i = 0; i < files.size(); ++i) {
    const File& f = files[i];
    if (isLockFile(f.name)) {
      lock = &f;
      continue;
    }
    if (!isVarFile(f.name)) continue;
    VarFile vf;
    vf.name = f.name;
    vf.readOnly = isJsonName(f.name);
    std::vector<Setting> settings = settingsOf(parses.source(i));
    vf.values.reserve(settings.size());
    for (Setting& s : settings) {
      VarValue v;
      v.code = !s.value.scalar;
      const bool secret = sensitive.count(s.name) != 0;
      if (secret) v.masked = true;
      else v.value = std::move(s.value.text);
      if (!listed.count(s.name)) {
        listed.emplace(s.name);
        extra.push_back(EnvVar{std::string(s.name), {}, secret, std::nullopt});
      }
      vf.values.emplace_back(std::string(s.name), std::move(v));
    }
    sortValues(vf.values);
    env.varFiles.push_back(std::move(vf));
  }
  for (EnvVar& v : extra) env.variables.push_back(std::move(v));
  std::stable_sort(env.varFiles.begin(), env.varFiles.end(),
                   [](const VarFile& a, const VarFile& b) { return a.name < b.name; });

  TerraformBlocks tf = terraformBlocks(parses);
  env.backend = backendOf(parses, tf);
  env.providers = providersOf(tf, lock ? std::string_view(lock->text) : std::string_view());
  return env;
}

std::string envJson(const std::vector<File>& files) { return envInfoJson(Environment(files)); }

}  // namespace tfh
