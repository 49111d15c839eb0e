// The parameters of each method: one record per method, holding what its
// handler reads, with the field table it is decoded by. A key that is a
// parameter of another method is still checked against that method's
// field (a value of the wrong kind fails the request whatever the method);
// keys that are no method's parameter are ignored.
//
// Adding a parameter: add the member and its table entry to the records
// of the methods that read it; a key shared by several methods must have
// the same type in all of them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/file_fields.h"
#include "helper/core/json_fields.h"
#include "helper/core/json_value.h"
#include "helper/doc/address.h"
#include "helper/doc/address_fields.h"
#include "helper/edit/op.h"
#include "helper/edit/op_fields.h"

namespace tfh {

// The text methods' texts are views of the request line, decoded where they
// lie in it (the line outlives the request's answer).
struct ParseParams {
  static constexpr std::string_view method = "parse";
  std::string_view text;  // one file's whole text
  std::string filename;  // file name for parser diagnostics
};

struct RoundTripParams {
  static constexpr std::string_view method = "roundTrip";
  std::string_view text;
};

struct SetAttributeParams {
  static constexpr std::string_view method = "setAttribute";
  std::string_view text;
  BlockAddr addr;                  // the block the attribute is in
  std::string name;                // attribute name
  std::optional<JsonValue> value;  // absent or null -> nullopt
};

struct RemoveAttributeParams {
  static constexpr std::string_view method = "removeAttribute";
  std::string_view text;
  BlockAddr addr;
  std::string name;
};

struct AppendBlockParams {
  static constexpr std::string_view method = "appendBlock";
  std::string_view text;
  std::string type;  // block type
  std::vector<std::string> labels;
  std::optional<JsonValue> attrs;  // a map when present (null -> nullopt)
};

struct AppendImportParams {
  static constexpr std::string_view method = "appendImport";
  std::string_view text;
  std::string to;  // the resource address to import into
  std::string id;  // the import ID (not the request's own id)
};

struct GraphParams {
  static constexpr std::string_view method = "graph";
  std::vector<File> files;
};

struct HasBackendParams {
  static constexpr std::string_view method = "hasBackend";
  std::vector<File> files;
};

struct TypesParams {
  static constexpr std::string_view method = "types";
};

struct LinksParams {
  static constexpr std::string_view method = "links";
  std::string from;  // referring resource type
  std::string to;    // referred-to resource type
};

struct PlaceParams {
  static constexpr std::string_view method = "place";
  std::string type;    // child resource type
  std::string parent;  // parent resource type
};

struct BlockAttrsParams {
  static constexpr std::string_view method = "blockAttrs";
  std::string type;  // resource type
};

struct EnvParams {
  static constexpr std::string_view method = "env";
  std::vector<File> files;
};

struct EditParams {
  static constexpr std::string_view method = "edit";
  std::vector<File> files;
  Op op;              // the edit operation
  std::string opRaw;  // the "op" value's source text, compacted
};

// ---- field tables -------------------------------------------------------------

template <>
struct JsonFields<ParseParams> {
  static constexpr Field<ParseParams> fields[] = {
      field<&ParseParams::text>("text"),
      field<&ParseParams::filename>("filename"),
  };
};

template <>
struct JsonFields<RoundTripParams> {
  static constexpr Field<RoundTripParams> fields[] = {field<&RoundTripParams::text>("text")};
};

template <>
struct JsonFields<SetAttributeParams> {
  static constexpr Field<SetAttributeParams> fields[] = {
      field<&SetAttributeParams::text>("text"),
      field<&SetAttributeParams::addr>("addr"),
      field<&SetAttributeParams::name>("name"),
      field<&SetAttributeParams::value>("value"),
  };
};

template <>
struct JsonFields<RemoveAttributeParams> {
  static constexpr Field<RemoveAttributeParams> fields[] = {
      field<&RemoveAttributeParams::text>("text"),
      field<&RemoveAttributeParams::addr>("addr"),
      field<&RemoveAttributeParams::name>("name"),
  };
};

template <>
struct JsonFields<AppendBlockParams> {
  static constexpr Field<AppendBlockParams> fields[] = {
      field<&AppendBlockParams::text>("text"),
      field<&AppendBlockParams::type>("type"),
      field<&AppendBlockParams::labels>("labels"),
      field<&AppendBlockParams::attrs, asMap>("attrs"),
  };
};

template <>
struct JsonFields<AppendImportParams> {
  static constexpr Field<AppendImportParams> fields[] = {
      field<&AppendImportParams::text>("text"),
      field<&AppendImportParams::to>("to"),
      field<&AppendImportParams::id>("id"),
  };
};

template <>
struct JsonFields<GraphParams> {
  static constexpr Field<GraphParams> fields[] = {field<&GraphParams::files>("files")};
};

template <>
struct JsonFields<HasBackendParams> {
  static constexpr Field<HasBackendParams> fields[] = {field<&HasBackendParams::files>("files")};
};

template <>
struct JsonFields<TypesParams> {
  static constexpr std::array<Field<TypesParams>, 0> fields{};
};

template <>
struct JsonFields<LinksParams> {
  static constexpr Field<LinksParams> fields[] = {
      field<&LinksParams::from>("from"),
      field<&LinksParams::to>("to"),
  };
};

template <>
struct JsonFields<PlaceParams> {
  static constexpr Field<PlaceParams> fields[] = {
      field<&PlaceParams::type>("type"),
      field<&PlaceParams::parent>("parent"),
  };
};

template <>
struct JsonFields<BlockAttrsParams> {
  static constexpr Field<BlockAttrsParams> fields[] = {field<&BlockAttrsParams::type>("type")};
};

template <>
struct JsonFields<EnvParams> {
  static constexpr Field<EnvParams> fields[] = {field<&EnvParams::files>("files")};
};

// The op keeps its source text beside the record (compacted), for answers
// that echo it.
bool readEditOp(JsonReader& r, EditParams& p, const FieldPath& path);

template <>
struct JsonFields<EditParams> {
  static constexpr Field<EditParams> fields[] = {
      field<&EditParams::files>("files"),
      {"op", readEditOp},
  };
};

}  // namespace tfh
