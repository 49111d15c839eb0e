// Small helpers of the graph tests: a graph from inline files, nodes by id,
// edges and errors as one line of text each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "helper/graph/graph.h"

namespace tfh::testing {

inline Graph graphOf(std::vector<File> files) { return BuildGraph(files); }
inline Graph graphOf(std::string text) { return BuildGraph({File{"main.tf", std::move(text)}}); }

inline const GraphNode* nodeOf(const Graph& g, std::string_view id) {
  for (const GraphNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

inline std::vector<std::string> idsOf(const Graph& g) {
  std::vector<std::string> out;
  for (const GraphNode& n : g.nodes) out.push_back(n.id);
  return out;
}

// "from>to:attr" for every edge, in answer order, joined by blanks.
inline std::string edgesOf(const Graph& g) {
  std::string out;
  for (const GraphEdge& e : g.edges) {
    if (!out.empty()) out += ' ';
    out += e.from + ">" + e.to + ":" + e.attr;
  }
  return out;
}

// "file:line: message" for every error, joined by " | ".
inline std::string errorsOf(const Graph& g) {
  std::string out;
  for (const GraphError& e : g.errors) {
    if (!out.empty()) out += " | ";
    out += e.file + ":" + std::to_string(e.line) + ": " + e.message;
  }
  return out;
}

}  // namespace tfh::testing
