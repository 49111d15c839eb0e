/*
 * Sets or removes one argument in a variable file, choosing between a quoted string and bare text
 * by the kind of value. setVar finds and parses the file, plan settles the kind from the value
 * already there or else from the declared type and the typed text, and the splices are applied to
 * the same text they were planned against. Text to be written bare must first pass the check for
 * its kind.
 */
#include "helper/edit/set_var.h"

#include <variant>

#include "hcl/parser.h"
#include "hcl/references.h"
#include "helper/doc/plan.h"
#include "helper/env/config.h"
#include "helper/env/file_class.h"

namespace tfh {
namespace {

const File* fileNamed(const std::vector<File>& files, std::string_view name) {
  for (const File& f : files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Empty for an undeclared variable, which newKind then judges by the look of the text.
std::string declaredType(const std::vector<File>& files, std::string_view name) {
  for (EnvVar& v : declaredVars(files)) {
    if (v.name == name) return std::move(v.type);
  }
  return {};
}

// An expression that needs nothing to be known: function calls and
// operators over constants.
bool isConstantExpr(std::string_view text) {
  hcl::ParsedExpr e = hcl::parseExpression(trimSpace(text), "");
  return !e.diags.hasErrors() && hcl::references(e.expr).empty();
}

Result<Splices> plan(const std::vector<File>& files, const Op& op, std::string_view text, const Located& root) {
  if (!op.value) return planRemoveAttribute(text, root, op.name, true);
  // A value that is not a string becomes empty text, which a string setting accepts and the bool
  // and number checks refuse.
  const std::string typed = op.value->isString() ? op.value->asString() : std::string();
  std::string_view kind;
  // The value in the file outranks the declared type: a setting that holds "3" and is given 4
  // becomes "4", still quoted.
  if (const hcl::Attribute* a = root.body->attribute(op.name)) {
    kind = valueKind(*a->expr);
    if (kind == "code") return wrap(Sentinel::expression, op.name);
  } else {
    kind = newKind(declaredType(files, op.name), typed);
  }
  if (kind == "string") return planSetAttribute(text, root, op.name, JsonValue::makeString(typed));
  if (kind == "bool" && typed != "true" && typed != "false") {
    return wrap(Sentinel::badValue, quote(typed) + " is not true or false");
  }
  if (kind == "number" && !isNumberText(typed)) return wrap(Sentinel::badValue, quote(typed) + " is not a number");
  if (kind == "code" && !isConstantExpr(typed)) {
    return wrap(Sentinel::badValue, quote(typed) + " is not a literal value");
  }
  return planSetExpr(text, root, op.name, typed);
}

}  // namespace

std::string_view valueKind(const hcl::Expr& expr) {
  auto v = literalValue(expr);
  if (!v) return "code";
  if (std::holds_alternative<bool>(*v)) return "bool";
  if (std::holds_alternative<std::string>(*v)) return "string";
  return "number";
}

// Without a type, 8080 gives number, true gives bool and t3.micro gives string. A type such as
// list(string) gives code.
std::string_view newKind(std::string_view declaredType, std::string_view text) {
  if (declaredType.empty() || declaredType == "any") {
    if (isNumberText(text)) return "number";
    if (text == "true" || text == "false") return "bool";
    return "string";
  }
  // Literals, never the argument: the caller's type text may be a temporary.
  if (declaredType == "bool") return "bool";
  if (declaredType == "number") return "number";
  if (declaredType == "string") return "string";
  return "code";
}

bool isNumberText(std::string_view text) {
  if (text.empty() || text != trimSpace(text)) return false;
  hcl::ParsedExpr e = hcl::parseExpression(text, "");
  if (e.diags.hasErrors()) return false;
  const hcl::Expr* n = e.expr;
  // One minus sign is stepped over, so -5 passes; for --5 the operand is another negation and not
  // a literal, so it is refused.
  if (const auto* neg = n->as<hcl::UnaryOpExpr>(); neg && neg->op == hcl::UnaryOp::Negate) n = neg->operand;
  const auto* lit = n->as<hcl::LiteralExpr>();
  if (lit == nullptr || lit->type != hcl::LiteralType::Number) return false;
  // Evaluates the whole expression, since n may now point below the minus sign.
  auto v = literalValue(*e.expr);
  return v && std::holds_alternative<double>(*v);
}

Result<EditResult> setVar(const std::vector<File>& files, const Op& op) {
  const File* f = fileNamed(files, op.file);
  if (f == nullptr || !isVarFile(f->name)) return wrap(Sentinel::notFound, op.file);
  if (isJsonName(f->name)) return wrap(Sentinel::readOnly, op.file);

  Result<Splices> splices = [&]() -> Result<Splices> {
    hcl::File parsed = hcl::parseConfig(f->text, "");
    if (parsed.diags.hasErrors()) return plainError(hcl::diagnosticsText(parsed.diags));
    return plan(files, op, f->text, Located::root(parsed.body));
  }();
  if (!splices) return std::move(splices).error();
  auto text = applyClean(f->text, std::move(*splices));
  if (!text) return std::move(text).error();
  return EditResult{{File::owning(f->name, std::move(*text))}, {}};
}

}  // namespace tfh
