// Node reading: the blocks of a file set turned into graph nodes, indexed by
// address. The edit operations use the same index to resolve references.
//
//   NodeSet set = readNodes(files, scratch);  // scratch gets errors, names, providers
//   if (gnode* n = set.find("aws_instance.web")) ...
//
// Nodes keep views into the request's files (names), the parsed files
// (expressions) and the NodeSet's store (composed ids): the request's files
// must outlive the NodeSet, which owns the rest.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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
  hcl::ExprView expr;               // read through the views (a JSON one always)
  const hcl::Expr* tree = nullptr;  // or a native one read from its block's tree
  // The native tree of the expression; null for a JSON one.
  const hcl::Expr* native() const { return tree ? tree : expr.native(); }
};

struct gnode;

// Whether `s` lies inside `text`. The addresses are compared as integers:
// comparing pointers into different objects has no meaning in the language.
inline bool within(std::string_view s, std::string_view text) {
  const auto at = reinterpret_cast<std::uintptr_t>(s.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  return at >= begin && at - begin <= text.size() && s.size() <= text.size() - (at - begin);
}

// A reference from a node to another node (`to` is that node's id; `node`
// the node itself once it is known, so that no pass looks it up again).
// `link` tells placement what it may read the reference as (the bits of
// placement.h's PlaceLink), worked out while the attribute's name and the
// target are at hand: placement then compares no names and reads no
// target.
struct ref {
  std::string_view top;
  std::string_view name;
  std::string_view to;
  const gnode* node = nullptr;
  uint8_t link = 0;
};

// A node's references, a run in the node set's store: the references of
// all nodes are held until placement, and one allocation each would cost
// more than the few references themselves.
struct RefRun {
  ref* data = nullptr;
  size_t size = 0;

  ref* begin() const { return data; }
  ref* end() const { return data + size; }
  bool empty() const { return size == 0; }
  // A copy of `list` in `store`.
  void assign(Store& store, const std::vector<ref>& list);
};

// What the build reads of a node. The strings are views: into the
// request's texts (file names, labels spelled verbatim) or the node set's
// store (ids, which are composed, and strings the parse decoded), so a
// node allocates nothing of its own for them.
struct NodeFields {
  std::string_view id;    // the node's address, unique within a graph
  std::string_view kind;  // block type, or "local"
  std::string_view type;
  std::string_view name;
  std::string_view file;
  Range range;
  std::string_view parent;  // the node this one is drawn inside, or ""
  std::string_view multi;   // "count", "for_each" or ""
  bool output = false;      // some output refers to this node
  int32_t line = 0;         // 1-based line of the block (or local)
};

// A node under construction.
struct gnode {
  NodeFields node;
  std::vector<exprAt> exprs;
  RefRun refs;
  std::string_view text;  // the whole text of the node's file
  size_t at = 0;          // position in the node list, for the builder's tables by node
};

// A direct nested block of the node being made, as a run of NodeBody's
// lists (see NestedBlock).
struct BodyBlock {
  std::string_view name;
  size_t labels = 0, labelsEnd = 0;  // in NodeBody::labels
  Range range;
  size_t attrs = 0, attrsEnd = 0;  // in NodeBody::blockAttrs and blockTrees
  bool dynamic = false;
};

// What a node shows besides its fields, while it is made: the records of
// its attributes and nested blocks are views into its file's text, its
// parse and the reader's store of the file, and last until the reader
// makes the next node. The lists keep their room from node to node.
//
// A reader whose caller writes native attributes from their trees (the
// streamed answer) makes no records of them: with `records` off, a native
// node's body has its trees alone (`treesOnly`), and what the node's
// identity reads of its attributes is read from the trees. JSON nodes,
// which have no trees, always have their records.
struct NodeBody {
  bool records = true;     // whether native nodes get records; kept by clear()
  bool treesOnly = false;  // this node's attrs and blockAttrs are empty, its trees not
  std::string service;
  std::string label;
  std::string summary;
  bool group = false;  // can contain other nodes
  int64_t count = 0;   // literal count, truncated
  std::vector<Attr> attrs;
  std::vector<BodyBlock> blocks;
  std::vector<std::string_view> labels;
  std::vector<Attr> blockAttrs;
  // A native node's attributes in its parse, one for each record of
  // `attrs` and of `blockAttrs` when there are records (empty for a JSON
  // node): what the answer is written from.
  std::vector<const hcl::Attribute*> trees;
  std::vector<const hcl::Attribute*> blockTrees;
  // The room of the walk over nested bodies that finds the expressions.
  std::vector<std::pair<const hcl::Body*, std::string_view>> walk;

  void clear();
  // The constant of the first attribute named `name` that holds one (a
  // string, bool or number), from the records or the trees; nothing when
  // none does.
  std::optional<LiteralValue> literal(std::string_view name) const;
  List<std::string_view> labelsOf(const BodyBlock& b) const;
  List<Attr> attrsOf(const BodyBlock& b) const;
  // The trees of b's attributes (those of attrsOf(b) when the body has
  // records); empty for a JSON node.
  List<const hcl::Attribute*> treesOf(const BodyBlock& b) const;
};

// The node's record with copies of all it shows, for the callers that keep
// records beyond the request (BuildGraph); parent and output mark are left
// to the caller. The body must have its records (not treesOnly).
GraphNode recordOf(const gnode& g, const NodeBody& body);

// Nodes in the order they were made. A node stays where it was made (the
// index and the references point at it), and the nodes are allocated many
// at a time: a deque's blocks of 512 bytes would hold two.
class NodeList {
 public:
  NodeList() = default;
  NodeList(NodeList&&) noexcept = default;
  NodeList& operator=(NodeList&&) noexcept = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  gnode& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const gnode& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  gnode& back() { return (*this)[size_ - 1]; }
  // A node in its first state at the end.
  gnode& emplace_back();
  // Drops the last node (its place returns to its first state).
  void pop_back();

  template <class List, class Node>
  class Iter {
   public:
    Iter(List* list, size_t at) : list_(list), at_(at) {}
    Node& operator*() const { return (*list_)[at_]; }
    Node* operator->() const { return &(*list_)[at_]; }
    Iter& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iter& o) const { return at_ == o.at_; }

   private:
    List* list_;
    size_t at_;
  };
  using iterator = Iter<NodeList, gnode>;
  using const_iterator = Iter<const NodeList, const gnode>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  static constexpr size_t kChunk = 128;
  std::vector<std::unique_ptr<gnode[]>> chunks_;
  size_t size_ = 0;
};

