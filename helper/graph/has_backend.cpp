#include "helper/graph/has_backend.h"

#include <string>

#include "hcl/ast.h"
#include "hcl/json/body.h"
#include "hcl/json/parser.h"
#include "hcl/parser.h"

namespace tfh {

namespace {

bool jsonFile(std::string_view name) { return name.size() > 4 && name.ends_with(".json"); }

bool jsonDeclaresBackend(const File& f) {
  hcl::json::ParseResult p = hcl::json::parse(f.text, f.name);
  if (p.diags.hasErrors()) return false;
  // Shape problems of the blocks read here do not make the file unreadable:
  // a block that cannot be read simply declares nothing.
  hcl::Diagnostics later;
  later.filename = f.name;
  static const hcl::json::Schema schema{{}, {{"terraform", {}}}, false};
  for (const hcl::json::Block& b : hcl::json::documentBody(p.doc).content(schema, later).blocks) {
    for (const hcl::json::Attribute& a : b.body.justAttributes(later))
      if (a.name == "backend" || a.name == "cloud") return true;
  }
  return false;
}

bool nativeDeclaresBackend(const hcl::Body& body) {
  for (const hcl::Block& b : body.blocks) {
    if (b.type != "terraform") continue;
    for (const hcl::Block& inner : b.body.blocks)
      if (inner.type == "backend" || inner.type == "cloud") return true;
  }
  return false;
}

}  // namespace

bool HasBackend(const std::vector<File>& files, const std::function<const hcl::Body&(size_t)>& nativeBody) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (jsonFile(files[i].name) ? jsonDeclaresBackend(files[i]) : nativeDeclaresBackend(nativeBody(i)))
      return true;
  }
  return false;
}

bool HasBackend(const std::vector<File>& files) {
  hcl::File parsed;
  return HasBackend(files, [&](size_t i) -> const hcl::Body& {
    parsed = hcl::parseConfig(files[i].text, files[i].name);
    return parsed.body;
  });
}

std::string hasBackendJson(const std::vector<File>& files) { return HasBackend(files) ? "true" : "false"; }

}  // namespace tfh
