#include "helper/doc/document.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <forward_list>

#include "hcl/ast.h"
#include "hcl/body_view.h"
#include "hcl/eval.h"
#include "hcl/inline.h"
#include "hcl/parser.h"
#include "helper/core/prefetch.h"

namespace tfh {

namespace {

Range byteRange(const hcl::Extent& r) { return Range{r.start.byte, r.end.byte}; }

bool isAscii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The texts the model reads off the tree are views into the parsed text or
// the parse's arena; the few that normalisation changes, or that an
// evaluation makes, are kept here for as long as the views are used.
class Held {
 public:
  std::string_view keep(std::string s) {
    held_.push_front(std::move(s));
    return held_.front();
  }
  // s in Unicode normalisation form C.
  std::string_view nfc(std::string_view s) {
    if (isAscii(s)) return s;
    std::string n = hcl::nfc(s);
    if (n == s) return s;
    return keep(std::move(n));
  }

 private:
  std::forward_list<std::string> held_;  // stable places, nothing allocated while empty
};

// The constant of a plain literal, as a view.
struct Constant {
  enum class Kind : uint8_t { None, String, Bool, Number };
  Kind kind = Kind::None;
  bool boolean = false;
  double number = 0;
  std::string_view string;
  explicit operator bool() const { return kind != Kind::None; }
};

Constant stringConstant(std::string_view s) {
  Constant c;
  c.kind = Constant::Kind::String;
  c.string = s;
  return c;
}

// The value of a number spelled with plain decimal digits (no sign, point,
// exponent or leading zero) short enough to be an exact double, whose
// shortest form is that spelling; nothing for any other spelling.
std::optional<uint64_t> plainWhole(std::string_view t) {
  if (t.empty() || t.size() > 15 || (t[0] == '0' && t.size() > 1)) return std::nullopt;
  uint64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  return v;
}

Constant constantOf(const hcl::Expr& e, Held& held) {
  Constant c;
  if (!hcl::isPlainLiteral(e)) return c;
  // The common shapes give the same value as an evaluation, without one.
  if (const auto* t = e.as<hcl::TemplateExpr>(); t && t->isStringLiteral()) {
    const auto& part = t->parts[0]->cast<hcl::LiteralExpr>();
    if (part.type == hcl::LiteralType::String) return stringConstant(held.nfc(part.text));
  }
  if (const auto* l = e.as<hcl::LiteralExpr>()) {
    if (l->type == hcl::LiteralType::Bool) {
      c.kind = Constant::Kind::Bool;
      c.boolean = l->boolValue;
    } else if (l->type == hcl::LiteralType::Number) {
      if (const std::optional<uint64_t> whole = plainWhole(l->text)) {
        // Exact as a double: the value parseNumber would give, without it.
        c.kind = Constant::Kind::Number;
        c.number = static_cast<double>(*whole);
        return c;
      }
      auto n = hcl::parseNumber(l->text);
      if (n && std::isfinite(n->value)) {
        c.kind = Constant::Kind::Number;
        c.number = n->value;
      }
    }
    return c;
  }
  hcl::EvalResult r = hcl::evaluate(&e);
  if (r.diags.hasErrors()) return c;
  auto v = primitive(r.value);
  if (!v) return c;
  if (auto* str = std::get_if<std::string>(&*v)) return stringConstant(held.keep(std::move(*str)));
  if (const bool* b = std::get_if<bool>(&*v)) {
    c.kind = Constant::Kind::Bool;
    c.boolean = *b;
  } else {
    c.kind = Constant::Kind::Number;
    c.number = std::get<double>(*v);
  }
  return c;
}

std::optional<std::string_view> stringOf(const hcl::Expr& e, Held& held) {
  Constant c = constantOf(e, held);
  if (c.kind != Constant::Kind::String) return std::nullopt;
  return c.string;
}

std::optional<std::string_view> keyOf(const hcl::Expr& key, Held& held) {
  if (auto kw = hcl::keywordOf(&key)) return *kw;
  if (const auto* k = key.as<hcl::ObjectConsKeyExpr>()) return stringOf(*k->wrapped, held);
  return std::nullopt;
}

// Above this many items a map finds repeated keys through a hash index.
constexpr size_t kLinearKeys = 16;

// The pairs of a plain string map in first-seen key order (a repeated key
// keeps its first place and takes its last value), or false.
bool mapPairs(const hcl::Expr& e, Held& held, std::vector<std::pair<std::string_view, std::string_view>>& out) {
  out.clear();
  const auto* o = e.as<hcl::ObjectConsExpr>();
  if (!o) return false;
  std::unordered_map<std::string_view, size_t> at;
  const bool indexed = o->items.size() > kLinearKeys;
  for (const hcl::ObjectItem& item : o->items) {
    auto k = keyOf(*item.key, held);
    if (!k) return false;
    auto v = stringOf(*item.value, held);
    if (!v) return false;
    size_t found = out.size();
    if (indexed) {
      found = at.try_emplace(*k, out.size()).first->second;
    } else {
      for (size_t i = 0; i < out.size(); ++i)
        if (out[i].first == *k) {
          found = i;
          break;
        }
    }
    if (found == out.size())
      out.emplace_back(*k, *v);
    else
      out[found].second = *v;
  }
  return true;
}

// The strings of a plain string list, or false.
bool listItems(const hcl::Expr& e, Held& held, std::vector<std::string_view>& out) {
  out.clear();
  const auto* t = e.as<hcl::TupleConsExpr>();
  if (!t) return false;
  for (const hcl::Expr* el : t->elements) {
    auto s = stringOf(*el, held);
    if (!s) return false;
    out.push_back(*s);
  }
  return true;
}

// Working lists reused from one attribute to the next; a record being
// made on its own points into them until it copies what it shows.
struct Scratch {
  // The parsed text, which the tree's names and most of its strings lie in
  // (the answer's writer reads a little past them there).
  std::string_view text;
  Held held;
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  std::vector<std::string_view> items;
  std::vector<std::string_view> keys, values;
  stringMapView map;
  List<std::string_view> list;
};

// Room for n records in the store.
template <class T>
T* recordsIn(Store& store, size_t n) {
  return static_cast<T*>(store.room(n * sizeof(T), alignof(T)));
}

// n views: in the store, or (without one) in the scratch list.
std::string_view* viewsFor(Store* store, std::vector<std::string_view>& scratch, size_t n) {
  if (store) return recordsIn<std::string_view>(*store, n);
  scratch.resize(n);
  return scratch.data();
}

constexpr std::string_view kLiteral = "literal";
constexpr std::string_view kExpression = "expression";

// With a store, the record's strings and lists are placed there (views of
// the text stay as they are); without one they may point into the tree,
// the text and the scratch lists, and the caller has the record copy them.
void fillAttr(Attr& out, const hcl::Attribute& a, Scratch& sc, Store* store) {
  auto keep = [store](std::string_view s) { return store ? store->keep(s) : s; };
  out.name = keep(a.name);
  out.range = byteRange(a.range);
  out.valueRange = byteRange(a.expr->range);
  const Constant c = constantOf(*a.expr, sc.held);
  out.kind = c ? kLiteral : kExpression;
  switch (c.kind) {
    case Constant::Kind::None: break;
    case Constant::Kind::String: out.value.emplace(std::in_place_type<std::string_view>, keep(c.string)); break;
    case Constant::Kind::Bool: out.value.emplace(c.boolean); break;
    case Constant::Kind::Number: out.value.emplace(c.number); break;
  }
  if (mapPairs(*a.expr, sc.held, sc.pairs)) {
    const size_t n = sc.pairs.size();
    std::string_view* keys = viewsFor(store, sc.keys, n);
    std::string_view* values = viewsFor(store, sc.values, n);
    for (size_t i = 0; i < n; ++i) {
      keys[i] = keep(sc.pairs[i].first);
      values[i] = keep(sc.pairs[i].second);
    }
    stringMapView m{hcl::spanOver<std::string_view>(keys, n), hcl::spanOver<std::string_view>(values, n)};
    if (store) {
      out.map = new (recordsIn<stringMapView>(*store, 1)) stringMapView(m);
    } else {
      sc.map = m;
      out.map = &sc.map;
    }
  }
  if (listItems(*a.expr, sc.held, sc.items)) {
    const size_t n = sc.items.size();
    if (store) {
      std::string_view* items = recordsIn<std::string_view>(*store, n);
      for (size_t i = 0; i < n; ++i) items[i] = store->keep(sc.items[i]);
      out.list = new (recordsIn<List<std::string_view>>(*store, 1))
          List<std::string_view>(hcl::spanOver<std::string_view>(items, n));
    } else {
      sc.list = hcl::spanOver<std::string_view>(sc.items.data(), n);
      out.list = &sc.list;
    }
  }
}

// The records of a Doc live in its store and are never destroyed one by
// one: they own nothing (fillAttr with a store never makes an owning
// record, and the lists hand out const records only).
List<Attr> fillAttrs(const hcl::Body& body, Scratch& sc, Store& store) {
  // The parser keeps a body's attributes in source order, which is the
  // order of their start offsets. Each record is built where it stays.
  // A large file's tree read after its parse (the `parse` answer, a block
  // converted on its own) has left the cache, so here and below the next
  // nodes are asked for while the current one is read.
  const hcl::Span<hcl::Attribute>& in = body.attributes;
  Attr* out = recordsIn<Attr>(store, in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (i + 1 < in.size()) prefetchRead(in[i + 1].expr);
    // Default-initialised, not value-initialised: zero-filling the whole
    // record first compiles to a slow string-store instruction, and every
    // member has its own initialiser anyway.
    fillAttr(*new (&out[i]) Attr, in[i], sc, &store);
  }
  return hcl::spanOver<Attr>(out, in.size());
}

void fillBlock(Block& out, const hcl::Block& b, Scratch& sc, Store& store) {
  out.type = store.keep(b.type);
  const size_t nl = b.labels.size();
  std::string_view* labels = recordsIn<std::string_view>(store, nl);
  for (size_t i = 0; i < nl; ++i) labels[i] = store.keep(b.labels[i].value);
  out.labels = hcl::spanOver<std::string_view>(labels, nl);
  out.range = Range{b.typeRange.start.byte, b.closeBraceRange.end.byte};
  if (!b.body.blocks.empty()) prefetchRead(b.body.blocks.begin());
  out.attrs = fillAttrs(b.body, sc, store);
  const size_t nb = b.body.blocks.size();
  Block* blocks = recordsIn<Block>(store, nb);
  for (size_t i = 0; i < nb; ++i) fillBlock(*new (&blocks[i]) Block, b.body.blocks[i], sc, store);
  out.blocks = hcl::spanOver<Block>(blocks, nb);
}

using Out = JsonWriter;  // the pieces of hand-written JSON

// An offset at p (a record filled in by hand may hold a negative one).
char* offsetText(char* p, int64_t v) { return Out::signedDigits(p, v); }

}  // namespace

char* rangeText(char* p, const Range& r) {
  p = Out::put(p, "{\"start\":");
  p = offsetText(p, r.start);
  p = Out::put(p, ",\"end\":");
  p = offsetText(p, r.end);
  *p++ = '}';
  return p;
}

namespace {

// The opening of an attribute's object up to and with its "kind"; in one
// piece when the name and the kind need no escaping.
// `readable`: memory around the name that may be read (see putPlain);
// `kindIsPlain`: the kind is one of the constants.
void writeAttrHead(JsonWriter& w, std::string_view name, const Range& range, const Range& valueRange,
                   std::string_view kind, std::string_view readable = {}, bool kindIsPlain = false) {
  char* at = nullptr;
  char* p = nullptr;
  if (kindIsPlain || JsonWriter::plain(kind)) {
    at = w.valueRoom(9 + 10 + 14 + 9 + 1 + 2 * kRangeRoom + name.size() + kind.size() + JsonWriter::kPlainRoom);
    p = JsonWriter::putPlain(Out::put(at, "{\"name\":\""), name, readable);
  }
  if (p == nullptr) {
    // Member by member, after the comma that valueRoom may have written.
    if (at != nullptr) w.wrote(at, false);
    w.beginObject();
    w.key("name");
    w.string(name);
    w.key("range");
    writeRange(w, range);
    w.key("valueRange");
    writeRange(w, valueRange);
    w.key("kind");
    w.string(kind);
    return;
  }
  p = Out::put(p, "\",\"range\":{\"start\":");
  p = offsetText(p, range.start);
  p = Out::put(p, ",\"end\":");
  const std::string_view end(p, static_cast<size_t>(offsetText(p, range.end) - p));
  p = Out::put(p + end.size(), "},\"valueRange\":{\"start\":");
  p = offsetText(p, valueRange.start);
  p = Out::put(p, ",\"end\":");
  // Both ranges end with the value: its offset is written once.
  p = valueRange.end == range.end ? Out::put(p, end) : offsetText(p, valueRange.end);
  // The two kinds of the records as constant pieces.
  if (kind == kLiteral) {
    p = Out::put(p, "},\"kind\":\"literal\"");
  } else if (kind == kExpression) {
    p = Out::put(p, "},\"kind\":\"expression\"");
  } else {
    p = Out::put(p, "},\"kind\":\"");
    p = Out::put(p, kind);
    *p++ = '"';
  }
  // A finished value as far as the writer knows: the members after it get
  // their commas, and the object's closing brace is the writer's own.
  w.wrote(p, true);
}

// A literal whose value's answer may be its own spelling, or nothing
// (found false): a quoted string of one literal part (its own spelling when
// it needs no escaping: plain ASCII, which normalisation leaves as it is),
// or a number spelled with plain decimal digits (no sign, point, exponent
// or leading zero) short enough to be an exact double, whose shortest form
// is that spelling.
struct Spelled {
  std::string_view text;
  bool quoted = false;
  bool found = false;
};

HCL_ALWAYS_INLINE Spelled spelledLiteral(const hcl::Expr& e) {
  if (const auto* t = e.as<hcl::TemplateExpr>()) {
    if (!t->isStringLiteral()) return {};
    const auto& part = t->parts[0]->cast<hcl::LiteralExpr>();
    if (part.type != hcl::LiteralType::String) return {};
    return Spelled{part.text, true, true};
  }
  const auto* l = e.as<hcl::LiteralExpr>();
  if (l == nullptr || l->type != hcl::LiteralType::Number || !plainWhole(l->text)) return {};
  return Spelled{l->text, false, true};
}

// `,"value":` and the spelling, at the cursor after an attribute's head,
// with room for one byte more after it; null, with nothing written, for a
// string to normalise or escape.
HCL_ALWAYS_INLINE char* putSpelledValue(JsonWriter& w, const Spelled& s, std::string_view text) {
  char* const at = w.moreRoom(12 + s.text.size() + JsonWriter::kPlainRoom);
  char* p = JsonWriter::put(at, ",\"value\":");
  if (!s.quoted) return JsonWriter::put(p, s.text);
  *p = '"';
  p = JsonWriter::putPlain(p + 1, s.text, text);
  if (p == nullptr) {
    w.wrote(at, true);
    return nullptr;
  }
  *p++ = '"';
  return p;
}

// The JSON of the document model written straight from the tree, with the
// same keys and values as writeBlock over the converted records; with
// `Close` false the object is left open for the caller's own members (the
// graph's expression trees). True when the attribute's kind is
// "expression".
template <bool Close>
HCL_ALWAYS_INLINE bool writeTreeAttrAs(JsonWriter& w, const hcl::Attribute& a, Scratch& sc) {
  if (const Spelled s = spelledLiteral(*a.expr); s.found) {
    // Answered as it is spelled, without reading the value and writing it
    // back; neither has a map or a list.
    writeAttrHead(w, a.name, byteRange(a.range), byteRange(a.expr->range), kLiteral, sc.text, true);
    char* p = putSpelledValue(w, s, sc.text);
    if (p == nullptr) {
      // A string to normalise or escape.
      w.key("value");
      w.string(sc.held.nfc(s.text));
      if constexpr (Close) w.endObject();
      return false;
    }
    if constexpr (Close) *p++ = '}';
    w.wrote(p, true);
    return false;
  }
  const Constant c = constantOf(*a.expr, sc.held);
  writeAttrHead(w, a.name, byteRange(a.range), byteRange(a.expr->range), c ? kLiteral : kExpression, sc.text,
                true);
  switch (c.kind) {
    case Constant::Kind::None: break;
    case Constant::Kind::String: w.key("value"); w.string(c.string); break;
    case Constant::Kind::Bool: w.key("value"); w.boolean(c.boolean); break;
    case Constant::Kind::Number: w.key("value"); w.number(c.number); break;
  }
  const hcl::ExprKind kind = a.expr->kind;
  if (kind == hcl::ObjectConsExpr::Kind && mapPairs(*a.expr, sc.held, sc.pairs)) {
    w.key("map");
    w.beginObject();
    for (const auto& [k, v] : sc.pairs) {
      w.key(k);
      w.string(v);
    }
    w.endObject();
  }
  if (kind == hcl::TupleConsExpr::Kind && listItems(*a.expr, sc.held, sc.items)) {
    w.key("list");
    w.beginArray();
    for (std::string_view s : sc.items) w.string(s);
    w.endArray();
  }
  if constexpr (Close) w.endObject();
  return !c;
}

void writeTreeBlock(JsonWriter& w, const hcl::Block& b, Scratch& sc) {
  const Range range{b.typeRange.start.byte, b.closeBraceRange.end.byte};
  // The head up to the attributes' list in one piece when the type and the
  // labels need no escaping (they rarely do).
  size_t need = 9 + 13 + 10 + 10 + kRangeRoom + b.type.size() + JsonWriter::kPlainRoom;
  for (const auto& l : b.labels) need += l.value.size() + 3;
  char* const at = w.valueRoom(need);
  char* p = JsonWriter::putPlain(Out::put(at, "{\"type\":\""), b.type, sc.text);
  if (p != nullptr) p = Out::put(p, "\",\"labels\":[");
  for (size_t i = 0; p != nullptr && i < b.labels.size(); ++i) {
    *p = ',';
    p += i != 0;
    *p++ = '"';
    p = JsonWriter::putPlain(p, b.labels[i].value, sc.text);
    if (p != nullptr) *p++ = '"';
  }
  if (p != nullptr) {
    p = Out::put(p, "],\"range\":");
    p = rangeText(p, range);
    p = Out::put(p, ",\"attrs\":[");
    w.wrote(p, false);
  } else {
    // Member by member, after the comma that valueRoom may have written.
    w.wrote(at, false);
    w.beginObject();
    w.key("type");
    w.string(b.type);
    w.key("labels");
    w.beginArray();
    for (const auto& l : b.labels) w.string(l.value);
    w.endArray();
    w.key("range");
    writeRange(w, range);
    w.key("attrs");
    w.beginArray();
  }
  const hcl::Span<hcl::Attribute>& attrs = b.body.attributes;
  if (!b.body.blocks.empty()) prefetchRead(b.body.blocks.begin());
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (i + 1 < attrs.size()) prefetchRead(attrs[i + 1].expr);
    writeTreeAttrAs<true>(w, attrs[i], sc);
  }
  p = w.moreRoom(12);
  w.wrote(Out::put(p, "],\"blocks\":["), false);
  for (const auto& nb : b.body.blocks) writeTreeBlock(w, nb, sc);
  p = w.moreRoom(2);
  w.wrote(Out::put(p, "]}"), true);
}

}  // namespace

