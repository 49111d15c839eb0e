#include "helper/graph/has_backend.h"

#include <optional>

#include "hcl/body_view.h"

namespace tfh {

namespace {

bool declaresBackend(const hcl::Source& src) {
  // A JSON file with a syntax error never counts; a native file is read as
  // far as the parser got. Shape problems of the blocks read here do not
  // make a file unreadable: such a block simply declares nothing.
  if (src.syntax() == hcl::Syntax::Json && src.hasErrors()) return false;
  static const hcl::BodySchema top{{"terraform", {}}};
  static const hcl::BodySchema any;
  hcl::Diagnostics later;
  hcl::BodyContent blocks = src.body().content(top, later);
  for (const hcl::BlockView& tf : blocks.blocks()) {
    if (tf.type() != "terraform") continue;
    if (src.syntax() == hcl::Syntax::Json) {
      hcl::BodyContent props = tf.body().attributes(later);
      for (const hcl::AttributeView& a : props.attributes())
        if (a.name() == "backend" || a.name() == "cloud") return true;
    } else {
      hcl::BodyContent inner = tf.body().content(any, later);
      for (const hcl::BlockView& b : inner.blocks())
        if (b.type() == "backend" || b.type() == "cloud") return true;
    }
  }
  return false;
}

}  // namespace

bool HasBackend(const std::vector<File>& files, const std::function<const hcl::Source&(size_t)>& sourceOf) {
  for (size_t i = 0; i < files.size(); ++i)
    if (declaresBackend(sourceOf(i))) return true;
  return false;
}

bool HasBackend(const std::vector<File>& files) {
  std::optional<hcl::Source> parsed;
  return HasBackend(files, [&](size_t i) -> const hcl::Source& {
    parsed.emplace(hcl::Source::parse(files[i].text, std::string(files[i].name)));
    return *parsed;
  });
}

std::string hasBackendJson(const std::vector<File>& files) { return HasBackend(files) ? "true" : "false"; }

}  // namespace tfh
