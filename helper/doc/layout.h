// The item layout of a file: how much text an attribute, a block, a list
// item or a map item takes with it when it goes (its indentation, its
// separator, a trailing comment, its line), and where a new item goes with
// which indentation and separators. Every edit takes its spans, separators
// and indentation from here, so that attributes, blocks, list items and map
// items follow the same rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/doc/splice.h"

namespace hcl {
struct TupleConsExpr;
}

namespace tfh {

// ---------------------------------------------------------------------------
// Lines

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

// The leading blanks and tabs of the line holding pos.
std::string_view lineIndent(std::string_view text, size_t pos);

// The text before pos on its line when it is only blanks and tabs (the item
// at pos begins its line); none otherwise.
std::optional<std::string_view> leadIn(std::string_view text, size_t pos);

// The indentation that the later lines of an item starting at pos take: its
// lead-in when it begins its line, else its line's leading blanks.
std::string_view itemIndent(std::string_view text, size_t pos);

// ---------------------------------------------------------------------------
// What an item takes with it when it goes

// The bytes to delete to remove the attribute whose range (name start to
// value end) is given: its whole line, with a trailing line comment, when it
// stands alone on it; otherwise exactly its range. A leading byte order mark
// stays.
Span attrSpan(std::string_view text, Span range);
Span attrSpan(std::string_view text, Range range);

// The bytes to delete to remove a whole block (range from its type keyword
// to just past its closing brace) with its indentation, its line break and
// one blank line next to it. A leading byte order mark stays.
Span blockSpan(std::string_view text, Span range);

// The bytes to delete to remove item number index of a list or object
// constructor. items are the items' ranges (for an object from key start to
// value end), inside runs from just after the opening bracket to the closing
// one. The only item takes everything inside the brackets with it.
Span itemSpan(std::string_view text, const std::vector<Span>& items, size_t index, Span inside);

// What goes when every item of a constructor is removed at once: everything
// between the brackets (a list becomes "[]"), or each item with its own
// separators, as when some stay (the blanks inside the braces of a one-line
// object stay).
enum class AllGone { emptyInside, itemByItem };

// The deletions that remove the items marked in gone (parallel to items).
// Each is measured between its nearest neighbours that stay, so that its
// separator goes with it even when the item next to it goes too: an item
// alone on its line takes the line, otherwise an item takes the separator
// after it up to the next staying item, the last one the separator before
// it.
Splices removeItems(std::string_view text, const std::vector<Span>& items, const std::vector<bool>& gone,
                    Span inside, AllGone all);

// ---------------------------------------------------------------------------
// Where new items go

// Inserts block as a paragraph of its own after the line holding pos: one
// empty line, the block, a line break. Line breaks of block are written in
// the file's style.
splice insertAfter(std::string_view text, size_t pos, std::string_view block);

// Appends block (line breaks "\n") at the end of the file after an empty
// line; in an empty file the block and one line break become the whole text.
splice appendTo(std::string_view text, std::string_view block);

// The shape of a tuple constructor as far as appending needs it: the offset
// of "[" and of "]", and the ranges of the elements.
struct ListShape {
  size_t open = 0;
  size_t close = 0;
  std::vector<Span> items;
};

// Splices (one or two) that add item, already-formatted expression text, as
// the new last element of the list: after ", " on a one-line list, on a line
// of its own (indented like the last element, with a trailing comma when the
// list has one) on a multi-line list.
Splices appendItem(std::string_view text, const ListShape& list, std::string_view item);
// The same for a parsed tuple constructor whose offsets count in text.
Splices appendItem(std::string_view text, const hcl::TupleConsExpr& list, std::string_view item);

// Where a new line at the end of a block's body goes (the start of the
// closing brace's line) and its indentation.
struct BodyLine {
  size_t at = 0;
  std::string indent;
};

// block runs from the block's type keyword to just past its closing brace;
// firstItem is the start of the body item whose indentation the new line
// copies (none for an empty body). When there is none, or it does not begin
// a line below the header, the indentation is the closing brace's plus two
// blanks. None when the block is written on one line or its closing brace
// shares its line with other text.
std::optional<BodyLine> bodyLine(std::string_view text, Span block, std::optional<size_t> firstItem);

}  // namespace tfh
