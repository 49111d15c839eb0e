/*
 * Implements one reading interface over two kinds of parse tree, native and JSON, with small views
 * that hold raw pointers into a SourceData. Source builds that data on the heap and hands out a
 * BodyView; content() or attributes() turns a body into lists of views, and BlockView::body()
 * leads one level further down. Body, block and expression views carry a native and a JSON pointer
 * and branch on the one that is set, giving an empty result when neither is. For JSON expressions,
 * references() reads strings as templates and copies the traversals it finds, their offsets moved
 * from the decoded string back to the file. parseNative() instead feeds top-level blocks to a sink
 * while parsing still runs.
 */
#include "hcl/body_view.h"

#include <algorithm>
#include <cstring>

#include "hcl/locate.h"
#include "hcl/parser.h"
#include "hcl/references.h"
#include "hcl/unicode.h"

namespace hcl {

namespace detail {

// `syntax` tells which of `file` and `json` holds the parse; the other stays default-constructed.
// Views keep the address of this struct, so it lives behind Source's unique_ptr, where moving the
// Source does not move it.
struct SourceData {
  Syntax syntax = Syntax::Native;
  std::string_view text;
  File file;               // native
  json::ParseResult json;  // JSON
  // JSON: the offset of each line's first byte. The JSON reader ends lines
  // at "\n" only, so this gives the lines its ranges carry.
  std::vector<uint32_t> lineStarts;

  const std::string& filename() const {
    return syntax == Syntax::Json ? json.diags.filename : file.filename;
  }
};

}  // namespace detail

namespace {

// Narrows to 32 bits, so offsets must be below 4 GiB.
Offset offsetOf(int64_t byte) { return Offset{static_cast<uint32_t>(byte)}; }
Extent extentOf(const Range& r) { return Extent{offsetOf(r.start.byte), offsetOf(r.end.byte)}; }

// ---------------------------------------------------------------------------
// References of JSON strings, their ranges taken back to the file's bytes.

// The code unit of the four hex digits at raw[i], or -1.
int32_t hex4(std::string_view raw, size_t i) {
  // Checked up front so that the loop can index without a bound of its own; a cut-off escape gives
  // -1 like a bad digit does.
  if (i + 4 > raw.size()) return -1;
  int32_t u = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int d = hexDigitValue(raw[i + k]);
    if (d < 0) return -1;
    // The first digit is the most significant: "00e9" gives 14 * 16 + 9 = 233.
    u = u * 16 + d;
  }
  return u;
}

size_t utf8Size(int32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// For each byte of a decoded JSON string (and its end), the offset in the
// string's token (`raw`, quotes included) of the source that produced it.
// The JSON reader copies valid UTF-8 as it is, turns each byte of invalid
// UTF-8 into U+FFFD (three bytes) and decodes the escapes, a lone surrogate
// into U+FFFD too; this walks the token under the same rules. Empty when the
// walk does not end at the decoded length, which a token the reader decoded
// never gives.
std::vector<uint32_t> decodedToRaw(std::string_view raw, size_t decodedSize) {
  // Example: the six-byte token "a\nb", quotes included and with the escape written as two bytes,
  // decodes to three bytes and gives {1, 2, 4, 5}: `a` at 1, the escape's backslash at 2, `b` at
  // 4, the closing quote at 5.
  std::vector<uint32_t> map;
  if (raw.size() < 2) return map;
  map.reserve(decodedSize + 1);
  const std::string_view body = raw.substr(0, raw.size() - 1);  // the reader decodes up to the closing quote
  size_t i = 1;
  auto emit = [&](size_t n, size_t at) {
    for (size_t k = 0; k < n; ++k) map.push_back(static_cast<uint32_t>(at));
  };
  while (i < body.size()) {
    // Stops as soon as the walk has produced too much, so the map outgrows the expected size by
    // one character at most.
    if (map.size() > decodedSize) return {};
    const auto c = static_cast<unsigned char>(body[i]);
    if (c == '\\' && i + 1 < body.size()) {
      if (body[i + 1] != 'u') {
        emit(1, i);
        i += 2;
        continue;
      }
      const int32_t u = hex4(body, i + 2);
      if (u < 0) return {};
      if (u >= 0xD800 && u <= 0xDBFF && i + 12 <= body.size() && body[i + 6] == '\\' && body[i + 7] == 'u') {
        const int32_t lo = hex4(body, i + 8);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          emit(4, i);
          i += 12;
          continue;
        }
      }
      // Also reached by a high surrogate without a low one after it. Only its own six bytes are
      // consumed, so an escape that follows is decoded by itself on the next turn.
      emit(u >= 0xD800 && u <= 0xDFFF ? 3 : utf8Size(u), i);
      i += 6;
      continue;
    }
    if (c >= 0x80) {
      char32_t cp;
      const auto len = static_cast<size_t>(decodeUtf8(body, i, cp));
      if (len == 0) {
        emit(3, i);  // U+FFFD for one byte of invalid UTF-8
        ++i;
      } else {
        // Valid UTF-8 is copied unchanged, so each byte maps to itself and not to the start of its
        // character.
        for (size_t k = 0; k < len; ++k) emit(1, i + k);
        i += len;
      }
      continue;
    }
    emit(1, i);
    ++i;
  }
  if (map.size() != decodedSize) return {};
  // The extra entry lets an exclusive end offset be looked up too: it lands on the closing quote.
  // It also keeps a successful map from being empty, even for an empty string, so callers can take
  // empty to mean that there is no map.
  map.push_back(static_cast<uint32_t>(body.size()));
  return map;
}

// Collects references below one JSON node. `out` owns the copied traversals and `list` receives
// pointers to them in the order of the walk, so `out` has to live as long as `list` is used.
class JsonRefs {
 public:
  JsonRefs(const detail::SourceData& src, json::References& out,
           std::vector<const ScopeTraversalExpr*>& list)
      : src_(src), out_(out), list_(list) {}

