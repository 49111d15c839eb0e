/*
 * Turns a decoded request into its result value. handle passes the parameter record to guarded,
 * which calls runParams, and the variant's alternative picks the run overload that does the work.
 * The handlers write into the caller's JsonWriter and report failure through Status, so a handler
 * may fail after writing part of an answer; guarded then takes that part back.
 */
#include "helper/main/dispatch.h"

#include <algorithm>
#include <exception>
#include <variant>

#include "helper/core/json_writer.h"
#include "helper/catalog/catalog.h"
#include "helper/catalog/catalog_methods.h"
#include "helper/catalog/links.h"
#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/document.h"
#include "helper/doc/roundtrip.h"
#include "helper/env/environment.h"
#include "helper/env/records.h"
#include "helper/env/secret.h"
#include "helper/graph/graph.h"
#include "helper/graph/has_backend.h"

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

namespace {

// An error returns before the first write, so only a success touches the writer.
Status writeText(JsonWriter& w, const Result<std::string>& r) {
  if (!r) return r.error();
  writeTextResult(w, *r);
  return {};
}

// ---- text methods ---------------------------------------------------------

Status run(const ParseParams& p, JsonWriter& w) { return writeParse(w, p.text, p.filename); }

Status run(const RoundTripParams& p, JsonWriter& w) { return writeText(w, RoundTrip(p.text)); }

Status run(const SetAttributeParams& p, JsonWriter& w) {
  // Stands in for an absent or null value. As a static const lvalue it lets the conditional below
  // yield a reference, so a large value is not copied.
  static const JsonValue none;
  return writeText(w, SetAttribute(p.text, p.name, p.value ? *p.value : none, p.addr));
}

Status run(const RemoveAttributeParams& p, JsonWriter& w) {
  return writeText(w, removeAttribute(p.text, p.name, false, p.addr));
}

Status run(const AppendBlockParams& p, JsonWriter& w) {
  return writeText(w, AppendBlock(p.text, p.type, p.labels, constantAttrs(p.attrs)));
}

Status run(const AppendImportParams& p, JsonWriter& w) { return writeText(w, AppendImport(p.text, p.to, p.id)); }

// ---- file-set methods -----------------------------------------------------

Status run(const GraphParams& p, JsonWriter& w) {
  writeGraphAnswer(w, p.files);
  return {};
}

Status run(const HasBackendParams& p, JsonWriter& w) {
  w.boolean(HasBackend(p.files));
  return {};
}

Status run(const EnvParams& p, JsonWriter& w) {
  writeEnvInfo(w, Environment(p.files));
  return {};
}

Status run(const EditParams& p, JsonWriter& w) {
  auto r = Edit(p.files, p.op);
  if (!r) return std::move(r).error();
  writeEditResult(w, *r);
  return {};
}

// ---- catalog lookups ------------------------------------------------------

// The catalog never changes once built: its answer is encoded once.
const std::string& typesJson() {
  // Built on the first call; concurrent callers wait for it, and if building throws, the next call
  // tries again.
  static const std::string json = [] {
    JsonWriter w;
    writeTypes(w);
    return w.take();
  }();
  return json;
}

Status run(const TypesParams&, JsonWriter& w) {
  w.raw(typesJson());
  return {};
}

Status run(const LinksParams& p, JsonWriter& w) {
  writeLinks(w, p.from, p.to);
  return {};
}

Status run(const PlaceParams& p, JsonWriter& w) {
  writePlace(w, p.type, p.parent);
  return {};
}

Status run(const BlockAttrsParams& p, JsonWriter& w) {
  writeBlockAttrs(w, p.type);
  return {};
}

// std::visit needs an overload for every alternative, so this must exist even though handle turns
// the empty record away first.
Status run(const std::monostate&, JsonWriter&) { return errorOf(Sentinel::unknownMethod); }

// Calls the handler of the record's method.
Status runParams(const MethodParams& p, JsonWriter& w) {
  return std::visit([&w](const auto& rec) { return run(rec, w); }, p);
}

}  // namespace

Status guarded(Handler h, const MethodParams& p, JsonWriter& w) {
  // Taken before the call, so text already in the writer survives a rewind.
  const JsonWriter::Mark start = w.mark();
  Status s;
  try {
    s = h(p, w);
  } catch (const std::exception& e) {
    s = wrap(Sentinel::internal, e.what());
  } catch (...) {
    s = wrap(Sentinel::internal, "unknown failure");
  }
  // Covers returned errors and caught exceptions alike, such as a throw between beginObject and
  // endObject.
  if (!s) w.rewind(start);
  return s;
}

Status handle(const Request& r, JsonWriter& w) {
  if (std::holds_alternative<std::monostate>(r.params)) return errorOf(Sentinel::unknownMethod);
  return guarded(runParams, r.params, w);
}

void initTables() {
  initCatalog();
  initLinks();
  initSecretPattern();
  // Called only to fill the cache. It follows initCatalog because the encoded answer is kept for
  // good.
  typesJson();
}

}  // namespace tfh
