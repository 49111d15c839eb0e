#include "helper/graph/nodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>

#include "hcl/byte_scan.h"
#include "helper/catalog/catalog.h"
#include "helper/graph/placement.h"
#include "helper/graph/references.h"

namespace tfh {

namespace {

Range byteRange(const hcl::Extent& e) { return Range{e.start.byte, e.end.byte}; }

// The truncated value of a literal count; counts beyond the 64-bit range
// are held at its ends rather than overflowing the conversion.
int64_t truncatedCount(double d) {
  constexpr double kLimit = 9223372036854775807.0;  // 2^63
  if (d >= kLimit) return std::numeric_limits<int64_t>::max();
  if (d <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Tells, for blocks visited in source order, whether a diagnostic's subject
// or context range touches the block. The ranges are sorted once by start;
// a block is touched when some range starting at or before the block's end
// ends at or after its start, and since blocks come in order the ranges
// starting before the block's end only ever grow: one pass over both lists.
class TouchTest {
 public:
  explicit TouchTest(const hcl::Diagnostics& diags) {
    for (const hcl::Diagnostic& d : diags.items) {
      if (d.subject) spans_.push_back({d.subject->start.byte, d.subject->end.byte});
      if (d.context) spans_.push_back({d.context->start.byte, d.context->end.byte});
    }
    std::sort(spans_.begin(), spans_.end());
  }
  bool touches(int64_t start, int64_t end) {
    while (next_ < spans_.size() && spans_[next_].first <= end) maxEnd_ = std::max(maxEnd_, spans_[next_++].second);
    return maxEnd_ >= start;
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> spans_;
  size_t next_ = 0;
  int64_t maxEnd_ = -1;
};

const hcl::BodySchema& anySchema() {
  static const hcl::BodySchema s;
  return s;
}

// The top-level blocks that make nodes in a JSON file; a native file lists
// all of its blocks whatever the schema.
const hcl::BodySchema& topSchema() {
  static const hcl::BodySchema s{{"resource", {"type", "name"}}, {"data", {"type", "name"}},
                                 {"module", {"name"}},           {"output", {"name"}},
                                 {"variable", {"name"}},         {"provider", {"name"}}};
  return s;
}

// Keeps a node's string for as long as the node set: a view of the file's
// text as it is, anything else (a label the parse unescaped) copied.
std::string_view kept(Store& strings, std::string_view text, std::string_view s) {
  return within(s, text) ? s : strings.keep(s);
}

// Pieces joined in the store: the composed ids, without a string of their
// own.
std::string_view joined(Store& strings, std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  if (size == 0) return {};
  char* const out = static_cast<char*>(strings.room(size, 1));
  char* at = out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    std::memcpy(at, p.data(), p.size());
    at += p.size();
  }
  return std::string_view(out, size);
}

constexpr std::string_view kLiteral = "literal";
constexpr std::string_view kExpression = "expression";

// The record of a JSON property: a literal when it evaluates to a constant.
// Its name lies in the parse; a decoded string value is kept in `records`.
void jsonAttr(std::vector<Attr>& out, const hcl::AttributeView& a, Store& records) {
  Attr& r = out.emplace_back();
  r.name = a.name();
  r.range = byteRange(a.range());
  r.valueRange = byteRange(a.valueRange());
  r.kind = kExpression;
  if (!a.expr().isLiteral()) return;
  hcl::EvalResult v = a.expr().evaluate();
  if (v.diags.hasErrors()) return;
  std::optional<LiteralValue> c = primitive(v.value);
  if (!c) return;
  r.kind = kLiteral;
  if (const auto* str = std::get_if<std::string>(&*c)) {
    r.value.emplace(std::in_place_type<std::string_view>, records.keep(*str));
  } else {
    r.value = viewOf(*c);
  }
}

// The trees of a native body's attributes, with their records unless the
// body is to have its trees only.
void nativeAttrs(const hcl::Body& b, Store& records, bool treesOnly, std::vector<Attr>& attrs,
                 std::vector<const hcl::Attribute*>& trees) {
  if (!treesOnly) convertAttrs(b, records, attrs);
  for (const hcl::Attribute& a : b.attributes) trees.push_back(&a);
}

// A native nested block's record, in the body's lists.
void nestedBlock(const hcl::Block& b, NodeBody& body, Store& records) {
  BodyBlock n;
  n.range = byteRange(b.range);
  n.attrs = body.blockTrees.size();
  n.labels = n.labelsEnd = body.labels.size();
  if (b.type == "dynamic" && b.labels.size() == 1) {
    n.name = b.labels[0].value;
    n.dynamic = true;
    nativeAttrs(b.body, records, body.treesOnly, body.blockAttrs, body.blockTrees);
    for (const hcl::Block& content : b.body.blocks)
      nativeAttrs(content.body, records, body.treesOnly, body.blockAttrs, body.blockTrees);
  } else {
    n.name = b.type;
    for (const hcl::Label& l : b.labels) body.labels.push_back(l.value);
    n.labelsEnd = body.labels.size();
    nativeAttrs(b.body, records, body.treesOnly, body.blockAttrs, body.blockTrees);
  }
  n.attrsEnd = body.blockTrees.size();
  body.blocks.push_back(n);
}

bool isOneOf(std::string_view s, std::string_view a, std::string_view b) { return s == a || s == b; }

// collectExprs over a native body's tree, without its views: every
// attribute, then the nested blocks at any depth in source order, each
// under its top-level attribute or block. Bodies nest as deep as the
// parser allows: the walk keeps a stack of its own (`walk`).
void nativeExprs(const hcl::Body& top, gnode& node,
                 std::vector<std::pair<const hcl::Body*, std::string_view>>& walk) {
  auto visit = [&](const hcl::Body& b, std::string_view pre) {
    for (const hcl::Attribute& a : b.attributes)
      node.exprs.push_back(exprAt{pre.empty() ? a.name : pre, a.name, {}, a.expr});
    for (size_t i = b.blocks.size(); i-- > 0;)
      walk.emplace_back(&b.blocks[i].body, pre.empty() ? b.blocks[i].type : pre);
  };
  walk.clear();
  visit(top, {});
  while (!walk.empty()) {
    const auto [b, pre] = walk.back();
    walk.pop_back();
    visit(*b, pre);
  }
}

// A node before `identify`: kind, file, range, body and expressions. The
// body's records are placed in `records`, a store of the file's text.
void unidentified(gnode& g, NodeBody& body, const hcl::BlockView& block, std::string_view file,
                  const hcl::Source& src, hcl::Diagnostics& diags, Store& records) {
  body.clear();
  g.text = src.text();
  NodeFields& n = g.node;
  if (n.kind.empty()) n.kind = block.type();  // a view of the parse until identify names the kind
  n.file = file;
  // A JSON block has no braces of its own to span: it is placed by its
  // definition, the body object's opening brace.
  n.range = byteRange(block.native() ? block.range() : block.defRange());
  if (const hcl::Block* native = block.native()) {
    body.treesOnly = !body.records;
    nativeAttrs(native->body, records, body.treesOnly, body.attrs, body.trees);
    body.blocks.reserve(native->body.blocks.size());
    for (const hcl::Block& nb : native->body.blocks) nestedBlock(nb, body, records);
    nativeExprs(native->body, g, body.walk);
    return;
  }
  hcl::BodyContent c = block.body().content(anySchema(), diags);
  // A JSON body read with the empty schema has attributes only.
  for (const hcl::AttributeView& a : c.attributes()) jsonAttr(body.attrs, a, records);
  collectExprs(c, {}, g);
}

int32_t lineOf(const hcl::Source& src, int64_t byte) { return src.lineAt(static_cast<uint32_t>(byte)); }

// The line feeds in [p, end): the whole text is counted through once per
// file, 16 bytes at a time where SSE2 is there (byte by byte the count was
// about 2 % of a graph request).
int64_t lineFeeds(const char* p, const char* end) {
  int64_t n = 0;
#if HCL_SSE2
  while (end - p >= 16) {
    // Each byte lane counts up to 255 blocks before the lanes are summed.
    const char* const stop = p + std::min<std::ptrdiff_t>((end - p) / 16, 255) * 16;
    __m128i lanes = _mm_setzero_si128();
    for (; p < stop; p += 16) lanes = _mm_sub_epi8(lanes, hcl::scan::eqByte(hcl::scan::load16(p), '\n'));
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    n += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  }
#endif
  for (; p < end; ++p) n += *p == '\n';
  return n;
}

// Lines of the nodes of one file, which come in source order: a native
// file's line breaks are counted on from the previous node rather than
// looked up in the tokens (a search per node through memory the rest of
// the build has long left).
class Lines {
 public:
  explicit Lines(const hcl::Source& src) : src_(src), native_(src.native() != nullptr), text_(src.text()) {}
  int32_t at(int64_t byte) {
    if (!native_ || byte < at_ || byte > static_cast<int64_t>(text_.size())) return lineOf(src_, byte);
    line_ += static_cast<int32_t>(lineFeeds(text_.data() + at_, text_.data() + byte));
    at_ = byte;
    return line_;
  }

 private:
  const hcl::Source& src_;
  const bool native_;
  const std::string_view text_;
  int64_t at_ = 0;
  int32_t line_ = 1;
};

void localsOf(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src, Lines& lines,
              NodeSink& sink, Store& records, Graph* graph);

}  // namespace

std::string defaultText(const LiteralValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  const double d = std::get<double>(v);
  char buf[400];
  // The shortest digits in exponent form tell the decimal exponent.
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(sci.ptr - buf));
  size_t e = text.find('e');
  int exp = 0;
  if (e != std::string_view::npos && e + 2 < text.size()) {
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exp);
    if (text[e + 1] == '-') exp = -exp;
  }
  if (!std::isfinite(d) || exp < -4 || exp >= 6) return std::string(text);
  auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

void NodeBody::clear() {
  treesOnly = false;
  service.clear();
  label.clear();
  summary.clear();
  group = false;
  count = 0;
  attrs.clear();
  blocks.clear();
  labels.clear();
  blockAttrs.clear();
  trees.clear();
  blockTrees.clear();
}

namespace {

// Gives `take` the constant of each attribute named `name` that holds one,
// in order, from the body's records or its trees, until `take` has enough
// (returns true).
template <class Take>
void eachLiteral(const NodeBody& body, std::string_view name, const Take& take) {
  if (body.treesOnly) {
    for (const hcl::Attribute* t : body.trees)
      if (t->name == name)
        if (std::optional<LiteralValue> v = literalValue(*t->expr); v && take(std::move(*v))) return;
    return;
  }
  for (const Attr& a : body.attrs)
    if (a.name == name && a.kind == kLiteral && a.value && take(valueOf(*a.value))) return;
}

}  // namespace

std::optional<LiteralValue> NodeBody::literal(std::string_view name) const {
  std::optional<LiteralValue> first;
  eachLiteral(*this, name, [&first](LiteralValue v) {
    first = std::move(v);
    return true;
  });
  return first;
}

List<std::string_view> NodeBody::labelsOf(const BodyBlock& b) const {
  return hcl::spanOver<std::string_view>(labels.data() + b.labels, b.labelsEnd - b.labels);
}

List<Attr> NodeBody::attrsOf(const BodyBlock& b) const {
  if (treesOnly) return {};
  return hcl::spanOver<Attr>(blockAttrs.data() + b.attrs, b.attrsEnd - b.attrs);
}

List<const hcl::Attribute*> NodeBody::treesOf(const BodyBlock& b) const {
  if (blockTrees.empty()) return {};
  return hcl::spanOver<const hcl::Attribute*>(blockTrees.data() + b.attrs, b.attrsEnd - b.attrs);
}

namespace {

std::vector<Attr> ownedAttrs(List<Attr> attrs) {
  std::vector<Attr> out(attrs.begin(), attrs.end());
  for (Attr& a : out) a.ownStrings();
  return out;
}

}  // namespace

GraphNode recordOf(const gnode& g, const NodeBody& body) {
  const NodeFields& f = g.node;
  GraphNode n;
  n.id = std::string(f.id);
  n.kind = std::string(f.kind);
  n.type = std::string(f.type);
  n.name = std::string(f.name);
  n.file = std::string(f.file);
  n.range = f.range;
  n.group = body.group;
  n.multi = std::string(f.multi);
  n.count = body.count;
  n.service = body.service;
  n.label = body.label;
  n.summary = body.summary;
  n.attrs = ownedAttrs(hcl::spanOver<Attr>(body.attrs.data(), body.attrs.size()));
  n.blocks.reserve(body.blocks.size());
  for (const BodyBlock& b : body.blocks) {
    NestedBlock& nb = n.blocks.emplace_back();
    nb.name = std::string(b.name);
    for (std::string_view l : body.labelsOf(b)) nb.labels.emplace_back(l);
    nb.range = b.range;
    nb.attrs = ownedAttrs(body.attrsOf(b));
    nb.dynamic = b.dynamic;
  }
  n.line = f.line;
  return n;
}

namespace {

// The identity a block alone gives its node: kind, type, name and id (a
// provider's name and id wait for its alias, an attribute). False when the
// block makes no node.
bool nameNode(gnode& g, const hcl::BlockView& block, Store& strings) {
  NodeFields& n = g.node;
  const std::string_view kind = block.type();
  const size_t nl = block.labelCount();
  const std::string_view first = nl > 0 ? kept(strings, g.text, block.label(0)) : std::string_view{};
  if (isOneOf(kind, "resource", "data") && nl == 2) {
    const bool data = kind == "data";
    const std::string_view second = kept(strings, g.text, block.label(1));
    n.kind = data ? "data" : "resource";
    n.id = data ? joined(strings, {"data.", first, ".", second}) : joined(strings, {first, ".", second});
    n.type = first;
    n.name = second;
  } else if (kind == "module" && nl == 1) {
    n.kind = n.type = "module";
    n.id = joined(strings, {"module.", first});
    n.name = first;
  } else if (isOneOf(kind, "variable", "output") && nl == 1) {
    const bool var = kind == "variable";
    n.kind = n.type = var ? "variable" : "output";
    n.id = joined(strings, {var ? "var." : "output.", first});
    n.name = first;
  } else if (kind == "provider" && nl == 1) {
    n.kind = n.type = "provider";
    n.name = first;
  } else if (kind == "terraform" && nl == 0) {
    n.kind = n.type = "terraform";
    n.id = joined(strings, {"terraform.", n.file});
    n.name = n.file;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool identify(gnode& g, NodeBody& body, const hcl::BlockView& block, int32_t line, Store& strings) {
  NodeFields& n = g.node;
  n.line = line;
  // Named already (NodeSink::name) unless the id is still to be made.
  if (n.id.empty() && !nameNode(g, block, strings)) return false;
  const std::string_view kind = n.kind;
  // literalText over the records, or the same text read from the trees.
  const auto literalText = [&body](std::string_view name) {
    if (!body.treesOnly) return tfh::literalText(body.attrs, name);
    const std::optional<LiteralValue> v = body.literal(name);
    return v ? literalTextOf(viewOf(*v)) : std::string();
  };
  if (kind == "resource" || kind == "data") {
    Description d = describe(n.type, LiteralTextOf(literalText));
    body.service = std::move(d.service);
    body.label = std::move(d.label);
    body.summary = std::move(d.summary);
    if (kind == "resource") {
      const std::vector<std::string_view>& groups = groupTypes();
      body.group = std::find(groups.begin(), groups.end(), n.type) != groups.end();
    } else {
      body.group = false;
    }
  } else if (kind == "module") {
    body.label = "Module";
    body.summary = literalText("source");
  } else if (kind == "variable" || kind == "output") {
    body.label = kind == "variable" ? "Variable" : "Output";
  } else if (kind == "provider") {
    const std::string alias = literalText("alias");
    if (!alias.empty()) n.name = joined(strings, {n.name, ".", alias});
    n.id = joined(strings, {"provider.", n.name});
    body.label = "Provider";
    body.summary = literalText("region");
  } else {
    body.label = "Terraform";
    body.summary = literalText("required_version");
  }
  // The last count or for_each names the node's instances; a literal
  // count's number is kept.
  const auto multi = [&](std::string_view name, const auto& constant) {
    if (name != "count" && name != "for_each") return;
    const bool count = name == "count";
    n.multi = count ? "count" : "for_each";
    if (!count) return;
    if (const std::optional<LiteralValue> v = constant())
      if (const double* d = std::get_if<double>(&*v)) body.count = truncatedCount(*d);
  };
  if (body.treesOnly) {
    for (const hcl::Attribute* t : body.trees) multi(t->name, [t] { return literalValue(*t->expr); });
  } else {
    for (const Attr& a : body.attrs)
      multi(a.name, [&a] {
        return a.kind == kLiteral && a.value ? std::optional<LiteralValue>(valueOf(*a.value)) : std::nullopt;
      });
  }
  return true;
}

std::optional<gnode> newNode(const hcl::BlockView& block, std::string_view file, const hcl::Source& src,
                             hcl::Diagnostics& diags, Store& strings, Store& records, NodeBody& body) {
  gnode g;
  unidentified(g, body, block, file, src, diags, records);
  if (!identify(g, body, block, lineOf(src, g.node.range.start), strings)) return std::nullopt;
  return g;
}

namespace {

// Collects a sink's nodes into a vector, for the callers that want one.
struct Collected {
  NodeList list;
  NodeSink sink;
  explicit Collected(Store& strings) : sink(list, strings) {}
  std::vector<gnode> take() {
    std::vector<gnode> out;
    out.reserve(list.size());
    for (gnode& n : list) out.push_back(std::move(n));
    return out;
  }
};

}  // namespace

std::vector<gnode> localNodes(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src,
                              Store& strings) {
  Lines lines(src);
  Collected out(strings);
  Store records(src.text());
  localsOf(locals, file, src, lines, out.sink, records, nullptr);
  return out.take();
}

namespace {

// Each local's node goes to the sink as it is made; its name (when a graph
// is given) to the graph's names.
void localsOf(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src, Lines& lines,
              NodeSink& sink, Store& records, Graph* graph) {
  const hcl::Block* block = locals.native();
  if (!block) return;  // locals make nodes in native files only
  // The records of all the block's attributes, in the order of its body;
  // each local's node shows its own (unless the nodes have their trees
  // only).
  const bool treesOnly = !sink.body.records;
  std::vector<Attr> all;
  if (!treesOnly) convertAttrs(block->body, records, all);
  const hcl::Span<hcl::Attribute>& attrs = block->body.attributes;
  std::vector<size_t> order(attrs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&attrs](size_t a, size_t b) {
    return attrs[a].range.start.byte < attrs[b].range.start.byte;
  });
  hcl::Diagnostics none;
  const hcl::BodyContent c = locals.body().content(anySchema(), none);
  const std::string_view text = src.text();
  // Each local's id is made one local ahead, so that its index slot is on
  // its way while the local before it is made.
  struct Named {
    std::string_view name, id;
  };
  const auto named = [&](size_t k) {
    Named n;
    if (k >= order.size()) return n;
    n.name = kept(sink.strings, text, c.attributes()[order[k]].name());
    n.id = joined(sink.strings, {"local.", n.name});
    if (sink.index) sink.index->prefetch(n.id);
    return n;
  };
  Named next = named(0);
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    const hcl::AttributeView& a = c.attributes()[i];
    const Named here = next;
    next = named(k + 1);
    const std::string_view name = here.name;
    if (graph) graph->names.push_back("local." + std::string(name));
    gnode& g = sink.next();
    NodeBody& body = sink.body;
    body.clear();
    body.treesOnly = treesOnly;
    g.text = text;
    NodeFields& n = g.node;
    n.id = here.id;
    n.kind = n.type = "local";
    n.name = name;
    body.label = "Local";
    n.file = file;
    n.range = byteRange(a.range());
    if (!treesOnly) body.attrs.push_back(all[i]);
    body.trees.push_back(&attrs[i]);
    n.line = lines.at(n.range.start);
    g.exprs.push_back(exprAt{a.name(), a.name(), a.expr()});
    sink.made();
  }
}

}  // namespace

FileNodes jsonNodes(std::string_view name, std::string_view text, ParsedFiles& keep) {
  Store strings;
  Collected nodes(strings);
  FileNodes out = jsonNodesInto(name, text, keep, nodes.sink);
  out.nodes = nodes.take();
  out.strings = std::move(strings);  // moving a store keeps its bytes where they are
  return out;
}

FileNodes jsonNodesInto(std::string_view name, std::string_view text, ParsedFiles& keep, NodeSink& sink) {
  const hcl::Source& src = keep.emplace_back(hcl::Source::parse(text, std::string(name), hcl::Syntax::Json));
  FileNodes out;
  out.diags = src.diags();
  if (src.hasErrors()) return out;
  Store records(text);
  // Problems of shape (a resource that is not an object of objects, a name
  // given twice) leave the pieces concerned out; they are reported as the
  // file's error, so that a missing node has an explanation.
  hcl::BodyContent top = src.body().content(topSchema(), out.diags);
  for (const hcl::BlockView& b : top.blocks()) {
    gnode& g = sink.next();
    sink.name(g, b, name, text);
    unidentified(g, sink.body, b, name, src, out.diags, records);
    if (b.type() == "output")
      out.outputs.insert(out.outputs.end(), g.exprs.begin(), g.exprs.end());
    if (identify(g, sink.body, b, lineOf(src, g.node.range.start), sink.strings)) {
      sink.made();
    } else {
      sink.drop();
    }
  }
  return out;
}

FileNodes fileNodes(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                    BlockWalk walk) {
  Store strings;
  Collected nodes(strings);
  FileNodes out = fileNodesInto(name, text, graph, keep, nodes.sink, walk);
  out.nodes = nodes.take();
  out.strings = std::move(strings);
  return out;
}

namespace {

// Calls `at` with each address that the expressions from `first` on
// mention (`addr` holds it during the call).
template <class At>
void eachOutputAddress(const std::vector<exprAt>& exprs, size_t first, hcl::ReferenceFinder& finder,
                       std::string& addr, const At& at) {
  for (size_t i = first; i < exprs.size(); ++i) {
    const exprAt& e = exprs[i];
    hcl::ExprReferences json;
    if (!e.native()) json = e.expr.references();
    for (const hcl::ScopeTraversalExpr* t : e.native() ? finder.of(e.native()) : json.traversals()) {
      addrOf(*t, addr);
      if (!addr.empty()) at(addr);
    }
  }
}

// The top-level blocks of one native file made into nodes, one at a time in
// source order, whether the parser hands them over as it finishes them or
// they are read from the finished tree.
class NativeBlocks {
 public:
  NativeBlocks(std::string_view name, std::string_view text, const hcl::Source& src, Graph& graph,
               NodeSink& sink, FileNodes& out)
      : name_(name), text_(text), src_(src), graph_(graph), sink_(sink), out_(out), records_(text) {}

