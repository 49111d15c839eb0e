#include "helper/env/backend.h"

#include "helper/env/secret.h"
#include "helper/env/value_text.h"
#include "helper/graph/has_backend.h"

namespace tfh {

namespace {

// A setting is withheld when its name looks secret, and also when its value
// is more than a plain constant and mentions a secret-looking word: an
// object such as assume_role_with_web_identity = { web_identity_token = ... }
// carries the credential one level down.
VarValue settingValue(const hcl::AttributeView& a) {
  if (matchesSecret(a.name())) return VarValue{{}, true, false};
  ValueText v = valueText(a.expr());
  if (!v.scalar && matchesSecret(v.text)) return VarValue{{}, true, false};
  return VarValue{std::move(v.text), false, false};
}

BackendInfo readBackend(const hcl::BlockView& b, std::string_view file) {
  BackendInfo info;
  info.type = std::string(b.labelCount() == 0 ? b.type() : b.label(0));
  info.file = std::string(file);
  info.readOnly = info.type != "s3";
  hcl::Diagnostics unused;  // native bodies report nothing here
  hcl::BodyContent body = b.body().attributes(unused);
  info.attrs.reserve(body.attributes().size());
  for (const hcl::AttributeView& a : body.attributes())
    info.attrs.emplace_back(std::string(a.name()), settingValue(a));
  sortValues(info.attrs);
  return info;
}

}  // namespace

std::optional<BackendInfo> backendOf(FileParses& parses, const TerraformBlocks& tf) {
  static const hcl::BodySchema any;
  for (size_t i = 0; i < tf.blocks.size(); ++i) {
    hcl::Diagnostics unused;
    hcl::BodyContent inner = tf.blocks[i].body().content(any, unused);
    for (const hcl::BlockView& b : inner.blocks()) {
      if ((b.type() == "backend" || b.type() == "cloud") && b.labelCount() <= 1) return readBackend(b, tf.names[i]);
    }
  }
  if (HasBackend(parses.files(), [&](size_t i) -> const hcl::Source& { return parses.source(i); }))
    return BackendInfo{{}, {}, true, {}};
  return std::nullopt;
}

std::optional<BackendInfo> backendOf(const std::vector<File>& files) {
  FileParses parses(files);
  TerraformBlocks tf = terraformBlocks(parses);
  return backendOf(parses, tf);
}

}  // namespace tfh
