#include "helper/graph/graph.h"

#include <algorithm>
#include <tuple>

#include "helper/graph/nodes.h"
#include "helper/graph/parts.h"
#include "helper/graph/placement.h"
#include "helper/graph/references.h"

namespace tfh {

namespace {

bool isPlaced(std::string_view kind) { return kind == "resource" || kind == "data" || kind == "module"; }

void writeStrings(JsonWriter& w, const std::vector<std::string>& list) {
  w.beginArray();
  for (const std::string& s : list) w.string(s);
  w.endArray();
}

void writeAttrs(JsonWriter& w, const std::vector<Attr>& attrs) {
  w.beginArray();
  for (const Attr& a : attrs) writeAttr(w, a);
  w.endArray();
}

void writeNested(JsonWriter& w, const NestedBlock& b) {
  w.beginObject();
  w.key("name");
  w.string(b.name);
  w.key("labels");
  writeStrings(w, b.labels);
  w.key("range");
  writeRange(w, b.range);
  w.key("attrs");
  writeAttrs(w, b.attrs);
  if (b.dynamic) {
    w.key("dynamic");
    w.boolean(true);
  }
  w.endObject();
}

}  // namespace

Graph BuildGraph(const std::vector<File>& files) {
  Graph g;
  NodeSet set = readNodes(files, g);
  const ForEachTest forEach = forEachIn(set);
  for (gnode& n : set.list) {
    collectRefs(n, set);
    setParts(n, n.text, forEach);
  }
  // Placement reads the kinds, types and references of other nodes: every
  // node is placed before any is moved into the answer.
  for (gnode& n : set.list) {
    GraphNode& node = n.node;
    if (isPlaced(node.kind)) node.parent = std::string(placement(n, set));
    node.output = set.outputRefs.count(node.id) > 0;
    for (const ref& r : n.refs) {
      if (r.to == node.parent) continue;
      g.edges.push_back(GraphEdge{node.id, std::string(r.to), std::string(r.top)});
    }
  }
  g.nodes.reserve(set.list.size());
  for (gnode& n : set.list) g.nodes.push_back(std::move(n.node));

  std::sort(g.providers.begin(), g.providers.end());
  std::sort(g.names.begin(), g.names.end());
  g.names.erase(std::unique(g.names.begin(), g.names.end()), g.names.end());
  std::stable_sort(g.nodes.begin(), g.nodes.end(), [](const GraphNode& a, const GraphNode& b) {
    if (int c = a.file.compare(b.file)) return c < 0;
    return a.range.start < b.range.start;
  });
  // Edges of one node are unique by (to, attr); ids are unique across
  // nodes, so the repeats left after sorting are exactly those within a node.
  std::sort(g.edges.begin(), g.edges.end(), [](const GraphEdge& a, const GraphEdge& b) {
    return std::tie(a.from, a.to, a.attr) < std::tie(b.from, b.to, b.attr);
  });
  g.edges.erase(std::unique(g.edges.begin(), g.edges.end()), g.edges.end());
  return g;
}

void writeNode(JsonWriter& w, const GraphNode& n) {
  w.beginObject();
  w.key("id");
  w.string(n.id);
  w.key("kind");
  w.string(n.kind);
  w.key("type");
  w.string(n.type);
  w.key("name");
  w.string(n.name);
  w.key("file");
  w.string(n.file);
  w.key("range");
  writeRange(w, n.range);
  w.key("parent");
  w.string(n.parent);
  w.key("group");
  w.boolean(n.group);
  w.key("multi");
  w.string(n.multi);
  if (n.count != 0) {
    w.key("count");
    w.integer(n.count);
  }
  w.key("service");
  w.string(n.service);
  w.key("label");
  w.string(n.label);
  w.key("summary");
  w.string(n.summary);
  w.key("attrs");
  writeAttrs(w, n.attrs);
  w.key("blocks");
  w.beginArray();
  for (const NestedBlock& b : n.blocks) writeNested(w, b);
  w.endArray();
  if (n.output) {
    w.key("output");
    w.boolean(true);
  }
  w.endObject();
}

void writeGraph(JsonWriter& w, const Graph& g) {
  w.beginObject();
  w.key("nodes");
  w.beginArray();
  for (const GraphNode& n : g.nodes) writeNode(w, n);
  w.endArray();
  w.key("edges");
  w.beginArray();
  for (const GraphEdge& e : g.edges) {
    w.beginObject();
    w.key("from");
    w.string(e.from);
    w.key("to");
    w.string(e.to);
    w.key("attr");
    w.string(e.attr);
    w.endObject();
  }
  w.endArray();
  w.key("errors");
  w.beginArray();
  for (const GraphError& e : g.errors) {
    w.beginObject();
    w.key("file");
    w.string(e.file);
    w.key("line");
    w.integer(e.line);
    w.key("message");
    w.string(e.message);
    w.endObject();
  }
  w.endArray();
  w.key("names");
  writeStrings(w, g.names);
  w.key("providers");
  writeStrings(w, g.providers);
  w.endObject();
}

std::string graphJson(const Graph& g) {
  JsonWriter w;
  writeGraph(w, g);
  return w.take();
}

}  // namespace tfh
