/*
 * Turns catalog and link lookups into JSON, with each function writing exactly one complete value
 * to the caller's writer. The caller must therefore have the writer at a point where a value may
 * stand, such as after a key. Nothing is cached here; the data comes from the static tables behind
 * the lookups.
 */
#include "helper/catalog/catalog_methods.h"

#include "helper/catalog/catalog.h"

namespace tfh {

void writeLink(JsonWriter& w, const Link& link) {
  w.beginObject();
  w.key("attr");
  w.string(link.attr);
  w.key("form");
  w.string(link.form);
  w.key("suffix");
  w.string(link.suffix);
  w.endObject();
}

void writeTypes(JsonWriter& w) {
  w.beginArray();
  for (const TypeInfo& t : typeInfos()) {
    w.beginObject();
    w.key("type");
    w.string(t.type);
    w.key("service");
    w.string(t.service);
    w.key("label");
    w.string(t.label);
    w.endObject();
  }
  w.endArray();
}

void writeLinks(JsonWriter& w, std::string_view from, std::string_view to) {
  w.beginArray();
  for (const Link& l : linksBetween(from, to)) writeLink(w, l);
  w.endArray();
}

void writePlace(JsonWriter& w, std::string_view type, std::string_view parent) {
  if (const Link* l = placeLink(type, parent)) {
    writeLink(w, *l);
  } else {
    w.null();
  }
}

void writeBlockAttrs(JsonWriter& w, std::string_view type) {
  // A null pointer means the type has no row, which is written as null and not as an empty array.
  const std::vector<std::string>* names = blockAttrTable(type);
  if (!names) {
    w.null();
    return;
  }
  w.beginArray();
  for (const std::string& n : *names) w.string(n);
  w.endArray();
}

}  // namespace tfh