// The address a node is indexed by.
struct NodeId {
  std::string_view operator()(const gnode* n) const { return n->node.id; }
};

// The parses that nodes point into, kept for as long as the nodes.
using ParsedFiles = std::deque<hcl::Source>;

// The nodes of a file set: the list in file order (source order within a
// file), the index by id, the addresses that outputs mention which no node
// had when the output was read (the nodes that outputs mention are marked
// `output` as soon as both are read), and the store of the nodes' strings.
struct NodeSet {
  NodeList list;
  AddressIndex<gnode*, NodeId> index;
  std::unordered_set<std::string, StringHash, std::equal_to<>> outputRefs;
  ParsedFiles parsed;
  Store strings;

  NodeSet() = default;
  NodeSet(NodeSet&&) = default;
  NodeSet& operator=(NodeSet&&) = default;

  gnode* find(std::string_view id) const {
    gnode* const* n = index.find(id);
    return n ? *n : nullptr;
  }
};

// What one file gives. The nodes' strings are kept in `strings` (for the
// callers that take the nodes as a list).
struct FileNodes {
  std::vector<gnode> nodes;
  std::vector<exprAt> outputs;  // the expressions of output blocks
  hcl::Diagnostics diags;
  Store strings;
  // The outputs' references looked up in the sink's index as the blocks
  // were handed over (`outputsLooked`): the nodes found, to be marked once
  // the file is kept, and the addresses no node had then.
  bool outputsLooked = false;
  std::vector<gnode*> outputNodes;
  std::vector<std::string> outputMisses;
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
// the list and the index (set.list.back()), while its parse and its body
// are there: the nodes of the file after it are not there yet.
using NodeMade = std::function<void(gnode& node, const NodeBody& body, size_t file)>;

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
// `records` off gives `made` native bodies without records (NodeBody).
void readFiles(const std::vector<File>& files, Graph& graph, NodeSet& set, const FileDone& done,
               const NodeMade& made = nullptr, const NodesTakenBack& takenBack = nullptr,
               BlockWalk walk = BlockWalk::AsParsed, bool records = true);

// Where the nodes of a file go as they are made: each is built in its
// place at the end of `list`, and kept there when `accept` (if set) takes
// it; its strings go to `strings`, its body to `body`. Nodes are many:
// this saves moving each into the list, and the body's room is reused.
struct NodeSink {
  NodeSink(NodeList& into, Store& strs, std::function<bool(gnode&, const NodeBody&)> take = nullptr)
      : list(into), strings(strs), accept(std::move(take)) {}

  NodeList& list;
  Store& strings;
  std::function<bool(gnode&, const NodeBody&)> accept;
  NodeBody body;
  // The index `accept` adds to, if any: asked early for each node's slot.
  const AddressIndex<gnode*, NodeId>* index = nullptr;
  // The room of the expressions of nodes that `accept` emptied, for the
  // next node: a reader that drops them as each node is finished
  // allocates no list per node.
  std::vector<exprAt> spare;
  // Undoes what `accept` did for the nodes kept from list[first] on.
  std::function<void(size_t first)> takeBack;

  // A new node at the end of the list.
  gnode& next();
  // Names the node of `block` from the block alone, before its body is
  // read, so that the index's slot for it is on its way meanwhile.
  void name(gnode& g, const hcl::BlockView& block, std::string_view file, std::string_view text);
  // list.back() is a finished node: kept, or dropped when refused.
  void made();
  // list.back() makes no node.
  void drop();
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

// One node per attribute of a native `locals` block; their strings go to
// `strings`.
std::vector<gnode> localNodes(const hcl::BlockView& locals, std::string_view file, const hcl::Source& src,
                              Store& strings);

// The node of a top-level block of either syntax; nothing for blocks that
// make no node. Problems of a JSON body's shape go into `diags`; the
// node's strings into `strings`, its body into `body` (whose records point
// into `records`, which must be a store of the block's text).
std::optional<gnode> newNode(const hcl::BlockView& block, std::string_view file, const hcl::Source& src,
                             hcl::Diagnostics& diags, Store& strings, Store& records, NodeBody& body);

// Fills the identity fields of a node whose kind and body are set; false
// when the block makes no node (unknown type, wrong label count).
bool identify(gnode& g, NodeBody& body, const hcl::BlockView& block, int32_t line, Store& strings);

// `primitive` (a value's constant) is the document model's (document.h).

// A value's default text: a string unchanged, a bool as true or false, a
// number in its shortest form that reads back, in exponent form (1e+06)
// when its decimal exponent is below -4 or at least 6.
std::string defaultText(const LiteralValue& v);

}  // namespace tfh
