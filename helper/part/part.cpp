#include "helper/part/part.h"

#include <utility>
#include <vector>

namespace tfh::part {

namespace {

struct KindText {
  std::string_view name;
  std::string_view head;  // a node's JSON up to its kind, which needs no escaping
};

constexpr KindText kKinds[] = {
    {"value", "{\"kind\":\"value\""}, {"template", "{\"kind\":\"template\""}, {"ref", "{\"kind\":\"ref\""},
    {"call", "{\"kind\":\"call\""},   {"cond", "{\"kind\":\"cond\""},         {"op", "{\"kind\":\"op\""},
    {"list", "{\"kind\":\"list\""},   {"map", "{\"kind\":\"map\""},           {"empty", "{\"kind\":\"empty\""},
};
static_assert(std::size(kKinds) == static_cast<size_t>(Kind::other));

}  // namespace

std::string_view kindName(Kind k) {
  return k == Kind::other ? std::string_view() : kKinds[static_cast<size_t>(k)].name;
}

Kind kindOf(std::string_view name) {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i].name == name) return static_cast<Kind>(i);
  return Kind::other;
}

namespace {

void writeAt(JsonWriter& w, const Part& p, int depth);

void writeChild(JsonWriter& w, const Part* c, int depth) {
  if (c && depth < kMaxPartDepth) {
    writeAt(w, *c, depth + 1);
  } else {
    w.null();
  }
}

// Keys are the literals below, copied as they are (a key taken as a bare
// text would go through the escaper).
// Each field's writer, called when the field is present (the tests are
// inlined in writeAt: most fields of a node are absent).
void writeStringField(JsonWriter& w, JsonWriter::Key key, std::string_view s) {
  w.key(key);
  w.string(s);
}

void writeTrueField(JsonWriter& w, JsonWriter::Key key) {
  w.key(key);
  w.boolean(true);
}

void writeChildField(JsonWriter& w, JsonWriter::Key key, const Part* c, int depth) {
  w.key(key);
  writeChild(w, c, depth);
}

void writeListField(JsonWriter& w, JsonWriter::Key key, const PartList& list, int depth) {
  w.key(key);
  w.beginArray();
  for (const Part* c : list) writeChild(w, c, depth);
  w.endArray();
}

inline void writeField(JsonWriter& w, JsonWriter::Key key, std::string_view s) {
  if (!s.empty()) writeStringField(w, key, s);
}

inline void writeField(JsonWriter& w, JsonWriter::Key key, bool b) {
  if (b) writeTrueField(w, key);
}

inline void writeField(JsonWriter& w, JsonWriter::Key key, const Part* c, int depth) {
  if (c) writeChildField(w, key, c, depth);
}

inline void writeField(JsonWriter& w, JsonWriter::Key key, const PartList& list, int depth) {
  if (list) writeListField(w, key, list, depth);
}

void writeAt(JsonWriter& w, const Part& p, int depth) {
  if (p.kind == Kind::other) {
    w.beginObject();
    w.key("kind");
    w.string(p.name);
  } else {
    // Written as one value: the members after it get their commas, and the
    // object's closing brace is the writer's own.
    w.raw(kKinds[static_cast<size_t>(p.kind)].head);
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
    for (const Entry& e : p.entries) {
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

void writeRefPart(JsonWriter& w, std::string_view ref, std::string_view readable) {
  constexpr char kHead[] = "{\"kind\":\"ref\",\"ref\":\"";
  char* const start = w.valueRoom(sizeof kHead + ref.size() + JsonWriter::kPlainRoom + 2);
  if (char* p = JsonWriter::putPlain(JsonWriter::put(start, kHead), ref, readable)) {
    w.wrote(JsonWriter::put(p, "\"}"), true);
    return;
  }
  // A name to escape goes through the writer (the comma owed is written).
  w.wrote(start, false);
  Part node;
  node.kind = Kind::ref;
  node.ref = ref;
  writePart(w, node);
}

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
  explicit Decoder(Room room) : room_(room) {}

  // The node at `at` (null for the root), `depth` nodes from the root.
  bool node(const JsonValue& v, const Where* at, int depth, Part& out) {
    if (!v.isMap()) return wrongType(at, "an object", v);
    // Said without the place, which would be a hundred steps long.
    if (depth > kMaxPartDepth) return failWith("nesting deeper than " + std::to_string(kMaxPartDepth) + " levels");
    // A missing kind is the empty text, which is no kind the printer knows.
    out.kind = Kind::other;
    if (!text(v, at, "kind", out.name)) return false;
    out.kind = kindOf(out.name);
    if (out.kind != Kind::other) out.name = {};
    if (const JsonValue* x = v.findField("value")) out.value = room_.keep(x->toJson());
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

  bool text(const JsonValue& v, const Where* at, std::string_view key, std::string_view& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    if (!x->isString()) return wrongType(&f, "a string", *x);
    out = room_.keep(x->asString());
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
  bool child(const JsonValue& v, const Where* at, std::string_view key, int depth, const Part*& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    Part& c = room_.node(Kind::other);
    out = &c;
    return node(*x, &f, depth + 1, c);
  }
  bool list(const JsonValue& v, const Where* at, std::string_view key, int depth, PartList& out) {
    const JsonValue* x = field(v, key);
    if (!x) return true;
    const Where f{at, key, -1};
    if (!x->isList()) return wrongType(&f, "an array", *x);
    out = room_.list<const Part*>(x->asList().size());
    int64_t i = 0;
    for (const JsonValue& e : x->asList()) {
      const Where el{at, key, i};
      const Part*& slot = out[static_cast<size_t>(i++)];
      if (e.isNull()) continue;
      Part& c = room_.node(Kind::other);
      slot = &c;
      if (!node(e, &el, depth + 1, c)) return false;
    }
    return true;
  }
  bool entries(const JsonValue& v, const Where* at, int depth, List<Entry>& out) {
    const JsonValue* x = field(v, "entries");
    if (!x) return true;
    const Where f{at, "entries", -1};
    if (!x->isList()) return wrongType(&f, "an array", *x);
    out = room_.list<Entry>(x->asList().size());
    int64_t i = 0;
    for (const JsonValue& e : x->asList()) {
      const Where el{at, "entries", i};
      Entry& entry = out[static_cast<size_t>(i++)];
      if (e.isNull()) continue;
      if (!e.isMap()) return wrongType(&el, "an object", e);
      // An entry's value is one level below the map.
      if (!text(e, &el, "key", entry.key) || !flag(e, &el, "quoted", entry.quoted) ||
          !child(e, &el, "value", depth, entry.value))
        return false;
    }
    return true;
  }

  Room room_;
  Error error_;
};

}  // namespace

Result<Tree> decodePart(const JsonValue& v) {
  Tree t;
  Room room = t.room();
  Decoder d(room);
  Part& root = room.node(Kind::other);
  if (!d.node(v, nullptr, 1, root)) return d.take();
  t.setRoot(&root);
  return t;
}

}  // namespace tfh::part
