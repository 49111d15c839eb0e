#include "helper/main/dispatch.h"

#include <algorithm>
#include <exception>

#include "helper/core/json_writer.h"
#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/document.h"
#include "helper/doc/roundtrip.h"
#include "helper/catalog/catalog.h"
#include "helper/catalog/catalog_methods.h"
#include "helper/catalog/links.h"

namespace tfh {

void writeTextResult(JsonWriter& w, std::string_view text) {
  w.beginObject();
  w.key("text");
  w.string(text);
  w.endObject();
}

std::string textResultJson(std::string_view text) {
  JsonWriter w;
  writeTextResult(w, text);
  return w.take();
}

std::string editResultJson(const EditResult& r) {
  std::vector<std::pair<std::string_view, std::string_view>> keys;
  std::string files;
  {
    JsonWriter w;
    w.beginArray();
    for (const File& f : r.files) {
      w.beginObject();
      w.key("name");
      w.string(f.name);
      w.key("text");
      w.string(f.text);
      w.endObject();
    }
    w.endArray();
    files = w.take();
  }
  keys.emplace_back("files", files);
  for (const auto& [k, v] : r.extra) {
    if (k != "files") keys.emplace_back(k, v);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  JsonWriter w;
  w.beginObject();
  for (size_t i = 0; i < keys.size(); ++i) {
    // A repeated extra key: the last one wins.
    if (i + 1 < keys.size() && keys[i + 1].first == keys[i].first) continue;
    w.key(keys[i].first);
    w.raw(keys[i].second);
  }
  w.endObject();
  return w.take();
}

namespace {

Status writeText(JsonWriter& w, const Result<std::string>& r) {
  if (!r) return r.error();
  writeTextResult(w, *r);
  return {};
}

Error notBuilt(std::string_view method) {
  return plainError("method not implemented yet: " + std::string(method));
}

// ---- text methods ---------------------------------------------------------

Status doParse(const Params& p, JsonWriter& w) { return writeParse(w, p.text, p.filename); }

Status doRoundTrip(const Params& p, JsonWriter& w) { return writeText(w, RoundTrip(p.text)); }

Status doSetAttribute(const Params& p, JsonWriter& w) {
  static const JsonValue none;
  return writeText(w, SetAttribute(p.text, p.name, p.value ? *p.value : none, p.addr));
}

Status doRemoveAttribute(const Params& p, JsonWriter& w) {
  return writeText(w, removeAttribute(p.text, p.name, false, p.addr));
}

Status doAppendBlock(const Params& p, JsonWriter& w) {
  return writeText(w, AppendBlock(p.text, p.type, p.labels, constantAttrs(p.attrs)));
}

Status doAppendImport(const Params& p, JsonWriter& w) { return writeText(w, AppendImport(p.text, p.to, p.id)); }

// ---- file-set methods -----------------------------------------------------

Status doGraph(const Params&, JsonWriter&) { return notBuilt("graph"); }

Status doHasBackend(const Params&, JsonWriter&) { return notBuilt("hasBackend"); }

Status doEnv(const Params&, JsonWriter&) { return notBuilt("env"); }

Status doEdit(const Params&, JsonWriter&) { return notBuilt("edit"); }

// ---- catalog lookups ------------------------------------------------------

// The catalog never changes once built: its answer is encoded once.
const std::string& typesJson() {
  static const std::string json = [] {
    JsonWriter w;
    writeTypes(w);
    return w.take();
  }();
  return json;
}

Status doTypes(const Params&, JsonWriter& w) {
  w.raw(typesJson());
  return {};
}

Status doLinks(const Params& p, JsonWriter& w) {
  writeLinks(w, p.from, p.to);
  return {};
}

Status doPlace(const Params& p, JsonWriter& w) {
  writePlace(w, p.type, p.parent);
  return {};
}

Status doBlockAttrs(const Params& p, JsonWriter& w) {
  writeBlockAttrs(w, p.type);
  return {};
}

struct Entry {
  std::string_view name;
  Handler handler;
};

const Entry kMethods[] = {
    {"parse", doParse},
    {"roundTrip", doRoundTrip},
    {"setAttribute", doSetAttribute},
    {"removeAttribute", doRemoveAttribute},
    {"appendBlock", doAppendBlock},
    {"appendImport", doAppendImport},
    {"graph", doGraph},
    {"hasBackend", doHasBackend},
    {"types", doTypes},
    {"links", doLinks},
    {"place", doPlace},
    {"blockAttrs", doBlockAttrs},
    {"env", doEnv},
    {"edit", doEdit},
};

}  // namespace

Status guarded(Handler h, const Params& p, JsonWriter& w) {
  const JsonWriter::Mark start = w.mark();
  Status s;
  try {
    s = h(p, w);
  } catch (const std::exception& e) {
    s = wrap(Sentinel::internal, e.what());
  } catch (...) {
    s = wrap(Sentinel::internal, "unknown failure");
  }
  if (!s) w.rewind(start);
  return s;
}

Status handle(const Request& r, JsonWriter& w) {
  for (const Entry& e : kMethods) {
    if (e.name == r.method) return guarded(e.handler, r.params, w);
  }
  return errorOf(Sentinel::unknownMethod);
}

void initTables() {
  initCatalog();
  initLinks();
  typesJson();
}

}  // namespace tfh
