// Parses a small configuration, lists its blocks and attributes with their
// byte ranges and prints it in canonical layout.
#include <cstdio>
#include <string>

#include "hcl/format.h"
#include "hcl/parser.h"

// Parses a two-block-line sample, prints each top-level block with its labels, attributes and byte
// ranges, then the text as hcl::format lays it out. A parse error ends the run with status 1 after
// its diagnostics are printed, so nothing is listed or formatted from a failed parse.
int main() {
  const std::string text = "resource \"aws_vpc\" \"main\" {\ncidr_block=\"10.0.0.0/16\" # the range\n}\n";
  hcl::File file = hcl::parseConfig(text, "main.tf");
  // The comma operator prints first and then yields 1 as the exit status.
  if (file.diags.hasErrors()) return std::puts(hcl::diagnosticsText(file.diags).c_str()), 1;
  for (const hcl::Block& block : file.body.blocks) {
    // The length is passed along, so the bytes need no terminating null; printf wants that
    // precision as an int.
    std::printf("%.*s", int(block.type.size()), block.type.data());
    for (const hcl::Label& label : block.labels) std::printf(" %.*s", int(label.value.size()), label.value.data());
    std::printf(" [%lld,%lld)\n", (long long)block.range.start.byte, (long long)block.range.end.byte);
    for (const hcl::Attribute& a : block.body.attributes)
      std::printf("  %.*s [%lld,%lld)\n", int(a.name.size()), a.name.data(), (long long)a.range.start.byte,
                  (long long)a.range.end.byte);
  }
  // fputs adds no line end of its own, unlike puts.
  std::fputs(hcl::format(text, file.tokens).c_str(), stdout);
  return 0;
}
