#include "helper/env/value_text.h"

#include "hcl/ast.h"
#include "hcl/eval.h"
#include "hcl/json/expr.h"

namespace tfh {

namespace {

// Constructors of collections never evaluate to a string, a number or a
// bool: a large list or object is shown as written without building its
// value first.
bool collectionShape(const hcl::Expr& e) {
  switch (e.kind) {
    case hcl::ExprKind::TupleCons:
    case hcl::ExprKind::ObjectCons:
    case hcl::ExprKind::For:
      return true;
    default:
      return false;
  }
}

ValueText fromValue(const hcl::Value& v, bool failed, std::string_view source) {
  ValueText out;
  if (!failed && v.isPresent()) {
    out.scalar = v.isString() || v.isNumber() || v.isBool();
    if (v.isString()) {
      out.text = v.asString();
      return out;
    }
  }
  out.text = std::string(source);
  return out;
}

}  // namespace

ValueText valueText(const hcl::Expr& e, std::string_view fileText) {
  std::string_view source = hcl::rangeSource(fileText, e.range);
  if (collectionShape(e)) return ValueText{std::string(source), false};
  hcl::EvalResult r = hcl::evaluate(&e);
  return fromValue(r.value, r.diags.hasErrors(), source);
}

ValueText valueText(const hcl::json::Node& n) {
  if (n.kind == hcl::json::Kind::Object || n.kind == hcl::json::Kind::Array)
    return ValueText{std::string(n.raw), false};
  hcl::Diagnostics diags;
  hcl::Value v = hcl::json::evaluate(&n, diags);
  return fromValue(v, diags.hasErrors(), n.raw);
}

bool isScalar(const hcl::Expr& e) {
  if (collectionShape(e)) return false;
  hcl::EvalResult r = hcl::evaluate(&e);
  if (r.diags.hasErrors() || !r.value.isPresent()) return false;
  return r.value.isString() || r.value.isNumber() || r.value.isBool();
}

}  // namespace tfh