  // Members before values, arrays in order: the order the JSON reader's own
  // references walk takes. Nesting is bounded by the reader's depth limit.
  void walk(const json::Node* n) {
    if (!n) return;
    switch (n->kind) {
      case json::Kind::String: string(n->text, n->range); break;
      case json::Kind::Array:
        for (const json::Node* e : n->elements) walk(e);
        break;
      case json::Kind::Object:
        for (const json::Member& m : n->members) {
          string(m.name, m.nameRange);
          walk(m.value);
        }
        break;
      default: break;
    }
  }

 private:
  // Hands the string to json::references as a node of its own, so that every traversal found is
  // known to belong to this token and can be mapped with this token's offsets. `found` dies on
  // return, hence the copies into out_.
  void string(std::string_view decoded, const Range& token) {
    if (!json::mayHoldTemplate(decoded)) return;
    json::Node lone;
    lone.kind = json::Kind::String;
    lone.text = decoded;
    lone.range = token;
    json::References found = json::references(&lone, src_.filename());
    if (found.traversals().empty()) return;
    std::string_view raw = rangeSource(src_.text, extentOf(token));
    // While this is empty, offsets are used as they come: with no escapes or replaced bytes, the
    // decoded string matches the source between the quotes byte for byte.
    std::vector<uint32_t> map;
    // Equal lengths do not prove equal offsets: an escape shortens the
    // string and a byte of invalid UTF-8 lengthens it.
    if (raw.size() != decoded.size() + 2 || raw.substr(1, decoded.size()) != decoded)
      map = decodedToRaw(raw, decoded.size());
    const uint32_t first = static_cast<uint32_t>(token.start.byte) + 1;
    // Decoded offsets past the opening quote become offsets into the file.
    auto at = [&](Offset o) {
      if (map.empty() || o.byte < first) return o;
      // Clamped to the entry for the string's end, so an offset beyond it cannot index outside the
      // map. With the token "a\nb" at byte 100, `b` has decoded offset 103, so k is 2, map[2] is 4
      // and the result is 104.
      size_t k = std::min<size_t>(o.byte - first, map.size() - 1);
      return Offset{static_cast<uint32_t>(token.start.byte) + map[k]};
    };
    auto ext = [&](Extent e) { return Extent{at(e.start), at(e.end)}; };
    for (const ScopeTraversalExpr* t : found.traversals()) {
      if (map.empty()) {
        out_.addCopy(*t);
      } else {
        ScopeTraversalExpr c = *t;
        c.range = ext(t->range);
        c.rootRange = ext(t->rootRange);
        // The steps belong to `found` and are reached through const pointers, so their ranges are
        // changed in local copies.
        std::vector<Step> steps(t->steps.begin(), t->steps.end());
        std::vector<LiteralExpr> keys;
        // Must come before the loop: steps keep pointers to elements of `keys`, and growth would
        // move those. A step adds at most one key, so this capacity is enough.
        keys.reserve(steps.size());
        for (Step& s : steps) {
          s.range = ext(s.range);
          if (const LiteralExpr* k = s.key ? s.key->as<LiteralExpr>() : nullptr) {
            keys.push_back(*k);
            keys.back().range = ext(k->range);
            s.key = &keys.back();
          }
        }
        c.steps = spanOver<Step>(steps.data(), steps.size());
        out_.addCopy(c);  // copies the steps and keys
      }
      // Takes the address of the copy in out_, since `t` points into `found`.
      list_.push_back(out_.traversals().back());
    }
  }

