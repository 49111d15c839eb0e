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

namespace {

// True when the value's last token is a heredoc's closing marker: nothing
// but blanks may follow it on its line.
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

// The value of the attribute whose range is attr and whose value is value,
// replaced by valueText.
splice valueSplice(std::string_view text, Span attr, Span value, std::string_view valueText) {
  size_t start = std::min(value.start, text.size());
  size_t end = std::min(std::max(value.end, start), text.size());
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::string_view indent = itemIndent(text, std::min(attr.start, text.size()));
  splice out{start, end, indentTail(valueText, indent, text)};
  // A heredoc's closing marker must end its line: what followed the old
  // value there (a comment, a closing brace) moves to a line of its own.
  size_t le = lineEnd(text, end);
  size_t restEnd = le;
  while (restEnd > end && (text[restEnd - 1] == '\n' || text[restEnd - 1] == '\r')) --restEnd;
  std::string_view rest = text.substr(end, restEnd - end);
  if (!trimSpace(rest).empty() && endsWithHeredoc(valueText)) {
    size_t k = end;
    while (k < restEnd && (text[k] == ' ' || text[k] == '\t')) ++k;
    out.text += newlineOf(text);
    out.text += indent;
    out.end = k;
  }
  return out;
}

// The shape of a block as far as a new attribute line needs it.
struct BlockShape {
  bool root = false;  // the file's top-level body
  Span range;         // type keyword start to just past the closing brace
  std::optional<size_t> firstAttr;
};

Result<splice> attrLine(std::string_view text, const BlockShape& block, std::string_view name,
                        std::string_view valueText) {
  const std::string_view nl = newlineOf(text);
  if (block.root) {
    std::string ins;
    if (!text.empty() && text.back() != '\n') ins += nl;
    ins += name;
    ins += " = ";
    ins += indentTail(valueText, "", text);
    ins += nl;
    return splice{text.size(), text.size(), std::move(ins)};
  }
  auto line = bodyLine(text, block.range, block.firstAttr);
  if (!line) return plainError("cannot add attribute to single-line block");
  std::string ins = line->indent;
  ins += name;
  ins += " = ";
  ins += indentTail(valueText, line->indent, text);
  ins += nl;
  return splice{line->at, line->at, std::move(ins)};
}

const hcl::Attribute* findAttr(const Located& at, std::string_view name) {
  return at.body ? at.body->attribute(name) : nullptr;
}

Result<Splices> one(Result<splice> s) {
  if (!s.ok()) return std::move(s).error();
  Splices out;
  out.push_back(std::move(*s));
  return out;
}

// SetAttribute once the name is checked, the value converted and the block
// located.
Result<Splices> setValue(std::string_view text, const Located& at, std::string_view name,
                         const JsonValue& value, const hcl::Value& cty) {
  auto vtext = valueText(cty);
  if (!vtext.ok()) return std::move(vtext).error();
  const hcl::Attribute* attr = findAttr(at, name);
  if (!attr) return one(newAttr(text, at, name, *vtext));
  if (value.isMap() && plainMap(*attr->expr)) return planSetMap(text, *attr, cty);
  if (value.isList() && stringList(*attr->expr)) return planSetList(text, *attr, cty);
  if (!literalValue(*attr->expr)) return errorOf(Sentinel::expression);
  return Splices{planReplaceValue(text, *attr, *vtext)};
}

// SetExpr once the name and the expression are checked and the block
// located.
Result<Splices> setExpr(std::string_view text, const Located& at, std::string_view name,
                        std::string_view expr) {
  const hcl::Attribute* attr = findAttr(at, name);
  if (attr) return Splices{planReplaceValue(text, *attr, expr)};
  return one(newAttr(text, at, name, expr));
}

Result<Splices> removeAttr(std::string_view text, const Located& at, std::string_view name, bool force) {
  const hcl::Attribute* attr = findAttr(at, name);
  if (!attr) return errorOf(Sentinel::notFound);
  if (!force && !literalValue(*attr->expr)) return errorOf(Sentinel::expression);
  Span sp = attrSpan(text, spanOf(attr->range));
  return Splices{splice{sp.start, sp.end, ""}};
}

Status checkName(std::string_view name) { return validIdent({std::string(name)}); }

// The file parsed once and the block located in it, for the one-file
// methods. The plan runs while the tree is alive; the tree is dropped before
// the re-parse guard builds the next one, so that two trees of the file are
// never held at once.
template <class Plan>
Result<std::string> onParsed(std::string_view text, const BlockAddr& addr, Plan plan) {
  std::optional<TopBlock> top;
  Result<Splices> splices = [&]() -> Result<Splices> {
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
    auto at = locate(f, addr);
    if (!at.ok()) return std::move(at).error();
    if (at->top) top = topBlockOf(*at->top);
    return plan(*at);
  }();
  if (!splices.ok()) return std::move(splices).error();
  if (top) return applyClean(text, std::move(*splices), *top);
  return applyClean(text, std::move(*splices));
}

}  // namespace

