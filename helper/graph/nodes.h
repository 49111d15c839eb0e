// Node reading: the blocks of a file set turned into graph nodes, indexed by
// address. The edit operations use the same index to resolve references.
//
//   NodeSet set = readNodes(files, scratch);  // scratch gets errors, names, providers
//   if (gnode* n = set.find("aws_instance.web")) ...
//
// Nodes keep views into the parsed files (expressions, names), which the
// NodeSet owns; the request's files must outlive it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hcl/body_view.h"
#include "hcl/value.h"
#include "helper/core/file.h"
#include "helper/graph/address_index.h"
#include "helper/graph/graph.h"
#include "helper/catalog/string_table.h"

namespace tfh {

// An expression found in a node, in the syntax of its file: `top` is the
// top-level attribute, or the top-level nested block that holds it; `name`
// the attribute's own name.
struct exprAt {
  std::string_view top;
  std::string_view name;
  hcl::ExprView expr;
};

struct gnode;

// A reference from a node to another node (`to` is that node's id; `node`
// the node itself once it is known, so that no pass looks it up again).
struct ref {
  std::string_view top;
  std::string_view name;
  std::string_view to;
  const gnode* node = nullptr;
};

// A node under construction.
struct gnode {
  GraphNode node;
  std::vector<exprAt> exprs;
  std::vector<ref> refs;
  std::string_view text;  // the whole text of the node's file
  size_t at = 0;          // position in the node list, for the builder's tables by node
};

// The address a node is indexed by.
struct NodeId {
  std::string_view operator()(const gnode* n) const { return n->node.id; }
};

// The parses that nodes point into, kept for as long as the nodes.
using ParsedFiles = std::deque<hcl::Source>;

// The nodes of a file set: the list in file order (source order within a
// file), the index by id, and the addresses that outputs mention.
struct NodeSet {
  std::deque<gnode> list;  // a deque: the index points into it
  AddressIndex<gnode*, NodeId> index;
  std::unordered_set<std::string, StringHash, std::equal_to<>> outputRefs;
  ParsedFiles parsed;

  NodeSet() = default;
  NodeSet(NodeSet&&) = default;
  NodeSet& operator=(NodeSet&&) = default;

  gnode* find(std::string_view id) const {
    gnode* const* n = index.find(id);
    return n ? *n : nullptr;
  }
};

// What one file gives.
struct FileNodes {
  std::vector<gnode> nodes;
  std::vector<hcl::ExprView> outputs;  // the expressions of output blocks
  hcl::Diagnostics diags;
};

// Every node of the files, in request order; the first node of an address
// wins and later ones become "duplicate address" errors. Syntax errors (one
// per file), names and providers go into `graph`. The nodes have their
// expressions; their `refs` are left to collectRefs (references.h).
NodeSet readNodes(const std::vector<File>& files, Graph& graph);

// What readFiles calls after each file: the nodes the file added are
// set.list[first...], its parse is set.parsed.back(), `file` its position
// in the request.
using FileDone = std::function<void(NodeSet& set, size_t first, size_t file)>;

// What readFiles calls for each node it keeps, as soon as the node is in
// the list and the index (set.list.back()), while its parse is there: the
// nodes of the file after it are not there yet.
using NodeMade = std::function<void(gnode& node, size_t file)>;

// What readFiles calls when the nodes it gave `made` from set.list[first]
// on, all of the file being read, are taken back: they were made as the
// parser handed their blocks over, and the file turned out to have
// diagnostics (known only at its end), so it is made again from its
// finished tree. Whatever `made` kept of those nodes is to be undone.
using NodesTakenBack = std::function<void(size_t first)>;

// readNodes one file at a time: `done` (when given) sees each file's nodes
// while its parse is there, and may drop the parse or the expressions of
// nodes it has finished with; `made` (when given) sees each node, and
// `takenBack` hears of those taken back again.
void readFiles(const std::vector<File>& files, Graph& graph, NodeSet& set, const FileDone& done,
               const NodeMade& made = nullptr, const NodesTakenBack& takenBack = nullptr,
               BlockWalk walk = BlockWalk::AsParsed);

// Where the nodes of a file go as they are made: each is built in its
// place at the end of `list`, and kept there when `accept` (if set) takes
// it. Nodes are large: this saves moving each into the list.
struct NodeSink {
  std::deque<gnode>& list;
  std::function<bool(gnode&)> accept;
  // Undoes what `accept` did for the nodes kept from list[first] on.
  std::function<void(size_t first)> takeBack = nullptr;
  // list.back() is a finished node: kept, or dropped when refused.
  void made();
  // The nodes kept from list[first] on leave the list again, `takeBack`
  // having undone their acceptance.
  void takeBackFrom(size_t first);
};

// The nodes of one file; a name ending in ".json" is read as JSON syntax.
// The parse is kept in `keep`. A native file's blocks are made into nodes
// as `walk` says; the nodes are the same either way.
FileNodes fileNodes(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                    BlockWalk walk = BlockWalk::AsParsed);
// The same with the nodes given to `sink` (the result's `nodes` is empty).
// Made as the parser hands the blocks over, a native file's nodes are given
// to the sink before its diagnostics are known; should it have any, every
// node of the file is taken back (the sink's takeBackFrom) and the file
// read again from its finished tree.
FileNodes fileNodesInto(std::string_view name, std::string_view text, Graph& graph, ParsedFiles& keep,
                        NodeSink& sink, BlockWalk walk = BlockWalk::AsParsed);

// The nodes of one `.tf.json` file: no nodes when the JSON has errors.
FileNodes jsonNodes(std::string_view name, std::string_view text, ParsedFiles& keep);
FileNodes jsonNodesInto(std::string_view name, std::string_view text, ParsedFiles& keep, NodeSink& sink);

// One node per attribute of a native `locals` block.
std::vector<gnode> localNodes(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src);

// The node of a top-level block of either syntax; nothing for blocks that
// make no node. Problems of a JSON body's shape go into `diags`.
std::optional<gnode> newNode(const hcl::BlockView& block, std::string_view file, const hcl::Source& src,
                             hcl::Diagnostics& diags);

// Fills the identity fields of a node whose kind and attributes are set;
// false when the block makes no node (unknown type, wrong label count).
bool identify(gnode& g, const std::vector<std::string_view>& labels, int32_t line);

// `primitive` (a value's constant) is the document model's (document.h).

// A value's default text: a string unchanged, a bool as true or false, a
// number in its shortest form that reads back, in exponent form (1e+06)
// when its decimal exponent is below -4 or at least 6.
std::string defaultText(const LiteralValue& v);

}  // namespace tfh
