// Fuzz target for the edge, placement, variable and backend operations of
// the edit method. The input is the text of a.tf, optionally followed by
// "\0" and a value; a "\1" in the value starts the text of dev.tfvars. For
// each pair of the first resource blocks of a.tf the target connects and
// disconnects them through every link of their types and through the value
// as attribute name, and reparents one into the other and out of all; then
// it sets and removes settings of dev.tfvars to the value, and sets the
// backend. No input may crash; every answer must name only files of the set
// (or backend.tf) and parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "helper/catalog/links.h"
#include "helper/doc/clean.h"
#include "helper/edit/edit.h"
#include "hcl/parser.h"

namespace {

void check(const std::vector<tfh::File>& files, const tfh::Op& op) {
  auto r = tfh::Edit(files, op);
  if (!r) return;
  for (const tfh::File& f : r->files) {
    bool known = f.name == "backend.tf";
    for (const tfh::File& in : files) known = known || in.name == f.name;
    if (!known || !tfh::clean(std::string(f.text)).ok()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (tfh::initLinks(), true);
  (void)ready;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view text = in, value = "v", vars = "a = 1\n";
  if (size_t z = in.find('\0'); z != std::string_view::npos) {
    text = in.substr(0, z);
    value = in.substr(z + 1);
  }
  if (size_t one = value.find('\1'); one != std::string_view::npos) {
    vars = value.substr(one + 1);
    value = value.substr(0, one);
  }
  const std::string v(value);
  const std::vector<tfh::File> files{{"a.tf", std::string(text)}, {"dev.tfvars", std::string(vars)}};

  hcl::File parsed = hcl::parseConfig(files[0].text, "a.tf");
  std::vector<const hcl::Block*> resources;
  for (const hcl::Block& b : parsed.body.blocks) {
    if (resources.size() == 4) break;
    if (b.type == "resource" && b.labels.size() == 2) resources.push_back(&b);
  }
  auto address = [](const hcl::Block& b) {
    return std::string(b.labels[0].value) + "." + std::string(b.labels[1].value);
  };
  for (const hcl::Block* from : resources) {
    for (const hcl::Block* to : resources) {
      if (from == to) continue;
      tfh::Op op;
      op.from = address(*from);
      op.to = address(*to);
      std::vector<std::string> attrs{v};
      for (const tfh::Link& l : tfh::linksBetween(from->labels[0].value, to->labels[0].value)) attrs.push_back(l.attr);
      for (const std::string& attr : attrs) {
        op.attr = attr;
        op.op = "connect";
        check(files, op);
        op.op = "disconnect";
        check(files, op);
      }
      tfh::Op move;
      move.op = "reparent";
      move.addr = op.from;
      move.to = op.to;
      check(files, move);
      move.to.clear();
      check(files, move);
    }
  }

  hcl::File parsedVars = hcl::parseConfig(files[1].text, "dev.tfvars");
  std::vector<std::string> names{v};
  for (const hcl::Attribute& a : parsedVars.body.attributes) {
    if (names.size() == 4) break;
    names.emplace_back(a.name);
  }
  for (const std::string& name : names) {
    tfh::Op op;
    op.op = "setVar";
    op.file = "dev.tfvars";
    op.name = name;
    op.value = tfh::JsonValue::makeString(v);
    check(files, op);
    op.value.reset();
    check(files, op);
  }

  tfh::Op backend;
  backend.op = "setBackend";
  backend.name = "s3";
  backend.attrs = tfh::JsonValue::makeMap({{"bucket", tfh::JsonValue::makeString(v)},
                                           {"key", tfh::JsonValue()},
                                           {"tags", tfh::JsonValue::makeMap({{"a", tfh::JsonValue::makeString(v)}})}});
  check(files, backend);
  backend.name = v;
  check(files, backend);
  return 0;
}
