#include "helper/graph/nodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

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

// The attribute record of a view. A native attribute is converted as the
// document model converts it; a JSON property is a literal when it
// evaluates to a constant.
Attr attrOf(const hcl::AttributeView& a) {
  if (const hcl::Attribute* native = a.native()) return convertAttr(*native);
  Attr out;
  out.name = a.name();
  out.range = byteRange(a.range());
  out.valueRange = byteRange(a.valueRange());
  out.kind = "expression";
  std::optional<LiteralValue> c;
  if (a.expr().isLiteral()) {
    hcl::EvalResult v = a.expr().evaluate();
    if (!v.diags.hasErrors()) c = primitive(v.value);
  }
  if (c) {
    out.kind = "literal";
    out.value = viewOf(*c);
  }
  out.ownStrings();
  return out;
}

std::vector<Attr> attrsOf(const hcl::BodyContent& c) {
  std::vector<Attr> out;
  out.reserve(c.attributes().size());
  for (const hcl::AttributeView& a : c.attributes()) out.push_back(attrOf(a));
  return out;
}

void appendAttrs(std::vector<Attr>& to, const hcl::BodyContent& c) {
  for (const hcl::AttributeView& a : c.attributes()) to.push_back(attrOf(a));
}

NestedBlock nestedBlock(const hcl::BlockView& b) {
  hcl::Diagnostics none;  // nested blocks are native: nothing is reported
  hcl::BodyContent c = b.body().content(anySchema(), none);
  NestedBlock n;
  n.range = byteRange(b.range());
  if (b.type() == "dynamic" && b.labelCount() == 1) {
    n.name = std::string(b.label(0));
    n.dynamic = true;
    n.attrs = attrsOf(c);
    for (const hcl::BlockView& content : c.blocks()) appendAttrs(n.attrs, content.body().content(anySchema(), none));
    return n;
  }
  n.name = std::string(b.type());
  for (std::string_view l : b.labels()) n.labels.emplace_back(l);
  n.attrs = attrsOf(c);
  return n;
}

bool isOneOf(std::string_view s, std::string_view a, std::string_view b) { return s == a || s == b; }

// A node before `identify`: kind, file, range, attributes, nested blocks and
// expressions.
void unidentified(gnode& g, const hcl::BlockView& block, std::string_view file, const hcl::Source& src,
                  hcl::Diagnostics& diags) {
  g.text = src.text();
  GraphNode& n = g.node;
  n.kind = std::string(block.type());
  n.file = std::string(file);
  // A JSON block has no braces of its own to span: it is placed by its
  // definition, the body object's opening brace.
  n.range = byteRange(block.native() ? block.range() : block.defRange());
  hcl::BodyContent c = block.body().content(anySchema(), diags);
  n.attrs = attrsOf(c);
  n.blocks.reserve(c.blocks().size());
  for (const hcl::BlockView& nb : c.blocks()) n.blocks.push_back(nestedBlock(nb));
  collectExprs(c, {}, g);
}

int32_t lineOf(const hcl::Source& src, int64_t byte) { return src.lineAt(static_cast<uint32_t>(byte)); }

