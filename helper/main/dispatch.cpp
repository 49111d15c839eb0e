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
#include "helper/env/secret.h"
#include "helper/graph/graph.h"
#include "helper/graph/has_backend.h"

namespace tfh {

std::string textResultJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 16);
  out += "{\"text\":";
  JsonWriter::appendString(out, text);
  out += '}';
  return out;
}

namespace {

Result<std::string> wrapText(Result<std::string> r) {
  if (!r) return std::move(r).error();
  return textResultJson(*r);
}

// ---- text methods ---------------------------------------------------------

Result<std::string> run(const ParseParams& p) { return parseMethod(p.text, p.filename); }

Result<std::string> run(const RoundTripParams& p) { return wrapText(RoundTrip(p.text)); }

Result<std::string> run(const SetAttributeParams& p) {
  static const JsonValue none;
  return wrapText(SetAttribute(p.text, p.name, p.value ? *p.value : none, p.addr));
}

Result<std::string> run(const RemoveAttributeParams& p) {
  return wrapText(removeAttribute(p.text, p.name, false, p.addr));
}

Result<std::string> run(const AppendBlockParams& p) {
  return wrapText(AppendBlock(p.text, p.type, p.labels, constantAttrs(p.attrs)));
}

Result<std::string> run(const AppendImportParams& p) { return wrapText(AppendImport(p.text, p.to, p.id)); }

// ---- file-set methods -----------------------------------------------------

Result<std::string> run(const GraphParams& p) { return GraphAnswer(p.files); }

Result<std::string> run(const HasBackendParams& p) { return hasBackendJson(p.files); }

Result<std::string> run(const EnvParams& p) { return envJson(p.files); }

Result<std::string> run(const EditParams& p) {
  auto r = Edit(p.files, p.op);
  if (!r) return std::move(r).error();
  return editResultJson(*r);
}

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

Result<std::string> run(const TypesParams&) { return typesJson(); }

Result<std::string> run(const LinksParams& p) {
  JsonWriter w;
  writeLinks(w, p.from, p.to);
  return w.take();
}

Result<std::string> run(const PlaceParams& p) {
  JsonWriter w;
  writePlace(w, p.type, p.parent);
  return w.take();
}

Result<std::string> run(const BlockAttrsParams& p) {
  JsonWriter w;
  writeBlockAttrs(w, p.type);
  return w.take();
}

Result<std::string> run(const std::monostate&) { return errorOf(Sentinel::unknownMethod); }

// Calls the handler of the record's method.
Result<std::string> runParams(const MethodParams& p) {
  return std::visit([](const auto& rec) { return run(rec); }, p);
}

}  // namespace

Result<std::string> guarded(Handler h, const MethodParams& p) {
  try {
    return h(p);
  } catch (const std::exception& e) {
    return wrap(Sentinel::internal, e.what());
  } catch (...) {
    return wrap(Sentinel::internal, "unknown failure");
  }
}

Result<std::string> handle(const Request& r) {
  if (std::holds_alternative<std::monostate>(r.params)) return errorOf(Sentinel::unknownMethod);
  return guarded(runParams, r.params);
}

void initTables() {
  initCatalog();
  initLinks();
  initSecretPattern();
  typesJson();
}

}  // namespace tfh
