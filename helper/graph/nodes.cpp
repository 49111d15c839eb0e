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
  out.name = std::string(a.name());
  out.range = byteRange(a.range());
  out.valueRange = byteRange(a.valueRange());
  out.kind = "expression";
  if (a.expr().isLiteral()) {
    hcl::EvalResult v = a.expr().evaluate();
    if (!v.diags.hasErrors()) {
      if (auto c = primitive(v.value)) {
        out.kind = "literal";
        out.value = std::move(*c);
      }
    }
  }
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
gnode unidentified(const hcl::BlockView& block, std::string_view file, const hcl::Source& src,
                   hcl::Diagnostics& diags) {
  gnode g;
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
  return g;
}

int32_t lineOf(const hcl::Source& src, int64_t byte) { return src.lineAt(static_cast<uint32_t>(byte)); }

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
  gnode g = unidentified(block, file, src, diags);
  if (!identify(g, block.labels(), lineOf(src, g.node.range.start))) return std::nullopt;
  return g;
}

std::vector<gnode> localNodes(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src) {
  hcl::Diagnostics none;  // locals make nodes in native files only
  hcl::BodyContent c = locals.body().content(anySchema(), none);
  std::vector<const hcl::AttributeView*> attrs;
  attrs.reserve(c.attributes().size());
  for (const hcl::AttributeView& a : c.attributes()) attrs.push_back(&a);
  std::stable_sort(attrs.begin(), attrs.end(), [](const hcl::AttributeView* a, const hcl::AttributeView* b) {
    return a->range().start.byte < b->range().start.byte;
  });
  std::vector<gnode> out;
  out.reserve(attrs.size());
  for (const hcl::AttributeView* a : attrs) {
    gnode& g = out.emplace_back();
    g.text = src.text();
    GraphNode& n = g.node;
    n.id = "local." + std::string(a->name());
    n.kind = n.type = "local";
    n.name = std::string(a->name());
    n.label = "Local";
    n.file = std::string(file);
    n.range = byteRange(a->range());
    n.attrs.push_back(attrOf(*a));
    n.line = lineOf(src, n.range.start);
    g.exprs.push_back(exprAt{a->name(), a->name(), a->expr()});
  }
  return out;
}

FileNodes jsonNodes(std::string_view name, std::string_view text, ParsedFiles& keep) {
  const hcl::Source& src = keep.emplace_back(hcl::Source::parse(text, std::string(name), hcl::Syntax::Json));
  FileNodes out;
  out.diags = src.diags();
  if (src.hasErrors()) return out;
  // Problems of shape (a resource that is not an object of objects, a name
  // given twice) leave the pieces concerned out; they are reported as the
  // file's error, so that a missing node has an explanation.
  hcl::BodyContent top = src.body().content(topSchema(), out.diags);
  for (const hcl::BlockView& b : top.blocks()) {
    gnode g = unidentified(b, name, src, out.diags);
    if (b.type() == "output")
      for (const exprAt& e : g.exprs) out.outputs.push_back(e.expr);
    if (identify(g, b.labels(), lineOf(src, g.node.range.start))) out.nodes.push_back(std::move(g));
  }
  return out;
}

FileNodes fileNodes(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep) {
  if (hcl::syntaxForName(name) == hcl::Syntax::Json) return jsonNodes(name, text, keep);
  const hcl::Source& src = keep.emplace_back(hcl::Source::parse(text, std::string(name), hcl::Syntax::Native));
  FileNodes out;
  out.diags = src.diags();
  TouchTest touched(out.diags);
  hcl::Diagnostics none;  // native bodies report nothing when listed
  hcl::BodyContent top = src.body().content(topSchema(), none);
  for (const hcl::BlockView& b : top.blocks()) {
    const hcl::Extent r = b.range();
    if (touched.touches(r.start.byte, r.end.byte)) continue;
    const std::string_view type = b.type();
    if (type == "locals") {
      std::vector<gnode> locals = localNodes(b, name, src);
      for (const gnode& l : locals) graph.names.push_back("local." + l.node.name);
      out.nodes.insert(out.nodes.end(), std::make_move_iterator(locals.begin()),
                       std::make_move_iterator(locals.end()));
      continue;
    }
    gnode g = unidentified(b, name, src, none);
    if (type == "output") {
      for (const exprAt& e : g.exprs) out.outputs.push_back(e.expr);
    } else if (type == "variable" && b.labelCount() == 1) {
      graph.names.push_back("var." + std::string(b.label(0)));
    } else if (type == "provider" && b.labelCount() == 1) {
      for (const Attr& a : g.node.attrs) {
        if (a.name == "alias" && a.kind == "literal" && a.value)
          graph.providers.push_back(std::string(b.label(0)) + "." + defaultText(*a.value));
      }
    }
    if (identify(g, b.labels(), lineOf(src, g.node.range.start))) out.nodes.push_back(std::move(g));
  }
  return out;
}

void readFiles(const std::vector<File>& files, Graph& graph, NodeSet& set, const FileDone& done) {
  std::string addr;
  for (size_t fi = 0; fi < files.size(); ++fi) {
    const File& file = files[fi];
    FileNodes fn = fileNodes(file.name, file.text, graph, set.parsed);
    if (fn.diags.hasErrors()) {
      const hcl::Diagnostic& d = fn.diags.items.front();
      GraphError e;
      e.file = file.name;
      e.line = d.subject ? d.subject->start.line : 0;
      e.message = d.detail.empty() ? d.summary : d.summary + ": " + d.detail;
      graph.errors.push_back(std::move(e));
    }
    for (const hcl::ExprView& e : fn.outputs) {
      const hcl::ExprReferences refs = e.references();
      for (const hcl::ScopeTraversalExpr* t : refs.traversals()) {
        addrOf(*t, addr);
        if (!addr.empty()) set.outputRefs.insert(addr);
      }
    }
    const size_t first = set.list.size();
    for (gnode& n : fn.nodes) {
      gnode& kept = set.list.emplace_back(std::move(n));
      if (set.index.emplace(kept.node.id, &kept).second) continue;
      graph.errors.push_back(GraphError{std::string(file.name), kept.node.line, "duplicate address " + kept.node.id});
      set.list.pop_back();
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