splice planReplaceValue(std::string_view text, const hcl::Attribute& attr, std::string_view valueText) {
  return valueSplice(text, spanOf(attr.range), spanOf(attr.expr->range), valueText);
}

splice planReplaceValue(std::string_view text, const Attr& attr, std::string_view valueText) {
  return valueSplice(text, spanOf(attr.range), spanOf(attr.valueRange), valueText);
}

Result<std::string> replaceValue(std::string_view text, const Attr& attr, std::string_view valueText) {
  return applyClean(text, {planReplaceValue(text, attr, valueText)});
}

Result<splice> newAttr(std::string_view text, const Block& block, std::string_view name,
                       std::string_view valueText) {
  BlockShape shape;
  shape.root = block.type.empty();
  shape.range = spanOf(block.range);
  if (!block.attrs.empty()) shape.firstAttr = spanOf(block.attrs.front().range).start;
  return attrLine(text, shape, name, valueText);
}

Result<splice> newAttr(std::string_view text, const Located& at, std::string_view name,
                       std::string_view valueText) {
  BlockShape shape;
  shape.root = at.block == nullptr;
  if (at.block) shape.range = Span{at.block->typeRange.start.byte, at.block->closeBraceRange.end.byte};
  if (at.body && !at.body->attributes.empty()) shape.firstAttr = at.body->attributes.front().range.start.byte;
  return attrLine(text, shape, name, valueText);
}

Result<std::string> exprText(std::string_view expr) {
  std::string norm;
  norm.reserve(expr.size());
  for (size_t i = 0; i < expr.size(); ++i) {
    if (expr[i] == '\r' && i + 1 < expr.size() && expr[i + 1] == '\n') continue;
    norm += expr[i];
  }
  std::string trimmed(trimSpace(norm));
  bool ok = !trimmed.empty();
  if (ok) {
    const std::string probe = trimmed + "\n";
    hcl::ParsedExpr pe = hcl::parseExpression(probe, "");
    ok = !pe.diags.hasErrors();
  }
  if (!ok) return wrap(Sentinel::badValue, quote(trimmed) + " is not an expression");
  return trimmed;
}

Result<Splices> planSetAttribute(std::string_view text, const Located& at, std::string_view name,
                                 const JsonValue& value) {
  if (auto s = checkName(name); !s.ok()) return std::move(s).error();
  auto cty = toCty(value);
  if (!cty.ok()) return std::move(cty).error();
  return setValue(text, at, name, value, *cty);
}

Result<Splices> planSetExpr(std::string_view text, const Located& at, std::string_view name,
                            std::string_view expr) {
  if (auto s = checkName(name); !s.ok()) return std::move(s).error();
  auto e = exprText(expr);
  if (!e.ok()) return std::move(e).error();
  return setExpr(text, at, name, *e);
}

Result<Splices> planRemoveAttribute(std::string_view text, const Located& at, std::string_view name,
                                    bool force) {
  return removeAttr(text, at, name, force);
}

Result<std::string> SetAttribute(std::string_view text, std::string_view name, const JsonValue& value,
                                 const BlockAddr& addr) {
  if (auto s = checkName(name); !s.ok()) return std::move(s).error();
  auto cty = toCty(value);
  if (!cty.ok()) return std::move(cty).error();
  return onParsed(text, addr, [&](const Located& at) { return setValue(text, at, name, value, *cty); });
}

Result<std::string> SetExpr(std::string_view text, std::string_view name, std::string_view expr,
                            const BlockAddr& addr) {
  if (auto s = checkName(name); !s.ok()) return std::move(s).error();
  auto e = exprText(expr);
  if (!e.ok()) return std::move(e).error();
  return onParsed(text, addr, [&](const Located& at) { return setExpr(text, at, name, *e); });
}

Result<std::string> removeAttribute(std::string_view text, std::string_view name, bool force,
                                    const BlockAddr& addr) {
  return onParsed(text, addr, [&](const Located& at) { return removeAttr(text, at, name, force); });
}

}  // namespace tfh
