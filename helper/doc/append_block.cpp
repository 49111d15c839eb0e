#include "helper/doc/append_block.h"


#include "hcl/parser.h"
#include "hcl/writer.h"
#include "helper/doc/address.h"
#include "helper/doc/clean.h"
#include "helper/doc/splice.h"
#include "helper/doc/value_text.h"

namespace tfh {

namespace {

std::string withoutSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
  }
  return out;
}

}  // namespace

BlockAttrs constantAttrs(const std::optional<JsonValue>& attrs) {
  BlockAttrs out;
  if (!attrs || !attrs->isMap()) return out;
  for (const auto& [k, v] : attrs->asMap()) out.emplace_back(k, AttrValue(v));
  return out;
}

Result<std::string> AppendBlock(std::string_view text, std::string_view type,
                                const std::vector<std::string>& labels, const BlockAttrs& attrs) {
  std::vector<std::string> names{std::string(type)};
  for (const auto& [name, v] : attrs) names.push_back(name);
  if (auto s = validIdent(names); !s.ok()) return std::move(s).error();
  if (auto s = validLabels(labels); !s.ok()) return std::move(s).error();

  std::vector<hcl::WriterAttr> wattrs;
  wattrs.reserve(attrs.size());
  for (const auto& [name, v] : attrs) {
    if (const Expr* e = std::get_if<Expr>(&v)) {
      hcl::ParsedExpr pe = hcl::parseExpression(e->text, "");
      if (pe.diags.hasErrors() || e->text.empty()) {
        return wrap(Sentinel::badValue,
                    "attribute " + quote(name) + ": " + hcl::diagnosticsText(pe.diags));
      }
      wattrs.push_back(hcl::WriterAttr::expr(name, e->text));
      continue;
    }
    auto cty = toCty(std::get<JsonValue>(v));
    if (!cty.ok()) {
      Error err = std::move(cty).error();
      err.message = "attribute " + quote(name) + ": " + err.message;
      return err;
    }
    wattrs.push_back(hcl::WriterAttr::constant(name, std::move(*cty)));
  }
  auto block = hcl::blockText(type, labels, std::move(wattrs));
  if (!block) return errorOf(Sentinel::badValue);
  return clean(tfh::apply(text, {appendTo(text, *block)}));
}

Error importExists(std::string_view address) {
  return Error{Sentinel::exists, {}, "An import for " + std::string(address) + " already exists"};
}

Result<std::string> AppendImport(std::string_view text, std::string_view address, std::string_view id) {
  hcl::ParsedTraversal pt = hcl::parseTraversalAbs(address, "");
  if (pt.diags.hasErrors() || !pt.traversal || pt.traversal->steps.empty()) {
    return wrap(Sentinel::badValue, "address " + quote(address));
  }
  {
    // The file's tree is dropped before the block is appended.
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) return wrap(Sentinel::notClean, hcl::diagnosticsText(f.diags));
    const std::string want = withoutSpace(address);
    for (const auto& b : f.body.blocks) {
      if (b.type != "import") continue;
      const hcl::Attribute* to = b.body.attribute("to");
      if (!to || !to->expr) continue;
      if (withoutSpace(hcl::rangeSource(text, to->expr->range)) == want) return importExists(address);
    }
  }
  BlockAttrs attrs;
  attrs.emplace_back("to", AttrValue(Expr{std::string(address)}));
  attrs.emplace_back("id", AttrValue(JsonValue::makeString(std::string(id))));
  return AppendBlock(text, "import", {}, attrs);
}

}  // namespace tfh
