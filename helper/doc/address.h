// Block addresses, and the name checks that every edit shares.
//
// An edit names the block it changes by address, never by offsets: the
// offsets are found afresh in the text that comes with the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/ast.h"
#include "helper/core/result.h"
#include "helper/doc/document.h"

namespace tfh {

// A nested block inside the addressed top-level block: the index-th nested
// block of type name, counted from 0 in source order.
struct NestedAddr {
  std::string name;
  int64_t index = 0;
};

// The address of a top-level block by type and all its labels, optionally
// going on to one of its nested blocks.
struct BlockAddr {
  std::string type;
  std::vector<std::string> labels;
  // Which of several blocks with this type and labels, from 0 in source
  // order; none means the address must match exactly one block.
  std::optional<int64_t> index;
  std::optional<NestedAddr> block;
  // The file's top-level body itself (never read from or written to JSON);
  // the other fields are ignored when it is set.
  bool Root = false;
};

// The addressed block as nodes of a parsed file's tree: the block and its
// body, or, for a Root address, no block and the file's top-level body. The
// nodes belong to the parse, which must outlive this.
// top is the top-level block that holds the located one (the block itself
// when it is top-level; none for the file's body): the re-parse guard of an
// edit inside it needs only its bytes (applyClean in clean.h).
struct Located {
  const hcl::Block* block = nullptr;
  const hcl::Body* body = nullptr;
  const hcl::Block* top = nullptr;

  static Located of(const hcl::Block& b, const hcl::Block& top) { return Located{&b, &b.body, &top}; }
  static Located of(const hcl::Block& topLevel) { return of(topLevel, topLevel); }
  static Located root(const hcl::Body& file) { return Located{nullptr, &file, nullptr}; }
};

// The addressed block of a file already parsed (from byte 0, without error
// diagnostics: the tree of a file with errors is partial, and the caller
// reports them). Errors as for the text form below, without the parse.
Result<Located> locate(const hcl::File& file, const BlockAddr& addr);

// The addressed block of the text, as the document model gives it (offsets
// into this same text). With Root set, a block spanning the whole text whose
// attrs are the file's top-level attributes. The answer is a Doc of that
// one block, which points into `text` (see document.h).
// Errors: the parser's diagnostics (code "parse"); errNotFound when nothing
// matches or an index is out of range; errAmbiguous when several blocks
// match and no index is given; errExpression when the nested name is
// produced by a dynamic block.
Result<Doc> locate(std::string_view text, const BlockAddr& addr);
template <class S>
  requires(std::is_same_v<S, std::string>)
Result<Doc> locate(S&& text, const BlockAddr& addr) = delete;

// errBadName naming the first name that is not an HCL identifier.
Status validIdent(const std::vector<std::string>& names);

// errBadName naming the first label that cannot be written as a quoted
// label: empty, not UTF-8, or holding a double quote, a backslash or a
// control character (U+0000-U+001F, U+007F-U+009F).
Status validLabels(const std::vector<std::string>& labels);

}  // namespace tfh
