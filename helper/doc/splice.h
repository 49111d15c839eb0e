// Byte-range replacements on a file's text. Every edit of the service is a
// list of splices against the text exactly as received: nothing outside the
// replaced ranges changes, so comments, blank lines, indentation and line
// ends stay as the user wrote them. Where the ranges and the inserted texts
// come from is the item layout (layout.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/pos.h"
#include "helper/doc/document.h"

namespace tfh {

// One replacement: the bytes [start, end) give way to text. start == end is
// an insertion, an empty text a deletion. All splices of one list refer to
// the same, unedited text.
struct splice {
  size_t start = 0;
  size_t end = 0;
  std::string text;
  bool operator==(const splice&) const = default;
};

// The splices of one file, all against its unedited text.
using Splices = std::vector<splice>;

// A byte span [start, end) of a text.
struct Span {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const Span&) const = default;
};

// A document-model range (negative offsets count as 0), or a syntax-tree
// extent, as a span.
inline Span spanOf(Range r) {
  return Span{static_cast<size_t>(r.start < 0 ? 0 : r.start), static_cast<size_t>(r.end < 0 ? 0 : r.end)};
}
inline Span spanOf(const hcl::Extent& r) { return Span{r.start.byte, r.end.byte}; }

// The splices applied in order of their start (equal starts keep their given
// order). Where two splices overlap, the later one's text goes where the
// earlier one ended and only the part of its range beyond that is removed.
// Offsets beyond the text are clamped to its end.
// Call it as tfh::apply: argument-dependent lookup also finds std::apply.
std::string apply(std::string_view text, std::vector<splice> splices);

}  // namespace tfh

