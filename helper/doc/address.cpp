/*
 * Finds the block an address names in HCL text. The overload taking a parsed file walks its tree
 * and returns a location or an error; the one taking text parses it, calls the first, and converts
 * what was found into a Doc. The two validators work apart from this and stop at the first bad
 * entry.
 */
#include "helper/doc/address.h"

#include "hcl/ident.h"
#include "hcl/parser.h"
#include "hcl/unicode.h"

namespace tfh {

namespace {

// Refuses empty labels, undecodable UTF-8, quotes, backslashes and control characters up to
// U+009F, DEL included.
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

Result<Located> locate(const hcl::File& file, const BlockAddr& addr) {
  if (addr.Root) return Located::root(file.body);
  const hcl::Span<hcl::Block>& blocks = file.body.blocks;
  // One pass over the top-level blocks: the index-th match, or the only one.
  const hcl::Block* pick = nullptr;
  size_t seen = 0;
  const bool byIndex = addr.index.has_value();
  const int64_t want = addr.index.value_or(0);
  if (byIndex && want < 0) return errorOf(Sentinel::notFound);
  for (const hcl::Block& b : blocks) {
    if (b.type != addr.type || b.labels.size() != addr.labels.size()) continue;
    bool same = true;
    // The size comparison above keeps addr.labels[k] in range. Labels match by position, so "a",
    // "b" does not match "b", "a".
    for (size_t k = 0; k < b.labels.size() && same; ++k) same = b.labels[k].value == addr.labels[k];
    if (!same) continue;
    if (byIndex) {
      // Counts matches, not blocks: for index 1, the first match raises seen to 1 and the second
      // is picked.
      if (static_cast<int64_t>(seen) == want) {
        pick = &b;
        break;
      }
    } else if (pick) {
      return errorOf(Sentinel::ambiguous);
    } else {
      pick = &b;
    }
    ++seen;
  }
  if (!pick) return errorOf(Sentinel::notFound);
  if (!addr.block) return Located::of(*pick);

  // Every nested block is looked at: a dynamic block generating this name
  // makes the address uneditable even when static blocks of it exist.
  const NestedAddr& nested = *addr.block;
  const hcl::Block* found = nullptr;
  int64_t count = 0;
  for (const hcl::Block& inner : pick->body.blocks) {
    if (inner.type == "dynamic" && inner.labels.size() == 1 && inner.labels[0].value == nested.name) {
      return errorOf(Sentinel::expression);
    }
    if (inner.type != nested.name) continue;
    // An index that is negative or past the last match never equals count, so found stays null and
    // the result is notFound.
    if (count == nested.index) found = &inner;
    ++count;
  }
  if (!found) return errorOf(Sentinel::notFound);
  return Located::of(*found, *pick);
}

Result<Doc> locate(std::string_view text, const BlockAddr& addr) {
  hcl::File f = hcl::parseConfig(text, "");
  if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
  auto at = locate(f, addr);
  if (!at.ok()) return std::move(at).error();
  // Only the addressed block is converted to the document model.
  Doc doc{{}, Store(text)};
  Block* block = new (doc.store.room(sizeof(Block), alignof(Block))) Block();
  // The span is set before the block is filled; later writes through the pointer show in the
  // returned doc.
  doc.blocks = hcl::spanOver<Block>(block, 1);
  if (!at->block) {
    block->range = Range{0, static_cast<int64_t>(text.size())};
    // The file's own attributes, as a block without type or labels.
    hcl::Block root;
    // Only attributes are carried over, so the file's nested blocks are not converted.
    root.body.attributes = at->body->attributes;
    block->attrs = convertBlock(root, doc.store).attrs;
    return doc;
  }
  *block = convertBlock(*at->block, doc.store);
  return doc;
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
