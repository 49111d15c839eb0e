/*
 * Renders a new block from a type, labels and attributes and plans it as one splice that adds it
 * at the end of a file's text. Names and values are checked while the block is built, so a bad one
 * ends the work before there is a splice. The Append functions apply the plan and check the result
 * by parsing; the plan functions leave both to their caller. An import takes the same path, after
 * its address is checked and the import blocks already in the file are searched for it.
 */
#include "helper/doc/append_block.h"


#include "hcl/parser.h"
#include "hcl/writer.h"
#include "helper/doc/address.h"
#include "helper/doc/clean.h"
#include "helper/doc/layout.h"
#include "helper/doc/value_text.h"

namespace tfh {

namespace {

// Used on both sides of a comparison only: "a.b [ 0 ]" and "a.b[0]" both become "a.b[0]". The
// address that gets written keeps its blanks.
std::string withoutSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
  }
  return out;
}

}  // namespace

// Values are not checked here; one that toCty refuses fails later, in newBlockText.
BlockAttrs constantAttrs(const std::optional<JsonValue>& attrs) {
  BlockAttrs out;
  if (!attrs || !attrs->isMap()) return out;
  for (const auto& [k, v] : attrs->asMap()) out.emplace_back(k, AttrValue(v));
  return out;
}

Result<std::string> newBlockText(std::string_view type, const std::vector<std::string>& labels,
                                 const BlockAttrs& attrs) {
  // The type goes first, so when it and an attribute name are both bad, the error names the type.
  std::vector<std::string> names{std::string(type)};
  for (const auto& [name, v] : attrs) names.push_back(name);
  if (auto s = validIdent(names); !s.ok()) return std::move(s).error();
  if (auto s = validLabels(labels); !s.ok()) return std::move(s).error();

  std::vector<hcl::WriterAttr> wattrs;
  wattrs.reserve(attrs.size());
  for (const auto& [name, v] : attrs) {
    if (const Expr* e = std::get_if<Expr>(&v)) {
      hcl::ParsedExpr pe = hcl::parseExpression(e->text, "");
      // The parse is only a check: the writer gets the original text. Empty text is refused even
      // if the parser reports nothing.
      if (pe.diags.hasErrors() || e->text.empty()) {
        return wrap(Sentinel::badValue,
                    "attribute " + quote(name) + ": " + hcl::diagnosticsText(pe.diags));
      }
      wattrs.push_back(hcl::WriterAttr::expr(name, e->text));
      continue;
    }
    auto cty = toCty(std::get<JsonValue>(v));
    if (!cty.ok()) {
      // Only the message gains the attribute's name; the rest of the error stays as toCty made it.
      Error err = std::move(cty).error();
      err.message = "attribute " + quote(name) + ": " + err.message;
      return err;
    }
    wattrs.push_back(hcl::WriterAttr::constant(name, std::move(*cty)));
  }
  auto block = hcl::blockText(type, labels, std::move(wattrs));
  if (!block) return errorOf(Sentinel::badValue);
  return std::move(*block);
}

Result<splice> planAppendBlock(std::string_view text, std::string_view type,
                               const std::vector<std::string>& labels, const BlockAttrs& attrs) {
  auto block = newBlockText(type, labels, attrs);
  if (!block.ok()) return std::move(block).error();
  return appendTo(text, *block);
}

Result<std::string> AppendBlock(std::string_view text, std::string_view type,
                                const std::vector<std::string>& labels, const BlockAttrs& attrs) {
  auto s = planAppendBlock(text, type, labels, attrs);
  if (!s.ok()) return std::move(s).error();
  // The whole result is parsed, so a text that had errors before the append fails here too.
  return applyClean(text, {std::move(*s)});
}

Error importExists(std::string_view address) {
  return Error{Sentinel::exists, {}, "An import for " + std::string(address) + " already exists"};
}

namespace {

Status importAddress(std::string_view address) {
  hcl::ParsedTraversal pt = hcl::parseTraversalAbs(address, "");
  if (pt.diags.hasErrors() || !pt.traversal || pt.traversal->steps.empty()) {
    return wrap(Sentinel::badValue, "address " + quote(address));
  }
  return {};
}

// The import once its address is checked.
Result<splice> importSplice(std::string_view text, const hcl::Body& top, std::string_view address,
                            std::string_view id) {
  const std::string want = withoutSpace(address);
  for (const auto& b : top.blocks) {
    // An import block without a "to" attribute cannot match and is passed over.
    if (b.type != "import") continue;
    const hcl::Attribute* to = b.body.attribute("to");
    if (!to || !to->expr) continue;
    // The source text is compared, so text must be the very one that top was parsed from.
    if (withoutSpace(hcl::rangeSource(text, to->expr->range)) == want) return importExists(address);
  }
  BlockAttrs attrs;
  attrs.emplace_back("to", AttrValue(Expr{std::string(address)}));
  attrs.emplace_back("id", AttrValue(JsonValue::makeString(std::string(id))));
  return planAppendBlock(text, "import", {}, attrs);
}

}  // namespace

Result<splice> planAppendImport(std::string_view text, const hcl::Body& top, std::string_view address,
                                std::string_view id) {
  if (auto s = importAddress(address); !s.ok()) return std::move(s).error();
  return importSplice(text, top, address, id);
}

Result<std::string> AppendImport(std::string_view text, std::string_view address, std::string_view id) {
  // Checked before the file is parsed, so a bad address is reported even when the file has errors
  // as well.
  if (auto s = importAddress(address); !s.ok()) return std::move(s).error();
  Result<splice> s = [&]() -> Result<splice> {
    // The file's tree lives only while the import is planned.
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) return wrap(Sentinel::notClean, hcl::diagnosticsText(f.diags));
    return importSplice(text, f.body, address, id);
  }();
  if (!s.ok()) return std::move(s).error();
  // The text parsed cleanly: only the appended block needs the check.
  return applyCleanAppended(text, std::move(*s));
}

}  // namespace tfh
