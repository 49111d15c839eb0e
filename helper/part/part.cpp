#include "helper/part/part.h"

#include <utility>

namespace tfh::part {

namespace {

// Calls f on every child slot of a node (absent ones included).
template <class P, class F>
void eachChild(P& p, F&& f) {
  f(p.index);
  if (p.parts)
    for (auto& c : *p.parts) f(c);
  if (p.args)
    for (auto& c : *p.args) f(c);
  f(p.test);
  f(p.then);
  f(p.otherwise);
  f(p.left);
  f(p.right);
  if (p.items)
    for (auto& c : *p.items) f(c);
  if (p.entries)
    for (auto& e : *p.entries) f(e.value);
}

bool hasChildren(const Part& p) {
  if (p.index || p.test || p.then || p.otherwise || p.left || p.right) return true;
  bool any = false;
  const auto in = [&any](const std::optional<PartList>& l) {
    if (l)
      for (const PartPtr& c : *l) any = any || c != nullptr;
  };
  in(p.parts);
  in(p.args);
  in(p.items);
  if (p.entries)
    for (const Entry& e : *p.entries) any = any || e.value != nullptr;
  return any;
}

}  // namespace

Part::~Part() {
  // A node whose children have no children of their own goes the ordinary
  // way (no recursion to speak of); deeper trees are taken apart here, from
  // a stack that lives in this frame until a tree is unusually wide.
  if (!hasChildren(*this)) return;
  bool deep = false;
  eachChild(*this, [&deep](const PartPtr& c) { deep = deep || (c && hasChildren(*c)); });
  if (!deep) return;
  constexpr size_t kLocal = 64;
  Part* local[kLocal];
  size_t n = 0;
  std::vector<Part*> more;
  auto take = [&](PartPtr& c) {
    if (!c) return;
    if (n < kLocal) {
      local[n++] = c.release();
    } else {
      more.push_back(c.release());
    }
  };
  eachChild(*this, take);
  for (;;) {
    Part* p = nullptr;
    if (!more.empty()) {
      p = more.back();
      more.pop_back();
    } else if (n > 0) {
      p = local[--n];
    } else {
      break;
    }
    eachChild(*p, take);
    delete p;  // its children were taken: nothing is left to walk
  }
}

namespace {

// The freed nodes of this thread, ready for reuse.
class NodePool {
 public:
  static constexpr size_t kKept = 4096;
  NodePool() { free_.reserve(kKept); }  // so that giving back never allocates
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    for (void* p : free_) ::operator delete(p);
  }
  void* take() {
    if (free_.empty()) return ::operator new(sizeof(Part));
    void* p = free_.back();
    free_.pop_back();
    return p;
  }
  void give(void* p) {
    if (free_.size() < kKept) {
      free_.push_back(p);
    } else {
      ::operator delete(p);
    }
  }

 private:
  std::vector<void*> free_;
};

// Whether this thread's pool is there: a node that outlives it (one held
// by another thread-local or static object) goes back to the heap.
thread_local bool poolGone = false;

NodePool& pool() {
  thread_local struct Holder {
    NodePool p;
    ~Holder() { poolGone = true; }
  } holder;
  return holder.p;
}

}  // namespace

void* Part::operator new(size_t size) {
  if (size != sizeof(Part) || poolGone) return ::operator new(size);
  return pool().take();
}

void Part::operator delete(void* p, size_t size) noexcept {
  if (p == nullptr) return;
  if (size != sizeof(Part) || poolGone) return ::operator delete(p);
  pool().give(p);
}