  // `head`: the block's identity as nameAhead gave it, if it did.
  void block(const hcl::BlockView& b, const NodeFields* head = nullptr) {
    // Made with the first block: before the parse has begun the Source has
    // no text to count lines in.
    if (!lines_) lines_.emplace(src_);
    Lines& lines = *lines_;
    const std::string_view type = b.type();
    if (type == "locals") {
      localsOf(b, name_, src_, lines, sink_, records_, &graph_);
      return;
    }
    gnode& g = sink_.next();
    if (head) {
      g.text = text_;
      g.node = *head;
    } else {
      sink_.name(g, b, name_, text_);
    }
    unidentified(g, sink_.body, b, name_, src_, none_, records_);
    if (type == "output") {
      out_.outputs.insert(out_.outputs.end(), g.exprs.begin(), g.exprs.end());
    } else if (type == "variable" && b.labelCount() == 1) {
      graph_.names.push_back("var." + std::string(b.label(0)));
    } else if (type == "provider" && b.labelCount() == 1) {
      eachLiteral(sink_.body, "alias", [&](const LiteralValue& alias) {
        graph_.providers.push_back(std::string(b.label(0)) + "." + defaultText(alias));
        return false;
      });
    }
    if (identify(g, sink_.body, b, lines.at(g.node.range.start), sink_.strings)) {
      sink_.made();
    } else {
      sink_.drop();
    }
  }

