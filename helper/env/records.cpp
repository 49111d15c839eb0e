/*
 * Turns the environment report into JSON, and orders the value maps that go into it. Each record's
 * writer appends one whole object to the JsonWriter it is handed, so call order is key order and
 * every begin needs its end before the caller goes on. The writers take maps as they stand, so
 * sortValues must run before them.
 */
#include "helper/env/records.h"

#include <algorithm>

namespace tfh {

void sortValues(ValueMap& m) {
  // Stability keeps equal names in source order, so the erase below leaves the first one set: b=1,
  // a=2, b=3 ends as a=2, b=1.
  std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  m.erase(std::unique(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
          m.end());
}

namespace {

void writeValueMap(JsonWriter& w, const ValueMap& m) {
  w.beginObject();
  for (const auto& [name, v] : m) {
    w.key(name);
    writeVarValue(w, v);
  }
  w.endObject();
}

}  // namespace

// The masked flag does not hold the text back here: whoever sets it must leave the value empty. A
// plain empty string gives {}.
void writeVarValue(JsonWriter& w, const VarValue& v) {
  w.beginObject();
  if (!v.value.empty()) {
    w.key("value");
    w.string(v.value);
  }
  if (v.masked) {
    w.key("masked");
    w.boolean(true);
  }
  if (v.code) {
    w.key("code");
    w.boolean(true);
  }
  w.endObject();
}

void writeEnvVar(JsonWriter& w, const EnvVar& v) {
  w.beginObject();
  w.key("name");
  w.string(v.name);
  w.key("type");
  w.string(v.type);
  w.key("sensitive");
  w.boolean(v.sensitive);
  // Tests presence, not content: an empty default still writes its key.
  if (v.defaultValue) {
    w.key("default");
    writeVarValue(w, *v.defaultValue);
  }
  w.endObject();
}

void writeVarFile(JsonWriter& w, const VarFile& f) {
  w.beginObject();
  w.key("name");
  w.string(f.name);
  if (f.readOnly) {
    w.key("readOnly");
    w.boolean(true);
  }
  w.key("values");
  writeValueMap(w, f.values);
  w.endObject();
}

void writeBackend(JsonWriter& w, const BackendInfo& b) {
  w.beginObject();
  w.key("type");
  w.string(b.type);
  w.key("file");
  w.string(b.file);
  if (b.readOnly) {
    w.key("readOnly");
    w.boolean(true);
  }
  w.key("attrs");
  writeValueMap(w, b.attrs);
  w.endObject();
}

void writeProvider(JsonWriter& w, const ProviderInfo& p) {
  w.beginObject();
  w.key("name");
  w.string(p.name);
  w.key("source");
  w.string(p.source);
  w.key("constraint");
  w.string(p.constraint);
  w.key("locked");
  w.string(p.locked);
  w.endObject();
}

void writeEnvInfo(JsonWriter& w, const EnvInfo& e) {
  w.beginObject();
  w.key("variables");
  w.beginArray();
  for (const EnvVar& v : e.variables) writeEnvVar(w, v);
  w.endArray();
  w.key("varFiles");
  w.beginArray();
  for (const VarFile& f : e.varFiles) writeVarFile(w, f);
  w.endArray();
  w.key("backend");
  // Unlike the optional members, a missing backend keeps its key, with null.
  if (e.backend) writeBackend(w, *e.backend);
  else w.null();
  w.key("providers");
  w.beginArray();
  for (const ProviderInfo& p : e.providers) writeProvider(w, p);
  w.endArray();
  w.endObject();
}

std::string envInfoJson(const EnvInfo& e) {
  JsonWriter w;
  writeEnvInfo(w, e);
  return w.take();
}

}  // namespace tfh
