#include "helper/doc/layout.h"

#include <algorithm>

#include "hcl/ast.h"

namespace tfh {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The start of the line holding pos, past a byte order mark that opens the
// text: the mark is no part of the first line's lead-in and always stays.
size_t lineStartPastBom(std::string_view text, size_t pos) {
  size_t ls = lineStart(text, pos);
  if (ls == 0 && pos >= kBom.size() && text.substr(0, kBom.size()) == kBom) ls = kBom.size();
  return ls;
}

// The whole line of the item [s, e), through its line break, when the item
// begins its line and nothing but a line comment follows it there (after one
// comma when separators are allowed), and that line ends by limit: an item
// alone on its line goes with its line.
std::optional<Span> ownLine(std::string_view text, size_t ls, size_t s, size_t e, bool comma, size_t limit) {
  if (!onlyBlanks(text.substr(ls, s - ls))) return std::nullopt;
  size_t le = lineEnd(text, e);
  if (le > limit) return std::nullopt;
  std::string_view rest = text.substr(e, le - e);
  if (comma) {
    rest = trimSpace(rest);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
  }
  if (!onlyComment(rest)) return std::nullopt;
  return Span{ls, le};
}

// The bytes that item [s, e) of a constructor takes with it, between the
// neighbours that stay (none when it has none on that side).
Span itemRemoval(std::string_view text, Span item, const Span* prev, const Span* next, Span inside) {
  size_t s = std::min(item.start, text.size());
  size_t e = std::min(std::max(item.end, s), text.size());
  // A list whose closing bracket follows a comment on the item's line is
  // never cut at the bracket: the line goes whole only inside the brackets.
  if (auto line = ownLine(text, lineStart(text, s), s, e, true, inside.end)) return *line;
  if (next) return Span{s, next->start};
  if (prev) return Span{prev->end, e};
  return Span{s, e};
}

}  // namespace

std::string_view newlineOf(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? std::string_view("\r\n")
                                                      : std::string_view("\n");
}

std::string withNewline(std::string_view s, std::string_view nl) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) {
      out += nl;
    } else {
      out += s[i];
    }
  }
  return out;
}