// Lines of the nodes of one file, which come in source order: a native
// file's line breaks are counted on from the previous node rather than
// looked up in the tokens (a search per node through memory the rest of
// the build has long left).
class Lines {
 public:
  explicit Lines(const hcl::Source& src) : src_(src), native_(src.native() != nullptr), text_(src.text()) {}
  int32_t at(int64_t byte) {
    if (!native_ || byte < at_ || byte > static_cast<int64_t>(text_.size())) return lineOf(src_, byte);
    line_ += static_cast<int32_t>(std::count(text_.begin() + at_, text_.begin() + byte, '\n'));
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
              NodeSink& sink, Graph* graph);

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

bool identify(gnode& g, const std::vector<std::string_view>& labels, int32_t line) {
  GraphNode& n = g.node;
  n.line = line;
  const std::string& kind = n.kind;
  const size_t nl = labels.size();
  auto set = [&](std::string id, std::string_view type, std::string_view name, std::string_view label) {
    n.id = std::move(id);
    n.type = std::string(type);
    n.name = std::string(name);
    n.label = std::string(label);
  };
  if (isOneOf(kind, "resource", "data") && nl == 2) {
    std::string id = kind == "data" ? "data." : "";
    id.append(labels[0]).append(".").append(labels[1]);
    Description d = describe(labels[0], n.attrs);
    set(std::move(id), labels[0], labels[1], d.label);
    n.service = std::move(d.service);
    n.summary = std::move(d.summary);
    n.group = kind == "resource" &&
              std::find(groupTypes().begin(), groupTypes().end(), labels[0]) != groupTypes().end();
  } else if (kind == "module" && nl == 1) {
    set("module." + std::string(labels[0]), "module", labels[0], "Module");
    n.summary = literalText(n.attrs, "source");
  } else if (isOneOf(kind, "variable", "output") && nl == 1) {
    const bool var = kind == "variable";
    set((var ? "var." : "output.") + std::string(labels[0]), kind, labels[0], var ? "Variable" : "Output");
  } else if (kind == "provider" && nl == 1) {
    std::string name(labels[0]);
    std::string alias = literalText(n.attrs, "alias");
    if (!alias.empty()) name.append(".").append(alias);
    set("provider." + name, "provider", name, "Provider");
    n.summary = literalText(n.attrs, "region");
  } else if (kind == "terraform" && nl == 0) {
    set("terraform." + n.file, "terraform", n.file, "Terraform");
    n.summary = literalText(n.attrs, "required_version");
  } else {
    return false;
  }
  for (const Attr& a : n.attrs) {
    if (a.name != "count" && a.name != "for_each") continue;
    n.multi = a.name;
    if (a.name == "count" && a.kind == "literal" && a.value)
      if (const double* d = std::get_if<double>(&*a.value)) n.count = truncatedCount(*d);
  }
  return true;
}

std::optional<gnode> newNode(const hcl::BlockView& block, std::string_view file, const hcl::Source& src,
                             hcl::Diagnostics& diags) {
  gnode g;
  unidentified(g, block, file, src, diags);
  if (!identify(g, block.labels(), lineOf(src, g.node.range.start))) return std::nullopt;
  return g;
}

namespace {

// Collects a sink's nodes into a vector, for the callers that want one.
struct Collected {
  std::deque<gnode> list;
  NodeSink sink{list, nullptr};
  std::vector<gnode> take() {
    return std::vector<gnode>(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
};

}  // namespace

std::vector<gnode> localNodes(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src) {
  Lines lines(src);
  Collected out;
  localsOf(locals, file, src, lines, out.sink, nullptr);
  return out.take();
}

namespace {

// Each local's node goes to the sink as it is made; its name (when a graph
// is given) to the graph's names.
void localsOf(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src, Lines& lines,
              NodeSink& sink, Graph* graph) {
  hcl::Diagnostics none;  // locals make nodes in native files only
  hcl::BodyContent c = locals.body().content(anySchema(), none);
  std::vector<const hcl::AttributeView*> attrs;
  attrs.reserve(c.attributes().size());
  for (const hcl::AttributeView& a : c.attributes()) attrs.push_back(&a);
  std::stable_sort(attrs.begin(), attrs.end(), [](const hcl::AttributeView* a, const hcl::AttributeView* b) {
    return a->range().start.byte < b->range().start.byte;
  });
  for (const hcl::AttributeView* a : attrs) {
    if (graph) graph->names.push_back("local." + std::string(a->name()));
    gnode& g = sink.list.emplace_back();
    g.text = src.text();
    GraphNode& n = g.node;
    n.id = "local." + std::string(a->name());
    n.kind = n.type = "local";
    n.name = std::string(a->name());
    n.label = "Local";
    n.file = std::string(file);
    n.range = byteRange(a->range());
    n.attrs.push_back(attrOf(*a));
    n.line = lines.at(n.range.start);
    g.exprs.push_back(exprAt{a->name(), a->name(), a->expr()});
    sink.made();
  }
}

}  // namespace

FileNodes jsonNodes(std::string_view name, std::string_view text, ParsedFiles& keep) {
  Collected nodes;
  FileNodes out = jsonNodesInto(name, text, keep, nodes.sink);
  out.nodes = nodes.take();
  return out;
}

FileNodes jsonNodesInto(std::string_view name, std::string_view text, ParsedFiles& keep, NodeSink& sink) {
  const hcl::Source& src = keep.emplace_back(hcl::Source::parse(text, std::string(name), hcl::Syntax::Json));
  FileNodes out;
  out.diags = src.diags();
  if (src.hasErrors()) return out;
  // Problems of shape (a resource that is not an object of objects, a name
  // given twice) leave the pieces concerned out; they are reported as the
  // file's error, so that a missing node has an explanation.
  hcl::BodyContent top = src.body().content(topSchema(), out.diags);
  for (const hcl::BlockView& b : top.blocks()) {
    gnode& g = sink.list.emplace_back();
    unidentified(g, b, name, src, out.diags);
    if (b.type() == "output")
      for (const exprAt& e : g.exprs) out.outputs.push_back(e.expr);
    if (identify(g, b.labels(), lineOf(src, g.node.range.start))) {
      sink.made();
    } else {
      sink.list.pop_back();
    }
  }
  return out;
}

FileNodes fileNodes(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                    BlockWalk walk) {
  Collected nodes;
  FileNodes out = fileNodesInto(name, text, graph, keep, nodes.sink, walk);
  out.nodes = nodes.take();
  return out;
}

namespace {

// The top-level blocks of one native file made into nodes, one at a time in
// source order, whether the parser hands each over as it finishes it or
// they are read from the finished tree.
class NativeBlocks {
 public:
  NativeBlocks(std::string_view name, const hcl::Source& src, Graph& graph, NodeSink& sink, FileNodes& out)
      : name_(name), src_(src), graph_(graph), sink_(sink), out_(out) {}

