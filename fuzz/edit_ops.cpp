// Fuzz target for the edit method's operations over a small file set. The
// input is the text of a.tf, optionally followed by "\0", control bytes and
// a value; a "\1" in the value starts the text of b.tf. For the first blocks
// of a.tf the target runs every value and nested-block operation with the
// value as name, literal and expression, then an operation and an address
// spelled by the value itself; a control bit adds the value as c.tf.json.
// The structural operations run on the same blocks: rename (to the value, in
// and out of state), delete and forget, paste of the block's own text, and
// then paste of the value, addResource and addBlock of every kind named by
// it. No input may crash; every answer must name only files of the set (or
// a new default target file: main.tf, variables.tf, outputs.tf, backend.tf)
// and parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/json_reader.h"
#include "helper/doc/clean.h"
#include "helper/edit/edit.h"
#include "helper/edit/lookup.h"
#include "helper/part/reader.h"

namespace {

void check(const std::vector<tfh::File>& files, const tfh::Op& op) {
  auto r = tfh::Edit(files, op);
  if (!r) return;
  for (const tfh::File& f : r->files) {
    // A new file may be only one of the default targets.
    bool known = f.name == "main.tf" || f.name == "variables.tf" || f.name == "outputs.tf" || f.name == "backend.tf";
    for (const tfh::File& in : files) {
      if (in.name != f.name) continue;
      known = true;
      if (in.text == f.text) std::abort();  // an unchanged file is no answer
    }
    if (!known || !tfh::clean(std::string(f.text)).ok()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view text = in, ctrl, value = "v";
  if (size_t z = in.find('\0'); z != std::string_view::npos) {
    text = in.substr(0, z);
    ctrl = in.substr(z + 1, 3);
    value = z + 4 <= in.size() ? in.substr(z + 4) : std::string_view();
  }
  std::vector<tfh::File> files{{"a.tf", std::string(text)}};
  if (size_t one = value.find('\1'); one != std::string_view::npos) {
    files.push_back({"b.tf", std::string(value.substr(one + 1))});
    value = value.substr(0, one);
  }
  auto byte = [&](size_t i) { return i < ctrl.size() ? static_cast<uint8_t>(ctrl[i]) : uint8_t{0}; };
  const std::string v(value);
  // The value as a JSON-syntax file too: its blocks are read-only targets
  // and take names.
  if (byte(0) & 4) files.push_back({"c.tf.json", v});

  tfh::FileSet set(files);
  // The first three blocks of a.tf that the canvas can address, each with
  // an operation aimed at it.
  auto eachTarget = [&](auto&& run) {
    size_t nb = 0;
    for (const hcl::Block& b : set.body(0).blocks) {
      if (nb++ == 3) break;
      auto addr = tfh::canvasAddr(b, files[0].name);
      if (!addr) continue;
      tfh::Op op;
      op.addr = *addr;
      run(b, op);
    }
  };
  eachTarget([&](const hcl::Block& b, tfh::Op& op) {
    if (byte(0) & 1) op.block = tfh::NestedAddr{b.body.blocks.empty() ? v : std::string(b.body.blocks[0].type), byte(1) % 3};
    size_t na = 0;
    for (const hcl::Attribute& a : b.body.attributes) {
      if (na++ == 2) break;
      op.name = std::string(a.name);
      for (const char* name : {"setAttr", "setExpr", "removeAttr"}) {
        op.op = name;
        op.mode = (byte(0) & 2) ? "replace" : "";
        op.value = tfh::JsonValue::makeString(v);
        check(files, op);
      }
      // The attribute's own tree, sent back as JSON.
      tfh::part::PartOf own = tfh::part::partOf(*a.expr, files[0].text, [](std::string_view) { return false; });
      if (own.part) {
        const std::string json = tfh::part::partJson(*own.part);
        tfh::JsonReader r(json);
        tfh::JsonValue tree;
        if (r.value(tree)) {
          op.op = "setExpr";
          op.value = std::move(tree);
          check(files, op);
        }
      }
      op.op = "useVariable";
      op.value.reset();
      op.to = (byte(2) & 1) ? v : std::string("v");
      op.create = byte(2) & 2;
      check(files, op);
      op.create = false;
    }
    op.name = (byte(2) & 4) ? v : std::string("n");
    for (const char* name : {"addBlock", "removeBlock", "moveBlock"}) {
      op.op = name;
      op.toIndex = byte(1) % 4;
      check(files, op);
    }
  });
  eachTarget([&](const hcl::Block& b, tfh::Op& op) {
    op.op = "rename";
    op.to = (byte(2) & 8) ? v : std::string("fuzz_renamed");
    op.stateUnknown = byte(2) & 16;
    if (byte(2) & 32) op.state = {op.addr};
    check(files, op);
    op.op = "delete";
    op.mode = (byte(1) & 4) ? "forget" : "delete";
    check(files, op);
    tfh::Op paste;
    paste.op = "paste";
    paste.file = files[0].name;
    paste.after = byte(1) & 8;
    paste.text = files[0].text.substr(b.range.start.byte, b.range.end.byte - b.range.start.byte);
    check(files, paste);
  });
  {
    tfh::Op paste;
    paste.op = "paste";
    paste.file = files.back().name;
    paste.text = v;
    check(files, paste);
    tfh::Op add;
    add.op = "addResource";
    add.file = files[0].name;
    add.type = (byte(1) & 16) ? v : std::string("aws_subnet");
    add.parent = (byte(1) & 32) ? v : std::string();
    check(files, add);
    for (const char* kind : {"data", "local", "module", "output", "provider", "variable"}) {
      tfh::Op blk;
      blk.op = "addBlock";
      blk.kind = kind;
      blk.name = v;
      blk.type = (byte(1) & 64) ? v : std::string("t");
      blk.file = files[0].name;
      check(files, blk);
    }
  }
  tfh::Op wild;
  wild.op = v;
  wild.addr = v;
  wild.name = v;
  check(files, wild);
  return 0;
}