  const detail::SourceData& src_;
  json::References& out_;
  std::vector<const ScopeTraversalExpr*>& list_;
};

json::Schema anyAttributeSchema(std::vector<json::BlockSchema> blocks) {
  json::Schema s;
  s.blocks = std::move(blocks);
  s.anyAttribute = true;
  return s;
}

void nameDiags(Diagnostics& diags, const detail::SourceData* src) {
  // A name already set is kept, so a Diagnostics reused over several files still carries the first
  // file's name.
  if (diags.filename.empty() && src) diags.filename = src->filename();
}

}  // namespace

Syntax syntaxForName(std::string_view filename) {
  constexpr std::string_view ext = ".json";
  // The size test comes first because the subtraction is unsigned and would wrap for a shorter
  // name. The comparison is case-sensitive: "x.JSON" is native.
  return filename.size() >= ext.size() && filename.substr(filename.size() - ext.size()) == ext
             ? Syntax::Json
             : Syntax::Native;
}

bool isPlainLiteral(const Expr& e) {
  if (const auto* t = e.as<TemplateExpr>()) {
    // A template without parts passes the loop and counts as plain.
    for (const Expr* p : t->parts)
      if (p->kind != ExprKind::Literal) return false;
    return true;
  }
  if (const auto* l = e.as<LiteralExpr>()) return l->type != LiteralType::Unknown;
  if (const auto* u = e.as<UnaryOpExpr>()) {
    // Looks one level down only: `-5` is plain, while a minus before another minus or before a
    // template is not.
    const auto* l = u->operand->as<LiteralExpr>();
    return u->op == UnaryOp::Negate && l && l->type != LiteralType::Unknown;
  }
  return false;
}

// ---------------------------------------------------------------------------
// BodySchema

BodySchema::BodySchema() : schema_(anyAttributeSchema({})) {}
BodySchema::BodySchema(std::initializer_list<json::BlockSchema> blocks)
    : schema_(anyAttributeSchema(std::vector<json::BlockSchema>(blocks))) {}
BodySchema::BodySchema(std::vector<json::BlockSchema> blocks)
    : schema_(anyAttributeSchema(std::move(blocks))) {}

// ---------------------------------------------------------------------------
// ExprView

Extent ExprView::range() const {
  if (native_) return native_->range;
  if (json_) return extentOf(json_->range);
  return {};
}

std::string_view ExprView::text() const {
  // The range holds offsets alone, so without a source there is no text to cut from.
  if (!src_ || empty()) return {};
  return rangeSource(src_->text, range());
}

