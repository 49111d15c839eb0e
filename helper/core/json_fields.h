// Field tables: how the members of a JSON object are read into a record.
//
// A record type T that arrives as a JSON object gets a table, by
// specialising JsonFields<T> beside the record:
//
//   template <>
//   struct JsonFields<File> {
//     static constexpr Field<File> fields[] = {field<&File::name>("name"), field<&File::text>("text")};
//     static constexpr std::string_view listKind = "a list of files";  // only if it comes in lists
//   };
//
// field<&T::m>(name) reads the member by its type: strings, booleans,
// integers, optional integers, lists of strings, free-form values
// (std::optional<JsonValue>), and records that have tables of their own,
// plain, optional, by std::unique_ptr (a tree's nodes; null is an absent
// node) and in lists (std::vector, optional or not). field<&T::m, read>(name)
// reads it with a function of its own, such as asMap or asJsonText; a Field
// can also be written out with any function over the whole record.
//
// Matching: a key equal to a field's name takes that field; otherwise the
// first field equal to it without regard to letter case (foldEqual); keys
// that match no field are checked and skipped. Every member is read in
// order, so of a repeated key the last occurrence wins (a record or a map
// read again takes the new members into what it has).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/json_reader.h"
#include "helper/core/json_value.h"

namespace tfh {

template <class T>
struct Field {
  std::string_view name;
  // Reads the member's value (at the reader's position) into the record;
  // path is the field's own, for messages.
  bool (*read)(JsonReader& r, T& record, const FieldPath& path);
};

// Specialised for each record type; see above.
template <class T>
struct JsonFields {};

// Index of the field that key names (see above); -1 when none.
template <class T>
int matchField(std::string_view key, std::span<const Field<T>> fields) {
  int folded = -1;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == key) return static_cast<int>(i);
    if (folded < 0 && foldEqual(fields[i].name, key)) folded = static_cast<int>(i);
  }
  return folded;
}

// ---- member reads by type ---------------------------------------------------

inline bool readInto(JsonReader& r, std::string& v, const FieldPath& p) { return r.readString(v, p); }
// A string viewed where it lies in the request's text (see readView).
inline bool readInto(JsonReader& r, std::string_view& v, const FieldPath& p) { return r.readView(v, p); }
inline bool readInto(JsonReader& r, bool& v, const FieldPath& p) { return r.readBool(v, p); }
inline bool readInto(JsonReader& r, int64_t& v, const FieldPath& p) { return r.readInt(v, p); }
inline bool readInto(JsonReader& r, std::optional<int64_t>& v, const FieldPath& p) { return r.readInt(v, p); }
inline bool readInto(JsonReader& r, std::vector<std::string>& v, const FieldPath& p) {
  return r.readStrings(v, p);
}
inline bool readInto(JsonReader& r, std::optional<JsonValue>& v, const FieldPath&) { return r.readValue(v); }

// A free-form member that must be an object (see JsonReader::readMap).
inline bool asMap(JsonReader& r, std::optional<JsonValue>& v, const FieldPath& p) { return r.readMap(v, p); }
// Any member kept as its JSON source text, compacted (null too).
inline bool asJsonText(JsonReader& r, std::string& v, const FieldPath&) { return r.readRaw(v, false); }

// Reads the members of the object at the position by a field table; a
// member no field takes goes to unknown(key), which must read or skip its
// value. Members' paths are named under `members`.
template <class T, class Unknown>
bool readFields(JsonReader& r, T& rec, std::span<const Field<T>> fields, const FieldPath& members,
                Unknown&& unknown) {
  return r.object([&](std::string_view key) {
    int i = matchField(key, fields);
    if (i < 0) return unknown(key);
    return fields[static_cast<size_t>(i)].read(r, rec, members.member(fields[static_cast<size_t>(i)].name));
  });
}

// A record: null leaves it as it was, anything but an object is the fault
// "... (want an object)" naming self.
template <class T, class Unknown>
bool readRecord(JsonReader& r, T& rec, std::span<const Field<T>> fields, const FieldPath& self,
                const FieldPath& members, Unknown&& unknown) {
  if (r.isNull()) return r.literal("null");
  if (r.atEnd() || r.peek() != '{') return r.wrongKind(self, "an object");
  return readFields(r, rec, fields, members, unknown);
}

// Members of a record whose table says `bareNames` are named without the
// record's path ("name", not "params.addr.block.name").
template <class T>
constexpr bool bareNames() {
  if constexpr (requires { JsonFields<T>::bareNames; }) {
    return JsonFields<T>::bareNames;
  } else {
    return false;
  }
}

// What a list of T is called in messages ("a list of files"): the listKind of
// T's table, or of the record a pointer element points to.
template <class T>
struct ListKind {
  static constexpr std::string_view value = JsonFields<T>::listKind;
};
template <class T>
struct ListKind<std::unique_ptr<T>> : ListKind<T> {};

// The four below take any other type as a record. They are plain templates,
// not constrained on the record having a table: a record may hold records
// of its own type (a tree), whose table is still being defined where its
// entries name them.
template <class T>
bool readInto(JsonReader& r, T& rec, const FieldPath& p) {
  static_assert(requires { JsonFields<T>::fields; }, "a record read from JSON needs a JsonFields table");
  static constexpr FieldPath root;
  return readRecord(r, rec, std::span<const Field<T>>(JsonFields<T>::fields), p, bareNames<T>() ? root : p,
                    [&r](std::string_view) { return r.skipValue(); });
}

// null makes it empty; otherwise the record is read into what it holds.
template <class T>
bool readInto(JsonReader& r, std::optional<T>& rec, const FieldPath& p) {
  if (r.isNull()) {
    rec.reset();
    return r.literal("null");
  }
  if (!rec) rec.emplace();
  return readInto(r, *rec, p);
}

// A record held by pointer, as the nodes of a tree are: null makes it
// absent (in a list too: an absent element); otherwise as for optional.
template <class T>
bool readInto(JsonReader& r, std::unique_ptr<T>& rec, const FieldPath& p) {
  if (r.isNull()) {
    rec.reset();
    return r.literal("null");
  }
  if (!rec) rec = std::make_unique<T>();
  return readInto(r, *rec, p);
}

// null makes it empty; otherwise a new list, its elements named p[].
template <class T>
bool readInto(JsonReader& r, std::vector<T>& list, const FieldPath& p) {
  if (r.isNull()) {
    list.clear();
    return r.literal("null");
  }
  if (r.atEnd() || r.peek() != '[') return r.wrongKind(p, ListKind<T>::value);
  list.clear();
  FieldPath element = p.element();
  return r.array([&] {
    list.emplace_back();
    return readInto(r, list.back(), element);
  });
}

// ---- table entries ----------------------------------------------------------

template <class C, class V>
C memberClass(V C::*);

// The field of member M, read by its type.
template <auto M>
constexpr Field<decltype(memberClass(M))> field(std::string_view name) {
  using C = decltype(memberClass(M));
  return {name, [](JsonReader& r, C& c, const FieldPath& p) { return readInto(r, c.*M, p); }};
}

// The field of member M, read by read(reader, member, path).
template <auto M, auto Read>
constexpr Field<decltype(memberClass(M))> field(std::string_view name) {
  using C = decltype(memberClass(M));
  return {name, [](JsonReader& r, C& c, const FieldPath& p) { return Read(r, c.*M, p); }};
}

}  // namespace tfh
