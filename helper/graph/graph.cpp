#include "helper/graph/graph.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "helper/core/prefetch.h"
#include "helper/graph/id_sort.h"
#include "helper/graph/nodes.h"
#include "helper/graph/parts.h"
#include "helper/graph/placement.h"
#include "helper/graph/references.h"

namespace tfh {

namespace {

bool isPlaced(std::string_view kind) { return kind == "resource" || kind == "data" || kind == "module"; }

// How far ahead the passes that read records at random ask for them: far
// enough for a read from memory to arrive, near enough for what it
// brought to be still in the caches.
constexpr size_t kAhead = 8;

// A long string's bytes lie where it was made, which for sorted names is
// anywhere: each is asked for a few strings ahead.
void writeStrings(JsonWriter& w, const std::vector<std::string>& list) {
  w.beginArray();
  for (size_t k = 0; k < list.size(); ++k) {
    if (k + kAhead < list.size()) prefetchRead(list[k + kAhead].data());
    w.string(list[k]);
  }
  w.endArray();
}

// The writers of a node's attributes and blocks take the one attribute's
// writer: the record's own (writeAttr), or one that adds the tree.
void writePlainAttr(JsonWriter& w, const Attr& a) { writeAttr(w, a); }

template <class Attrs, class WriteAttr = decltype(writePlainAttr)>
void writeAttrs(JsonWriter& w, const Attrs& attrs, const WriteAttr& write = writePlainAttr) {
  w.beginArray();
  for (const Attr& a : attrs) write(w, a);
  w.endArray();
}

// The records of a body being made (a JSON node's), or its trees alone (a
// native body made without records), written by a writer that takes either.
struct BodyAttrs {
  List<Attr> records;
  List<const hcl::Attribute*> trees;
};

template <class WriteAttr>
void writeAttrs(JsonWriter& w, const BodyAttrs& attrs, const WriteAttr& write) {
  w.beginArray();
  if (attrs.records.empty()) {
    for (const hcl::Attribute* t : attrs.trees) write(w, *t);
  } else {
    for (const Attr& a : attrs.records) write(w, a);
  }
  w.endArray();
}

// A nested block's object, from the records' lists or a body's; its head
// in one run. `readable`: memory around the name and labels that may be
// read (see JsonWriter::putPlain).
template <class Labels, class Attrs, class WriteAttr>
void writeNested(JsonWriter& w, std::string_view name, const Labels& labels, const Range& range, const Attrs& attrs,
                 bool dynamic, const WriteAttr& write, std::string_view readable = {}) {
  size_t room = 48 + kRangeRoom + name.size() + JsonWriter::kPlainRoom;
  for (std::string_view l : labels) room += l.size() + 3;
  JsonRun run(w, room);
  run.put("{\"name\":");
  run.string(name, readable);
  run.put(",\"labels\":[");
  bool first = true;
  for (std::string_view l : labels) {
    if (!first) run.put(",");
    first = false;
    run.string(l, readable);
  }
  run.put("],\"range\":");
  run.at() = rangeText(run.at(), range);
  run.put(",\"attrs\":");
  run.end(false);
  writeAttrs(w, attrs, write);
  if (dynamic) {
    w.key("dynamic");
    w.boolean(true);
  }
  w.endObject();
}

template <class WriteAttr = decltype(writePlainAttr)>
void writeBlocks(JsonWriter& w, const std::vector<NestedBlock>& blocks, const WriteAttr& write = writePlainAttr) {
  w.beginArray();
  for (const NestedBlock& b : blocks) writeNested(w, b.name, b.labels, b.range, b.attrs, b.dynamic, write);
  w.endArray();
}

// The same of the body of a node being made.
template <class WriteAttr>
void writeBodyBlocks(JsonWriter& w, const NodeBody& body, const WriteAttr& write, std::string_view readable) {
  w.beginArray();
  for (const BodyBlock& b : body.blocks)
    writeNested(w, b.name, body.labelsOf(b), b.range, BodyAttrs{body.attrsOf(b), body.treesOf(b)}, b.dynamic,
                write, readable);
  w.endArray();
}

// A node's members up to its attributes' key, and those after its blocks:
// the attributes and blocks between them are written by the caller. The
// parent is known last: the members before it (up to its key) and those
// after it are written apart, each part in one run. `idJson`: the id as a
// JSON string when the caller has it so (else n.id is written); `readable`:
// memory around the node's strings that may be read (see
// JsonWriter::putPlain).
template <class Node>  // GraphNode or NodeFields
void writeNodeStart(JsonWriter& w, const Node& n, std::string_view idJson = {}, std::string_view readable = {}) {
  const size_t id = idJson.empty() ? n.id.size() + 2 : idJson.size();
  JsonRun run(w, 80 + kRangeRoom + id + n.kind.size() + n.type.size() + n.name.size() + n.file.size() +
                     JsonWriter::kPlainRoom);
  run.put("{\"id\":");
  if (idJson.empty()) {
    run.string(n.id, readable);
  } else {
    run.put(idJson);
  }
  run.put(",\"kind\":");
  run.string(n.kind, readable);
  run.put(",\"type\":");
  run.string(n.type, readable);
  run.put(",\"name\":");
  run.string(n.name, readable);
  run.put(",\"file\":");
  run.string(n.file, readable);
  run.put(",\"range\":");
  run.at() = rangeText(run.at(), n.range);
  run.put(",\"parent\":");
  run.end(false);
}

// `Shown` is a GraphNode or a NodeBody.
template <class Shown>
void writeNodeMiddle(JsonWriter& w, std::string_view multi, const Shown& n) {
  JsonRun run(w, 96 + JsonWriter::kDigitsRoom + multi.size() + n.service.size() + n.label.size() +
                     n.summary.size() + JsonWriter::kPlainRoom);
  if (n.group) {
    run.put("\"group\":true,\"multi\":");
  } else {
    run.put("\"group\":false,\"multi\":");
  }
  run.string(multi);
  if (n.count != 0) {
    run.put(",\"count\":");
    run.integer(n.count);
  }
  run.put(",\"service\":");
  run.string(n.service);
  run.put(",\"label\":");
  run.string(n.label);
  run.put(",\"summary\":");
  run.string(n.summary);
  run.put(",\"attrs\":");
  run.end(false);
}

void writeNodeHead(JsonWriter& w, const GraphNode& n) {
  writeNodeStart(w, n);
  w.string(n.parent);
  writeNodeMiddle(w, n.multi, n);
}

void writeNodeTail(JsonWriter& w, bool output) {
  if (output) {
    w.key("output");
    w.boolean(true);
  }
  w.endObject();
}

// The edges of the records (GraphEdge) and of a build (views) alike.
template <class Edge>
void writeEdges(JsonWriter& w, const std::vector<Edge>& edges) {
  w.beginArray();
  for (const Edge& e : edges) {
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
}

void writeErrors(JsonWriter& w, const std::vector<GraphError>& errors) {
  w.beginArray();
  for (const GraphError& e : errors) {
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
}

// Strings kept for as long as the build, each once: a view of one stays
// valid while others are added. A string's hash may come with it, as an
// address's does from the index lookup that found no node.
class Interned {
 public:
  std::string_view operator()(std::string_view s) { return (*this)(s, addressHash(s)); }
  std::string_view operator()(std::string_view s, uint64_t hash) { return entry(s, hash).text; }
  // The string's number: the strings in the order they were first seen.
  uint32_t number(std::string_view s, uint64_t hash) { return entry(s, hash).number; }
  std::string_view operator[](uint32_t number) const { return strings_[number].text; }
  size_t size() const { return strings_.size(); }

 private:
  struct Entry {
    std::string text;
    uint32_t number;
  };
  const Entry& entry(std::string_view s, uint64_t hash) {
    if (const Entry* const* kept = index_.find(s, hash)) return **kept;
    const Entry* added = &strings_.emplace_back(Entry{std::string(s), static_cast<uint32_t>(strings_.size())});
    index_.emplace(added, hash);
    return *added;
  }
  struct Text {
    std::string_view operator()(const Entry* e) const { return e->text; }
  };
  std::deque<Entry> strings_;
  AddressIndex<const Entry*, Text> index_;
};

// Sorts strings and drops repeats.
void sortUnique(std::vector<std::string>& list) {
  std::vector<IdKey> keys(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    keys[i].node = i;
    idWords(list[i], keys[i].word);
  }
  sortByIdKey(keys, [&list](size_t i) -> std::string_view { return list[i]; });
  // The strings are gathered in the keys' order: each read is of a place
  // the keys know ahead, so the reads are asked for early and overlap
  // (moving them cycle by cycle within the list waited on each in turn).
  // A repeat has the words of the string before it, which is compared
  // only then.
  std::vector<std::string> sorted;
  sorted.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k + kAhead < keys.size()) prefetchRead(&list[keys[k + kAhead].node]);
    std::string& s = list[keys[k].node];
    if (k > 0 && sameWords(keys[k], keys[k - 1]) && s == sorted.back()) continue;
    sorted.push_back(std::move(s));
  }
  list = std::move(sorted);
}

// Frees a vector's storage (assigning {} would keep its capacity).
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// An edge of a build: the nodes it joins and a view of its attribute.
struct EdgeRef {
  const gnode* from = nullptr;
  const gnode* to = nullptr;
  std::string_view attr;
  // The target's id as the reference spelled it: sorting a node's edges
  // reads it here rather than from the target, far away in memory.
  std::string_view id;
  std::string_view toId() const { return id; }
  bool operator==(const EdgeRef& o) const { return to == o.to && attr == o.attr; }
};

// Builds the graph one file at a time, so that only one file's parse is
// held at once. Each node's references, expression trees and (for the
// encoded answer) the JSON of its attributes and blocks are made while its
// file's parse is there; placement, edges and the order of the answer come
// once every node is known.
//
// Expression trees ask whether an address is a for_each node. For an
// address no node made so far has, the answer may change with a later node:
// such questions are recorded, and a file that asked about an address a
// later node (of it or of a later file) has as a for_each node is read again
// at the end for its trees.
class Builder {
 public:
  Builder(const std::vector<File>& files, Graph& g, bool encode, BlockWalk walk)
      : files_(files), g_(g), encode_(encode), walk_(walk) {
    // Held whole until the response is written: its last piece's unused
    // room stays small.
    scratch_.limitPieces(JsonWriter::kPiece);
  }