namespace {

void writeAt(JsonWriter& w, const Part& p, int depth);

void writeChild(JsonWriter& w, const PartPtr& c, int depth) {
  if (c && depth < kMaxPartDepth) {
    writeAt(w, *c, depth + 1);
  } else {
    w.null();
  }
}

// Keys are the literals below, copied as they are (a key taken as a bare
// text would go through the escaper).
void writeField(JsonWriter& w, JsonWriter::Key key, const std::string& s) {
  if (s.empty()) return;
  w.key(key);
  w.string(s);
}

void writeField(JsonWriter& w, JsonWriter::Key key, bool b) {
  if (!b) return;
  w.key(key);
  w.boolean(true);
}

void writeField(JsonWriter& w, JsonWriter::Key key, const PartPtr& c, int depth) {
  if (!c) return;
  w.key(key);
  writeChild(w, c, depth);
}

void writeField(JsonWriter& w, JsonWriter::Key key, const std::optional<PartList>& list, int depth) {
  if (!list) return;
  w.key(key);
  w.beginArray();
  for (const PartPtr& c : *list) writeChild(w, c, depth);
  w.endArray();
}

// The JSON text of the kinds the reader makes, which need no escaping;
// empty for any other (a decoded tree's kind may be anything).
std::string_view kindJson(std::string_view k) {
  static constexpr std::string_view kKinds[] = {"\"value\"", "\"ref\"", "\"call\"", "\"template\"", "\"list\"",
                                                "\"map\"", "\"op\"", "\"cond\"", "\"empty\""};
  for (const std::string_view j : kKinds)
    if (j.size() == k.size() + 2 && j.substr(1, k.size()) == k) return j;
  return {};
}

void writeAt(JsonWriter& w, const Part& p, int depth) {
  w.beginObject();
  w.key("kind");
  if (const std::string_view j = kindJson(p.kind); !j.empty()) {
    w.raw(j);
  } else {
    w.string(p.kind);
  }
  if (!p.value.empty()) {
    w.key("value");
    w.raw(p.value);
  }
  writeField(w, "text", p.text);
  writeField(w, "ref", p.ref);
  writeField(w, "index", p.index, depth);
  writeField(w, "splat", p.splat);
  writeField(w, "path", p.path);
  writeField(w, "parts", p.parts, depth);
  writeField(w, "fn", p.fn);
  writeField(w, "args", p.args, depth);
  writeField(w, "expand", p.expand);
  writeField(w, "test", p.test, depth);
  writeField(w, "then", p.then, depth);
  writeField(w, "else", p.otherwise, depth);
  writeField(w, "op", p.op);
  writeField(w, "left", p.left, depth);
  writeField(w, "right", p.right, depth);
  writeField(w, "items", p.items, depth);
  if (p.entries) {
    w.key("entries");
    w.beginArray();
    for (const Entry& e : *p.entries) {
      w.beginObject();
      w.key("key");
      w.string(e.key);
      w.key("value");
      writeChild(w, e.value, depth);
      writeField(w, "quoted", e.quoted);
      w.endObject();
    }
    w.endArray();
  }
  writeField(w, "colon", p.colon);
  writeField(w, "commas", p.commas);
  writeField(w, "trailing", p.trailing);
  w.endObject();
}

}  // namespace

void writePart(JsonWriter& w, const Part& p) { writeAt(w, p, 1); }

std::string partJson(const Part& p) {
  JsonWriter w;
  writePart(w, p);
  return w.take();
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Where a node is in the tree, for messages; made into text only when one
// is needed.
struct Where {
  const Where* up;
  std::string_view key;  // the field that holds the node
  int64_t element;       // its place in that field's list, or -1
};

// "value.left.args[0]": the root is the request's value.
std::string whereText(const Where* w) {
  std::vector<const Where*> chain;
  for (; w; w = w->up) chain.push_back(w);
  std::string out = "value";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += '.';
    out += (*it)->key;
    if ((*it)->element >= 0) {
      out += '[';
      out += std::to_string((*it)->element);
      out += ']';
    }
  }
  return out;
}

// As the request decoder names the kinds of JSON values.
std::string_view jsonTypeName(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::null: return "null";
    case JsonValue::Kind::boolean: return "a boolean";
    case JsonValue::Kind::number: return "a number";
    case JsonValue::Kind::string: return "a string";
    case JsonValue::Kind::list: return "an array";
    case JsonValue::Kind::map: return "an object";
  }
  return "a value";
}

