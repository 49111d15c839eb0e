// Fuzz target for the text edits: the input is a file text followed by an
// optional "\0" and a value. For a few attributes of its first blocks the
// target sets the value as a literal and as an expression, removes the
// attribute, adds one, appends a block and an import. No input may crash;
// every successful edit must parse and keep the bytes before the edited
// attribute's line; a CRLF text must stay CRLF. The value put raw inside the
// first blocks and at the end must get the same answer from the re-parse
// guard that checks only the changed block as from the whole re-parse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hcl/parser.h"
#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/clean.h"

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
      a.labels.assign(b.labels.begin(), b.labels.end());
      a.index = 0;
      for (size_t j = 0; j < nb; ++j) {
        const tfh::Block& o = (*blocks)[j];
        if (o.type == b.type && std::equal(o.labels.begin(), o.labels.end(), b.labels.begin(), b.labels.end()))
          ++*a.index;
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
  return 0;
}