const std::string* stringMap::get(std::string_view key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &values[i];
  return nullptr;
}

const std::string_view* stringMapView::get(std::string_view key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &values[i];
  return nullptr;
}

LiteralView viewOf(const LiteralValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return LiteralView(std::string_view(*s));
  if (const bool* b = std::get_if<bool>(&v)) return LiteralView(*b);
  return LiteralView(std::get<double>(v));
}

LiteralValue valueOf(const LiteralView& v) {
  if (const auto* s = std::get_if<std::string_view>(&v)) return LiteralValue(std::string(*s));
  if (const bool* b = std::get_if<bool>(&v)) return LiteralValue(*b);
  return LiteralValue(std::get<double>(v));
}

Store::Store(std::string_view text) : text_(text), arena_(std::make_unique<hcl::Arena>()) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

std::string_view Store::keep(std::string_view s) {
  if (s.empty()) return {};
  const auto at = reinterpret_cast<uintptr_t>(s.data());
  const auto from = reinterpret_cast<uintptr_t>(text_.data());
  if (at >= from && at - from <= text_.size() && s.size() <= text_.size() - (at - from)) return s;
  return arena_->copy(s);
}

void* Store::room(size_t size, size_t align) { return arena_->allocate(size, align); }

// What an owning record holds: its strings in one buffer, its lists, and
// the graph's fields.
struct Attr::Owned {
  std::string bytes;
  std::vector<std::string_view> items;  // map keys, map values, list items
  stringMapView map;
  List<std::string_view> list;
  std::optional<std::string> part;
  std::optional<std::string> codeOnly;
};

