// Properties of the graph over the sample configurations: every directory
// of ../shared/corpus taken as one file set (its .tf, .tf.json and .tofu
// files, named by their path in the corpus).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "hcl/parser.h"
#include "tests/support/corpus.h"
#include "helper/graph/graph.h"
#include "helper/graph/nodes.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

namespace fs = std::filesystem;

std::string slice(std::string_view text, const Range& r) {
  if (r.start < 0 || r.end > static_cast<int64_t>(text.size()) || r.end < r.start) return "<out of range>";
  return std::string(text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start)));
}

// The ranges of the top-level blocks and of the attributes of locals blocks
// of a native file, read from the parser's tree.
std::set<std::pair<int64_t, int64_t>> nativeRanges(const File& f) {
  std::set<std::pair<int64_t, int64_t>> out;
  hcl::File p = hcl::parseConfig(f.text, std::string(f.name));
  for (const hcl::Block& b : p.body.blocks) {
    out.emplace(b.typeRange.start.byte, b.closeBraceRange.end.byte);
    if (b.type == "locals")
      for (const hcl::Attribute& a : b.body.attributes) out.emplace(a.range.start.byte, a.range.end.byte);
  }
  return out;
}

TEST(GraphCorpus, Properties) {
  const fs::path root = fs::path(TFH_SHARED_DIR) / "corpus";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample configurations at " << root;
  const auto sets = testsupport::corpusFileSets(root);
  ASSERT_FALSE(sets.empty());
  size_t nodes = 0, edges = 0, placed = 0, jsonNodes = 0;
  for (const auto& [dir, files] : sets) {
    SCOPED_TRACE(dir);
    const Graph g = BuildGraph(files);
    std::map<std::string, const File*> byName;
    for (const File& f : files) byName[std::string(f.name)] = &f;

    // Ids are unique; every edge and every parent names a node.
    std::map<std::string, const GraphNode*> byId;
    for (const GraphNode& n : g.nodes) EXPECT_TRUE(byId.emplace(n.id, &n).second) << "node twice: " << n.id;
    for (const GraphEdge& e : g.edges) {
      EXPECT_TRUE(byId.count(e.from)) << "edge from no node: " << e.from;
      EXPECT_TRUE(byId.count(e.to)) << "edge to no node: " << e.to;
      EXPECT_NE(e.from, e.to);
    }
    for (const GraphNode& n : g.nodes) {
      if (n.parent.empty()) continue;
      ++placed;
      auto it = byId.find(n.parent);
      ASSERT_NE(it, byId.end()) << n.id << " placed in no node " << n.parent;
      EXPECT_TRUE(it->second->group) << n.id << " placed in " << n.parent;
      EXPECT_TRUE(it->second->type == "aws_vpc" || it->second->type == "aws_subnet") << n.parent;
    }

    // Each node's range is its block (a local value's, its attribute) in
    // its file; a JSON block's is the opening of its body.
    std::map<std::string, std::set<std::pair<int64_t, int64_t>>> ranges;
    for (const GraphNode& n : g.nodes) {
      ASSERT_TRUE(byName.count(n.file)) << n.file;
      const File& f = *byName[n.file];
      if (n.file.size() > 5 && n.file.substr(n.file.size() - 5) == ".json") {
        ++jsonNodes;
        const std::string s = slice(f.text, n.range);
        EXPECT_TRUE(s == "{" || s == "[") << n.id << ": " << s;
        continue;
      }
      if (!ranges.count(n.file)) ranges[n.file] = nativeRanges(f);
      EXPECT_TRUE(ranges[n.file].count({n.range.start, n.range.end})) << n.id << ": " << slice(f.text, n.range);
      const std::string s = slice(f.text, n.range);
      EXPECT_TRUE(s.starts_with(n.kind == "local" ? n.name : n.kind)) << n.id << ": " << s;
    }

    // Every reference to another node is an edge, unless it names the
    // node's own parent.
    Graph scratch;
    NodeSet set = readNodes(files, scratch);
    std::set<std::tuple<std::string, std::string, std::string>> edgeSet;
    for (const GraphEdge& e : g.edges) edgeSet.emplace(e.from, e.to, e.attr);
    for (const gnode& n : set.list) {
      const GraphNode* answered = byId.at(std::string(n.node.id));
      for (const exprAt& e : n.exprs) {
        hcl::ExprReferences json;
        if (!e.native()) json = e.expr.references();
        for (const hcl::ScopeTraversalExpr* t : e.native() ? hcl::references(e.native()) : json.traversals()) {
          const std::string to = addrOf(*t);
          if (to == n.node.id || !set.find(to) || to == answered->parent) continue;
          EXPECT_TRUE(edgeSet.count({std::string(n.node.id), to, std::string(e.top)}))
              << "missing edge " << n.node.id << " > " << to << " : " << e.top;
        }
      }
    }

    // The answer depends on the request alone, and the method's encoding
    // of it is that of the records.
    const std::string json = graphJson(g);
    EXPECT_EQ(graphJson(BuildGraph(files)), json);
    EXPECT_EQ(GraphAnswer(files), json);
    nodes += g.nodes.size();
    edges += g.edges.size();
  }
  // The corpus is large enough that every property above was exercised.
  EXPECT_GT(nodes, 5000u);
  EXPECT_GT(edges, 5000u);
  EXPECT_GT(placed, 10u);
  EXPECT_GT(jsonNodes, 10u);
}

}  // namespace
}  // namespace tfh