  // The identity of a block's node from its head alone (a locals block's
  // nodes are its attributes'), with the index's slot of each id asked
  // for: worked out for a group of blocks before the first of them is read,
  // so that the group's slots come from memory while the group is read,
  // where one block's body is read in less time than a slot takes to come
  // once the index has outgrown the caches. The ids are kept in the sink's
  // strings, where block() would have made them.
  bool aheadPays() const { return sink_.index && sink_.index->outgrown(); }
  void nameAhead(const hcl::BlockView& b, NodeFields& head) {
    head = NodeFields{};
    if (b.type() == "locals") {
      const hcl::Block* native = b.native();
      if (!native) return;
      for (const hcl::Attribute& a : native->body.attributes) {
        localId_.assign("local.");
        localId_.append(a.name);
        sink_.index->prefetch(localId_);
      }
      return;
    }
    ahead_.text = text_;
    ahead_.node = NodeFields{};
    sink_.name(ahead_, b, name_, text_);
    head = ahead_.node;
  }

  // The references of the outputs made since the last call, looked up
  // while what they mostly name (nodes a few blocks before them) is still
  // in the caches; at the file's end those nodes would be read back from
  // memory. Marking waits for the file to be kept (readFiles).
  void lookUpOutputs() {
    out_.outputsLooked = true;
    eachOutputAddress(out_.outputs, outputsLooked_, finder_, addr_, [this](const std::string& a) {
      if (gnode* const* n = sink_.index->find(a)) {
        out_.outputNodes.push_back(*n);
      } else {
        out_.outputMisses.push_back(a);
      }
    });
    outputsLooked_ = out_.outputs.size();
  }

