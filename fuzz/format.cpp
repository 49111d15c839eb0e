// Fuzz target for the formatter: any bytes lex and format without crashing;
// text the parser accepts formats to text that it still accepts, with the
// same token bytes apart from white space, and formatting that text again changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hcl/format.h"
#include "hcl/lexer.h"
#include "hcl/parser.h"

namespace {

// The bytes of all tokens run together: what formatting must not change.
std::string inked(const hcl::Tokens& toks) {
  std::string s;
  for (const hcl::Token& t : toks) s.append(t.bytes);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string any = hcl::formatText(text);
  (void)any;

  const hcl::File file = hcl::parseConfig(text, "");
  if (file.diags.hasErrors()) return 0;
  const std::string once = hcl::format(text, file.tokens);
  const hcl::File again = hcl::parseConfig(once, "");
  if (again.diags.hasErrors()) std::abort();
  if (inked(again.tokens) != inked(file.tokens)) std::abort();
  if (hcl::format(once, again.tokens) != once) std::abort();
  return 0;
}
