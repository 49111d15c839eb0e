#include "helper/doc/roundtrip.h"

#include "hcl/format.h"
#include "hcl/parser.h"

namespace tfh {

namespace {

// Indentation and alignment can make the output many times longer than the
// text (deep nesting over many short lines, one very wide line in an
// aligned group); real files stay far below this.
size_t outputLimit(size_t textSize) { return textSize * 32 + (size_t{16} << 20); }

}  // namespace

Result<std::string> RoundTrip(std::string_view text) {
  hcl::File file = hcl::parseConfig(text, "");
  if (file.diags.hasErrors()) return plainError(hcl::diagnosticsText(file.diags));
  // The layout is worked out from the tokens alone: the tree (several times
  // the text) is let go before the output is made.
  const hcl::Tokens tokens = std::move(file.tokens);
  { hcl::File tree = std::move(file); }
  auto out = hcl::formatLimited(text, tokens, outputLimit(text.size()));
  if (!out) return plainError("the formatted text would be too large");
  return std::move(*out);
}

}  // namespace tfh