  // The blocks of the finished tree, except those a diagnostic touches.
  void fromTree(TouchTest& touched) {
    hcl::BodyContent top = src_.body().content(topSchema(), none_);
    for (const hcl::BlockView& b : top.blocks()) {
      const hcl::Extent r = b.range();
      if (!touched.touches(r.start.byte, r.end.byte)) block(b);
    }
  }

 private:
  const std::string_view name_;
  const std::string_view text_;
  const hcl::Source& src_;
  Graph& graph_;
  NodeSink& sink_;
  FileNodes& out_;
  std::optional<Lines> lines_;
  // The records of the nodes' bodies, made and dropped node by node, keep
  // what they do not find in the text here while the file is read.
  Store records_;
  hcl::Diagnostics none_;  // native bodies report nothing when listed
  gnode ahead_;            // nameAhead's node, named and left
  std::string localId_;    // nameAhead's id of a local
  size_t outputsLooked_ = 0;      // the outputs lookUpOutputs has seen
  hcl::ReferenceFinder finder_;   // lookUpOutputs'
  std::string addr_;              // lookUpOutputs'
};

// Makes the blocks' nodes as the parser hands them over, and counts the
// blocks. Groups of 32 blocks: a few tens of kilobytes of tree, well inside
// the caches, while the parser's code and the node makers' (each more than
// the instruction cache holds) take turns 32 times less often than block by
// block, which measured slower than reading the finished tree.
class AsParsed final : public hcl::BlockViewSink {
 public:
  explicit AsParsed(NativeBlocks& blocks) : blocks_(blocks) {}
  void block(const hcl::BlockView& b) override {
    ++count_;
    blocks_.block(b);
  }
  // The group's nodes are named (and their index slots asked for) before
  // the first of them is made, and its outputs looked up after, once the
  // index has outgrown the caches (in a smaller one the slots and nodes
  // are mostly there anyway).
  void group(const hcl::BlockView* views, size_t n) override {
    count_ += n;
    if (!blocks_.aheadPays()) {
      for (size_t i = 0; i < n; ++i) blocks_.block(views[i]);
      return;
    }
    heads_.resize(n);
    for (size_t i = 0; i < n; ++i) blocks_.nameAhead(views[i], heads_[i]);
    for (size_t i = 0; i < n; ++i) blocks_.block(views[i], &heads_[i]);
    blocks_.lookUpOutputs();
  }
  size_t batch() const override { return 32; }
  size_t count() const { return count_; }