  void run() {
    fileNodes_.resize(files_.size());
    outOfOrder_.resize(files_.size());
    readFiles(
        files_, g_, set_, [this](NodeSet&, size_t first, size_t file) { fileDone(first, file); },
        [this](gnode& n, const NodeBody& body, size_t file) { nodeMade(n, body, file); },
        [this](size_t first) { takenBack(first); }, walk_, !encode_);
    // Sorted before the edges and the tables by node are made, so that
    // the keys are not held beside them.
    std::sort(g_.providers.begin(), g_.providers.end());
    sortUnique(g_.names);
    redoAskedFiles();
    resolvePending();
    // Outputs mention few addresses: each is looked up, not each node.
    for (const std::string& addr : set_.outputRefs)
      if (gnode* n = set_.find(addr)) n->node.output = true;
    // One pass over the records for each of these steps: they are large,
    // and each pass brings them all through the caches again.
    edgesOf_.reserve(set_.list.size());
    // Each edge is a reference, and the references are counted: the edges
    // are made without the doubling's copies (held beside the nodes' keys,
    // which a node with edges adds one of).
    edges_.reserve(refCount_);
    byId_.reserve(set_.list.size());
    parentOf_.reserve(set_.list.size());
    output_.reserve(set_.list.size());
    const size_t count = set_.list.size();
    const bool asks = set_.index.outgrown();
    for (size_t i = 0; i < count; ++i) {
      gnode& n = set_.list[i];
      // The references were stored while their nodes were made, among the
      // rest of what the build keeps: asked for some nodes ahead, as
      // placement and the edges read them.
      if (asks) ahead(i, count);
      const size_t start = edges_.size();
      const gnode* parent = place(n);
      edgesOf_.emplace_back(start, edges_.size());
      parentOf_.push_back(parent ? parent->at : kNone);
      output_.push_back(n.node.output);
      // The edges hold what they need of the references.
      if (!readWhenPlacingOthers(n)) n.refs = RefRun();
      // The node's sort key is taken while the node is at hand: sorting
      // then reads no node unless two ids share the key's bytes.
      if (edges_.size() != start) {
        IdKey& k = byId_.emplace_back();
        k.node = n.at;
        idWords(n.node.id, k.word);
      }
    }
    orderNodes();
    orderEdges();
  }

