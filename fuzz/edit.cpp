// Fuzz target for the text edits: the input is a file text followed by an
// optional "\0" and a value. For a few attributes of its first blocks the
// target sets the value as a literal and as an expression, removes the
// attribute, adds one, appends a block and an import. No input may crash;
// every successful edit must parse and keep the bytes before the edited
// attribute's line; a CRLF text must stay CRLF. The value put raw inside the
// first blocks and at the end must get the same answer from the re-parse
// guard that checks only the changed block as from the whole re-parse.
// The same text (cut in two files at a "\x01") also goes through the
// structural operations of `edit`: rename, delete and forget of its first
// resources and data sources, paste of their text and of the value, and the
// new resources and blocks named by the value. Every answer's files must
// parse and keep a CRLF text CRLF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/parser.h"
#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/clean.h"
#include "helper/edit/edit.h"

namespace {

bool allCrlf(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

void checkResult(const tfh::Result<std::string>& r, std::string_view text, size_t keepTo) {
  if (!r.ok()) return;
  if (!tfh::clean(*r).ok()) std::abort();
  if (r->compare(0, keepTo, text.substr(0, keepTo)) != 0) std::abort();
  if (text.find("\r\n") != std::string_view::npos && allCrlf(text) && !allCrlf(*r)) std::abort();
}

void sameVerdict(std::string_view text, const tfh::Splices& s, const hcl::Body& top) {
  auto local = tfh::applyClean(text, s, top);
  auto whole = tfh::clean(tfh::apply(text, s));
  if (local.ok() != whole.ok()) std::abort();
  if (local.ok() ? *local != *whole : local.error().message != whole.error().message) std::abort();
}

void checkEdit(const std::vector<tfh::File>& files, const tfh::Op& op) {
  auto r = tfh::Edit(files, op);
  if (!r.ok()) return;
  for (const tfh::File& f : r->files) {
    if (!tfh::clean(f.text).ok()) std::abort();
    for (const tfh::File& old : files) {
      if (old.name == f.name && old.text.find("\r\n") != std::string::npos && allCrlf(old.text) && !allCrlf(f.text)) {
        std::abort();
      }
    }
  }
}

void structuralEdits(std::string_view text, std::string_view value) {
  std::vector<tfh::File> files;
  size_t cut = text.find('\x01');
  files.push_back({"main.tf", std::string(text.substr(0, cut))});
  if (cut != std::string_view::npos) files.push_back({"b.tf", std::string(text.substr(cut + 1))});
  const std::string v(value);
  hcl::File f = hcl::parseConfig(files[0].text, "main.tf");
  size_t n = 0;
  for (const hcl::Block& b : f.body.blocks) {
    bool two = (b.type == "resource" || b.type == "data") && b.labels.size() == 2;
    if (!two && !(b.type == "module" && b.labels.size() == 1)) continue;
    if (n++ >= 3) break;
    std::string addr = b.type == "resource" ? "" : std::string(b.type) + ".";
    for (const hcl::Label& l : b.labels) addr += std::string(l.value) + (&l == &b.labels.back() ? "" : ".");
    tfh::Op op;
    op.addr = addr;
    op.op = "rename";
    op.to = v;
    op.stateUnknown = true;
    checkEdit(files, op);
    op.to = "fuzz_renamed";
    op.stateUnknown = false;
    checkEdit(files, op);
    op.op = "delete";
    op.mode = "delete";
    checkEdit(files, op);
    op.mode = "forget";
    checkEdit(files, op);
    tfh::Op paste;
    paste.op = "paste";
    paste.file = "main.tf";
    paste.text = files[0].text.substr(b.range.start.byte, b.range.end.byte - b.range.start.byte);
    paste.after = true;
    checkEdit(files, paste);
  }
  tfh::Op paste;
  paste.op = "paste";
  paste.file = "b.tf";
  paste.text = v;
  checkEdit(files, paste);
  tfh::Op add;
  add.op = "addResource";
  add.type = v;
  add.file = "main.tf";
  checkEdit(files, add);
  add.type = "aws_subnet";
  add.parent = v;
  checkEdit(files, add);
  for (const char* kind : {"data", "local", "module", "output", "provider", "variable"}) {
    tfh::Op blk;
    blk.op = "addBlock";
    blk.kind = kind;
    blk.name = v;
    blk.type = "t";
    blk.file = "main.tf";
    checkEdit(files, blk);
  }
  for (const char* prefix : {"var.", "local.", "output."}) {
    tfh::Op del;
    del.op = "delete";
    del.addr = prefix + v;
    del.mode = "delete";
    checkEdit(files, del);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view text = in, value = "v";
  if (size_t z = in.find('\0'); z != std::string_view::npos) {
    text = in.substr(0, z);
    value = in.substr(z + 1);
  }
  const tfh::JsonValue str = tfh::JsonValue::makeString(std::string(value));

  auto blocks = tfh::Parse(text, "");
  if (blocks.ok()) {
    for (size_t nb = 0; nb < blocks->size() && nb < 3; ++nb) {
      const tfh::Block& b = (*blocks)[nb];
      tfh::BlockAddr a;
      a.type = b.type;
      a.labels = b.labels;
      a.index = 0;
      for (size_t j = 0; j < nb; ++j) {
        if ((*blocks)[j].type == b.type && (*blocks)[j].labels == b.labels) ++*a.index;
      }
      size_t na = 0;
      for (const tfh::Attr& at : b.attrs) {
        if (na++ >= 3) break;
        size_t keep = tfh::lineStart(text, static_cast<size_t>(at.range.start));
        checkResult(tfh::SetAttribute(text, at.name, str, a), text, keep);
        checkResult(tfh::SetExpr(text, at.name, value, a), text, keep);
        checkResult(tfh::removeAttribute(text, at.name, true, a), text, keep);
        if (at.map) {
          checkResult(tfh::SetAttribute(text, at.name, tfh::JsonValue::makeMap({{std::string(value), str}}), a),
                      text, keep);
        }
        if (at.list) {
          checkResult(tfh::SetAttribute(text, at.name, tfh::JsonValue::makeList({str}), a), text, keep);
        }
      }
      size_t brace = static_cast<size_t>(b.range.end) - 1;
      checkResult(tfh::SetAttribute(text, "fuzz_added", str, a), text, tfh::lineStart(text, brace));
      checkResult(tfh::SetExpr(text, "fuzz_added", value, a), text, tfh::lineStart(text, brace));
    }
  }
  {
    hcl::File f = hcl::parseConfig(text, "");
    if (!f.diags.hasErrors()) {
      // The value, and the text's own first line (which the fuzzer mutates
      // more often than it adds a value).
      const std::string inserts[] = {std::string(value), std::string(text.substr(0, tfh::lineEnd(text, 0)))};
      for (const std::string& ins : inserts) {
        for (size_t nb = 0; nb < f.body.blocks.size() && nb < 3; ++nb) {
          const tfh::TopBlock top = tfh::topBlockOf(f.body.blocks[nb]);
          for (size_t at : {top.inside.start, tfh::lineStart(text, top.inside.end)}) {
            if (at >= top.inside.start) sameVerdict(text, {tfh::splice{at, at, ins}}, f.body);
          }
        }
        sameVerdict(text, {tfh::splice{text.size(), text.size(), "\n" + ins}}, f.body);
      }
    }
  }
  tfh::BlockAttrs attrs;
  attrs.emplace_back("v", tfh::AttrValue(str));
  checkResult(tfh::AppendBlock(text, "resource", {std::string(value), "x"}, attrs), text, text.size());
  checkResult(tfh::AppendImport(text, value, value), text, text.size());
  tfh::BlockAddr root;
  root.Root = true;
  checkResult(tfh::SetAttribute(text, "fuzz_root", str, root), text, 0);
  structuralEdits(text, value);
  return 0;
}
