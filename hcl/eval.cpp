/*
 * Computes the value of an expression tree in which only constants, names bound by for expressions
 * and splat elements can be read; other references and function calls are reported as errors. A
 * recursive entry point counts the work and hands each node to the handler for its kind, which
 * evaluates the children through the same entry point and then combines their values. A failure
 * adds a diagnostic and yields an unknown value, so the rest of the tree is still examined. The
 * handlers share the current diagnostics list, two stacks of bindings and the work counters;
 * passing a limit ends the evaluation for good.
 */
#include "hcl/eval.h"

#include "hcl/inline.h"
#include "hcl/locate.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hcl {
namespace {

// The handlers are HCL_NOINLINE: out of line, a deep tree costs only the
// frames on its own path, not the sum of every handler's locals.

std::string quoted(std::string_view s) {
  // Only the quote and the backslash are escaped, so a"b comes out as "a\"b"; other bytes, line
  // breaks included, are copied as they are.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Holds the state of one evaluation. The counters and the stopped flag are not reset, so a second
// tree would go on from the first one's totals. The expression, the parse diagnostics, the tokens
// and the output list are borrowed and must outlive the evaluator; the parse diagnostics and the
// tokens may be null.
class Evaluator {
 public:
  Evaluator(const Diagnostics* parseDiags, const Tokens* tokens, Diagnostics& out)
      : parse_(parseDiags), tokens_(tokens), out_(&out) {}

  Value eval(const Expr* e) {
    // A null expression gives an unknown value without a diagnostic. After a stop this same test
    // makes the remaining calls return at once, which is how a deep recursion unwinds quickly.
    if (e == nullptr || stopped_) return Value::unknown();
    // The step is counted before the test and the depth after it, so a refused call leaves depth_
    // unchanged. With a depth limit of 3, three nested calls run and the fourth is refused.
    if (++steps_ > kMaxEvalSteps || depth_ >= kMaxEvalDepth) return overLimit(e->range);
    ++depth_;
    Value v = evalNode(e);
    --depth_;
    return v;
  }

 private:
  HCL_NOINLINE void error(std::string summary, std::string detail, Extent subject,
                           std::optional<Extent> context = std::nullopt) {
    out_->error(std::move(summary), std::move(detail), full(subject),
                context ? std::optional<Range>(full(*context)) : std::nullopt);
  }

  // With the parse's tokens, a position has its line and column; without,
  // only its byte offset (line and column 0).
  Range full(const Extent& e) const {
    if (tokens_) return rangeAt(*tokens_, e);
    return Range{Pos{e.start.byte, 0, 0}, Pos{e.end.byte, 0, 0}};
  }

  // Tests the step count again to choose the message, so when both limits are passed at once the
  // step limit is the one named.
  HCL_NOINLINE Value overLimit(Extent r) {
    stop(steps_ > kMaxEvalSteps ? "The expression takes too many steps to evaluate."
                                : "The expression is nested too deeply to evaluate.",
         r);
    return Value::unknown();
  }

  // Reports the first limit only; later calls return early. The copy in limit_ is needed because
  // out_ may point at the temporary list of a conditional's branch, which can be thrown away.
  HCL_NOINLINE void stop(std::string detail, Extent subject) {
    if (stopped_) return;
    stopped_ = true;
    limit_ = Diagnostic{Severity::error, "Expression too complex", std::move(detail), full(subject), std::nullopt};
    out_->add(limit_);
  }

 public:
  // Set when a work limit stopped the evaluation; its diagnostic must reach
  // the caller even where a branch's diagnostics are dropped.
  const Diagnostic* limitDiagnostic() const { return stopped_ ? &limit_ : nullptr; }

 private:

  // Accounts for string bytes built; false once the limit is passed.
  bool charge(size_t n, Extent r) {
    // The total covers the whole evaluation, not one string, and text is charged again each time
    // it is copied into a larger one. A template of the literals x and abc costs 4 bytes for the
    // literals and 4 more for joining them.
    bytes_ += static_cast<long>(n);
    if (bytes_ > kMaxEvalBytes) {
      stop("The expression builds too much text to evaluate.", r);
      return false;
    }
    return true;
  }

  // Evaluates into a separate list (for the branches of a conditional).
  HCL_NOINLINE Value evalInto(const Expr* e, Diagnostics& into) {
    // The old list must be put back before returning, or later errors would land in the branch's
    // list. Nested conditionals work because each call keeps its own saved pointer. The bindings
    // and counters are not switched, so the limits count work in both branches.
    Diagnostics* saved = out_;
    out_ = &into;
    Value v = eval(e);
    out_ = saved;
    return v;
  }

  // Each cast relies on the kind just tested. Parentheses and a wrapped template return the inner
  // value without converting it, so a number inside them stays a number rather than becoming a
  // string.
  Value evalNode(const Expr* e) {
    switch (e->kind) {
      case ExprKind::Literal: return literal(e->cast<LiteralExpr>());
      case ExprKind::Template: return templ(e->cast<TemplateExpr>());
      case ExprKind::TemplateWrap: return eval(e->cast<TemplateWrapExpr>().wrapped);
      case ExprKind::TemplateJoin: return templateJoin(e->cast<TemplateJoinExpr>());
      case ExprKind::ScopeTraversal: return scopeTraversal(e->cast<ScopeTraversalExpr>());
      case ExprKind::RelativeTraversal: return relative(e->cast<RelativeTraversalExpr>());
      case ExprKind::Index: return indexExpr(e->cast<IndexExpr>());
      case ExprKind::Splat: return splat(e->cast<SplatExpr>());
      case ExprKind::AnonSymbol: return anonSymbol(e->cast<AnonSymbolExpr>());
      case ExprKind::Parentheses: return eval(e->cast<ParenthesesExpr>().inner);
      case ExprKind::UnaryOp: return unary(e->cast<UnaryOpExpr>());
      case ExprKind::BinaryOp: return binary(e->cast<BinaryOpExpr>());
      case ExprKind::Conditional: return conditional(e->cast<ConditionalExpr>());
      case ExprKind::FunctionCall: return call(e->cast<FunctionCallExpr>());
      case ExprKind::TupleCons: return tuple(e->cast<TupleConsExpr>());
      case ExprKind::ObjectCons: return object(e->cast<ObjectConsExpr>());
      case ExprKind::ObjectConsKey: return objectKey(e->cast<ObjectConsKeyExpr>());
      case ExprKind::For: return forExpr(e->cast<ForExpr>());
      case ExprKind::SyntaxError: return syntaxError(e->cast<SyntaxErrorExpr>());
    }
    return Value::unknown();
  }

  // If the source fails it is unknown, and the steps then pass that through without reporting a
  // second error.
  HCL_NOINLINE Value relative(const RelativeTraversalExpr& rt) { return applySteps(eval(rt.source), rt.steps); }

  // The arguments are not evaluated, so a call gives this one error and none from inside its
  // argument list.
  HCL_NOINLINE Value call(const FunctionCallExpr& fc) {
    error("Function calls not allowed",
          "The function " + quoted(fc.name) + " cannot be called here; only constant values can be used.", fc.range);
    return Value::unknown();
  }

  // An element that fails is stored as an unknown value in its own place, so the elements after it
  // keep their indexes.
  HCL_NOINLINE Value tuple(const TupleConsExpr& tc) {
    std::vector<Value> elems;
    elems.reserve(tc.elements.size());
    for (const Expr* el : tc.elements) elems.push_back(eval(el));
    return Value::tuple(std::move(elems));
  }

  HCL_NOINLINE Value syntaxError(const SyntaxErrorExpr& se) {
    // The node holds the index of the parser's own diagnostic, which is repeated here in place of
    // a vaguer one. The general message is used when there is no parse list or the index is
    // negative or past its end.
    if (parse_ && se.diag >= 0 && static_cast<size_t>(se.diag) < parse_->items.size())
      out_->add(parse_->items[static_cast<size_t>(se.diag)]);
    else
      error("Invalid expression", "The expression could not be parsed.", se.range);
    return Value::unknown();
  }

  HCL_NOINLINE Value literal(const LiteralExpr& l) {
    switch (l.type) {
      case LiteralType::Number:
        // Text that parseNumber does not accept gives an unknown number and no diagnostic.
        if (auto n = parseNumber(l.text)) return Value::number(std::move(*n));
        return Value::unknown(Type::number());
      case LiteralType::Bool: return Value::boolean(l.boolValue);
      case LiteralType::Null: return Value::null();
      case LiteralType::String:
        // Plain literals are charged too, so a for expression that repeats one many times runs
        // into the byte limit.
        if (!charge(l.text.size(), l.range)) return Value::unknown(Type::string());
        return Value::string(l.text);
      case LiteralType::Unknown: return Value::unknown();
    }
    return Value::unknown();
  }

  // Appends the string form of one interpolated value; false when it cannot
  // be part of a string (an error was reported) or is unknown (`known` cleared).
  HCL_NOINLINE bool appendPart(std::string& buf, const Value& v, Extent subject, Extent context, bool& known, bool iteration) {
    // An unknown part counts as success although nothing is appended: it is no error in itself,
    // and clearing `known` is enough to keep the incomplete buffer from being used.
    if (!v.isKnown()) {
      known = false;
      return true;
    }
    if (v.isNull()) {
      error("Invalid template interpolation value",
            iteration ? "An iteration result is null; a null value cannot be part of a string template."
                      : "The value is null; a null value cannot be part of a string template.",
            subject, context);
      return false;
    }
    // This conversion is what lets values other than strings be interpolated; its error text
    // becomes the end of the message.
    Conversion c = convert(v, Type::string());
    if (!c.ok()) {
      error("Invalid template interpolation value",
            "This value cannot be part of a string template: " + c.error + ".", subject, context);
      return false;
    }
    // Tested a second time because asString needs a known value and the conversion has made a new
    // one.
    if (!c.value.isKnown()) {
      known = false;
      return true;
    }
    const std::string& s = c.value.asString();
    // Charged before the append, so text that would pass the limit is never added to the buffer.
    if (!charge(s.size(), subject)) return false;
    buf += s;
    return true;
  }

  // A failed part does not end the loop, so one evaluation can report the errors of several parts.
  // The buffer may then have gaps, and is used only if every part was known and none failed.
  HCL_NOINLINE Value templ(const TemplateExpr& t) {
    std::string buf;
    bool known = true, failed = false;
    for (const Expr* part : t.parts) {
      Value v = eval(part);
      if (!appendPart(buf, v, part->range, t.range, known, false)) failed = true;
    }
    return templateResult(buf, known && !failed);
  }

  // The unknown result still has the type string, which lets the code around it check types.
  HCL_NOINLINE static Value templateResult(const std::string& buf, bool ok) {
    return ok ? Value::string(buf) : Value::unknown(Type::string());
  }

  HCL_NOINLINE Value templateJoin(const TemplateJoinExpr& j) { return joinResult(j, eval(j.tuple)); }

  // The elements have no source position of their own at this point, so errors about them carry
  // the range of the whole join.
  HCL_NOINLINE Value joinResult(const TemplateJoinExpr& j, const Value& t) {
    if (!t.isKnown()) return Value::unknown(Type::string());
    std::string buf;
    bool known = true, failed = false;
    for (const Value& el : t.elements()) {
      if (!appendPart(buf, el, j.range, j.range, known, true)) {
        failed = true;
        // The elements are already evaluated, so no call to eval would notice the stop. Without
        // this break the loop would go on through the rest of them after the byte limit was
        // passed.
        if (stopped_) break;
      }
    }
    if (!known || failed) return Value::unknown(Type::string());
    return Value::string(buf);
  }

  HCL_NOINLINE Value scopeTraversal(const ScopeTraversalExpr& st) {
    // Searched from the end, so an inner for variable hides an outer one of the same name: with
    // x=1 and then x=2 on the stack, x is 2. The value is passed on as a copy, which matters
    // because a for expression inside an index key can grow names_ and move its entries.
    for (size_t i = names_.size(); i-- > 0;)
      if (names_[i].first == st.root) return applySteps(names_[i].second, st.steps);
    error("Variables not allowed",
          quoted(st.root) + " is a reference; only constant values can be used here.", st.rootRange);
    return Value::unknown();
  }

  // Follows the steps from left to right, each one applied to the result of the one before. A step
  // that reports an error ends the walk. An unknown value does not: later keys are still
  // evaluated, so their own errors are found.
  HCL_NOINLINE Value applySteps(Value v, const Span<Step>& steps) {
    for (const Step& s : steps) {
      bool ok = true;
      if (s.kind == StepKind::Attr) {
        v = getAttr(v, s.name, s.range, ok);
      } else {
        Value key = eval(s.key);
        v = index(v, key, s.range, ok);
      }
      if (!ok) return Value::unknown();
    }
    return v;
  }

  // Clears `ok` only when an error is reported. An unknown value leaves it as the caller set it,
  // since there is nothing to report about a value that is not known yet.
  HCL_NOINLINE Value getAttr(const Value& v, std::string_view name, Extent subject, bool& ok) {
    if (!v.isKnown()) return Value::unknown();
    ok = false;
    if (v.isNull()) {
      error("Attribute of a null value", "A null value has no attributes, so " + quoted(name) + " cannot be read.",
            subject);
      return Value::unknown();
    }
    switch (v.type().kind()) {
      case Type::Kind::Object:
      case Type::Kind::Map:
        // The name is normalised to NFC first, so a letter typed as one code point and the same
        // letter typed with a combining accent look up the same key.
        if (const Value* a = v.attribute(nfc(name))) {
          ok = true;
          return *a;
        }
        error("Unsupported attribute",
              std::string(v.type().kind() == Type::Kind::Object ? "This object" : "This map") +
                  " has no attribute named " + quoted(name) + ".",
              subject);
        return Value::unknown();
      default:
        error("Unsupported attribute",
              "A value of type " + v.type().friendlyName() + " has no attributes, so " + quoted(name) +
                  " cannot be read.",
              subject);
        return Value::unknown();
    }
  }

  // Follows the same rule for `ok` as getAttr. The order of the tests decides which error is seen:
  // an unknown collection hides a bad key, and a null collection is reported before a null key.
  HCL_NOINLINE Value index(const Value& coll, const Value& key, Extent subject, bool& ok) {
    if (!coll.isKnown()) return Value::unknown();
    ok = false;
    if (coll.isNull()) {
      error("Index of a null value", "A null value has no elements to index.", subject);
      return Value::unknown();
    }
    if (key.isNull()) {
      error("Invalid index", "A null value cannot be used as an index key.", subject);
      return Value::unknown();
    }
    // An unknown key may still turn out to be valid, so the result is unknown and no error is
    // reported.
    if (!key.isKnown()) {
      ok = true;
      return Value::unknown();
    }
    const std::string noElement = "The key does not identify an element of this collection";
    switch (coll.type().kind()) {
      case Type::Kind::Tuple:
      case Type::Kind::List: {
        Conversion c = convert(key, Type::number());
        if (!c.ok()) {
          error("Invalid index", noElement + ": " + c.error + ".", subject);
          return Value::unknown();
        }
        double d = c.value.asDouble();
        size_t n = coll.elements().size();
        std::string why;
        // For a sequence of length 3, 2 selects the last element, 1.5 is not whole, -1 is negative
        // and 3 is not less than the length. Infinity needs its own test because it equals its own
        // floor. The empty case comes before the length test to avoid a message about being less
        // than 0.
        if (!std::isfinite(d) || d != std::floor(d))
          why = "an index into a sequence must be a whole number";
        else if (d < 0)
          why = "an index must not be negative";
        else if (n == 0)
          why = "the collection has no elements";
        else if (d >= static_cast<double>(n))
          why = "the index must be less than the length, " + std::to_string(n);
        if (!why.empty()) {
          error("Invalid index", noElement + ": " + why + ".", subject);
          return Value::unknown();
        }
        ok = true;
        // The cast must follow the checks above, since converting a double that is negative or too
        // large to size_t is undefined.
        return coll.elements()[static_cast<size_t>(d)];
      }
      case Type::Kind::Object:
      case Type::Kind::Map: {
        Conversion c = convert(key, Type::string());
        if (!c.ok()) {
          error("Invalid index", noElement + ": " + c.error + ".", subject);
          return Value::unknown();
        }
        if (const Value* a = coll.attribute(c.value.asString())) {
          ok = true;
          return *a;
        }
        std::string detail = noElement + ".";
        // A number key is looked up by its text like other keys; the hint is added only after that
        // lookup has failed.
        if (key.isNumber()) detail += " Object attributes are looked up by name, not by numeric index.";
        error("Invalid index", detail, subject);
        return Value::unknown();
      }
      case Type::Kind::Set:
        error("Invalid index", "The elements of a set have no index or key to select them by.", subject);
        return Value::unknown();
      default:
        error("Invalid index", "A value of type " + coll.type().friendlyName() + " has no elements to index.",
              subject);
        return Value::unknown();
    }
  }

  // Both sides are evaluated before either is checked, so errors in the collection and in the key
  // are reported together.
  HCL_NOINLINE Value indexExpr(const IndexExpr& ix) {
    Value coll = eval(ix.collection);
    Value key = eval(ix.key);
    return indexResult(ix, coll, key);
  }

  HCL_NOINLINE Value indexResult(const IndexExpr& ix, const Value& coll, const Value& key) {
    bool ok = true;
    Value v = index(coll, key, ix.bracketRange, ok);
    return ok ? v : Value::unknown();
  }

  HCL_NOINLINE Value splat(const SplatExpr& s) { return splatEach(s, eval(s.source)); }

  HCL_NOINLINE Value splatEach(const SplatExpr& s, const Value& src) {
    if (!src.isKnown()) return Value::unknown();
    if (src.isNull()) return splatOfNull(s, src);
    std::vector<Value> out;
    // A value that is not a sequence is treated as a sequence of one, so a splat over the number 5
    // that selects the element itself gives a tuple holding just 5.
    if (!src.type().isSequence()) {
      items_.emplace_back(s.item, src);
      out.push_back(eval(s.each));
      items_.pop_back();
      return Value::tuple(std::move(out));
    }
    out.reserve(src.elements().size());
    for (const Value& el : src.elements()) {
      // The element is bound only while the body is evaluated for it. The push and the pop must
      // stay paired, and the break comes after the pop, so that an enclosing splat finds its own
      // binding on top again.
      items_.emplace_back(s.item, el);
      out.push_back(eval(s.each));
      items_.pop_back();
      if (stopped_) break;
    }
    return Value::tuple(std::move(out));
  }

  // A null that is not of a sequence type counts as no elements and gives an empty tuple; a null
  // of a sequence type is an error.
  HCL_NOINLINE Value splatOfNull(const SplatExpr& s, const Value& src) {
    if (!src.type().isSequence()) return Value::tuple({});
    error("Splat of a null value", "A splat cannot be applied to a null sequence.", s.source->range, s.range);
    return Value::unknown();
  }

  HCL_NOINLINE Value anonSymbol(const AnonSymbolExpr& a) {
    // Symbols are matched by the address of their node, not by a name, so in nested splats each
    // body finds the element of its own splat.
    for (size_t i = items_.size(); i-- > 0;)
      if (items_[i].first == &a) return items_[i].second;
    error("Invalid splat element", "The splat element is used outside its splat.", a.range);
    return Value::unknown();
  }

  HCL_NOINLINE Value unary(const UnaryOpExpr& u) { return unaryResult(u, eval(u.operand)); }

  HCL_NOINLINE Value unaryResult(const UnaryOpExpr& u, const Value& v) {
    // The operator fixes the operand type, which is also the result type. Failures return an
    // unknown of that type, so the surrounding expression can still be type-checked.
    bool negate = u.op == UnaryOp::Negate;
    Type want = negate ? Type::number() : Type::boolean();
    Conversion c = convert(v, want);
    if (!c.ok()) {
      error("Invalid operand", "Unsuitable value for the unary operand: " + c.error + ".", u.operand->range, u.range);
      return Value::unknown(want);
    }
    if (!c.value.isKnown()) return Value::unknown(want);
    if (c.value.isNull()) {
      error("Operation failed", std::string("The operand is null; ") + (negate ? "a null cannot be negated." : "a null has no logical opposite."),
            u.range);
      return Value::unknown(want);
    }
    // Negation works on the number itself, not on its double form as the binary operators do.
    if (negate) return Value::number(c.value.asNumber().negated());
    return Value::boolean(!c.value.asBool());
  }

  // There is no short circuit: the right side is evaluated even when the left one decides the
  // result, so an error on the right of false && ... is still reported.
  HCL_NOINLINE Value binary(const BinaryOpExpr& b) {
    Value l = eval(b.lhs);
    Value r = eval(b.rhs);
    return binaryResult(b, l, r);
  }

  HCL_NOINLINE Value binaryResult(const BinaryOpExpr& b, const Value& l, const Value& r) {
    switch (b.op) {
      case BinaryOp::Equal:
      case BinaryOp::NotEqual: {
        // Equality leaves before the conversions and the null test below, so operands of different
        // types and nulls can be compared without an error.
        Value eq = equals(l, r);
        if (!eq.isKnown()) return Value::unknown(Type::boolean());
        return Value::boolean(b.op == BinaryOp::Equal ? eq.asBool() : !eq.asBool());
      }
      default:
        break;
    }
    bool logical = b.op == BinaryOp::And || b.op == BinaryOp::Or;
    bool arith = b.op == BinaryOp::Add || b.op == BinaryOp::Subtract || b.op == BinaryOp::Multiply ||
                 b.op == BinaryOp::Divide || b.op == BinaryOp::Modulo;
    // The operand type and the result type are chosen separately because they differ for
    // comparisons: 1 < 2 takes two numbers and gives a bool.
    Type want = logical ? Type::boolean() : Type::number();
    Type ret = arith ? Type::number() : Type::boolean();
    Conversion cl = convert(l, want);
    Conversion cr = convert(r, want);
    // Both conversions are checked before returning, so two unsuitable operands give two errors.
    bool bad = false;
    if (!cl.ok()) {
      error("Invalid operand", "Unsuitable value for the left operand: " + cl.error + ".", b.lhs->range, b.range);
      bad = true;
    }
    if (!cr.ok()) {
      error("Invalid operand", "Unsuitable value for the right operand: " + cr.error + ".", b.rhs->range, b.range);
      bad = true;
    }
    if (bad || !cl.value.isKnown() || !cr.value.isKnown()) return Value::unknown(ret);
    if (cl.value.isNull() || cr.value.isNull()) {
      error("Operation failed",
            std::string("The ") + (cl.value.isNull() ? "left" : "right") + " operand of " +
                std::string(binaryOpText(b.op)) + " is null; the operator needs a value on both sides.",
            b.range);
      return Value::unknown(ret);
    }
    if (logical) {
      bool x = cl.value.asBool(), y = cr.value.asBool();
      return Value::boolean(b.op == BinaryOp::And ? (x && y) : (x || y));
    }
    // Arithmetic and ordering use doubles and so are rounded: 0.1 + 0.2 gives 0.30000000000000004.
    double x = cl.value.asDouble(), y = cr.value.asDouble();
    double res = 0;
    switch (b.op) {
      case BinaryOp::Less: return Value::boolean(x < y);
      case BinaryOp::LessOrEqual: return Value::boolean(x <= y);
      case BinaryOp::Greater: return Value::boolean(x > y);
      case BinaryOp::GreaterOrEqual: return Value::boolean(x >= y);
      case BinaryOp::Add: res = x + y; break;
      case BinaryOp::Subtract: res = x - y; break;
      case BinaryOp::Multiply: res = x * y; break;
      case BinaryOp::Divide:
        // Only the divisions without a defined result are refused. Dividing 5 by 0 goes on and
        // gives infinity.
        if ((x == 0 && y == 0) || (std::isinf(x) && std::isinf(y))) {
          error("Operation failed", "Zero cannot be divided by zero, nor infinity by infinity.", b.range);
          return Value::unknown(ret);
        }
        res = x / y;
        break;
      case BinaryOp::Modulo:
        // Handled here because fmod with a zero divisor returns NaN, which the test below would
        // report as an error. Otherwise the result takes the sign of the left operand: -7 % 3 is
        // -1.
        if (y == 0) return Value::number(cl.value.asNumber());  // x % 0 is x
        res = std::fmod(x, y);
        break;
      default:
        break;
    }
    // Catches the remaining undefined cases, such as infinity minus infinity or zero times
    // infinity.
    if (std::isnan(res)) {
      error("Operation failed", "The result of " + std::string(binaryOpText(b.op)) + " is not a number.", b.range);
      return Value::unknown(ret);
    }
    return Value::number(res);
  }

  // Every part is evaluated first (each into its own list), then combined out
  // of line: only the selected branch's diagnostics are kept.
  HCL_NOINLINE Value conditional(const ConditionalExpr& c) {
    // On the heap: template %{if} chains nest deeply, and these are large.
    struct Parts {
      Diagnostics td, fd, cd;
      Value tv, fv, cond;
    };
    auto p = std::make_unique<Parts>();
    // Both branches are needed whatever the condition says, because the type of the result depends
    // on the two of them. Their diagnostics wait in separate lists until the choice is made.
    p->tv = evalInto(c.trueResult, p->td);
    p->fv = evalInto(c.falseResult, p->fd);
    p->cond = evalInto(c.condition, p->cd);
    return conditionalResult(c, p->tv, p->fv, p->cond, p->td, p->fd, p->cd);
  }

  HCL_NOINLINE Value conditionalResult(const ConditionalExpr& c, const Value& tv, const Value& fv,
                                        const Value& cond, const Diagnostics& td, const Diagnostics& fd,
                                        const Diagnostics& cd) {
    Type resultType;
    // A null without a type of its own takes the type of the other branch, so choosing between
    // null and 5 gives a result of type number. Unifying is needed only when neither branch is
    // such a null.
    bool tNull = tv.isNull() && tv.type().isDynamic();
    bool fNull = fv.isNull() && fv.type().isDynamic();
    if (tNull) {
      resultType = fv.type();
    } else if (fNull) {
      resultType = tv.type();
    } else {
      std::string why;
      auto u = unify(tv.type(), fv.type(), &why);
      if (!u) {
        std::string detail = "The true result is " + typeWithArticle(tv.type()) + " and the false result is " +
                             typeWithArticle(fv.type());
        if (!why.empty()) detail += " (" + why + ")";
        detail += "; both results must have the same type.";
        // A type mismatch is reported by itself: at this point none of the three lists has been
        // added to the output.
        error("Inconsistent conditional result types", detail,
              extentBetween(c.trueResult->range, c.falseResult->range), c.range);
        return Value::unknown();
      }
      resultType = *u;
    }
    out_->append(cd);
    if (!cond.isKnown()) return Value::unknown(resultType);
    if (cond.isNull()) {
      error("Null condition", "The condition is null; it must be true or false.", c.condition->range, c.range);
      return Value::unknown(resultType);
    }
    Conversion cb = convert(cond, Type::boolean());
    if (!cb.ok()) {
      error("Incorrect condition type", "The condition must be a bool: " + cb.error + ".", c.condition->range,
            c.range);
      return Value::unknown(resultType);
    }
    bool pick = cb.value.asBool();
    out_->append(pick ? td : fd);
    const Value& chosen = pick ? tv : fv;
    // The chosen value is brought to the common type, so the type of the result does not depend on
    // which branch was picked.
    Conversion rc = convert(chosen, resultType);
    if (!rc.ok()) {
      error("Inconsistent conditional result types",
            std::string("The ") + (pick ? "true" : "false") + " result does not have the common type: " + rc.error +
                ".",
            (pick ? c.trueResult : c.falseResult)->range, c.range);
      return Value::unknown(resultType);
    }
    return rc.value;
  }

  // The mark is the length of the current list taken earlier. It stays valid because items are
  // only added at the end, and evalInto restores the list it replaced before it returns.
  bool errorsSince(size_t mark) const {
    for (size_t i = mark; i < out_->items.size(); ++i)
      if (out_->items[i].severity == Severity::error) return true;
    return false;
  }

  HCL_NOINLINE Value objectKey(const ObjectConsKeyExpr& k) {
    // A key that keywordOf recognises stands for its own text, even when a for variable has the
    // same name; forceNonLiteral makes it evaluate as an expression instead. A reference with
    // steps, such as a.b, could be meant either way and is refused first.
    if (!k.forceNonLiteral) {
      if (const auto* st = k.wrapped->as<ScopeTraversalExpr>(); st && !st->steps.empty()) return ambiguousKey(k);
      if (auto kw = keywordOf(&k)) return Value::string(*kw);
    }
    return eval(k.wrapped);
  }

  HCL_NOINLINE Value ambiguousKey(const ObjectConsKeyExpr& k) {
    error("Ambiguous object key",
          "Put the key in parentheses if it is meant as a reference, or in quotes if it is a name that "
          "contains dots.",
          k.wrapped->range);
    return Value::unknown();
  }

  HCL_NOINLINE Value object(const ObjectConsExpr& o) {
    ValueAttrs attrs;
    attrs.reserve(o.items.size());
    bool known = true;
    for (const ObjectItem& item : o.items) {
      // The mark shows whether the key itself reported an error, apart from errors in the value.
      // The value is evaluated even after a bad key so that its errors are found too. One unusable
      // key makes the whole object unknown, since its set of attributes is then not certain.
      size_t mark = out_->items.size();
      Value key = objectKey(*item.key);
      bool keyFailed = errorsSince(mark);
      Value val = eval(item.value);
      if (keyFailed || !objectItem(item, key, val, attrs)) known = false;
    }
    return objectResult(attrs, known);
  }

  // Adds one evaluated item; false when its key is unusable.
  HCL_NOINLINE bool objectItem(const ObjectItem& item, const Value& key, const Value& val, ValueAttrs& attrs) {
    if (!key.isKnown()) return false;
    if (key.isNull()) {
      error("Null object key", "A null value cannot be used as an object key.", item.value->range);
      return false;
    }
    Conversion ck = convert(key, Type::string());
    if (!ck.ok()) {
      error("Incorrect key type", "This value cannot be used as an object key: " + ck.error + ".", item.key->range);
      return false;
    }
    if (!ck.value.isKnown()) return false;
    // Repeated keys are not looked for here; the pairs go to Value::object in source order,
    // duplicates included.
    attrs.emplace_back(ck.value.asString(), val);
    return true;
  }

  HCL_NOINLINE static Value objectResult(ValueAttrs& attrs, bool known) {
    if (!known) return Value::unknown();
    return Value::object(std::move(attrs));
  }

  HCL_NOINLINE Value forExpr(const ForExpr& f) { return forLoop(f, eval(f.collection)); }

  // Whether the collection can be iterated; reports why not.
  HCL_NOINLINE bool iterable(const ForExpr& f, const Value& coll) {
    // An unknown collection is not an error of this expression, so nothing is reported.
    if (!coll.isKnown()) return false;
    if (coll.isNull()) {
      error("Iteration over null", "A for expression cannot iterate over a null value.", f.collection->range,
            f.range);
      return false;
    }
    const Type& t = coll.type();
    if (t.isSequence() || t.kind() == Type::Kind::Object || t.kind() == Type::Kind::Map) return true;
    error("Iteration over a non-collection",
          "A for expression cannot iterate over a value of type " + t.friendlyName() +
              "; it needs a tuple, list, set, object or map.",
          f.collection->range, f.range);
    return false;
  }

  // What the iterations of a for expression produce. It lives on the heap:
  // forLoop is on the stack once per level of nested for bodies.
  struct ForOut {
    bool known = true;
    std::vector<Value> tupleOut;
    ValueAttrs objectOut;
    // groups[i] holds the values for groupKeys[i]. The two grow together and keep the order in
    // which keys first appear, which the unordered map could not give.
    std::vector<std::vector<Value>> groups;
    std::vector<std::string> groupKeys;
    // Maps a key to its place in groups when grouping, and otherwise to its place in objectOut.
    std::unordered_map<std::string, size_t> seen;
  };

  HCL_NOINLINE Value forLoop(const ForExpr& f, const Value& coll) {
    if (!iterable(f, coll)) return Value::unknown();
    auto out = std::make_unique<ForOut>();
    const size_t n = coll.type().isSequence() ? coll.elements().size() : coll.attributes().size();
    // An item that makes the result unknown does not end the loop, so later items can still report
    // errors; only a passed limit does. Each item's variables are removed before the next one's
    // are bound, so the stack does not grow with the length of the collection.
    for (size_t i = 0; i < n && !stopped_; ++i) {
      const size_t mark = bindForVars(f, coll, i);
      iteration(f, out->known, out->tupleOut, out->objectOut, out->groups, out->groupKeys, out->seen);
      unbindForVars(mark);
    }
    return forResult(f, out->known, out->tupleOut, out->objectOut, out->groups, out->groupKeys);
  }

  // Binds the variables of item i of the collection; returns what to unbind to.
  HCL_NOINLINE size_t bindForVars(const ForExpr& f, const Value& coll, size_t i) {
    // For item 1 of a sequence ["a", "b"] the key variable is the number 1 and the value variable
    // is "b"; for an object or map the key is the attribute name. The value is pushed last, so it
    // is the one found if both variables have the same name.
    size_t mark = names_.size();
    if (coll.type().isSequence()) {
      if (!f.keyVar.empty()) names_.emplace_back(f.keyVar, Value::number(static_cast<double>(i)));
      names_.emplace_back(f.valVar, coll.elements()[i]);
    } else {
      const auto& a = coll.attributes()[i];
      if (!f.keyVar.empty()) names_.emplace_back(f.keyVar, Value::stringNFC(a.first));
      names_.emplace_back(f.valVar, a.second);
    }
    return mark;
  }

  // Only ever shrinks the stack, back to the names that were bound before this item.
  HCL_NOINLINE void unbindForVars(size_t mark) { names_.resize(mark); }

  HCL_NOINLINE Value forResult(const ForExpr& f, bool known, std::vector<Value>& tupleOut, ValueAttrs& objectOut,
                                std::vector<std::vector<Value>>& groups, std::vector<std::string>& groupKeys) {
    // An unknown condition or key makes the whole result unknown, because the number of items or
    // their names are not certain. An unknown value does not; it is simply one element of the
    // result.
    if (!known || stopped_) return Value::unknown();
    if (!f.object) return Value::tuple(std::move(tupleOut));
    if (f.group) {
      ValueAttrs out;
      out.reserve(groups.size());
      // The grouped values are moved out, so the groups are used up by this call.
      for (size_t i = 0; i < groups.size(); ++i) out.emplace_back(groupKeys[i], Value::tuple(std::move(groups[i])));
      return Value::object(std::move(out));
    }
    return Value::object(std::move(objectOut));
  }

  HCL_NOINLINE void iteration(const ForExpr& f, bool& known, std::vector<Value>& tupleOut, ValueAttrs& objectOut,
                 std::vector<std::vector<Value>>& groups, std::vector<std::string>& groupKeys,
                 std::unordered_map<std::string, size_t>& seen) {
    if (f.condExpr) {
      // A negative answer leaves the item out just as 0 does, but also marks the whole result as
      // unknown.
      int include = forCondition(f, eval(f.condExpr));
      if (include < 0) known = false;
      if (include <= 0) return;
    }
    if (!f.object) {
      tupleOut.push_back(eval(f.valExpr));
      return;
    }
    std::string key;
    // The key comes before the value, and an unusable key skips the value, so errors in that
    // item's value are not reported.
    if (!forKey(f, eval(f.keyExpr), key)) {
      known = false;
      return;
    }
    Value v = eval(f.valExpr);
    if (f.group) {
      // Keys a, b, a with values 1, 2, 3 give a: [1, 3] and b: [2]. The size passed here is read
      // before a new group is added, so it is the index that group will get.
      auto [it, fresh] = seen.try_emplace(key, groups.size());
      if (fresh) {
        groups.emplace_back();
        groupKeys.push_back(key);
      }
      groups[it->second].push_back(std::move(v));
      return;
    }
    // Without grouping a repeated key is an error. The loop still goes on, so each further repeat
    // is reported as well.
    if (seen.count(key)) {
      duplicateForKey(f, key);
      known = false;
      return;
    }
    // The key must be stored here before the next line moves it away.
    seen.emplace(key, objectOut.size());
    objectOut.emplace_back(std::move(key), std::move(v));
  }

  // 1: the item is included, 0: it is not, -1: unknown or invalid (reported).
  HCL_NOINLINE int forCondition(const ForExpr& f, const Value& c) {
    if (!c.isKnown()) return -1;
    if (c.isNull()) {
      error("Invalid for condition", "The if clause must not produce null.", f.condExpr->range, f.range);
      return -1;
    }
    Conversion cb = convert(c, Type::boolean());
    if (!cb.ok()) {
      error("Invalid for condition", "The if clause must produce a bool: " + cb.error + ".", f.condExpr->range,
            f.range);
      return -1;
    }
    return cb.value.asBool() ? 1 : 0;
  }

  // The key as a string; false when it is unknown or invalid (reported).
  HCL_NOINLINE bool forKey(const ForExpr& f, const Value& k, std::string& key) {
    // `key` is written only when the result is true, so the caller must not use it after a
    // failure.
    if (!k.isKnown()) return false;
    if (k.isNull()) {
      error("Invalid for key", "The key expression must not produce null.", f.keyExpr->range, f.range);
      return false;
    }
    Conversion ck = convert(k, Type::string());
    if (!ck.ok()) {
      error("Invalid for key", "The key expression's result cannot be an object key: " + ck.error + ".",
            f.keyExpr->range, f.range);
      return false;
    }
    if (!ck.value.isKnown()) return false;
    key = ck.value.asString();
    return true;
  }

  HCL_NOINLINE void duplicateForKey(const ForExpr& f, const std::string& key) {
    error("Duplicate for key",
          "Two items produce the key " + quoted(key) + "; put ... after the value expression to group the values by key.",
          f.keyExpr->range, f.range);
  }

  const Diagnostics* parse_;
  const Tokens* tokens_;
  // Where errors go at the moment; evalInto points it at a branch's list and back again, which is
  // why it is a pointer and not a reference.
  Diagnostics* out_;
  // The number of eval calls active now, which falls again on return; the steps and bytes below
  // only grow.
  int depth_ = 0;
  long steps_ = 0;
  long bytes_ = 0;
  bool stopped_ = false;
  // Has a meaning only once stopped_ is set.
  Diagnostic limit_;
  // The names are views of text owned by the expression tree, so the tree must stay alive while
  // they are bound.
  std::vector<std::pair<std::string_view, Value>> names_;          // for-bound names, innermost last
  std::vector<std::pair<const AnonSymbolExpr*, Value>> items_;     // splat elements, innermost last
};

}  // namespace

EvalResult evaluate(const Expr* e, const Diagnostics* parseDiags, const Tokens* tokens) {
  EvalResult r;
  if (parseDiags) r.diags.filename = parseDiags->filename;
  Evaluator ev(parseDiags, tokens, r.diags);
  r.value = ev.eval(e);
  // A limit passed inside a branch that was not selected has its diagnostic dropped with that
  // branch, which could leave an unknown value without an explanation. It is added here only if no
  // error is present, so a limit diagnostic already in the list is not repeated.
  if (const Diagnostic* d = ev.limitDiagnostic(); d && !r.diags.hasErrors()) r.diags.add(*d);
  return r;
}

}  // namespace hcl