Attr::Attr(const Attr& o)
    : name(o.name), range(o.range), valueRange(o.valueRange), kind(o.kind), value(o.value), map(o.map),
      list(o.list) {
  if (!o.own_) return;
  ownStrings();
  own_->part = o.own_->part;
  own_->codeOnly = o.own_->codeOnly;
}

Attr& Attr::operator=(const Attr& o) {
  if (this != &o) *this = Attr(o);
  return *this;
}

void Attr::Drop::operator()(Owned* o) const { delete o; }

std::optional<std::string_view> Attr::part() const {
  if (!own_ || !own_->part) return std::nullopt;
  return std::string_view(*own_->part);
}

std::optional<std::string_view> Attr::codeOnly() const {
  if (!own_ || !own_->codeOnly) return std::nullopt;
  return std::string_view(*own_->codeOnly);
}

void Attr::setPart(std::string json) {
  if (!own_) ownStrings();
  own_->part = std::move(json);
}

void Attr::setCodeOnly(std::string reason) {
  if (!own_) ownStrings();
  own_->codeOnly = std::move(reason);
}

void Attr::ownStrings() {
  std::unique_ptr<Owned, Drop> fresh(new Owned());
  if (own_) {
    fresh->part = std::move(own_->part);
    fresh->codeOnly = std::move(own_->codeOnly);
  }
  auto* str = value ? std::get_if<std::string_view>(&*value) : nullptr;
  size_t total = name.size() + (str ? str->size() : 0);
  size_t items = 0;
  if (map) {
    items += 2 * map->size();
    for (size_t i = 0; i < map->size(); ++i) total += map->keys[i].size() + map->values[i].size();
  }
  if (list) {
    items += list->size();
    for (std::string_view s : *list) total += s.size();
  }
  // Reserved whole, so the views taken while it fills stay where they are.
  std::string& bytes = fresh->bytes;
  bytes.reserve(total);
  auto put = [&bytes](std::string_view s) {
    const size_t at = bytes.size();
    bytes.append(s);
    return std::string_view(bytes.data() + at, s.size());
  };
  name = put(name);
  if (str) *str = put(*str);
  std::vector<std::string_view>& held = fresh->items;
  held.reserve(items);
  if (map) {
    const size_t n = map->size();
    for (std::string_view k : map->keys) held.push_back(put(k));
    for (std::string_view v : map->values) held.push_back(put(v));
    fresh->map = stringMapView{hcl::spanOver<std::string_view>(held.data(), n),
                               hcl::spanOver<std::string_view>(held.data() + n, n)};
    map = &fresh->map;
  }
  if (list) {
    const size_t at = held.size();
    for (std::string_view s : *list) held.push_back(put(s));
    fresh->list = hcl::spanOver<std::string_view>(held.data() + at, list->size());
    list = &fresh->list;
  }
  kind = kind == kLiteral ? kLiteral : kExpression;
  own_ = std::move(fresh);
}