  // The pass over every node once all are read (the placement and edges)
  // reads each node's references, stored while their nodes were made among
  // the rest of what the build keeps: mostly memory, at 100,000 resources,
  // and too scattered for the processor to see coming. It asks for a node
  // kNodesAhead ahead, and for the references of the one kRefsAhead ahead,
  // where the index has outgrown the caches: the nodes and their
  // references have then too.
  static constexpr size_t kNodesAhead = 32, kRefsAhead = 8;
  void ahead(size_t i, size_t count) const {
    if (i + kNodesAhead < count) {
      const char* node = reinterpret_cast<const char*>(&set_.list[i + kNodesAhead]);
      for (size_t at = 0; at < sizeof(gnode); at += 64) prefetchRead(node + at);
      prefetchRead(node + sizeof(gnode) - 1);
    }
    if (i + kRefsAhead >= count) return;
    // A reference is a cache line: the first few of the node.
    const RefRun& refs = set_.list[i + kRefsAhead].refs;
    for (size_t k = 0; k < refs.size && k < 8; ++k) prefetchRead(refs.begin() + k);
  }

  // The records, in answer order.
  void moveNodes() {
    g_.edges.reserve(edges_.size());
    forEachEdge([this](const EdgeRef& e) {
      g_.edges.push_back(GraphEdge{std::string(e.from->node.id), std::string(e.toId()), std::string(e.attr)});
    });
    g_.nodes.reserve(order_.size());
    for (size_t i : order_) {
      GraphNode& n = g_.nodes.emplace_back(std::move(records_[i]));
      n.parent = std::string(set_.list[i].node.parent);
      n.output = set_.list[i].node.output;
    }
  }

