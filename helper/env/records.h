// The records of the environment report and their JSON form.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helper/core/json_writer.h"

namespace tfh {

// One value as the environment panel shows it.
struct VarValue {
  std::string value;    // the string itself, or the expression's source text; empty when masked
  bool masked = false;  // withheld
  bool code = false;    // not a plain string, number or bool: edited as code only
  bool operator==(const VarValue&) const = default;
};

// A declared (or only set) input variable.
struct EnvVar {
  std::string name;
  std::string type;  // the `type` argument's text, trimmed; "" when there is none
  bool sensitive = false;
  std::optional<VarValue> defaultValue;
  bool operator==(const EnvVar&) const = default;
};

// Members sorted by name, names unique.
using ValueMap = std::vector<std::pair<std::string, VarValue>>;

struct VarFile {
  std::string name;
  bool readOnly = false;  // JSON syntax
  ValueMap values;
  bool operator==(const VarFile&) const = default;
};

struct BackendInfo {
  std::string type;  // the label (`s3`, `gcs`), or `cloud`; "" for a backend we cannot read
  std::string file;
  bool readOnly = false;
  ValueMap attrs;
  bool operator==(const BackendInfo&) const = default;
};

struct ProviderInfo {
  std::string name;
  std::string source;
  std::string constraint;
  std::string locked;
  bool operator==(const ProviderInfo&) const = default;
};

struct EnvInfo {
  std::vector<EnvVar> variables;
  std::vector<VarFile> varFiles;          // by name
  std::optional<BackendInfo> backend;
  std::vector<ProviderInfo> providers;    // by name
};

// Sorts by name (byte order) and keeps the first of repeated names.
void sortValues(ValueMap& m);

// JSON forms, keys in record order; optional members left out as the wire
// says (an empty `value`, a false `masked`, `code` or `readOnly`, a missing
// default).
void writeVarValue(JsonWriter& w, const VarValue& v);
void writeEnvVar(JsonWriter& w, const EnvVar& v);
void writeVarFile(JsonWriter& w, const VarFile& f);
void writeBackend(JsonWriter& w, const BackendInfo& b);
void writeProvider(JsonWriter& w, const ProviderInfo& p);
void writeEnvInfo(JsonWriter& w, const EnvInfo& e);
std::string envInfoJson(const EnvInfo& e);

}  // namespace tfh