std::optional<LiteralValue> literalValue(const hcl::Expr& e) {
  Held held;
  const Constant c = constantOf(e, held);
  switch (c.kind) {
    case Constant::Kind::None: return std::nullopt;
    case Constant::Kind::String: return LiteralValue(std::string(c.string));
    case Constant::Kind::Bool: return LiteralValue(c.boolean);
    case Constant::Kind::Number: return LiteralValue(c.number);
  }
  return std::nullopt;
}

std::optional<LiteralValue> primitive(const hcl::Value& v) {
  if (!v.isKnown() || v.isNull()) return std::nullopt;
  if (v.isString()) return LiteralValue(v.asString());
  if (v.isBool()) return LiteralValue(v.asBool());
  if (v.isNumber()) {
    // A number beyond the double range has no double to report (and JSON
    // cannot spell infinity): it is not a constant.
    double d = v.asDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return LiteralValue(d);
  }
  return std::nullopt;
}

std::optional<std::string> mapKey(const hcl::Expr& key) {
  Held held;
  auto k = keyOf(key, held);
  if (!k) return std::nullopt;
  return std::string(*k);
}

std::optional<stringMap> plainMap(const hcl::Expr& e) {
  Scratch sc;
  if (!mapPairs(e, sc.held, sc.pairs)) return std::nullopt;
  stringMap m;
  for (const auto& [k, v] : sc.pairs) {
    m.keys.emplace_back(k);
    m.values.emplace_back(v);
  }
  return m;
}

