#include "helper/env/backend.h"

#include "hcl/ast.h"
#include "helper/env/secret.h"
#include "helper/env/value_text.h"
#include "helper/graph/has_backend.h"

namespace tfh {

namespace {

// A setting is withheld when its name looks secret, and also when its value
// is more than a plain constant and mentions a secret-looking word: an
// object such as assume_role_with_web_identity = { web_identity_token = ... }
// carries the credential one level down.
VarValue settingValue(const hcl::Attribute& a, std::string_view text) {
  if (matchesSecret(a.name)) return VarValue{{}, true, false};
  ValueText v = valueText(*a.expr, text);
  if (!v.scalar && matchesSecret(v.text)) return VarValue{{}, true, false};
  return VarValue{std::move(v.text), false, false};
}

BackendInfo readBackend(const hcl::Block& b, std::string_view text, std::string_view file) {
  BackendInfo info;
  info.type = b.labels.empty() ? std::string(b.type) : std::string(b.labels[0].value);
  info.file = std::string(file);
  info.readOnly = info.type != "s3";
  info.attrs.reserve(b.body.attributes.size());
  for (const hcl::Attribute& a : b.body.attributes) info.attrs.emplace_back(std::string(a.name), settingValue(a, text));
  sortValues(info.attrs);
  return info;
}

}  // namespace

std::optional<BackendInfo> backendOf(FileParses& parses, const TerraformBlocks& tf) {
  for (size_t i = 0; i < tf.blocks.size(); ++i) {
    for (const hcl::Block& b : tf.blocks[i]->body.blocks) {
      if ((b.type == "backend" || b.type == "cloud") && b.labels.size() <= 1)
        return readBackend(b, tf.texts[i], tf.names[i]);
    }
  }
  if (HasBackend(parses.files(), [&](size_t i) -> const hcl::Body& { return parses.native(i).body; }))
    return BackendInfo{{}, {}, true, {}};
  return std::nullopt;
}

std::optional<BackendInfo> backendOf(const std::vector<File>& files) {
  FileParses parses(files);
  TerraformBlocks tf = terraformBlocks(parses);
  return backendOf(parses, tf);
}

}  // namespace tfh
