// Positions and ranges in a source text.
#pragma once

#include <cstdint>
#include <string>

namespace hcl {

// A point in a text: 0-based byte offset, 1-based line and column.
struct Pos {
  int64_t byte = 0;
  int32_t line = 1;
  int32_t column = 1;
  bool operator==(const Pos&) const = default;
};

// A span of a text, end exclusive. The file name is held once per parse by
// whoever owns the text; ranges stay small and cheap to copy.
struct Range {
  Pos start;
  Pos end;
  bool empty() const { return start.byte == end.byte; }
  bool operator==(const Range&) const = default;
};

// A byte offset, as syntax trees keep their positions: the tree stays small,
// and the line and column of an offset are worked out from the tokens when a
// message needs them (see locate.h). Offsets include the position a text was
// parsed from; texts are limited to 4 GiB.
struct Offset {
  uint32_t byte = 0;
  bool operator==(const Offset&) const = default;
};

// A span of a text by byte offsets, end exclusive.
struct Extent {
  Offset start;
  Offset end;
  bool empty() const { return start.byte == end.byte; }
  bool operator==(const Extent&) const = default;
};

// From the start of a to the end of b.
inline Extent extentBetween(const Extent& a, const Extent& b) { return Extent{a.start, b.end}; }

// "FILE:L,C-C" on one line, "FILE:L1,C1-L2,C2" across lines.
std::string rangeText(const std::string& filename, const Range& r);

}  // namespace hcl
