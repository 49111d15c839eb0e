/*
 * Builds the result in one forward pass over the sorted splices, with a cursor marking how much of
 * the original text is already copied or dropped.
 */
#include "helper/doc/splice.h"

#include <algorithm>

namespace tfh {

std::string apply(std::string_view text, std::vector<splice> splices) {
  if (splices.empty()) return std::string(text);
  std::stable_sort(splices.begin(), splices.end(),
                   [](const splice& a, const splice& b) { return a.start < b.start; });
  size_t extra = 0;
  for (const auto& s : splices) extra += s.text.size();
  std::string out;
  out.reserve(text.size() + extra);
  size_t cursor = 0;
  for (const auto& s : splices) {
    size_t start = std::min(s.start, text.size());
    size_t end = std::min(std::max(s.end, start), text.size());
    if (start > cursor) {
      out.append(text.substr(cursor, start - cursor));
      cursor = start;
    }
    out += s.text;
    // With [0, 5) then [3, 8), the second text lands at cursor 5, which then moves to 8.
    cursor = std::max(cursor, end);
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace tfh