std::optional<std::vector<std::string>> stringList(const hcl::Expr& e) {
  Scratch sc;
  if (!listItems(e, sc.held, sc.items)) return std::nullopt;
  return std::vector<std::string>(sc.items.begin(), sc.items.end());
}

Attr convertAttr(const hcl::Attribute& a) {
  Attr out;
  Scratch sc;
  fillAttr(out, a, sc, nullptr);
  out.ownStrings();
  return out;
}

std::vector<Attr> convertAttrs(const hcl::Body& body) {
  std::vector<Attr> out(body.attributes.size());
  Scratch sc;
  for (size_t i = 0; i < out.size(); ++i) {
    fillAttr(out[i], body.attributes[i], sc, nullptr);
    out[i].ownStrings();
  }
  return out;
}

void convertAttrs(const hcl::Body& body, Store& store, std::vector<Attr>& out) {
  Scratch sc;
  for (const hcl::Attribute& a : body.attributes) fillAttr(out.emplace_back(), a, sc, &store);
}

Block convertBlock(const hcl::Block& b, Store& store) {
  Block out;
  Scratch sc;
  fillBlock(out, b, sc, store);
  return out;
}

namespace {

// Converts each top-level block as the parser finishes it, while its tree is
// still in the cache (a large file's tree has left it by the end of the
// parse, and reading it back costs more than building the records).
class Converter final : public hcl::TopBlockSink {
 public:
  explicit Converter(Store& store) : store_(store) {}
  void block(const hcl::Block& b) override {
    Block made;
    fillBlock(made, b, sc_, store_);
    tops_.push_back(made);
  }
  std::vector<Block>& tops() { return tops_; }

