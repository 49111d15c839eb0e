#include "helper/doc/address.h"

#include "hcl/ident.h"
#include "hcl/parser.h"
#include "hcl/unicode.h"

namespace tfh {

namespace {

bool writableLabel(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    int n = hcl::decodeUtf8(s, i, cp);
    if (n <= 0) return false;
    if (cp == '"' || cp == '\\' || cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Result<Block> locate(std::string_view text, const BlockAddr& addr) {
  if (addr.Root) {
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
    Block root;
    root.range = Range{0, static_cast<int64_t>(text.size())};
    root.attrs = convertAttrs(f.body);
    return root;
  }
  // Only the addressed block is converted to the document model: the rest
  // of the file is matched on the syntax tree.
  hcl::File f = hcl::parseConfig(text, "");
  if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
  const hcl::Span<hcl::Block>& blocks = f.body.blocks;

  std::vector<size_t> matches;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const hcl::Block& b = blocks[i];
    if (b.type != addr.type || b.labels.size() != addr.labels.size()) continue;
    bool same = true;
    for (size_t k = 0; k < b.labels.size() && same; ++k) same = b.labels[k].value == addr.labels[k];
    if (same) matches.push_back(i);
  }
  size_t pick = 0;
  if (addr.index) {
    int64_t ix = *addr.index;
    if (ix < 0 || static_cast<uint64_t>(ix) >= matches.size()) return errorOf(Sentinel::notFound);
    pick = matches[static_cast<size_t>(ix)];
  } else {
    if (matches.size() > 1) return errorOf(Sentinel::ambiguous);
    if (matches.empty()) return errorOf(Sentinel::notFound);
    pick = matches.front();
  }
  if (!addr.block) return convertBlock(blocks[pick]);

  // Every nested block is looked at: a dynamic block generating this name
  // makes the address uneditable even when static blocks of it exist.
  const NestedAddr& nested = *addr.block;
  std::vector<size_t> found;
  const hcl::Span<hcl::Block>& inner = blocks[pick].body.blocks;
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i].type == "dynamic" && inner[i].labels.size() == 1 && inner[i].labels[0].value == nested.name) {
      return errorOf(Sentinel::expression);
    }
    if (inner[i].type == nested.name) found.push_back(i);
  }
  if (nested.index < 0 || static_cast<uint64_t>(nested.index) >= found.size()) {
    return errorOf(Sentinel::notFound);
  }
  return convertBlock(inner[found[static_cast<size_t>(nested.index)]]);
}

Status validIdent(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    if (!hcl::validIdentifier(n)) return wrap(Sentinel::badName, quote(n));
  }
  return {};
}

Status validLabels(const std::vector<std::string>& labels) {
  for (const auto& l : labels) {
    if (!writableLabel(l)) return wrap(Sentinel::badName, "label " + quote(l));
  }
  return {};
}

}  // namespace tfh