  // The answer's JSON, written into `w`: each node as it was encoded, with
  // its parent and its output mark, which only the whole build tells.
  void answer(JsonWriter& w) {
    // What the answer needs of the nodes is out of their records (parents
    // and marks by position, taken when the nodes were placed; the edges by
    // position, taken here; the ids in idJson_), which are let go before the
    // response grows. The edges' attribute names lie in the request or in
    // names_.
    std::vector<AnswerEdge> edges = answerEdges();
    release(edges_);
    set_ = NodeSet();

    // The encoded nodes go into the response where they were written: the
    // response keeps their writer until it is written out, and only the
    // parents and what follows the blocks are its own bytes.
    const EncodedText text(w.hold(std::move(scratch_)));
    w.beginObject();
    w.key("nodes");
    w.beginArray();
    for (size_t i : order_) {
      const Encoded& e = encoded_[i];
      text.write(w, e.at, e.start, true);
      w.rewind(JsonWriter::Mark{w.size(), false});  // the parent is the value of the key just written
      if (parentOf_[i] != kNone) {
        w.raw(idJson(parentOf_[i]));
      } else {
        w.string("");
      }
      text.write(w, e.at + e.start, e.rest, false);
      w.rewind(JsonWriter::Mark{w.size(), true});  // the blocks were the last value
      writeNodeTail(w, output_[i]);
    }
    w.endArray();
    w.key("edges");
    w.beginArray();
    // Each edge in one run: its ids are JSON already. Its ids lie anywhere
    // in memory, two reads away (where each is, then its bytes): asked for
    // a few edges ahead.
    for (size_t k = 0; k < edges.size(); ++k) {
      if (k + 2 * kAhead < edges.size()) {
        prefetchRead(&idJsonAt_[edges[k + 2 * kAhead].from]);
        prefetchRead(&idJsonAt_[edges[k + 2 * kAhead].to.at]);
      }
      if (k + kAhead < edges.size()) {
        const AnswerEdge& next = edges[k + kAhead];
        prefetchRead(idJson(next.from).data());
        prefetchRead(idJson(next.to.at).data());
        prefetchRead(next.attr.data());
      }
      const AnswerEdge& e = edges[k];
      const std::string_view from = idJson(e.from), to = idJson(e.to.at);
      JsonRun run(w, 25 + from.size() + to.size() + e.attr.size() + JsonWriter::kPlainRoom);
      run.put("{\"from\":");
      run.put(from);
      run.put(",\"to\":");
      run.put(to);
      run.put(",\"attr\":");
      run.string(e.attr);
      run.put("}");
      run.end(true);
    }
    w.endArray();
    w.key("errors");
    writeErrors(w, g_.errors);
    w.key("names");
    writeStrings(w, g_.names);
    w.key("providers");
    writeStrings(w, g_.providers);
    w.endObject();
  }

 private:
  // An edge of the answer: its nodes by position (the target's node while
  // the edges are gathered). Kept small: the edges are held while the
  // answer grows, and its ids are looked up by position as they are
  // written.
  struct AnswerEdge {
    size_t from;
    union {
      const gnode* node;
      size_t at;
    } to;
    std::string_view attr;
  };

  // The edges in answer order. In order of their sources' ids, the edges
  // and the nodes they join lie anywhere in memory: each read is asked for
  // a few edges ahead.
  std::vector<AnswerEdge> answerEdges() const {
    std::vector<AnswerEdge> edges;
    edges.reserve(edges_.size());
    for (size_t j = 0; j < edgeOrder_.size(); ++j) {
      if (j + kAhead < edgeOrder_.size()) prefetchRead(&edgesOf_[edgeOrder_[j + kAhead]]);
      if (j + kAhead / 2 < edgeOrder_.size()) prefetchRead(&edges_[edgesOf_[edgeOrder_[j + kAhead / 2]].first]);
      const size_t i = edgeOrder_[j];
      for (size_t k = edgesOf_[i].first; k < edgesOf_[i].second; ++k) {
        AnswerEdge& e = edges.emplace_back();
        e.from = i;
        e.to.node = edges_[k].to;
        e.attr = edges_[k].attr;
      }
    }
    for (size_t k = 0; k < edges.size(); ++k) {
      if (k + kAhead < edges.size()) prefetchRead(&edges[k + kAhead].to.node->at);
      const size_t at = edges[k].to.node->at;
      edges[k].to.at = at;
    }
    return edges;
  }

  // A node's JSON but for its parent and what follows its blocks, by place
  // in the build's encoded text (the scratch writer's, all files one after
  // another): `start` bytes up to the parent's key, then `rest` bytes from
  // the member after the parent to the blocks' end.
  struct Encoded {
    size_t at = 0;
    size_t start = 0;
    size_t rest = 0;
  };

