#include "helper/env/value_text.h"

namespace tfh {

namespace {

// Constructors of collections never evaluate to a string, a number or a
// bool: a large list or object is shown as written without building its
// value first.
bool collectionShape(const hcl::ExprView& e) {
  if (const hcl::Expr* n = e.native()) {
    switch (n->kind) {
      case hcl::ExprKind::TupleCons:
      case hcl::ExprKind::ObjectCons:
      case hcl::ExprKind::For:
        return true;
      default:
        return false;
    }
  }
  const hcl::json::Node* j = e.json();
  return j && (j->kind == hcl::json::Kind::Object || j->kind == hcl::json::Kind::Array);
}

}  // namespace

ValueText valueText(const hcl::ExprView& e) {
  ValueText out;
  if (!collectionShape(e)) {
    hcl::EvalResult r = e.evaluate();
    const hcl::Value& v = r.value;
    if (!r.diags.hasErrors() && v.isPresent()) {
      out.scalar = v.isString() || v.isNumber() || v.isBool();
      if (v.isString()) {
        out.text = v.asString();
        return out;
      }
    }
  }
  out.text = std::string(e.text());
  return out;
}

}  // namespace tfh
