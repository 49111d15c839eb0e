// The resource graph of a configuration: the records the canvas draws and
// `BuildGraph`, which makes them from the request's files.
//
// Node reading (nodes.h) turns blocks into nodes; reference collection
// (references.h) finds what each node refers to; placement (placement.h)
// puts resources inside subnets and VPCs; expression trees are attached by
// setParts (parts.h). This file ties them together and writes the answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/json_writer.h"
#include "helper/core/result.h"
#include "helper/doc/document.h"

namespace tfh {

// A direct nested block of a node. A `dynamic "x"` block is shown as a block
// named x whose attributes are the dynamic block's own followed by those of
// its content block.
struct NestedBlock {
  std::string name;
  std::vector<std::string> labels;
  Range range;
  std::vector<Attr> attrs;
  bool dynamic = false;
};

struct GraphNode {
  std::string id;    // the node's address, unique within a graph
  std::string kind;  // block type, or "local"
  std::string type;
  std::string name;
  std::string file;
  Range range;
  std::string parent;  // the node this one is drawn inside, or ""
  bool group = false;  // can contain other nodes
  std::string multi;   // "count", "for_each" or ""
  int64_t count = 0;   // literal count, truncated; written when not 0
  std::string service;
  std::string label;
  std::string summary;
  std::vector<Attr> attrs;
  std::vector<NestedBlock> blocks;
  bool output = false;  // some output refers to this node
  int32_t line = 0;     // 1-based line of the block (or local); not written
};

struct GraphEdge {
  std::string from;
  std::string to;
  std::string attr;  // the top-level attribute or nested block holding the reference
  bool operator==(const GraphEdge&) const = default;
};

struct GraphError {
  std::string file;
  int64_t line = 0;  // 1-based; 0 when unknown
  std::string message;
};

struct Graph {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::vector<GraphError> errors;
  std::vector<std::string> names;      // var.x and local.x of native files
  std::vector<std::string> providers;  // name.alias of aliased providers
};

// How the top-level blocks of a native file reach the node makers: as the
// parser hands them over, while their trees are in the caches (what the
// answers use), or from the finished tree. The graph is the same either
// way; the tests hold the two to it.
enum class BlockWalk : uint8_t { AsParsed, FromTree };

// The graph of a file set. Never fails: every problem becomes a GraphError.
Graph BuildGraph(const std::vector<File>& files, BlockWalk walk = BlockWalk::AsParsed);

// graphJson(BuildGraph(files)), made without holding every node's record:
// each node's attributes and blocks are encoded as soon as its file is read.
// writeGraphAnswer writes it as the next value of `w` (the method writes it
// straight into the response).
void writeGraphAnswer(JsonWriter& w, const std::vector<File>& files, BlockWalk walk = BlockWalk::AsParsed);
std::string GraphAnswer(const std::vector<File>& files, BlockWalk walk = BlockWalk::AsParsed);

// JSON forms, keys in record order.
void writeNode(JsonWriter& w, const GraphNode& n);
void writeGraph(JsonWriter& w, const Graph& g);
std::string graphJson(const Graph& g);

}  // namespace tfh
