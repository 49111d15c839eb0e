#include "helper/doc/roundtrip.h"

#include "hcl/format.h"
#include "hcl/parser.h"

namespace tfh {

Result<std::string> RoundTrip(std::string_view text) {
  const hcl::File file = hcl::parseConfig(text, "");
  if (file.diags.hasErrors()) return plainError(hcl::diagnosticsText(file.diags));
  return hcl::format(text, file.tokens);
}

}  // namespace tfh