bool ExprView::isLiteral() const {
  if (native_) return isPlainLiteral(*native_);
  if (json_) return json_->kind != json::Kind::Array && json_->kind != json::Kind::Object;
  return false;
}

EvalResult ExprView::evaluate() const {
  if (native_) {
    // The parse's diagnostics and tokens are passed along when there is a source; a view without
    // one is evaluated from its tree alone.
    return src_ ? hcl::evaluate(native_, &src_->file.diags, &src_->file.tokens) : hcl::evaluate(native_);
  }
  EvalResult r;
  nameDiags(r.diags, src_);
  // An empty view also ends up here and evaluates to null without adding a diagnostic.
  r.value = json_ ? json::evaluate(json_, r.diags) : Value::null();
  return r;
}

ExprReferences ExprView::references() const {
  ExprReferences r;
  if (native_) {
    // Pointers into the native tree need no copies, so owned_ stays null.
    r.list_ = hcl::references(native_);
  } else if (json_ && src_) {
    // JSON traversals come from parsing strings on demand and have no tree in the Source to live
    // in, so the result owns them. Without a source the token text cannot be read, and the list
    // stays empty.
    r.owned_ = std::make_unique<json::References>();
    JsonRefs(*src_, *r.owned_, r.list_).walk(json_);
  }
  return r;
}

// ---------------------------------------------------------------------------
// BodyView

Extent BodyView::range() const {
  if (native_) return native_->range;
  if (json_) return extentOf(json_->range);
  return {};
}

BodyContent BodyView::content(const BodySchema& schema, Diagnostics& diags) const {
  BodyContent c;
  if (native_) {
    c.attributes_.reserve(native_->attributes.size());
    // Iterates by reference on purpose, here and for the blocks: the views store the address of
    // the tree's own element, and a loop copy would leave them dangling.
    for (const Attribute& a : native_->attributes) c.attributes_.push_back(BodyContent::attributeOf(src_, a));
    c.blocks_.reserve(native_->blocks.size());
    for (const Block& b : native_->blocks) c.blocks_.push_back(BodyContent::blockOf(src_, &b, nullptr));
    return c;
  }
  if (!json_) return c;
  nameDiags(diags, src_);
  json::Content jc = json::Body(json_).content(schema.jsonSchema(), diags);
  c.attributes_.reserve(jc.attributes.size());
  for (const json::Attribute& a : jc.attributes) c.attributes_.push_back(BodyContent::attributeOf(src_, a));
  if (jc.blocks.empty()) return c;
  // The blocks move to their final place before the views are built, because each view stores the
  // address of its json::Block and `jc` is destroyed on return. Building the views from jc.blocks
  // would leave them dangling.
  c.jsonBlocks_ = std::make_unique<std::vector<json::Block>>(std::move(jc.blocks));
  c.blocks_.reserve(c.jsonBlocks_->size());
  for (const json::Block& b : *c.jsonBlocks_) c.blocks_.push_back(BodyContent::blockOf(src_, nullptr, &b));
  return c;
}

BodyContent BodyView::attributes(Diagnostics& diags) const {
  BodyContent c;
  if (native_) {
    c.attributes_.reserve(native_->attributes.size());
    for (const Attribute& a : native_->attributes) c.attributes_.push_back(BodyContent::attributeOf(src_, a));
    return c;
  }
  if (!json_) return c;
  nameDiags(diags, src_);
  std::vector<json::Attribute> list = json::Body(json_).justAttributes(diags);
  c.attributes_.reserve(list.size());
  // `list` is destroyed on return; that is fine for attributes, whose views take the name, ranges
  // and node pointer and not the address of the json::Attribute.
  for (const json::Attribute& a : list) c.attributes_.push_back(BodyContent::attributeOf(src_, a));
  return c;
}

// ---------------------------------------------------------------------------
// BlockView

