// Byte-range replacements on a file's text, and the spans and insertion texts
// that edits are built from. Every edit of the service is a list of splices
// against the text exactly as received: nothing outside the replaced ranges
// changes, so comments, blank lines, indentation and line ends stay as the
// user wrote them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/pos.h"
#include "helper/doc/document.h"

namespace hcl {
struct TupleConsExpr;
}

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

// The file's own line break: "\r\n" when the text holds "\r\n" anywhere,
// else "\n".
std::string_view newlineOf(std::string_view text);

// Every "\n" of s that is not already part of "\r\n" written as nl.
std::string withNewline(std::string_view s, std::string_view nl);

// Just past the first "\n" at or after pos; the text's length when none.
size_t lineEnd(std::string_view text, size_t pos);

// Just past the last "\n" before pos; 0 when none.
size_t lineStart(std::string_view text, size_t pos);

// True when b, trimmed of white space, is empty or starts a line comment
// ("#" or "//"). A "/*" comment does not count.
bool onlyComment(std::string_view b);

// True when s holds nothing but blanks and tabs (or nothing).
bool onlyBlanks(std::string_view s);

// s without leading and trailing white space.
std::string_view trimSpace(std::string_view s);

// The splices applied in order of their start (equal starts keep their given
// order). Where two splices overlap, the later one's text goes where the
// earlier one ended and only the part of its range beyond that is removed.
// Offsets beyond the text are clamped to its end.
// Call it as tfh::apply: argument-dependent lookup also finds std::apply.
std::string apply(std::string_view text, std::vector<splice> splices);

// Inserts block as a paragraph of its own after the line holding pos: one
// empty line, the block, a line break. Line breaks of block are written in
// the file's style.
splice insertAfter(std::string_view text, size_t pos, std::string_view block);

// Appends block (line breaks "\n") at the end of the file after an empty
// line; in an empty file the block and one line break become the whole text.
splice appendTo(std::string_view text, std::string_view block);

// The bytes to delete to remove a whole block (range from its type keyword
// to just past its closing brace) with its indentation, its line break and
// one blank line next to it. A leading byte order mark stays.
Span blockSpan(std::string_view text, Span range);

// The bytes to delete to remove item number index of a list or object
// constructor. items are the items' ranges (for an object from key start to
// value end), inside runs from just after the opening bracket to the closing
// one.
Span itemSpan(std::string_view text, const std::vector<Span>& items, size_t index, Span inside);

// The shape of a tuple constructor as far as appending needs it: the offset
// of "[" and of "]", and the ranges of the elements.
struct ListShape {
  size_t open = 0;
  size_t close = 0;
  std::vector<Span> items;
};

// Splices (one or two) that add item, already-formatted expression text, as
// the new last element of the list.
std::vector<splice> appendItem(std::string_view text, const ListShape& list, std::string_view item);
// The same for a parsed tuple constructor whose offsets count in text.
std::vector<splice> appendItem(std::string_view text, const hcl::TupleConsExpr& list, std::string_view item);

}  // namespace tfh