class Decoder {
 public:
  // The node at `at` (null for the root), `depth` nodes from the root.
  bool node(const JsonValue& v, const Where* at, int depth, Part& out) {
    if (!v.isMap()) return wrongType(at, "an object", v);
    // Said without the place, which would be a hundred steps long.
    if (depth > kMaxPartDepth) return failWith("nesting deeper than " + std::to_string(kMaxPartDepth) + " levels");
    if (!text(v, at, "kind", out.kind)) return false;
    if (const JsonValue* x = v.findField("value")) out.value = x->toJson();
    return text(v, at, "text", out.text) && text(v, at, "ref", out.ref) &&
           child(v, at, "index", depth, out.index) && flag(v, at, "splat", out.splat) &&
           text(v, at, "path", out.path) && list(v, at, "parts", depth, out.parts) &&
           text(v, at, "fn", out.fn) && list(v, at, "args", depth, out.args) &&
           flag(v, at, "expand", out.expand) && child(v, at, "test", depth, out.test) &&
           child(v, at, "then", depth, out.then) && child(v, at, "else", depth, out.otherwise) &&
           text(v, at, "op", out.op) && child(v, at, "left", depth, out.left) &&
           child(v, at, "right", depth, out.right) && list(v, at, "items", depth, out.items) &&
           entries(v, at, depth, out.entries) && flag(v, at, "colon", out.colon) &&
           flag(v, at, "commas", out.commas) && flag(v, at, "trailing", out.trailing);
  }

  Error take() { return std::move(error_); }

 private:
  bool failWith(std::string detail) {
    error_ = wrap(Sentinel::badValue, detail);
    return false;
  }
  // In the request decoder's words: "cannot decode a number into
  // value.left.kind (want a string)".
  bool wrongType(const Where* at, std::string_view want, const JsonValue& got) {
    std::string m = "cannot decode ";
    m += jsonTypeName(got);
    m += " into ";
    m += whereText(at);
    m += " (want ";
    m += want;
    m += ')';
    return failWith(std::move(m));
  }
  // The field `key` of the node at `at`.
  const JsonValue* field(const JsonValue& v, std::string_view key) {
    const JsonValue* x = v.findField(key);
    return x && !x->isNull() ? x : nullptr;
  }

  bool text(const JsonValue& v, const Where* at, std::string_view key, std::string& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    if (!x->isString()) return wrongType(&f, "a string", *x);
    out = x->asString();
    return true;
  }
  bool flag(const JsonValue& v, const Where* at, std::string_view key, bool& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    if (!x->isBool()) return wrongType(&f, "a boolean", *x);
    out = x->asBool();
    return true;
  }
  bool child(const JsonValue& v, const Where* at, std::string_view key, int depth, PartPtr& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    out = std::make_unique<Part>();
    return node(*x, &f, depth + 1, *out);
  }
  bool list(const JsonValue& v, const Where* at, std::string_view key, int depth, std::optional<PartList>& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    if (!x->isList()) return wrongType(&f, "an array", *x);
    out.emplace();
    out->reserve(x->asList().size());
    int64_t i = 0;
    for (const JsonValue& e : x->asList()) {
      const Where el{at, key, i++};
      PartPtr& slot = out->emplace_back();
      if (e.isNull()) continue;
      slot = std::make_unique<Part>();
      if (!node(e, &el, depth + 1, *slot)) return false;
    }
    return true;
  }
  bool entries(const JsonValue& v, const Where* at, int depth, std::optional<std::vector<Entry>>& out) {
    const JsonValue* x = field(v, "entries");
    if (!x) return true;
    const Where f{at, "entries", -1};
    if (!x->isList()) return wrongType(&f, "an array", *x);
    out.emplace();
    out->reserve(x->asList().size());
    int64_t i = 0;
    for (const JsonValue& e : x->asList()) {
      const Where el{at, "entries", i++};
      Entry& entry = out->emplace_back();
      if (e.isNull()) continue;
      if (!e.isMap()) return wrongType(&el, "an object", e);
      // An entry's value is one level below the map.
      if (!text(e, &el, "key", entry.key) || !flag(e, &el, "quoted", entry.quoted) ||
          !child(e, &el, "value", depth, entry.value))
        return false;
    }
    return true;
  }

  Error error_;
};

}  // namespace

Result<Part> decodePart(const JsonValue& v) {
  Decoder d;
  Part p;
  if (!d.node(v, nullptr, 1, p)) return d.take();
  return p;
}

}  // namespace tfh::part