 private:
  Store& store_;
  Scratch sc_;
  std::vector<Block> tops_;
};

}  // namespace

Result<Doc> Parse(std::string_view text, std::string_view filename) {
  Doc doc{{}, Store(text)};
  Converter conv(doc.store);
  hcl::File f = hcl::parseConfig(text, std::string(filename), {}, &conv);
  f.diags.filename = std::string(filename);
  if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
  f.tokens = hcl::Tokens();
  const hcl::Span<hcl::Block>& top = f.body.blocks;
  std::vector<Block>& made = conv.tops();
  // Every block of a parse without errors is seen as it ends, unless a
  // warning stopped the sink early: the blocks after those it saw (the
  // first ones of the body, in order) are made from the finished tree.
  Scratch sc;
  for (size_t i = made.size(); i < top.size(); ++i) {
    Block b;
    fillBlock(b, top[i], sc, doc.store);
    made.push_back(b);
  }
  Block* blocks = recordsIn<Block>(doc.store, made.size());
  std::copy(made.begin(), made.end(), blocks);
  doc.blocks = hcl::spanOver<Block>(blocks, made.size());
  return doc;
}

void writeRange(JsonWriter& w, const Range& r) {
  // Three of these go with every attribute: the object is spelled in one
  // piece rather than member by member.
  w.wrote(rangeText(w.valueRoom(kRangeRoom), r), true);
}

