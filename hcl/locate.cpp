#include "hcl/locate.h"

#include "hcl/lexer.h"

namespace hcl {

Pos positionAt(const Tokens& tokens, int64_t byte) {
  const size_t n = tokens.size();
  if (n == 0) return Pos{byte, 1, 1};
  const int64_t base = tokens.baseByte();
  const auto startOf = [&](size_t i) { return base + static_cast<int64_t>(tokens.offset(i)); };
  if (byte <= startOf(0)) {
    // Before the first token lie only blanks (and a byte order mark, which
    // takes no column).
    Pos p = tokens.start(0);
    const int64_t back = p.byte - byte;
    p.byte = byte;
    if (p.column > back) p.column -= static_cast<int32_t>(back);
    else p.column = 1;
    return p;
  }
  // The last token that starts at or before the offset.
  size_t lo = 0, hi = n;  // startOf(lo) <= byte < startOf(hi)
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (startOf(mid) <= byte) lo = mid;
    else hi = mid;
  }
  const int64_t start = startOf(lo);
  if (byte == start) return tokens.start(lo);
  const int64_t end = start + static_cast<int64_t>(tokens.length(lo));
  if (byte == end) return tokens.end(lo);
  const std::string_view text = tokens.text();
  if (byte < end) return advancePos(tokens.start(lo), text.substr(tokens.offset(lo), static_cast<size_t>(byte - start)));
  // Between two tokens: blanks after this one.
  const size_t from = static_cast<size_t>(end - base);
  const size_t upto = static_cast<size_t>(byte - base);
  if (upto > text.size() || from > upto) return tokens.end(lo);
  return advancePos(tokens.end(lo), text.substr(from, upto - from));
}

Range rangeAt(const Tokens& tokens, const Extent& e) {
  Range r;
  r.start = positionAt(tokens, e.start.byte);
  r.end = e.end == e.start ? r.start : positionAt(tokens, e.end.byte);
  return r;
}

}  // namespace hcl
