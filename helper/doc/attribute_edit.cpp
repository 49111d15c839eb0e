#include "helper/doc/attribute_edit.h"

#include <algorithm>
#include <vector>

#include "hcl/lexer.h"
#include "hcl/parser.h"
#include "helper/doc/map_list.h"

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
    // The start of the next closing marker at or after each token.
    std::vector<size_t> nextClose(toks.size() + 1, lexed.size());
    for (size_t i = toks.size(); i-- > 0;) {
      nextClose[i] = toks[i].type == hcl::TokenType::CHeredoc ? static_cast<size_t>(toks[i].range.start.byte)
                                                                : nextClose[i + 1];
    }
    for (size_t i = 0; i < toks.size(); ++i) {
      if (toks[i].type != hcl::TokenType::OHeredoc) continue;
      size_t from = static_cast<size_t>(toks[i].range.end.byte) - 1;
      protectedSpans.push_back(Span{from, nextClose[i + 1]});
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


namespace {

// The leading blanks and tabs of the line that holds pos.
std::string_view lineIndent(std::string_view text, size_t pos) {
  size_t ls = lineStart(text, pos);
  size_t e = ls;
  while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
  return text.substr(ls, e - ls);
}

// The indentation of an attribute for its later value lines: the text before
// it on its line when that is only blanks, else the line's leading blanks.
std::string_view attrIndent(std::string_view text, size_t attrStart) {
  size_t ls = lineStart(text, attrStart);
  std::string_view lead = text.substr(ls, attrStart - ls);
  if (onlyBlanks(lead)) return lead;
  return lineIndent(text, attrStart);
}

const Attr* findAttr(const Block& b, std::string_view name) {
  for (const auto& a : b.attrs) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

Result<std::string> addAttr(std::string_view text, const Block& block, std::string_view name,
                            std::string_view value) {
  auto ins = newAttr(text, block, name, value);
  if (!ins.ok()) return std::move(ins).error();
  return clean(tfh::apply(text, {std::move(*ins)}));
}

}  // namespace

// True when the value's last token is a heredoc's closing marker: nothing
// but blanks may follow it on its line.
namespace {

bool endsWithHeredoc(std::string_view value) {
  if (value.find("<<") == std::string_view::npos) return false;
  std::string lexed(value);
  lexed += '\n';
  hcl::Tokens toks = hcl::lex(lexed);
  for (size_t i = toks.size(); i-- > 0;) {
    if (toks[i].type == hcl::TokenType::Eof || toks[i].type == hcl::TokenType::Newline) continue;
    return toks[i].type == hcl::TokenType::CHeredoc;
  }
  return false;
}

}  // namespace

Result<std::string> replaceValue(std::string_view text, const Attr& attr, std::string_view valueText) {
  Span v = spanOf(attr.valueRange);
  size_t start = std::min(v.start, text.size());
  size_t end = std::min(std::max(v.end, start), text.size());
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::string_view indent = attrIndent(text, std::min(spanOf(attr.range).start, text.size()));
  std::string out;
  out.reserve(text.size() + valueText.size());
  out.append(text.substr(0, start));
  out += indentTail(valueText, indent, text);
  // A heredoc's closing marker must end its line: what followed the old
  // value there (a comment, a closing brace) moves to a line of its own.
  size_t le = lineEnd(text, end);
  size_t restEnd = le;
  while (restEnd > end && (text[restEnd - 1] == '\n' || text[restEnd - 1] == '\r')) --restEnd;
  std::string_view rest = text.substr(end, restEnd - end);
  if (!trimSpace(rest).empty() && endsWithHeredoc(valueText)) {
    size_t k = end;
    while (k < restEnd && (text[k] == ' ' || text[k] == '\t')) ++k;
    out += newlineOf(text);
    out += indent;
    end = k;
  }
  out.append(text.substr(end));
  return clean(std::move(out));
}

Result<splice> newAttr(std::string_view text, const Block& block, std::string_view name,
                       std::string_view valueText) {
  const std::string_view nl = newlineOf(text);
  if (block.type.empty()) {
    std::string ins;
    if (!text.empty() && text.back() != '\n') ins += nl;
    ins += name;
    ins += " = ";
    ins += indentTail(valueText, "", text);
    ins += nl;
    return splice{text.size(), text.size(), std::move(ins)};
  }
  Span r = spanOf(block.range);
  if (r.end == 0 || r.end > text.size() || text[r.end - 1] != '}') {
    return plainError("cannot add attribute to single-line block");
  }
  size_t brace = r.end - 1;
  size_t ls = lineStart(text, brace);
  if (!onlyBlanks(text.substr(ls, brace - ls)) || r.start >= ls) {
    return plainError("cannot add attribute to single-line block");
  }
  std::string indent;
  if (!block.attrs.empty()) {
    size_t first = std::min(spanOf(block.attrs.front().range).start, text.size());
    size_t fls = lineStart(text, first);
    std::string_view lead = text.substr(fls, first - fls);
    // An attribute sharing the header's line gives no indentation to copy.
    if (onlyBlanks(lead) && fls > r.start) indent = std::string(lead);
    else indent = std::string(text.substr(ls, brace - ls)) + "  ";
  } else {
    indent = std::string(text.substr(ls, brace - ls)) + "  ";
  }
  std::string ins = indent;
  ins += name;
  ins += " = ";
  ins += indentTail(valueText, indent, text);
  ins += nl;
  return splice{ls, ls, std::move(ins)};
}

Result<std::string> SetAttribute(std::string_view text, std::string_view name, const JsonValue& value,
                                 const BlockAddr& addr) {
  if (auto s = validIdent({std::string(name)}); !s.ok()) return std::move(s).error();
  auto cty = toCty(value);
  if (!cty.ok()) return std::move(cty).error();
  auto block = locate(text, addr);
  if (!block.ok()) return std::move(block).error();
  auto vtext = valueText(*cty);
  if (!vtext.ok()) return std::move(vtext).error();
  const std::string& vt = *vtext;
  const Attr* attr = findAttr(*block, name);
  if (!attr) return addAttr(text, *block, name, vt);
  if (value.isMap() && attr->map) return setMap(text, *attr, *cty);
  if (value.isList() && attr->list) return setList(text, *attr, *cty);
  if (attr->kind == "expression") return errorOf(Sentinel::expression);
  return replaceValue(text, *attr, vt);
}

Result<std::string> SetExpr(std::string_view text, std::string_view name, std::string_view expr,
                            const BlockAddr& addr) {
  if (auto s = validIdent({std::string(name)}); !s.ok()) return std::move(s).error();
  std::string norm;
  norm.reserve(expr.size());
  for (size_t i = 0; i < expr.size(); ++i) {
    if (expr[i] == '\r' && i + 1 < expr.size() && expr[i + 1] == '\n') continue;
    norm += expr[i];
  }
  const std::string trimmed(trimSpace(norm));
  bool ok = !trimmed.empty();
  if (ok) {
    const std::string probe = trimmed + "\n";
    hcl::ParsedExpr pe = hcl::parseExpression(probe, "");
    ok = !pe.diags.hasErrors();
  }
  if (!ok) return wrap(Sentinel::badValue, quote(trimmed) + " is not an expression");
  auto block = locate(text, addr);
  if (!block.ok()) return std::move(block).error();
  const Attr* attr = findAttr(*block, name);
  if (attr) return replaceValue(text, *attr, trimmed);
  return addAttr(text, *block, name, trimmed);
}

Result<std::string> removeAttribute(std::string_view text, std::string_view name, bool force,
                                    const BlockAddr& addr) {
  auto block = locate(text, addr);
  if (!block.ok()) return std::move(block).error();
  const Attr* attr = findAttr(*block, name);
  if (!attr) return errorOf(Sentinel::notFound);
  if (attr->kind == "expression" && !force) return errorOf(Sentinel::expression);
  Span sp = attrSpan(text, attr->range);
  return clean(tfh::apply(text, {splice{sp.start, sp.end, ""}}));
}

Span attrSpan(std::string_view text, Range range) { return attrSpan(text, spanOf(range)); }

}  // namespace tfh