 private:
  NativeBlocks& blocks_;
  size_t count_ = 0;
  std::vector<NodeFields> heads_;
};

// A native file's nodes, made as the parser hands the blocks over, while
// their trees are in the caches. Whether a diagnostic touches a block is
// known only at the end of the file (the lexer's come last): a file with
// any diagnostic is made again from its finished tree, every node made
// while it was parsed taken back, so that such a file gives exactly what
// the tree gives whatever its diagnostics touch. Files with diagnostics are
// few; the others had every block handed over, none touched.
FileNodes nativeNodesInto(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                          NodeSink& sink, BlockWalk walk) {
  hcl::Source& src = keep.emplace_back();
  FileNodes out;
  if (walk == BlockWalk::AsParsed) {
    const size_t first = sink.list.size();
    const size_t names = graph.names.size();
    const size_t providers = graph.providers.size();
    NativeBlocks blocks(name, text, src, graph, sink, out);
    AsParsed asParsed(blocks);
    src.parseNative(text, std::string(name), asParsed);
    if (src.diags().items.empty() && asParsed.count() == src.native()->body.blocks.size()) return out;
    sink.takeBackFrom(first);
    graph.names.resize(names);
    graph.providers.resize(providers);
    out.outputs.clear();
    out.outputsLooked = false;
    out.outputNodes.clear();
    out.outputMisses.clear();
  } else {
    src = hcl::Source::parse(text, std::string(name), hcl::Syntax::Native);
  }
  out.diags = src.diags();
  TouchTest touched(out.diags);
  NativeBlocks(name, text, src, graph, sink, out).fromTree(touched);
  return out;
}

}  // namespace

FileNodes fileNodesInto(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                        NodeSink& sink, BlockWalk walk) {
  if (hcl::syntaxForName(name) == hcl::Syntax::Json) return jsonNodesInto(name, text, keep, sink);
  return nativeNodesInto(name, text, graph, keep, sink, walk);
}

gnode& NodeList::emplace_back() {
  if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<gnode[]>(kChunk));
  return (*this)[size_++];
}

void NodeList::pop_back() {
  back() = gnode();
  --size_;
}

void NodeSink::name(gnode& g, const hcl::BlockView& block, std::string_view file, std::string_view text) {
  g.text = text;
  g.node.file = file;
  if (nameNode(g, block, strings) && index && !g.node.id.empty()) index->prefetch(g.node.id);
}

gnode& NodeSink::next() {
  gnode& g = list.emplace_back();
  g.exprs.swap(spare);
  return g;
}

void NodeSink::made() {
  gnode& g = list.back();
  if (accept && !accept(g, body)) {
    drop();
  } else if (g.exprs.empty()) {
    spare.swap(g.exprs);
  }
}

void NodeSink::drop() {
  spare.swap(list.back().exprs);
  spare.clear();
  list.pop_back();
}

void NodeSink::takeBackFrom(size_t first) {
  if (takeBack) takeBack(first);
  while (list.size() > first) drop();
}

void RefRun::assign(Store& store, const std::vector<ref>& list) {
  size = list.size();
  data = nullptr;
  if (list.empty()) return;
  data = static_cast<ref*>(store.room(sizeof(ref) * size, alignof(ref)));
  std::uninitialized_copy(list.begin(), list.end(), data);
}

void readFiles(const std::vector<File>& files, Graph& graph, NodeSet& set, const FileDone& done,
               const NodeMade& made, const NodesTakenBack& takenBack, BlockWalk walk, bool records) {
  std::string addr;
  hcl::ReferenceFinder finder;  // the outputs' references
  std::vector<GraphError> duplicates;
  size_t fi = 0;
  // A node is kept in the list where it was made; the first of an address
  // wins, a later one is dropped as soon as it is identified.
  NodeSink sink{set.list, set.strings,
                [&](gnode& n, const NodeBody& body) {
                  if (set.index.emplace(&n)) {
                    if (made) made(n, body, fi);
                    return true;
                  }
                  duplicates.push_back(GraphError{std::string(n.node.file), n.node.line,
                                                  "duplicate address " + std::string(n.node.id)});
                  return false;
                }};
  sink.index = &set.index;
  sink.body.records = records;
  // Only nodes of the file being read are taken back: its duplicates go
  // with them.
  sink.takeBack = [&](size_t first) {
    if (takenBack) takenBack(first);
    for (size_t i = first; i < set.list.size(); ++i) set.index.erase(&set.list[i]);
    duplicates.clear();
  };
  // Room in the index for about one node per 192 bytes of text, so that
  // it is seldom rebuilt as it grows: a rebuild visits every entry and, once
  // the table outgrows the caches, misses on each. Resources with a few
  // attributes take 200 to 400 bytes, variables and locals fewer; the
  // table's 16-byte slots come to a fifth of the text's size at most.
  size_t bytes = 0;
  for (const File& f : files) bytes += f.text.size();
  set.index.reserve(set.index.size() + bytes / 192);
  for (; fi < files.size(); ++fi) {
    const File& file = files[fi];
    const size_t first = set.list.size();
    FileNodes fn = fileNodesInto(file.name, file.text, graph, set.parsed, sink, walk);
    if (fn.diags.hasErrors()) {
      const hcl::Diagnostic& d = fn.diags.items.front();
      GraphError e;
      e.file = file.name;
      e.line = d.subject ? d.subject->start.line : 0;
      e.message = d.detail.empty() ? d.summary : d.summary + ": " + d.detail;
      graph.errors.push_back(std::move(e));
    }
    // A file's syntax error comes before its duplicates.
    for (GraphError& e : duplicates) graph.errors.push_back(std::move(e));
    duplicates.clear();
    // The nodes the file's outputs mention are marked; an address no node
    // has yet is kept, to be looked up once every file is read.
    if (fn.outputsLooked) {
      for (gnode* n : fn.outputNodes) n->node.output = true;
      for (std::string& a : fn.outputMisses) set.outputRefs.insert(std::move(a));
    } else {
      eachOutputAddress(fn.outputs, 0, finder, addr, [&set](const std::string& a) {
        if (gnode* n = set.find(a)) {
          n->node.output = true;
        } else {
          set.outputRefs.insert(a);
        }
      });
    }
    if (done) done(set, first, fi);
  }
}

NodeSet readNodes(const std::vector<File>& files, Graph& graph) {
  NodeSet set;
  readFiles(files, graph, set, nullptr);
  return set;
}

}  // namespace tfh
