#include "helper/graph/nodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "hcl/locate.h"
#include "hcl/parser.h"
#include "helper/graph/catalog.h"
#include "helper/graph/placement.h"
#include "helper/graph/references.h"

namespace tfh {

namespace {

Range byteRange(const hcl::Extent& e) { return Range{e.start.byte, e.end.byte}; }

int32_t lineAt(const hcl::Tokens& tokens, hcl::Offset at) { return hcl::positionAt(tokens, at.byte).line; }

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

// Every attribute of a body and of its nested blocks at any depth.
void allExprs(const hcl::Body& body, std::vector<NodeExpr>& out) {
  std::vector<const hcl::Body*> stack{&body};
  while (!stack.empty()) {
    const hcl::Body* b = stack.back();
    stack.pop_back();
    for (const hcl::Attribute& a : b->attributes) out.push_back(NodeExpr{a.expr, nullptr});
    for (const hcl::Block& nb : b->blocks) stack.push_back(&nb.body);
  }
}

NestedBlock nestedBlock(const hcl::Block& b) {
  NestedBlock n;
  n.range = Range{b.typeRange.start.byte, b.closeBraceRange.end.byte};
  if (b.type == "dynamic" && b.labels.size() == 1) {
    n.name = std::string(b.labels[0].value);
    n.dynamic = true;
    n.attrs = convertAttrs(b.body);
    for (const hcl::Block& content : b.body.blocks) {
      std::vector<Attr> more = convertAttrs(content.body);
      n.attrs.insert(n.attrs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return n;
  }
  n.name = std::string(b.type);
  for (const hcl::Label& l : b.labels) n.labels.emplace_back(l.value);
  n.attrs = convertAttrs(b.body);
  return n;
}

std::vector<std::string_view> labelsOf(const hcl::Block& b) {
  std::vector<std::string_view> out;
  out.reserve(b.labels.size());
  for (const hcl::Label& l : b.labels) out.push_back(l.value);
  return out;
}

bool isOneOf(std::string_view s, std::string_view a, std::string_view b) { return s == a || s == b; }

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<LiteralValue> primitive(const hcl::Value& v) {
  if (v.isNull() || !v.isKnown()) return std::nullopt;
  if (v.isString()) return LiteralValue(v.asString());
  if (v.isBool()) return LiteralValue(v.asBool());
  if (v.isNumber()) {
    // A number beyond the double range has no finite double, and JSON has
    // no spelling for the infinite one: it is not a constant.
    double d = v.asDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return LiteralValue(d);
  }
  return std::nullopt;
}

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
  if (e != std::string_view::npos) std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.end(), exp);
  if (e != std::string_view::npos && text[e + 1] == '-') exp = -exp;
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

std::optional<gnode> newNode(const hcl::Block& block, std::string_view file, std::string_view text,
                             const hcl::Tokens& tokens) {
  gnode g;
  g.text = text;
  GraphNode& n = g.node;
  n.kind = std::string(block.type);
  n.file = std::string(file);
  n.range = Range{block.typeRange.start.byte, block.closeBraceRange.end.byte};
  n.attrs = convertAttrs(block.body);
  n.blocks.reserve(block.body.blocks.size());
  for (const hcl::Block& nb : block.body.blocks) n.blocks.push_back(nestedBlock(nb));
  collectExprs(block.body, {}, g);
  if (!identify(g, labelsOf(block), lineAt(tokens, block.typeRange.start))) return std::nullopt;
  return g;
}

std::vector<gnode> localNodes(const hcl::Block& locals, std::string_view file, std::string_view text,
                              const hcl::Tokens& tokens) {
  std::vector<const hcl::Attribute*> attrs;
  attrs.reserve(locals.body.attributes.size());
  for (const hcl::Attribute& a : locals.body.attributes) attrs.push_back(&a);
  std::stable_sort(attrs.begin(), attrs.end(), [](const hcl::Attribute* a, const hcl::Attribute* b) {
    return a->range.start.byte < b->range.start.byte;
  });
  std::vector<gnode> out;
  out.reserve(attrs.size());
  for (const hcl::Attribute* a : attrs) {
    gnode& g = out.emplace_back();
    g.text = text;
    GraphNode& n = g.node;
    n.id = "local." + std::string(a->name);
    n.kind = n.type = "local";
    n.name = std::string(a->name);
    n.label = "Local";
    n.file = std::string(file);
    n.range = byteRange(a->range);
    n.attrs.push_back(convertAttr(*a));
    n.line = lineAt(tokens, a->range.start);
    g.exprs.push_back(exprAt{a->name, a->name, NodeExpr{a->expr, nullptr}});
  }
  return out;
}

FileNodes fileNodes(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep) {
  if (endsWith(name, ".json")) return jsonNodes(name, text, keep);
  hcl::File& f = keep.native.emplace_back(hcl::parseConfig(text, std::string(name)));
  FileNodes out;
  TouchTest touched(f.diags);
  for (const hcl::Block& b : f.body.blocks) {
    if (touched.touches(b.typeRange.start.byte, b.closeBraceRange.end.byte)) continue;
    const std::string_view type = b.type;
    if (type == "output") {
      allExprs(b.body, out.outputs);
    } else if (type == "variable" && b.labels.size() == 1) {
      graph.names.push_back("var." + std::string(b.labels[0].value));
    } else if (type == "provider" && b.labels.size() == 1) {
      if (const hcl::Attribute* alias = b.body.attribute("alias")) {
        if (auto v = literalValue(*alias->expr))
          graph.providers.push_back(std::string(b.labels[0].value) + "." + defaultText(*v));
      }
    }
    if (type == "locals") {
      for (const hcl::Attribute& a : b.body.attributes) graph.names.push_back("local." + std::string(a.name));
      std::vector<gnode> locals = localNodes(b, name, text, f.tokens);
      out.nodes.insert(out.nodes.end(), std::make_move_iterator(locals.begin()),
                       std::make_move_iterator(locals.end()));
    } else if (std::optional<gnode> n = newNode(b, name, text, f.tokens)) {
      out.nodes.push_back(std::move(*n));
    }
  }
  out.diags = std::move(f.diags);
  return out;
}

NodeSet readNodes(const std::vector<File>& files, Graph& graph) {
  NodeSet set;
  std::string addr;
  for (const File& file : files) {
    FileNodes fn = fileNodes(file.name, file.text, graph, set.parsed);
    if (fn.diags.hasErrors()) {
      const hcl::Diagnostic& d = fn.diags.items.front();
      GraphError e;
      e.file = file.name;
      e.line = d.subject ? d.subject->start.line : 0;
      e.message = d.detail.empty() ? d.summary : d.summary + ": " + d.detail;
      graph.errors.push_back(std::move(e));
    }
    for (const NodeExpr& e : fn.outputs) {
      forEachTraversal(e, file.name, [&](const hcl::ScopeTraversalExpr& t) {
        addrOf(t, addr);
        if (!addr.empty()) set.outputRefs.insert(addr);
      });
    }
    for (gnode& n : fn.nodes) {
      if (set.index.count(n.node.id)) {
        graph.errors.push_back(GraphError{file.name, n.node.line, "duplicate address " + n.node.id});
        continue;
      }
      gnode& kept = set.list.emplace_back(std::move(n));
      set.index.emplace(kept.node.id, &kept);
    }
  }
  return set;
}

}  // namespace tfh
