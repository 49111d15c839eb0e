#include "helper/doc/splice.h"

#include <algorithm>

#include "hcl/ast.h"

namespace tfh {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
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
    cursor = std::max(cursor, end);
  }
  out.append(text.substr(cursor));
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

Span blockSpan(std::string_view text, Span range) {
  size_t rs = std::min(range.start, text.size());
  size_t re = std::min(std::max(range.end, rs), text.size());
  size_t start = lineStart(text, rs);
  if (start == 0 && text.substr(0, 3) == "\xEF\xBB\xBF" && rs >= 3) start = 3;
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
  size_t s = std::min(items[index].start, text.size());
  size_t e = std::min(std::max(items[index].end, s), text.size());
  size_t ls = lineStart(text, s);
  size_t le = lineEnd(text, e);
  if (onlyBlanks(text.substr(ls, s - ls))) {
    std::string_view rest = trimSpace(text.substr(e, le - e));
    if (!rest.empty() && rest.front() == ',') rest = trimSpace(rest.substr(1));
    if (rest.empty() || onlyComment(rest)) {
      // The item's line goes whole, unless that would reach past the
      // constructor (a list whose closing bracket follows a comment is
      // never cut at the bracket).
      if (le <= inside.end) return Span{ls, le};
    }
  }
  if (index + 1 < items.size()) return Span{s, items[index + 1].start};
  return Span{items[index - 1].end, e};
}

std::vector<splice> appendItem(std::string_view text, const ListShape& list, std::string_view item) {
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
  size_t ls = lineStart(text, last.start);
  size_t ie = ls;
  while (ie < text.size() && (text[ie] == ' ' || text[ie] == '\t')) ++ie;
  std::string indent(text.substr(ls, ie - ls));
  size_t d = lineEnd(text, a);
  size_t k = a;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
  if (k < text.size() && text[k] == ',') {
    return {splice{d, d, indent + std::string(item) + "," + std::string(nl)}};
  }
  return {splice{a, a, ","}, splice{d, d, indent + std::string(item) + std::string(nl)}};
}

std::vector<splice> appendItem(std::string_view text, const hcl::TupleConsExpr& list, std::string_view item) {
  ListShape shape;
  shape.open = spanOf(list.openRange).start;
  shape.close = spanOf(list.closeRange).start;
  for (const hcl::Expr* e : list.elements) shape.items.push_back(spanOf(e->range));
  return appendItem(text, shape, item);
}

}  // namespace tfh