  // The encoded text as its writer holds it, in pieces: a node's bytes may
  // lie across the end of one piece and the start of the next.
  class EncodedText {
   public:
    explicit EncodedText(const JsonWriter& text) : pieces_(text.pieces()) {
      starts_.reserve(pieces_.size());
      size_t at = 0;
      for (std::string_view p : pieces_) {
        starts_.push_back(at);
        at += p.size();
      }
    }
    // The n bytes from `at`, borrowed by `w` (as a value when `value`).
    void write(JsonWriter& w, size_t at, size_t n, bool value) const {
      // Nodes are asked for file by file in source order: mostly in the
      // piece asked for last.
      if (at < starts_[last_] || at - starts_[last_] >= pieces_[last_].size())
        last_ = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
      for (size_t k = last_; n > 0; ++k) {
        const std::string_view run = pieces_[k].substr(at - starts_[k], n);
        if (value) {
          w.rawBorrowed(run);
          value = false;
        } else {
          w.bytesBorrowed(run);
        }
        at += run.size();
        n -= run.size();
      }
    }

   private:
    std::vector<std::string_view> pieces_;
    std::vector<size_t> starts_;  // by piece: the bytes before it
    mutable size_t last_ = 0;
  };

  // Edges in order of (from, to, attr), without repeats. A node's edges
  // follow each other and ids are unique across nodes: the nodes are put in
  // order of id, and each node's few edges in order among themselves, where
  // they are, which spares comparing the long common id of edges from one
  // node and copying the edges. The nodes' keys were taken as they were
  // placed (byId_).
  void orderEdges() {
    sortByIdKey(byId_, [this](size_t node) { return set_.list[node].node.id; });
    edgeOrder_.reserve(byId_.size());
    // In order of id the nodes' edge runs lie anywhere: each is asked for
    // a few nodes ahead (where it is, then its edges, then the targets' ids
    // that sorting them compares).
    for (size_t j = 0; j < byId_.size(); ++j) {
      if (j + 2 * kAhead < byId_.size()) prefetchRead(&edgesOf_[byId_[j + 2 * kAhead].node]);
      if (j + kAhead < byId_.size()) {
        const auto& [from, to] = edgesOf_[byId_[j + kAhead].node];
        prefetchRead(&edges_[from]);
        prefetchRead(&edges_[to - 1]);
      }
      if (j + kAhead / 2 < byId_.size()) {
        const auto& [from, to] = edgesOf_[byId_[j + kAhead / 2].node];
        if (to - from > 1)
          for (size_t k = from; k < to; ++k) prefetchRead(edges_[k].id.data());
      }
      const size_t i = byId_[j].node;
      edgeOrder_.push_back(i);
      auto& [start, end] = edgesOf_[i];
      const auto first = edges_.begin() + static_cast<ptrdiff_t>(start);
      const auto last = edges_.begin() + static_cast<ptrdiff_t>(end);
      std::sort(first, last, [](const EdgeRef& a, const EdgeRef& b) {
        return std::pair(a.toId(), a.attr) < std::pair(b.toId(), b.attr);
      });
      end = start + static_cast<size_t>(std::unique(first, last) - first);
    }
    release(byId_);  // not held while the answer is written
  }

  // Calls f for each edge in answer order.
  template <class F>
  void forEachEdge(const F& f) const {
    for (size_t i : edgeOrder_)
      for (size_t k = edgesOf_[i].first; k < edgesOf_[i].second; ++k) f(edges_[k]);
  }

  // The answer's order: by file name, then position. A file's nodes come
  // in source order and follow each other in the list, so sorting the files
  // by name gives the order; only files that share a name are merged.
  void orderNodes() {
    std::vector<size_t> byName(files_.size());
    std::iota(byName.begin(), byName.end(), size_t{0});
    std::stable_sort(byName.begin(), byName.end(),
                     [this](size_t a, size_t b) { return files_[a].name < files_[b].name; });
    order_.reserve(set_.list.size());
    auto byStart = [this](size_t a, size_t b) { return set_.list[a].node.range.start < set_.list[b].node.range.start; };
    for (size_t k = 0; k < byName.size();) {
      size_t j = k + 1;
      while (j < byName.size() && files_[byName[j]].name == files_[byName[k]].name) ++j;
      const size_t start = order_.size();
      for (size_t t = k; t < j; ++t)
        for (size_t i = fileNodes_[byName[t]].first; i < fileNodes_[byName[t]].second; ++i) order_.push_back(i);
      const bool inOrder = j == k + 1 && !outOfOrder_[byName[k]];
      if (!inOrder && !std::is_sorted(order_.begin() + start, order_.end(), byStart))
        std::stable_sort(order_.begin() + start, order_.end(), byStart);
      k = j;
    }
  }

  // A node's id as a JSON string: each id is escaped once, for the node,
  // its children's parent and its edges alike.
  std::string_view idJson(size_t node) const {
    const std::pair<size_t, size_t>& at = idJsonAt_[node];
    return std::string_view(idJson_).substr(at.first, at.second);
  }

