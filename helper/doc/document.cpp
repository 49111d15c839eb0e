#include "helper/doc/document.h"

#include <cmath>

#include "hcl/ast.h"
#include "hcl/eval.h"
#include "hcl/parser.h"

namespace tfh {

namespace {

Range byteRange(const hcl::Extent& r) { return Range{r.start.byte, r.end.byte}; }

// Whether the expression has the shape of a plain constant.
bool literalShape(const hcl::Expr& e) {
  if (const auto* t = e.as<hcl::TemplateExpr>()) {
    for (const hcl::Expr* p : t->parts)
      if (p->kind != hcl::ExprKind::Literal) return false;
    return true;
  }
  if (e.kind == hcl::ExprKind::Literal) return true;
  if (const auto* u = e.as<hcl::UnaryOpExpr>())
    return u->op == hcl::UnaryOp::Negate && u->operand->kind == hcl::ExprKind::Literal;
  return false;
}

std::optional<std::string> literalString(const hcl::Expr& e) {
  auto v = literalValue(e);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*v)) return std::move(*s);
  return std::nullopt;
}

void writeRange(JsonWriter& w, const Range& r) {
  w.beginObject();
  w.key("start");
  w.integer(r.start);
  w.key("end");
  w.integer(r.end);
  w.endObject();
}

}  // namespace

const std::string* stringMap::get(std::string_view key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &values[i];
  return nullptr;
}

std::optional<LiteralValue> literalValue(const hcl::Expr& e) {
  if (!literalShape(e)) return std::nullopt;
  // The common shapes give the same value as an evaluation, without one.
  if (const auto* t = e.as<hcl::TemplateExpr>(); t && t->isStringLiteral()) {
    const auto& part = t->parts[0]->cast<hcl::LiteralExpr>();
    if (part.type == hcl::LiteralType::String) return LiteralValue(hcl::nfc(part.text));
  }
  if (const auto* l = e.as<hcl::LiteralExpr>()) {
    if (l->type == hcl::LiteralType::Bool) return LiteralValue(l->boolValue);
    if (l->type == hcl::LiteralType::Number) {
      auto n = hcl::parseNumber(l->text);
      if (!n || !std::isfinite(n->value)) return std::nullopt;
      return LiteralValue(n->value);
    }
    return std::nullopt;
  }
  hcl::EvalResult r = hcl::evaluate(&e);
  if (r.diags.hasErrors()) return std::nullopt;
  const hcl::Value& v = r.value;
  if (!v.isKnown() || v.isNull()) return std::nullopt;
  if (v.isString()) return LiteralValue(v.asString());
  if (v.isBool()) return LiteralValue(v.asBool());
  if (v.isNumber()) {
    // A literal beyond the double range has no double to report (and JSON
    // cannot spell infinity): it is not a plain constant.
    double d = v.asDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return LiteralValue(d);
  }
  return std::nullopt;
}

std::optional<std::string> mapKey(const hcl::Expr& key) {
  if (auto kw = hcl::keywordOf(&key)) return std::string(*kw);
  if (const auto* k = key.as<hcl::ObjectConsKeyExpr>()) return literalString(*k->wrapped);
  return std::nullopt;
}

std::optional<stringMap> plainMap(const hcl::Expr& e) {
  const auto* o = e.as<hcl::ObjectConsExpr>();
  if (!o) return std::nullopt;
  stringMap m;
  std::unordered_map<std::string, size_t> at;
  for (const hcl::ObjectItem& item : o->items) {
    auto k = mapKey(*item.key);
    if (!k) return std::nullopt;
    auto v = literalString(*item.value);
    if (!v) return std::nullopt;
    auto [it, fresh] = at.try_emplace(*k, m.keys.size());
    if (fresh) {
      m.keys.push_back(std::move(*k));
      m.values.push_back(std::move(*v));
    } else {
      m.values[it->second] = std::move(*v);
    }
  }
  return m;
}

std::optional<std::vector<std::string>> stringList(const hcl::Expr& e) {
  const auto* t = e.as<hcl::TupleConsExpr>();
  if (!t) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(t->elements.size());
  for (const hcl::Expr* el : t->elements) {
    auto s = literalString(*el);
    if (!s) return std::nullopt;
    out.push_back(std::move(*s));
  }
  return out;
}

