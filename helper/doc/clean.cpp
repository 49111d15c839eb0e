#include "helper/doc/clean.h"

#include "hcl/parser.h"

namespace tfh {

Result<std::string> clean(std::string text) {
  hcl::File f = hcl::parseConfig(text, "");
  if (f.diags.hasErrors()) return wrap(Sentinel::notClean, hcl::diagnosticsText(f.diags));
  return text;
}

Result<std::string> applyClean(std::string_view text, Splices splices) {
  if (splices.empty()) return std::string(text);
  return clean(tfh::apply(text, std::move(splices)));
}

}  // namespace tfh