  // A node is finished as soon as it is made, while what it was made from
  // is still in the caches: its references, its trees and (for the
  // answer) its JSON. Only what the rest of the build needs is kept.
  void nodeMade(gnode& n, const NodeBody& body, size_t file) {
    const size_t i = set_.list.size() - 1;
    n.at = i;
    if (encode_) {
      const size_t start = idJson_.size();
      JsonWriter::appendString(idJson_, n.node.id);
      idJsonAt_.emplace_back(start, idJson_.size() - start);
    }
    file_ = file;
    // Whether the file's nodes come in source order, told while the node is
    // at hand (orderNodes would otherwise read every node again).
    if (i > 0 && fileOf_.back() == file && n.node.range.start < lastStart_) outOfOrder_[file] = true;
    lastStart_ = n.node.range.start;
    fileOf_.push_back(file);
    if (n.node.multi == "for_each") {
      auto it = asked_.find(n.node.id);
      if (it != asked_.end()) {
        redo_.insert(it->second.begin(), it->second.end());
        asked_.erase(it);
      }
    }
    collect(n, i);
    if (encode_) {
      encode(n, body, idJson(i), encoded_.emplace_back(), forEach_);
    } else {
      records_.push_back(recordOf(n, body));
      setParts(records_.back(), n, n.text, forEach_);
    }
    n.exprs.clear();  // its room goes to the next node
  }

  // The nodes from `first` on, all of the file being read, are made again
  // from its tree: what nodeMade kept of them goes. The questions they
  // asked about for_each addresses stay recorded, and a for_each node among
  // them may have marked earlier files to be read again: at worst a file's
  // trees are made again at the end and come out the same.
  void takenBack(size_t first) {
    if (first < fileOf_.size()) outOfOrder_[fileOf_[first]] = false;
    size_t pending = 0;
    for (size_t i = first; i < set_.list.size(); ++i) {
      const RefRun& refs = set_.list[i].refs;
      refCount_ -= refs.size;
      pending += static_cast<size_t>(std::count_if(refs.begin(), refs.end(), [](const ref& r) { return !r.node; }));
    }
    pending_.resize(pending_.size() - pending);
    fileOf_.resize(first);
    if (encode_) {
      if (first < idJsonAt_.size()) idJson_.resize(idJsonAt_[first].first);
      idJsonAt_.resize(first);
      // The nodes' encoded text is the last in the scratch writer's.
      if (first < encoded_.size()) scratch_.rewind(JsonWriter::Mark{encoded_[first].at, false});
      encoded_.resize(first);
    } else {
      records_.resize(first);
    }
  }

  void fileDone(size_t first, size_t file) {
    fileNodes_[file] = {first, set_.list.size()};
    set_.parsed.clear();
  }

  // Whether an address is a for_each node, asked while file_ is read. An
  // address not known yet may still become one (later in the file, or in a
  // later file): the question is recorded.
  bool isForEach(std::string_view addr) {
    if (const gnode* n = set_.find(addr)) return n->node.multi == "for_each";
    auto it = asked_.find(addr);
    if (it == asked_.end()) it = asked_.emplace(std::string(addr), std::vector<size_t>()).first;
    if (it->second.empty() || it->second.back() != file_) it->second.push_back(file_);
    return false;
  }

  // The node's references: to nodes already known, or, for an address no
  // node has yet, kept to be looked up again once every file is read.
  void collect(gnode& n, size_t at) {
    const exprAt* last = nullptr;
    std::string_view top, name;
    uint8_t links = 0;  // what placement may read the expression's references as, by its name
    const std::string_view text = files_[fileOf_[at]].text;
    // Names spelled in the request's text stay valid as they are; only those
    // the parse made (unescaped JSON keys) are copied.
    auto kept = [&](std::string_view s) { return within(s, text) ? s : names_(s); };
    const size_t pendingFrom = pending_.size();
    forEachRef(n, [&](const exprAt& e, std::string_view addr) {
      if (&e != last) {
        last = &e;
        top = kept(e.top);
        name = kept(e.name);
        links = placeAttrLinks(name);
      }
      const uint64_t hash = addressHash(addr);  // for the index and, if no node has it yet, the interned addresses
      if (gnode* const* found = set_.index.find(addr, hash)) {
        const gnode* to = *found;
        refs_.push_back(ref{top, name, to->node.id, to, links ? uint8_t(links & placeTargetLinks(*to)) : uint8_t(0)});
      } else {
        // No links until the target is known: the pending record keeps the
        // name's.
        const uint32_t number = addresses_.number(addr, hash);
        refs_.push_back(ref{top, name, addresses_[number], nullptr, 0});
        pending_.push_back(Pending{nullptr, number, links});
      }
    }, finder_);
    // Gathered in a buffer kept from node to node, then copied at their
    // exact size: the references are held until the end of the build.
    n.refs.assign(set_.strings, refs_);
    refCount_ += refs_.size();
    refs_.clear();
    // The node's pending records are the last ones, in the order of its
    // references without a node (just written, in the caches).
    if (pendingFrom != pending_.size()) {
      size_t k = pendingFrom;
      for (ref& r : n.refs)
        if (!r.node) pending_[k++].at = &r;
    }
  }

