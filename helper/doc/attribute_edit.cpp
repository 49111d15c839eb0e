#include "helper/doc/attribute_edit.h"

#include <vector>

#include "hcl/lexer.h"

namespace tfh {

std::string indentTail(std::string_view value, std::string_view indentation,
                       std::string_view fileText) {
  const std::string_view nl = newlineOf(fileText);
  if (value.find('\n') == std::string_view::npos) return std::string(value);

  // Heredoc bodies and closing markers must keep their bytes: a protected
  // span runs from the line break ending an opening marker up to the first
  // byte of its closing marker.
  std::vector<Span> protectedSpans;
  if (value.find("<<") != std::string_view::npos) {
    std::string lexed(value);
    lexed += '\n';
    hcl::Tokens toks = hcl::lex(lexed);
    for (size_t i = 0; i < toks.size(); ++i) {
      if (toks[i].type != hcl::TokenType::OHeredoc) continue;
      size_t from = static_cast<size_t>(toks[i].range.end.byte) - 1;
      size_t to = lexed.size();
      for (size_t j = i + 1; j < toks.size(); ++j) {
        if (toks[j].type == hcl::TokenType::CHeredoc) {
          to = static_cast<size_t>(toks[j].range.start.byte);
          break;
        }
      }
      protectedSpans.push_back(Span{from, to});
    }
  }

  std::string out;
  out.reserve(value.size() + value.size() / 8);
  size_t k = 0;  // protected spans are in ascending order
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\n') {
      out += c;
      continue;
    }
    // A "\r\n" in the value is one line break.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    out += nl;
    while (k < protectedSpans.size() && protectedSpans[k].end <= i) ++k;
    bool inside = k < protectedSpans.size() && protectedSpans[k].start <= i && i < protectedSpans[k].end;
    if (!inside) out += indentation;
  }
  return out;
}

Span attrSpan(std::string_view text, Span range) {
  size_t s = std::min(range.start, text.size());
  size_t e = std::min(std::max(range.end, s), text.size());
  size_t ls = lineStart(text, s);
  // A byte order mark is not part of the first line's lead-in: it stays.
  if (ls == 0 && s >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") ls = 3;
  bool leadBlank = onlyBlanks(text.substr(ls, s - ls));
  if (e > s && text[e - 1] == '\n') {
    return Span{leadBlank ? ls : s, e};
  }
  size_t le = lineEnd(text, e);
  if (leadBlank && onlyComment(text.substr(e, le - e))) return Span{ls, le};
  return Span{s, e};
}

}  // namespace tfh