Attr convertAttr(const hcl::Attribute& a) {
  Attr out;
  out.name = std::string(a.name);
  out.range = byteRange(a.range);
  out.valueRange = byteRange(a.expr->range);
  out.kind = "expression";
  if (auto v = literalValue(*a.expr)) {
    out.kind = "literal";
    out.value = std::move(*v);
  }
  out.map = plainMap(*a.expr);
  out.list = stringList(*a.expr);
  return out;
}

std::vector<Attr> convertAttrs(const hcl::Body& body) {
  // The parser keeps a body's attributes in source order, which is the
  // order of their start offsets.
  std::vector<Attr> out;
  out.reserve(body.attributes.size());
  for (const auto& a : body.attributes) out.push_back(convertAttr(a));
  return out;
}

Block convertBlock(const hcl::Block& b) {
  Block out;
  out.type = std::string(b.type);
  out.labels.reserve(b.labels.size());
  for (const auto& l : b.labels) out.labels.emplace_back(l.value);
  out.range = Range{b.typeRange.start.byte, b.closeBraceRange.end.byte};
  out.attrs = convertAttrs(b.body);
  out.blocks.reserve(b.body.blocks.size());
  for (const auto& nb : b.body.blocks) out.blocks.push_back(convertBlock(nb));
  return out;
}

Result<std::vector<Block>> Parse(std::string_view text, std::string_view filename) {
  hcl::File f = hcl::parseConfig(text, std::string(filename));
  f.diags.filename = std::string(filename);
  if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
  std::vector<Block> blocks;
  blocks.reserve(f.body.blocks.size());
  for (const auto& b : f.body.blocks) blocks.push_back(convertBlock(b));
  return blocks;
}

void writeStringMap(JsonWriter& w, const stringMap& m) {
  w.beginObject();
  for (size_t i = 0; i < m.keys.size(); ++i) {
    w.key(m.keys[i]);
    w.string(m.values[i]);
  }
  w.endObject();
}

void writeAttr(JsonWriter& w, const Attr& a) {
  w.beginObject();
  w.key("name");
  w.string(a.name);
  w.key("range");
  writeRange(w, a.range);
  w.key("valueRange");
  writeRange(w, a.valueRange);
  w.key("kind");
  w.string(a.kind);
  if (a.value) {
    w.key("value");
    if (const auto* s = std::get_if<std::string>(&*a.value))
      w.string(*s);
    else if (const auto* b = std::get_if<bool>(&*a.value))
      w.boolean(*b);
    else
      w.number(std::get<double>(*a.value));
  }
  if (a.map) {
    w.key("map");
    writeStringMap(w, *a.map);
  }
  if (a.list) {
    w.key("list");
    w.beginArray();
    for (const auto& s : *a.list) w.string(s);
    w.endArray();
  }
  if (a.part) {
    w.key("part");
    w.raw(*a.part);
  }
  if (a.codeOnly) {
    w.key("codeOnly");
    w.string(*a.codeOnly);
  }
  w.endObject();
}

void writeBlock(JsonWriter& w, const Block& b) {
  w.beginObject();
  w.key("type");
  w.string(b.type);
  w.key("labels");
  w.beginArray();
  for (const auto& l : b.labels) w.string(l);
  w.endArray();
  w.key("range");
  writeRange(w, b.range);
  w.key("attrs");
  w.beginArray();
  for (const auto& a : b.attrs) writeAttr(w, a);
  w.endArray();
  w.key("blocks");
  w.beginArray();
  for (const auto& nb : b.blocks) writeBlock(w, nb);
  w.endArray();
  w.endObject();
}

void writeDoc(JsonWriter& w, const std::vector<Block>& blocks) {
  w.beginObject();
  w.key("blocks");
  w.beginArray();
  for (const auto& b : blocks) writeBlock(w, b);
  w.endArray();
  w.endObject();
}

std::string docJson(const std::vector<Block>& blocks) {
  JsonWriter w;
  writeDoc(w, blocks);
  return w.take();
}

Status writeParse(JsonWriter& w, std::string_view text, std::string_view filename) {
  auto r = Parse(text, filename);
  if (!r.ok()) return std::move(r).error();
  writeDoc(w, *r);
  return {};
}

Result<std::string> parseMethod(std::string_view text, std::string_view filename) {
  JsonWriter w;
  Status s = writeParse(w, text, filename);
  if (!s) return std::move(s).error();
  return w.take();
}

}  // namespace tfh