std::string_view BlockView::type() const {
  if (native_) return native_->type;
  if (json_) return json_->type;
  return {};
}

Extent BlockView::typeRange() const {
  if (native_) return native_->typeRange;
  if (json_) return extentOf(json_->typeRange);
  return {};
}

size_t BlockView::labelCount() const {
  if (native_) return native_->labels.size();
  if (json_) return json_->labels.size();
  return 0;
}

std::string_view BlockView::label(size_t i) const {
  // An index past the last label gives an empty string, which looks the same as a label that is
  // empty; labelCount() tells them apart.
  if (native_) return i < native_->labels.size() ? native_->labels[i].value : std::string_view{};
  if (json_) return i < json_->labels.size() ? json_->labels[i] : std::string_view{};
  return {};
}

Extent BlockView::labelRange(size_t i) const {
  if (native_) return i < native_->labels.size() ? native_->labels[i].range : Extent{};
  if (json_) return i < json_->labelRanges.size() ? extentOf(json_->labelRanges[i]) : Extent{};
  return {};
}

std::vector<std::string_view> BlockView::labels() const {
  std::vector<std::string_view> out(labelCount());
  for (size_t i = 0; i < out.size(); ++i) out[i] = label(i);
  return out;
}

Extent BlockView::range() const {
  if (native_) return native_->range;
  // The body node is checked as well, so a block without one gives an empty extent.
  if (json_ && json_->body.node()) return extentOf(json_->body.node()->range);
  return {};
}

Extent BlockView::defRange() const {
  if (native_) return native_->defRange();
  if (json_) return extentOf(json_->defRange);
  return {};
}

BodyView BlockView::body() const {
  BodyView b;
  b.src_ = src_;
  // A JSON block without a body node gives a view with neither pointer set, which lists nothing.
  if (native_) b.native_ = &native_->body;
  else if (json_) b.json_ = json_->body.node();
  return b;
}

// ---------------------------------------------------------------------------
// BodyContent

AttributeView BodyContent::attributeOf(const detail::SourceData* src, const Attribute& a) {
  AttributeView v;
  v.name_ = a.name;
  v.nameRange_ = a.nameRange;
  v.range_ = a.range;
  v.expr_.src_ = src;
  v.expr_.native_ = a.expr;
  // Keeps the address, so `a` must be the element in the tree.
  v.native_ = &a;
  return v;
}

AttributeView BodyContent::attributeOf(const detail::SourceData* src, const json::Attribute& a) {
  AttributeView v;
  v.name_ = a.name;
  v.nameRange_ = extentOf(a.nameRange);
  v.range_ = extentOf(a.range);
  v.expr_.src_ = src;
  v.expr_.json_ = a.expr.node;
  return v;
}

// Expects one of the two pointers to be null. Neither block is copied, so the one given must
// outlive the view.
BlockView BodyContent::blockOf(const detail::SourceData* src, const Block* native, const json::Block* json) {
  BlockView v;
  v.src_ = src;
  v.native_ = native;
  v.json_ = json;
  return v;
}

// Scans linearly, and the pointer returned goes into attributes_, so it lasts only as long as this
// content's list.
const AttributeView* BodyContent::attribute(std::string_view name) const& {
  for (const AttributeView& a : attributes_)
    if (a.name() == name) return &a;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Source

Source::Source(std::unique_ptr<detail::SourceData> d) : d_(std::move(d)) {}
// Allocates even for an empty Source, because the accessors dereference d_ without a null check.
Source::Source() : d_(std::make_unique<detail::SourceData>()) {}
// Defaulted here and not in the header, since destroying the unique_ptr needs the complete
// SourceData.
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;
Source::~Source() = default;

Source Source::parse(std::string_view text, std::string filename) {
  // Read into a local before the name is moved: as arguments of one call, the move could be
  // evaluated first.
  Syntax s = syntaxForName(filename);
  return parse(text, std::move(filename), s);
}

Source Source::parse(std::string_view text, std::string filename, Syntax syntax) {
  if (syntax == Syntax::Json) return of(json::parse(text, std::move(filename)));
  return of(parseConfig(text, std::move(filename)));
}

Source Source::of(File file) {
  auto d = std::make_unique<detail::SourceData>();
  d->syntax = Syntax::Native;
  d->file = std::move(file);
  d->text = d->file.text;
  return Source(std::move(d));
}

Source Source::of(json::ParseResult parsed) {
  auto d = std::make_unique<detail::SourceData>();
  d->syntax = Syntax::Json;
  d->json = std::move(parsed);
  // Taken from the document after the move, so the view comes from the object that stays.
  d->text = d->json.doc.text();
  std::string_view t = d->text;
  d->lineStarts.push_back(0);
  for (const char* p = t.data(), *e = t.data() + t.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)))) != nullptr;) {
    ++p;
    d->lineStarts.push_back(static_cast<uint32_t>(p - t.data()));
  }
  return Source(std::move(d));
}