void writeStringMap(JsonWriter& w, const stringMapView& m) {
  w.beginObject();
  for (size_t i = 0; i < m.keys.size(); ++i) {
    w.key(m.keys[i]);
    w.string(m.values[i]);
  }
  w.endObject();
}

namespace {

// A record's value, map and list.
void writeValueMembers(JsonWriter& w, const Attr& a) {
  if (a.value) {
    w.key("value");
    if (const auto* s = std::get_if<std::string_view>(&*a.value))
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
}

// The tree (or the reason) a graph record holds.
void writeGraphMembers(JsonWriter& w, const Attr& a) {
  if (auto part = a.part()) {
    w.key("part");
    w.raw(*part);
  }
  if (auto codeOnly = a.codeOnly()) {
    w.key("codeOnly");
    w.string(*codeOnly);
  }
}

}  // namespace

void writeAttrMembers(JsonWriter& w, const Attr& a) {
  writeAttrHead(w, a.name, a.range, a.valueRange, a.kind);
  writeValueMembers(w, a);
  writeGraphMembers(w, a);
}

void writeAttr(JsonWriter& w, const Attr& a) {
  writeAttrMembers(w, a);
  w.endObject();
}

struct TreeAttrWriter::Room {
  Scratch sc;
};

TreeAttrWriter::TreeAttrWriter() : room_(std::make_unique<Room>()) {}
TreeAttrWriter::~TreeAttrWriter() = default;
TreeAttrWriter::TreeAttrWriter(TreeAttrWriter&&) noexcept = default;
TreeAttrWriter& TreeAttrWriter::operator=(TreeAttrWriter&&) noexcept = default;

bool TreeAttrWriter::members(JsonWriter& w, const hcl::Attribute& a, std::string_view text) {
  room_->sc.text = text;
  return writeTreeAttrAs<false>(w, a, room_->sc);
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

void writeDoc(JsonWriter& w, const Doc& doc) {
  w.beginObject();
  w.key("blocks");
  w.beginArray();
  for (const auto& b : doc.blocks) writeBlock(w, b);
  w.endArray();
  w.endObject();
}

std::string docJson(const Doc& doc) {
  JsonWriter w;
  writeDoc(w, doc);
  return w.take();
}

namespace {

// Writes each top-level block's answer as the parser finishes it, while its
// tree is in the cache, and lets the parser drop that tree: the tokens, the
// growing answer and the whole tree are never held at once.
class TreeWriter final : public hcl::TopBlockSink {
 public:
  TreeWriter(JsonWriter& w, std::string_view text) : w_(w) { sc_.text = text; }
  void block(const hcl::Block& b) override { writeTreeBlock(w_, b, sc_); }
  bool dropsBlocks() const override { return true; }
  Scratch& scratch() { return sc_; }

 private:
  JsonWriter& w_;
  Scratch sc_;
};

}  // namespace

Status writeParse(JsonWriter& w, std::string_view text, std::string_view filename) {
  const JsonWriter::Mark before = w.mark();
  w.beginObject();
  w.key("blocks");
  w.beginArray();
  TreeWriter tw(w, text);
  hcl::File f = hcl::parseConfig(text, std::string(filename), {}, &tw);
  if (f.diags.hasErrors()) {
    // The blocks written so far go with the rest: nothing of a failed
    // parse is answered.
    w.rewind(before);
    f.diags.filename = std::string(filename);
    return plainError(hcl::diagnosticsText(f.diags));
  }
  // What the sink did not see (the blocks after a warning) is still in the
  // tree, in order after those written.
  f.tokens = hcl::Tokens();
  const hcl::Span<hcl::Block>& rest = f.body.blocks;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i + 1 < rest.size()) {
      prefetchRead(&rest[i + 1]);
      prefetchRead(rest[i + 1].body.attributes.begin());
    }
    writeTreeBlock(w, rest[i], tw.scratch());
  }
  w.endArray();
  w.endObject();
  return {};
}

Result<std::string> parseMethod(std::string_view text, std::string_view filename) {
  JsonWriter w;
  Status s = writeParse(w, text, filename);
  if (!s) return std::move(s).error();
  return w.take();
}

}  // namespace tfh
