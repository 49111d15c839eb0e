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
#include "helper/graph/graph.h"

namespace tfh {

std::string textResultJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 16);
  out += "{\"text\":";
  JsonWriter::appendString(out, text);
  out += '}';
  return out;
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

Result<std::string> wrapText(Result<std::string> r) {
  if (!r) return std::move(r).error();
  return textResultJson(*r);
}

Error notBuilt(std::string_view method) {
  return plainError("method not implemented yet: " + std::string(method));
}

// ---- text methods ---------------------------------------------------------

Result<std::string> doParse(const Params& p) { return parseMethod(p.text, p.filename); }

Result<std::string> doRoundTrip(const Params& p) { return wrapText(RoundTrip(p.text)); }

Result<std::string> doSetAttribute(const Params& p) {
  static const JsonValue none;
  return wrapText(SetAttribute(p.text, p.name, p.value ? *p.value : none, p.addr));
}

Result<std::string> doRemoveAttribute(const Params& p) {
  return wrapText(removeAttribute(p.text, p.name, false, p.addr));
}

Result<std::string> doAppendBlock(const Params& p) {
  return wrapText(AppendBlock(p.text, p.type, p.labels, constantAttrs(p.attrs)));
}

Result<std::string> doAppendImport(const Params& p) { return wrapText(AppendImport(p.text, p.to, p.id)); }

// ---- file-set methods -----------------------------------------------------

Result<std::string> doGraph(const Params& p) { return GraphAnswer(p.files); }

Result<std::string> doHasBackend(const Params&) { return notBuilt("hasBackend"); }

Result<std::string> doEnv(const Params&) { return notBuilt("env"); }

Result<std::string> doEdit(const Params&) { return notBuilt("edit"); }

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

Result<std::string> doTypes(const Params&) { return typesJson(); }

Result<std::string> doLinks(const Params& p) {
  JsonWriter w;
  writeLinks(w, p.from, p.to);
  return w.take();
}

Result<std::string> doPlace(const Params& p) {
  JsonWriter w;
  writePlace(w, p.type, p.parent);
  return w.take();
}

Result<std::string> doBlockAttrs(const Params& p) {
  JsonWriter w;
  writeBlockAttrs(w, p.type);
  return w.take();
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

Result<std::string> guarded(Handler h, const Params& p) {
  try {
    return h(p);
  } catch (const std::exception& e) {
    return wrap(Sentinel::internal, e.what());
  } catch (...) {
    return wrap(Sentinel::internal, "unknown failure");
  }
}

Result<std::string> handle(const Request& r) {
  for (const Entry& e : kMethods) {
    if (e.name == r.method) return guarded(e.handler, r.params);
  }
  return errorOf(Sentinel::unknownMethod);
}

void initTables() {
  initCatalog();
  initLinks();
  typesJson();
}

}  // namespace tfh