size_t lineEnd(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  size_t nl = text.find('\n', pos);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

size_t lineStart(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  if (pos == 0) return 0;
  size_t nl = text.rfind('\n', pos - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

std::string_view trimSpace(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool onlyComment(std::string_view b) {
  std::string_view t = trimSpace(b);
  return t.empty() || t.front() == '#' || t.substr(0, 2) == "//";
}

bool onlyBlanks(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view lineIndent(std::string_view text, size_t pos) {
  size_t ls = lineStart(text, pos);
  size_t e = ls;
  while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
  return text.substr(ls, e - ls);
}

std::optional<std::string_view> leadIn(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  size_t ls = lineStart(text, pos);
  std::string_view lead = text.substr(ls, pos - ls);
  if (!onlyBlanks(lead)) return std::nullopt;
  return lead;
}

std::string_view itemIndent(std::string_view text, size_t pos) {
  if (auto lead = leadIn(text, pos)) return *lead;
  return lineIndent(text, pos);
}

Span attrSpan(std::string_view text, Span range) {
  size_t s = std::min(range.start, text.size());
  size_t e = std::min(std::max(range.end, s), text.size());
  size_t ls = lineStartPastBom(text, s);
  // A value that ends its line itself (a heredoc's closing marker) leaves
  // nothing after it to look at.
  if (e > s && text[e - 1] == '\n') {
    return Span{onlyBlanks(text.substr(ls, s - ls)) ? ls : s, e};
  }
  if (auto line = ownLine(text, ls, s, e, false, text.size())) return *line;
  return Span{s, e};
}

Span attrSpan(std::string_view text, Range range) { return attrSpan(text, spanOf(range)); }

Span blockSpan(std::string_view text, Span range) {
  size_t rs = std::min(range.start, text.size());
  size_t re = std::min(std::max(range.end, rs), text.size());
  size_t start = lineStartPastBom(text, rs);
  // Whatever follows the closing brace on its line goes with the block.
  size_t b = lineEnd(text, re);
  size_t end = b;
  if (b < text.size()) {
    size_t after = lineEnd(text, b);
    if (trimSpace(text.substr(b, after - b)).empty()) {
      return Span{start, after};
    }
  }
  if (start > 0) {
    size_t prev = lineStart(text, start - 1);
    if (trimSpace(text.substr(prev, start - prev)).empty()) {
      start = prev;
    }
  }
  return Span{start, end};
}

Span itemSpan(std::string_view text, const std::vector<Span>& items, size_t index, Span inside) {
  if (index >= items.size()) return Span{inside.start, inside.start};
  if (items.size() == 1) return inside;
  const Span* prev = index > 0 ? &items[index - 1] : nullptr;
  const Span* next = index + 1 < items.size() ? &items[index + 1] : nullptr;
  return itemRemoval(text, items[index], prev, next, inside);
}

Splices removeItems(std::string_view text, const std::vector<Span>& items, const std::vector<bool>& gone,
                    Span inside, AllGone all) {
  const size_t n = std::min(items.size(), gone.size());
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) kept += gone[i] ? 0 : 1;
  Splices out;
  if (kept == n) return out;
  if (kept == 0 && all == AllGone::emptyInside) {
    out.push_back(splice{inside.start, inside.end, ""});
    return out;
  }
  // The nearest staying item before and after each item; with none staying
  // at all, the items next to it.
  constexpr size_t none = static_cast<size_t>(-1);
  std::vector<size_t> prev(n, none), next(n, none);
  for (size_t i = 1; i < n; ++i) prev[i] = (!gone[i - 1] || kept == 0) ? i - 1 : prev[i - 1];
  for (size_t i = n; i-- > 1;) next[i - 1] = (!gone[i] || kept == 0) ? i : next[i];
  for (size_t i = 0; i < n; ++i) {
    if (!gone[i]) continue;
    Span sp = itemRemoval(text, items[i], prev[i] == none ? nullptr : &items[prev[i]],
                          next[i] == none ? nullptr : &items[next[i]], inside);
    out.push_back(splice{sp.start, sp.end, ""});
  }
  return out;
}

splice insertAfter(std::string_view text, size_t pos, std::string_view block) {
  std::string_view nl = newlineOf(text);
  std::string body = withNewline(block, nl);
  if (text.empty()) return splice{0, 0, body + std::string(nl)};
  size_t p = lineEnd(text, pos);
  std::string ins(nl);
  if (text[p - 1] != '\n') ins += nl;
  ins += body;
  ins += nl;
  return splice{p, p, std::move(ins)};
}

splice appendTo(std::string_view text, std::string_view block) {
  if (text.empty()) return splice{0, 0, std::string(block) + "\n"};
  return insertAfter(text, text.size() - 1, block);
}

Splices appendItem(std::string_view text, const ListShape& list, std::string_view item) {
  std::string_view nl = newlineOf(text);
  if (list.items.empty()) {
    return {splice{list.open + 1, list.open + 1, std::string(item)}};
  }
  const Span last = list.items.back();
  size_t a = std::min(last.end, text.size());
  size_t close = std::min(std::max(list.close, a), text.size());
  if (text.substr(a, close - a).find('\n') == std::string_view::npos) {
    return {splice{a, a, ", " + std::string(item)}};
  }
  std::string indent(lineIndent(text, last.start));
  size_t d = lineEnd(text, a);
  size_t k = a;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
  if (k < text.size() && text[k] == ',') {
    return {splice{d, d, indent + std::string(item) + "," + std::string(nl)}};
  }
  return {splice{a, a, ","}, splice{d, d, indent + std::string(item) + std::string(nl)}};
}

Splices appendItem(std::string_view text, const hcl::TupleConsExpr& list, std::string_view item) {
  ListShape shape;
  shape.open = spanOf(list.openRange).start;
  shape.close = spanOf(list.closeRange).start;
  shape.items.reserve(list.elements.size());
  for (const hcl::Expr* e : list.elements) shape.items.push_back(spanOf(e->range));
  return appendItem(text, shape, item);
}

std::optional<BodyLine> bodyLine(std::string_view text, Span block, std::optional<size_t> firstItem) {
  if (block.end == 0 || block.end > text.size() || text[block.end - 1] != '}') return std::nullopt;
  size_t brace = block.end - 1;
  size_t ls = lineStart(text, brace);
  std::string_view braceLead = text.substr(ls, brace - ls);
  if (!onlyBlanks(braceLead) || block.start >= ls) return std::nullopt;
  BodyLine out;
  out.at = ls;
  if (firstItem) {
    size_t first = std::min(*firstItem, text.size());
    // An item sharing the header's line gives no indentation to copy.
    if (auto lead = leadIn(text, first); lead && lineStart(text, first) > block.start) {
      out.indent = std::string(*lead);
      return out;
    }
  }
  out.indent = std::string(braceLead) + "  ";
  return out;
}

}  // namespace tfh