  // Into the scratch writer, which holds every node's encoded text until
  // the answer borrows it: offsets are where the text lies there. The
  // expression trees are written as the attributes are, never held.
  void encode(const gnode& g, const NodeBody& body, std::string_view quotedId, Encoded& out,
              const ForEachTest& forEach) {
    const NodeFields& n = g.node;
    // A body of trees alone finds each attribute's expression in its tree.
    if (!body.treesOnly) exprs_.reset(g);
    // A native attribute is written from its tree, its plain values as the
    // tree spells them (as the `parse` answer does); a JSON one from its record.
    struct Write {
      Builder& b;
      const gnode& g;
      const ForEachTest& forEach;
      void operator()(JsonWriter& w, const Attr& a) const { writeAttrWithPart(w, a, b.exprs_, g.text, forEach); }
      void operator()(JsonWriter& w, const hcl::Attribute& tree) const {
        writeTreeAttrWithPart(w, tree, b.treeAttrs_, b.exprs_, g.text, forEach);
      }
    };
    const Write write{*this, g, forEach};
    out.at = scratch_.size();
    writeNodeStart(scratch_, n, quotedId, g.text);
    out.start = scratch_.size() - out.at;
    scratch_.rewind(JsonWriter::Mark{scratch_.size(), true});  // the parent goes between
    writeNodeMiddle(scratch_, n.multi, body);
    writeAttrs(scratch_,
               BodyAttrs{hcl::spanOver<Attr>(body.attrs.data(), body.attrs.size()),
                         hcl::spanOver<const hcl::Attribute*>(body.trees.data(), body.trees.size())},
               write);
    scratch_.key("blocks");
    writeBodyBlocks(scratch_, body, write, g.text);
    separate();
    out.rest = scratch_.size() - out.at - out.start;
  }

  // The scratch text is a run of separate values: no comma between them.
  void separate() { scratch_.rewind(JsonWriter::Mark{scratch_.size(), false}); }

  // The files whose trees asked about an address a later node has as a
  // for_each node are read again, each node of them that the build kept
  // given its trees anew (the others, duplicates, were dropped).
  void redoAskedFiles() {
    if (redo_.empty()) return;
    const ForEachTest forEach = forEachIn(set_);
    std::vector<size_t> files(redo_.begin(), redo_.end());
    std::sort(files.begin(), files.end());
    for (size_t file : files) {
      Graph scratch;
      ParsedFiles parsed;
      NodeList again;
      Store strings;
      NodeSink sink{again, strings,
                    [&](gnode& n, const NodeBody& body) {
                      const gnode* kept = set_.find(n.node.id);
                      if (!kept || fileOf_[kept->at] != file || !(kept->node.range == n.node.range)) return false;
                      const size_t i = kept->at;
                      if (encode_) {
                        encode(n, body, idJson(i), encoded_[i], forEach);
                      } else {
                        GraphNode made = recordOf(n, body);
                        setParts(made, n, n.text, forEach);
                        records_[i].attrs = std::move(made.attrs);
                        records_[i].blocks = std::move(made.blocks);
                      }
                      return false;  // nothing of the node is needed after this
                    }};
      sink.body.records = !encode_;
      // From the tree: a file taken back would give its trees twice.
      fileNodesInto(files_[file].name, files_[file].text, scratch, parsed, sink, BlockWalk::FromTree);
    }
  }

  // Many nodes name the same few addresses no node had when they were
  // read (undeclared variables, data sources of other configurations):
  // each address is looked up once, by its number. Only a reference whose
  // address a later node has is written to; one that stays without a node
  // is left where it is (no links, no node: the passes after this one skip
  // it), so that the references of every node are not read again here.
  void resolvePending() {
    struct Target {
      const gnode* node = nullptr;
      uint8_t links = 0;  // placeTargetLinks of the node
      bool looked = false;
    };
    std::vector<Target> targets(addresses_.size());
    size_t dropped = 0;
    const bool asks = set_.index.outgrown();
    for (size_t k = 0; k < pending_.size(); ++k) {
      // A reference that will be written is asked for ahead: its target is
      // known already, the address having come up before.
      if (asks && k + kRefsAhead < pending_.size()) {
        const Pending& next = pending_[k + kRefsAhead];
        if (targets[next.address].node) prefetchRead(next.at);
      }
      const Pending& p = pending_[k];
      Target& t = targets[p.address];
      if (!t.looked) {
        t.looked = true;
        t.node = set_.find(addresses_[p.address]);
        if (t.node) t.links = placeTargetLinks(*t.node);
      }
      if (!t.node) {
        ++dropped;
        continue;
      }
      p.at->node = t.node;
      p.at->link = p.links & t.links;
    }
    refCount_ -= dropped;
    release(pending_);
  }