  void block(const hcl::BlockView& b) {
    // Made with the first block: before the parse has begun the Source has
    // no text to count lines in.
    if (!lines_) lines_.emplace(src_);
    Lines& lines = *lines_;
    const std::string_view type = b.type();
    if (type == "locals") {
      localsOf(b, name_, src_, lines, sink_, &graph_);
      return;
    }
    gnode& g = sink_.list.emplace_back();
    unidentified(g, b, name_, src_, none_);
    if (type == "output") {
      for (const exprAt& e : g.exprs) out_.outputs.push_back(e.expr);
    } else if (type == "variable" && b.labelCount() == 1) {
      graph_.names.push_back("var." + std::string(b.label(0)));
    } else if (type == "provider" && b.labelCount() == 1) {
      for (const Attr& a : g.node.attrs) {
        if (a.name == "alias" && a.kind == "literal" && a.value)
          graph_.providers.push_back(std::string(b.label(0)) + "." + defaultText(valueOf(*a.value)));
      }
    }
    if (identify(g, b.labels(), lines.at(g.node.range.start))) {
      sink_.made();
    } else {
      sink_.list.pop_back();
    }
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
  const hcl::Source& src_;
  Graph& graph_;
  NodeSink& sink_;
  FileNodes& out_;
  std::optional<Lines> lines_;
  hcl::Diagnostics none_;  // native bodies report nothing when listed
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
  size_t batch() const override { return 32; }
  size_t count() const { return count_; }

 private:
  NativeBlocks& blocks_;
  size_t count_ = 0;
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
    NativeBlocks blocks(name, src, graph, sink, out);
    AsParsed asParsed(blocks);
    src.parseNative(text, std::string(name), asParsed);
    if (src.diags().items.empty() && asParsed.count() == src.native()->body.blocks.size()) return out;
    sink.takeBackFrom(first);
    graph.names.resize(names);
    graph.providers.resize(providers);
    out.outputs.clear();
  } else {
    src = hcl::Source::parse(text, std::string(name), hcl::Syntax::Native);
  }
  out.diags = src.diags();
  TouchTest touched(out.diags);
  NativeBlocks(name, src, graph, sink, out).fromTree(touched);
  return out;
}

}  // namespace

FileNodes fileNodesInto(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                        NodeSink& sink, BlockWalk walk) {
  if (hcl::syntaxForName(name) == hcl::Syntax::Json) return jsonNodesInto(name, text, keep, sink);
  return nativeNodesInto(name, text, graph, keep, sink, walk);
}

void NodeSink::made() {
  if (accept && !accept(list.back())) list.pop_back();
}

void NodeSink::takeBackFrom(size_t first) {
  if (takeBack) takeBack(first);
  while (list.size() > first) list.pop_back();
}

void readFiles(const std::vector<File>& files, Graph& graph, NodeSet& set, const FileDone& done,
               const NodeMade& made, const NodesTakenBack& takenBack, BlockWalk walk) {
  std::string addr;
  std::vector<GraphError> duplicates;
  size_t fi = 0;
  // A node is kept in the list where it was made; the first of an address
  // wins, a later one is dropped as soon as it is identified.
  NodeSink sink{set.list, [&](gnode& n) {
                  if (set.index.emplace(&n)) {
                    if (made) made(n, fi);
                    return true;
                  }
                  duplicates.push_back(GraphError{std::string(n.node.file), n.node.line,
                                                  "duplicate address " + n.node.id});
                  return false;
                },
                // Only nodes of the file being read are taken back: its
                // duplicates go with them.
                [&](size_t first) {
                  if (takenBack) takenBack(first);
                  for (size_t i = first; i < set.list.size(); ++i) set.index.erase(&set.list[i]);
                  duplicates.clear();
                }};
  // Room in the index for about one node per few hundred bytes of text, so
  // that it is seldom rebuilt as it grows (a rebuild visits every entry).
  size_t bytes = 0;
  for (const File& f : files) bytes += f.text.size();
  set.index.reserve(set.index.size() + bytes / 512);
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
    for (const hcl::ExprView& e : fn.outputs) {
      const hcl::ExprReferences refs = e.references();
      for (const hcl::ScopeTraversalExpr* t : refs.traversals()) {
        addrOf(*t, addr);
        if (!addr.empty()) set.outputRefs.insert(addr);
      }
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
