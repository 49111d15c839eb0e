/*
 * Writes backend settings into a configuration, either in an existing block or in a new one in
 * backend.tf. Setting names are ordered and checked first; then the terraform blocks are walked
 * until one holds a backend or cloud block, which is edited in place or refused. With no such
 * block, a backend that HasBackend still finds is refused too, and otherwise the block is appended
 * as text. Both ways of writing take the same ordered key list and look each value up in the same
 * map.
 */
#include "helper/edit/set_backend.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "hcl/parser.h"
#include "helper/doc/plan.h"
#include "helper/env/config.h"
#include "helper/graph/has_backend.h"

namespace tfh {
namespace {

constexpr std::array<std::string_view, 5> kFirst = {"bucket", "key", "region", "dynamodb_table", "use_lockfile"};

// Null when the key is missing. The writers dereference the result unchecked, which holds because
// their keys come from settingOrder over the same map.
const JsonValue* valueOf(const JsonValue::Map& attrs, std::string_view key) {
  for (const auto& [k, v] : attrs) {
    if (k == key) return &v;
  }
  return nullptr;
}

// A cloud block counts as well, so setBackend stops at it and refuses instead of adding a backend
// beside it.
bool isBackendBlock(const hcl::Block& b) { return b.type == "backend" || b.type == "cloud"; }

std::string blockWords(const hcl::Block& b) {
  std::string s(b.type);
  for (const hcl::Label& l : b.labels) {
    s += ' ';
    s += l.value;
  }
  return s;
}

// The settings planned against one parse of the file, each against the text
// as it came: they touch distinct arguments, and new ones keep their order
// at the end of the block.
Result<std::string> editInPlace(std::string_view text, const BlockAddr& addr, const JsonValue::Map& attrs,
                                const std::vector<std::string>& order) {
  // Filled inside the lambda, where the parsed file lives, and read only after the splices came
  // back without error, by which point it is set.
  std::optional<TopBlock> top;
  Result<Splices> splices = [&]() -> Result<Splices> {
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) return plainError(hcl::diagnosticsText(f.diags));
    auto at = locate(f, addr);
    if (!at) return std::move(at).error();
    top = topBlockOf(*at->top);
    Splices out;
    for (const std::string& key : order) {
      const JsonValue& v = *valueOf(attrs, key);
      // Null for a setting the block lacks leaves s empty, so removing what is not there is no
      // error.
      Result<Splices> s = Splices{};
      if (!v.isNull()) s = planSetAttribute(text, *at, key, v);
      else if (at->body->attribute(key)) s = planRemoveAttribute(text, *at, key, true);
      if (!s) return std::move(s).error();
      out.insert(out.end(), s->begin(), s->end());
    }
    return out;
  }();
  if (!splices) return std::move(splices).error();
  return applyClean(text, std::move(*splices), *top);
}

// A new terraform block holding the backend, after the old text of the
// file. Every line break is the file's own, and a value over several lines
// (an object) is indented as a setting of the block.
Result<std::string> appendBackend(std::string_view text, std::string_view type, const JsonValue::Map& attrs,
                                  const std::vector<std::string>& order) {
  const std::string_view nl = newlineOf(text);
  std::string out(text);
  // A text ending in a line break gets one more and a text without gets two, so both end up with
  // an empty line before the block. A blank text gets none.
  if (!trimSpace(text).empty()) {
    out += nl;
    if (text.back() != '\n') out += nl;
  }
  out += "terraform {";
  out += nl;
  out += "  backend " + quotedString(type) + " {";
  out += nl;
  for (const std::string& key : order) {
    const JsonValue& v = *valueOf(attrs, key);
    if (v.isNull()) continue;
    auto cty = toCty(v);
    if (!cty) return std::move(cty).error();
    auto spelled = valueText(*cty);
    if (!spelled) return std::move(spelled).error();
    out += "    " + key + " = " + indentTail(*spelled, "    ", text);
    out += nl;
  }
  out += "  }";
  out += nl;
  out += "}";
  out += nl;
  return clean(std::move(out));
}

}  // namespace

// Given region, acl and bucket, the first loop yields bucket and region, and acl follows from the
// sorted rest.
std::vector<std::string> settingOrder(const JsonValue::Map& attrs) {
  std::vector<std::string> out;
  out.reserve(attrs.size());
  for (std::string_view k : kFirst) {
    if (valueOf(attrs, k)) out.emplace_back(k);
  }
  std::vector<std::string> rest;
  for (const auto& [k, v] : attrs) {
    if (std::find(kFirst.begin(), kFirst.end(), k) == kFirst.end()) rest.push_back(k);
  }
  std::sort(rest.begin(), rest.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Result<EditResult> setBackend(const std::vector<File>& files, const Op& op) {
  // The type ends up in a quoted label and the keys as bare argument names, so both are checked
  // before any file is searched or text built.
  if (Status s = validLabels({op.name}); !s) return std::move(s).error();
  static const JsonValue::Map none;
  const JsonValue::Map& attrs = op.attrs && op.attrs->isMap() ? op.attrs->asMap() : none;
  std::vector<std::string> order = settingOrder(attrs);
  if (Status s = validIdent(order); !s) return std::move(s).error();

  TerraformBlocks tf = terraformBlocks(files);
  for (size_t i = 0; i < tf.blocks.size(); ++i) {
    const hcl::Block* tb = tf.blocks[i].native();
    if (tb == nullptr) continue;
    const hcl::Block* backend = nullptr;
    for (const hcl::Block& b : tb->body.blocks) {
      if (isBackendBlock(b)) {
        backend = &b;
        break;
      }
    }
    if (backend == nullptr) continue;
    const hcl::Block& b = *backend;
    if (b.type != "backend" || b.labels.size() != 1 || b.labels[0].value != op.name) {
      return wrap(Sentinel::notClean, "the unit has a " + blockWords(b) + " backend; edit it in code");
    }
    // The block's address in its file: which of the terraform blocks there
    // (the same text) with the same labels it is.
    BlockAddr addr;
    addr.type = "terraform";
    for (const hcl::Label& l : tb->labels) addr.labels.emplace_back(l.value);
    addr.index = 0;
    // Counts the earlier blocks with the same labels in the same file; equal data pointers mean
    // the same file text. If the backend sits in the third unlabelled terraform block of a file,
    // index ends at 2.
    for (size_t k = 0; k < i; ++k) {
      const hcl::Block* e = tf.blocks[k].native();
      if (e == nullptr || tf.texts[k].data() != tf.texts[i].data() || e->labels.size() != tb->labels.size()) continue;
      bool same = true;
      for (size_t j = 0; j < e->labels.size() && same; ++j) same = e->labels[j].value == tb->labels[j].value;
      if (same) ++*addr.index;
    }
    // Index 0 fits because b is the first backend or cloud block and is known by now to be a
    // backend.
    addr.block = NestedAddr{"backend", 0};
    auto text = editInPlace(tf.texts[i], addr, attrs, order);
    if (!text) return std::move(text).error();
    return EditResult{{File::owning(tf.names[i], std::move(*text))}, {}};
  }
  if (HasBackend(files)) return wrap(Sentinel::readOnly, "the backend is in a .tf.json file; edit it in code");

  std::string_view old;
  for (const File& f : files) {
    if (f.name == "backend.tf") {
      old = f.text;
      break;
    }
  }
  auto text = appendBackend(old, op.name, attrs, order);
  if (!text) return std::move(text).error();
  return EditResult{{File::owning("backend.tf", std::move(*text))}, {}};
}

}  // namespace tfh