  // The node's parent and edges; the parent node is returned.
  const gnode* place(gnode& n) {
    NodeFields& node = n.node;
    const ref* parent = isPlaced(node.kind) ? placement(n, &placed_) : nullptr;
    // Placement reads only references to known nodes; held to that all the
    // same, the answer's writer relying on the parent's position.
    if (parent && !parent->node) parent = nullptr;
    if (parent) node.parent = parent->to;
    for (const ref& r : n.refs) {
      // A reference whose address no node has makes no edge.
      if (!r.node || (parent && r.node == parent->node)) continue;
      edges_.push_back(EdgeRef{&n, r.node, r.top, r.to});
    }
    return parent ? parent->node : nullptr;
  }

  const std::vector<File>& files_;
  Graph& g_;
  const bool encode_;
  const BlockWalk walk_;
  size_t file_ = 0;  // the file being read
  const ForEachTest forEach_ = [this](std::string_view addr) { return isForEach(addr); };
  NodeSet set_;
  Interned names_;      // attribute names and nested block types of references
  Interned addresses_;  // addresses of references to nodes not read yet
  std::vector<size_t> fileOf_;   // by position in the node list
  std::vector<std::pair<size_t, size_t>> fileNodes_;  // by file: its nodes' positions, [first, end)
  // A reference to an address no node had when its node was made, to be
  // looked up again once every file is read: in node order, and within a
  // node in the order of its references.
  struct Pending {
    ref* at;           // in its node's references
    uint32_t address;  // the address's number in addresses_
    uint8_t links;     // what placement may read it as, by its name alone
  };
  std::vector<Pending> pending_;
  std::vector<bool> outOfOrder_;  // by file: some node of it starts before the one made before it
  int64_t lastStart_ = 0;         // where the last node made starts
  std::vector<Encoded> encoded_;  // by position in the node list
  std::vector<GraphNode> records_;     // by position in the node list, for BuildGraph
  JsonWriter scratch_;            // every node's encoded text, one after another
  std::vector<ref> refs_;       // collect()'s buffer
  hcl::ReferenceFinder finder_;  // collect()'s, kept from node to node
  NodeExprs exprs_;             // encode()'s, kept from node to node
  TreeAttrWriter treeAttrs_;    // encode()'s, for bodies of trees alone
  std::vector<EdgeRef> edges_;  // each node's after the previous node's
  size_t refCount_ = 0;         // the references of the nodes in the list
  std::vector<std::pair<size_t, size_t>> edgesOf_;  // by node: its edges in edges_, [first, end)
  std::vector<IdKey> byId_;                         // the nodes with edges, keyed by id
  std::vector<size_t> edgeOrder_;                   // the nodes by id
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> parentOf_;  // by node: its parent's position, or kNone
  std::vector<bool> output_;      // by node: some output refers to it
  std::string idJson_;  // the nodes' ids as JSON strings, one after another
  std::vector<std::pair<size_t, size_t>> idJsonAt_;  // by position in the node list: place in idJson_
  PlacementMemo placed_;
  std::unordered_map<std::string, std::vector<size_t>, AddressHash, std::equal_to<>> asked_;
  std::unordered_set<size_t> redo_;
  std::vector<size_t> order_;
};

}  // namespace

Graph BuildGraph(const std::vector<File>& files, BlockWalk walk) {
  Graph g;
  Builder b(files, g, false, walk);
  b.run();
  b.moveNodes();
  return g;
}

void writeGraphAnswer(JsonWriter& w, const std::vector<File>& files, BlockWalk walk) {
  Graph g;
  Builder b(files, g, true, walk);
  b.run();
  b.answer(w);
}

std::string GraphAnswer(const std::vector<File>& files, BlockWalk walk) {
  JsonWriter w;
  writeGraphAnswer(w, files, walk);
  return w.take();
}

void writeNode(JsonWriter& w, const GraphNode& n) {
  writeNodeHead(w, n);
  writeAttrs(w, n.attrs);
  w.key("blocks");
  writeBlocks(w, n.blocks);
  writeNodeTail(w, n.output);
}

void writeGraph(JsonWriter& w, const Graph& g) {
  w.beginObject();
  w.key("nodes");
  w.beginArray();
  for (const GraphNode& n : g.nodes) writeNode(w, n);
  w.endArray();
  w.key("edges");
  writeEdges(w, g.edges);
  w.key("errors");
  writeErrors(w, g.errors);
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
