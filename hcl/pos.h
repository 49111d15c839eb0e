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

// From the start of a to the end of b.
inline Range rangeBetween(const Range& a, const Range& b) { return Range{a.start, b.end}; }

// "FILE:L,C-C" on one line, "FILE:L1,C1-L2,C2" across lines.
std::string rangeText(const std::string& filename, const Range& r);

}  // namespace hcl