void Source::parseNative(std::string_view text, std::string filename, BlockViewSink& sink) {
  auto d = std::make_unique<detail::SourceData>();
  d->syntax = Syntax::Native;
  d->text = text;
  // Installed before parsing starts, so that a sink calling this Source during the parse reaches
  // the new data. Views made from the earlier data dangle from here on.
  d_ = std::move(d);
  // The blocks' views point at this Source's data, which the parse fills.
  // A group's blocks are copied as they come (the parser's own list of them
  // moves as it grows); their trees stay in the arena.
  struct Views final : TopBlockSink {
    Views(const detail::SourceData* src, BlockViewSink& to)
        : src(src), to(to), batch(std::max<size_t>(1, to.batch())) {
      held.reserve(batch);
      shown.reserve(batch);
    }
    void block(const Block& b) override {
      held.push_back(b);
      // Flushing at exactly `batch` keeps `held` within its reserved capacity.
      if (held.size() == batch) flush();
    }
    void flush() {
      shown.clear();
      for (const Block& b : held) shown.push_back(BodyContent::blockOf(src, &b, nullptr));
      // Skips the call when nothing is held, so a sink never gets a group of size 0.
      if (!shown.empty()) to.group(shown.data(), shown.size());
      // Cleared only after the call, because the views in `shown` point at these elements.
      held.clear();
    }
    const detail::SourceData* src;
    BlockViewSink& to;
    const size_t batch;
    std::vector<Block> held;
    std::vector<BlockView> shown;  // the group's views, during its call
  } views(d_.get(), sink);
  parseConfigInto(d_->file, text, std::move(filename), {}, &views);
  // Hands over the last, partly filled group: seven blocks with a batch of 3 arrive as 3, 3 and 1.
  views.flush();
}

Syntax Source::syntax() const { return d_->syntax; }
std::string_view Source::text() const { return d_->text; }
const std::string& Source::filename() const { return d_->filename(); }

const Diagnostics& Source::diags() const {
  return d_->syntax == Syntax::Json ? d_->json.diags : d_->file.diags;
}

BodyView Source::body() const {
  BodyView b;
  b.src_ = d_.get();
  if (d_->syntax == Syntax::Json) b.json_ = d_->json.doc.root();
  else b.native_ = &d_->file.body;
  return b;
}

int32_t Source::lineAt(uint32_t byte) const {
  if (d_->syntax == Syntax::Native) return positionAt(d_->file.tokens, byte).line;
  const auto& starts = d_->lineStarts;
  // Finds the first line that starts after `byte`; the number of starts before it is the 1-based
  // line. With starts {0, 3}, byte 2 gives 1 and byte 3 gives 2.
  auto it = std::upper_bound(starts.begin(), starts.end(), byte);
  return static_cast<int32_t>(it - starts.begin());
}

const File* Source::native() const { return d_->syntax == Syntax::Native ? &d_->file : nullptr; }
const json::Document* Source::json() const {
  return d_->syntax == Syntax::Json ? &d_->json.doc : nullptr;
}

}  // namespace hcl
