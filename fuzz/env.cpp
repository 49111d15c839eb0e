// Fuzzes the environment report and the backend test over a small file set:
// the input is cut at NUL bytes into files whose names cycle through the
// kinds the report tells apart (the first byte picks where the cycle starts).
// A sensitive variable's value or a secret-looking backend setting that
// shows is a fault, like a crash.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helper/env/environment.h"
#include "helper/env/secret.h"
#include "helper/graph/has_backend.h"

namespace {

const char* const kNames[] = {"main.tf", "terraform.tfvars", ".terraform.lock.hcl", "vars.tf",
                              "prod.tfvars.json", "backend.tf.json", "other.tf"};
constexpr size_t kKinds = sizeof(kNames) / sizeof(kNames[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t kind = data[0] % kKinds;
  std::vector<tfh::File> files;
  while (files.size() < 16) {
    size_t cut = in.find('\0');
    files.push_back({kNames[kind], std::string(in.substr(0, cut))});
    kind = (kind + 1) % kKinds;
    if (cut == std::string_view::npos) break;
    in.remove_prefix(cut + 1);
  }
  tfh::EnvInfo env = tfh::Environment(files);
  (void)tfh::envInfoJson(env);
  bool backend = tfh::HasBackend(files);
  if (env.backend.has_value() != backend) __builtin_trap();

  std::set<std::string> sensitive;
  for (const tfh::EnvVar& v : env.variables) {
    if (!v.sensitive) continue;
    sensitive.insert(v.name);
    if (v.defaultValue && (!v.defaultValue->masked || !v.defaultValue->value.empty())) __builtin_trap();
  }
  for (const tfh::VarFile& f : env.varFiles)
    for (const auto& [name, value] : f.values)
      if (sensitive.count(name) && (!value.masked || !value.value.empty())) __builtin_trap();
  if (env.backend)
    for (const auto& [name, value] : env.backend->attrs)
      if (tfh::matchesSecret(name) && (!value.masked || !value.value.empty())) __builtin_trap();
  return 0;
}
