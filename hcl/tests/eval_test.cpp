/*
 * Tables of HCL source text are parsed, evaluated and compared with an expected value text or an
 * expected first diagnostic. Most tables go through run(), which parses and evaluates one
 * expression, and check(), which judges the result. Tests that need byte ranges, placeholders for
 * syntax errors, or very large or deep input call the parser and evaluator directly, because they
 * look at more than the value text. No state is shared between tests, so they can run in any
 * order.
 */
#include "hcl/eval.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "hcl/parser.h"

#include "tests/support/small_stack.h"

namespace hcl {
namespace {

// The parse check does not stop the function, so a row with a syntax error is still evaluated and
// shows both failures. The parse is destroyed on return, while callers go on to read the value and
// the diagnostics.
EvalResult run(const std::string& src) {
  ParsedExpr p = parseExpression(src, "t.hcl");
  EXPECT_FALSE(p.diags.hasErrors()) << src << ": " << diagnosticsText(p.diags);
  return evaluate(p.expr, &p.diags, &p.tokens);
}

// Each row sets exactly one of want and error and leaves the other null. That choice decides which
// half of check() applies.
struct Case {
  const char* src;
  const char* want;   // debugString of the value when there is no error
  const char* error;  // summary of the first diagnostic, or nullptr for none
  const char* detail = nullptr;  // a fragment of its detail
};

// A fatal assertion in here leaves only this function, so the calling loop goes on with its next
// row.
void check(const Case& c) {
  SCOPED_TRACE(c.src);
  EvalResult r = run(c.src);
  if (!c.error) {
    // The list must be empty, not just free of errors, so a lesser diagnostic also fails a row
    // that expects a value.
    EXPECT_TRUE(r.diags.empty()) << diagnosticsText(r.diags);
    EXPECT_EQ(r.value.debugString(), c.want);
    EXPECT_TRUE(r.value.isWhollyKnown());
    return;
  }
  // This has to be fatal, since the lines below index the first diagnostic.
  ASSERT_FALSE(r.diags.empty()) << "value " << r.value.debugString();
  EXPECT_TRUE(r.diags.hasErrors());
  EXPECT_EQ(r.diags.items[0].summary, c.error) << r.diags.items[0].detail;
  if (c.detail) {
    // Only a fragment is searched for, so the rest of the detail can be reworded without touching
    // the tables.
    EXPECT_NE(r.diags.items[0].detail.find(c.detail), std::string::npos) << r.diags.items[0].detail;
  }
  EXPECT_FALSE(r.value.isWhollyKnown()) << "an error should leave an unknown value, got " << r.value.debugString();
}

// The string with e and U+0301 must come back as the single character U+00E9, so literals are
// normalised to composed form. Negative zero keeps its sign, and a heredoc keeps the line end
// before its closing marker.
TEST(Eval, Literals) {
  const Case cases[] = {
      {"1", "1", nullptr},
      {"1.50", "1.5", nullptr},
      {"1e3", "1000", nullptr},
      {"true", "true", nullptr},
      {"null", "null", nullptr},
      {"\"\"", "\"\"", nullptr},
      {"\"e\\u0301\"", "\"\xC3\xA9\"", nullptr},
      {"-5", "-5", nullptr},
      {"- 5", "-5", nullptr},
      {"-0", "-0", nullptr},
      {"<<EOT\nhi\nEOT\n", "\"hi\n\"", nullptr},
  };
  for (const auto& c : cases) check(c);
}

// Strings that hold a number are converted, so "1" + 2 is 3. The remainder takes the sign of the
// left operand (-5 % 3 is -2, not 1), and a zero divisor returns the left operand. Dividing by
// zero gives a signed infinity, but 0 / 0 has no value and fails. Subtraction groups from the
// left: (1 - 2) - 3 is -4, where the other grouping would give 2.
TEST(Eval, Arithmetic) {
  const Case cases[] = {
      {"\"1\" + 2", "3", nullptr},
      {"7 / 2", "3.5", nullptr},
      {"1 / 0", "+Inf", nullptr},
      {"-1 / 0", "-Inf", nullptr},
      {"5 % 0", "5", nullptr},
      {"-5 % 3", "-2", nullptr},
      {"5.5 % 2", "1.5", nullptr},
      {"2 * 3 - 1", "5", nullptr},
      {"1 - 2 - 3", "-4", nullptr},
      {"-\"5\"", "-5", nullptr},
      {"0 / 0", nullptr, "Operation failed"},
      {"true + 1", nullptr, "Invalid operand", "left operand"},
      {"1 + [1]", nullptr, "Invalid operand", "right operand: a number is required"},
      {"1 + \"x\"", nullptr, "Invalid operand", "does not hold a number"},
      {"-true", nullptr, "Invalid operand", "a number is required"},
      {"null + 1", nullptr, "Operation failed"},
  };
  for (const auto& c : cases) check(c);
}

// Equality does not convert, so 1 == "1" is false, while ordering does: "10" > 9 compares 10 with
// 9. The logical operators evaluate both sides, which is why false && x still reports the
// variable.
TEST(Eval, ComparisonAndLogic) {
  const Case cases[] = {
      {"1 == \"1\"", "false", nullptr},
      {"1 == 1.0", "true", nullptr},
      {"{a=1} == {a=1}", "true", nullptr},
      {"[1] == [1]", "true", nullptr},
      {"null == null", "true", nullptr},
      {"1 != 2", "true", nullptr},
      {"\"10\" > 9", "true", nullptr},
      {"2 <= 2", "true", nullptr},
      {"true && false", "false", nullptr},
      {"false || true", "true", nullptr},
      {"!\"false\"", "true", nullptr},
      {"!true == false", "true", nullptr},
      {"!1", nullptr, "Invalid operand", "a bool is required"},
      {"\"True\" && true", nullptr, "Invalid operand", "lowercase"},
      {"false && x", nullptr, "Variables not allowed"},
  };
  for (const auto& c : cases) check(c);
}

// Both branches are brought to one type whichever is selected, so true ? 1 : "a" yields the string
// "1", and objects are unified attribute by attribute. Errors from the branch that was not
// selected are dropped. The nested row relies on grouping from the right: grouped from the left,
// its inner branches would be a number and a bool, which have no common type.
TEST(Eval, Conditionals) {
  const Case cases[] = {
      {"true ? 1 : \"a\"", "\"1\"", nullptr},
      {"false ? x : 1", "1", nullptr},
      {"true ? 1 : f()", "1", nullptr},
      {"\"true\" ? 1 : 2", "1", nullptr},
      {"false ? 1 : null", "null", nullptr},
      {"true ? [1] : []", "list[1]", nullptr},
      {"true ? {a=1} : {a=\"x\"}", "{a = \"1\"}", nullptr},
      {"true ? 1 : false ? 2 : 3", "1", nullptr},
      {"true ? x : 1", nullptr, "Variables not allowed"},
      {"null ? 1 : 2", nullptr, "Null condition"},
      {"1 ? 2 : 3", nullptr, "Incorrect condition type"},
      {"true ? 1 : true", nullptr, "Inconsistent conditional result types", "number"},
      {"true ? {a=1} : {a=[1]}", nullptr, "Inconsistent conditional result types"},
  };
  for (const auto& c : cases) check(c);
  // The value text shows only null, so the table cannot tell that the null took the number type of
  // the other branch.
  EvalResult typed = run("false ? 1 : null");
  EXPECT_TRUE(typed.value.isNull());
  EXPECT_TRUE(typed.value.isNumber());
}

// A template that is nothing but one interpolation keeps the type of its value, so "${1.50}" is
// the number 1.5. With other text around it the result is a string, as in "x${1.5}". The 20-digit
// number must print every digit, which a double could not hold exactly.
TEST(Eval, Templates) {
  const Case cases[] = {
      {"\"a${1}b${true}\"", "\"a1btrue\"", nullptr},
      {"\"${1.50}\"", "1.5", nullptr},
      {"\"${true}\"", "true", nullptr},
      {"\"x${1.5}\"", "\"x1.5\"", nullptr},
      {"\"x${12345678901234567890}\"", "\"x12345678901234567890\"", nullptr},
      {"\"cost $5 100%\"", "\"cost $5 100%\"", nullptr},
      {"\"$${x} %%{y}\"", "\"${x} %{y}\"", nullptr},
      {"\"%{for v in [1,2]}${v},%{endfor}\"", "\"1,2,\"", nullptr},
      {"\"%{for k, v in {a=1,b=2}}${k}=${v};%{endfor}\"", "\"a=1;b=2;\"", nullptr},
      {"\"%{if true}yes%{else}no%{endif}\"", "\"yes\"", nullptr},
      {"\"%{if false}yes%{endif}\"", "\"\"", nullptr},
      {"\"a ${~ \"b\" ~} c\"", "\"abc\"", nullptr},
      {"\"x${null}\"", nullptr, "Invalid template interpolation value", "null"},
      {"\"x${[1]}\"", nullptr, "Invalid template interpolation value", "a string is required"},
      {"\"x${a}\"", nullptr, "Variables not allowed"},
  };
  for (const auto& c : cases) check(c);
}

// Objects print in key order, and a repeated key keeps the later value. A bare null, true or
// number used as a key is taken as its text, but a key in parentheses is evaluated, so (null) is
// an error. Keys are normalised like other strings, which lets the attribute é find a key written
// as e plus U+0301. An index of "1" converts to a number, while true does not.
TEST(Eval, CollectionsAndIndexing) {
  const Case cases[] = {
      {"[1, \"a\", [true]]", "[1, \"a\", [true]]", nullptr},
      {"{a = 1, \"a\" = 2}", "{a = 2}", nullptr},
      {"{b = 1, a = 2}", "{a = 2, b = 1}", nullptr},
      {"{1 = \"x\", true = 2, null = 3}", "{1 = \"x\", null = 3, true = 2}", nullptr},
      {"{(\"k\") = 1}", "{k = 1}", nullptr},
      {"{\"e\\u0301\" = 1}.\xC3\xA9", "1", nullptr},
      {"[1,2][1]", "2", nullptr},
      {"[1,2][\"1\"]", "2", nullptr},
      {"{a=1}[\"a\"]", "1", nullptr},
      {"{a=1}.a", "1", nullptr},
      {"[[1,2],[3]][0][1]", "2", nullptr},
      {"[1,2].0", "1", nullptr},
      {"[1,2][2]", nullptr, "Invalid index", "less than the length"},
      {"[1,2][-1]", nullptr, "Invalid index", "negative"},
      {"[1,2][0.5]", nullptr, "Invalid index", "whole number"},
      {"[1,2][true]", nullptr, "Invalid index", "a number is required"},
      {"[][0]", nullptr, "Invalid index", "no elements"},
      {"{a=1}[0]", nullptr, "Invalid index", "by name"},
      {"{a=1}[\"b\"]", nullptr, "Invalid index"},
      {"[1][null]", nullptr, "Invalid index", "null"},
      {"null[0]", nullptr, "Index of a null value"},
      {"\"abc\"[0]", nullptr, "Invalid index"},
      {"{a=1}.b", nullptr, "Unsupported attribute", "\"b\""},
      {"\"s\".x", nullptr, "Unsupported attribute", "string"},
      {"null.a", nullptr, "Attribute of a null value"},
      {"{a.b = 1}", nullptr, "Ambiguous object key"},
      {"{(null) = 1}", nullptr, "Null object key"},
      {"{([1]) = 1}", nullptr, "Incorrect key type"},
  };
  for (const auto& c : cases) check(c);
}

// A splat wraps a single value in a list and turns a plain null into an empty one, but a null that
// got a list type from its conditional is an error. Steps after the splat apply to each element:
// [[1,2],[3,4]][*][0] is [1, 3], not [1, 2]. Iterating over an object follows key order, so {b=1,
// a=2} gives 2 and then 1. Repeated keys in an object result need the grouping dots.
TEST(Eval, SplatsAndFor) {
  const Case cases[] = {
      {"null[*]", "[]", nullptr},
      {"5[*]", "[5]", nullptr},
      {"{a=1}[*].a", "[1]", nullptr},
      {"[{a=1},{a=2}][*].a", "[1, 2]", nullptr},
      {"[{a=1},{a=2}].*.a", "[1, 2]", nullptr},
      {"[[1,2],[3,4]][*][0]", "[1, 3]", nullptr},
      {"[{a=1}][*].b", nullptr, "Unsupported attribute"},
      {"(false ? [1] : null)[*]", nullptr, "Splat of a null value"},
      {"{for v in [\"a\",\"a\"] : v => 1...}", "{a = [1, 1]}", nullptr},
      {"[for v in {b=1, a=2} : v]", "[2, 1]", nullptr},
      {"[for i, v in [\"x\",\"y\"] : \"${i}${v}\"]", "[\"0x\", \"1y\"]", nullptr},
      {"[for v in [1,2,3] : v * 10 if v > 1]", "[20, 30]", nullptr},
      {"{for k, v in {a=1} : \"${k}!\" => v + 1}", "{a! = 2}", nullptr},
      {"[for v in [[1],[2]] : [for w in v : w + 1]]", "[[2], [3]]", nullptr},
      {"[for v in [1] : v if \"true\"]", "[1]", nullptr},
      {"{for v in [\"a\",\"a\"] : v => 1}", nullptr, "Duplicate for key", "\"a\""},
      {"[for v in null : v]", nullptr, "Iteration over null"},
      {"[for v in 5 : v]", nullptr, "Iteration over a non-collection", "number"},
      {"[for v in [1] : v if null]", nullptr, "Invalid for condition", "null"},
      {"[for v in [1] : v if 2]", nullptr, "Invalid for condition", "a bool is required"},
      {"{for v in [1] : null => v}", nullptr, "Invalid for key", "null"},
      {"{for v in [1] : [v] => v}", nullptr, "Invalid for key", "a string is required"},
      {"[for v in [1] : w]", nullptr, "Variables not allowed"},
  };
  for (const auto& c : cases) check(c);
}

// The message must quote the root name of a reference or the full namespaced name of a call. In
// the last row the call is reported ahead of its argument x.
TEST(Eval, ReferencesAndCallsAreErrors) {
  const Case cases[] = {
      {"var.x", nullptr, "Variables not allowed", "\"var\""},
      {"f(1)", nullptr, "Function calls not allowed", "\"f\""},
      {"provider::aws::arn_parse(x)", nullptr, "Function calls not allowed", "provider::aws::arn_parse"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Eval, DiagnosticRangesAndOrder) {
  struct RangeCase {
    const char* src;
    // Byte offsets with the end excluded. In "1 + true" the right operand covers bytes 4 to 7, so
    // the range is 4, 8. For the null key the range is that of the value 12, at bytes 10 and 11,
    // not that of the key.
    int64_t start, end;
  } cases[] = {
      {"true + 1", 0, 4},
      {"1 + true", 4, 8},
      {"var.x.y", 0, 3},
      {"provider::aws::arn_parse(x)", 0, 27},
      {"[1,2][2]", 5, 8},
      {"{a=1}.b", 5, 7},
      {"\"x${null}\"", 4, 8},
      {"{(null) = 12}", 10, 12},
  };
  for (const auto& c : cases) {
    EvalResult r = run(c.src);
    ASSERT_FALSE(r.diags.empty()) << c.src;
    // The lines below dereference the optional subject, so a diagnostic without one must end the
    // test here.
    ASSERT_TRUE(r.diags.items[0].subject) << c.src;
    EXPECT_EQ(r.diags.items[0].subject->start.byte, c.start) << c.src;
    EXPECT_EQ(r.diags.items[0].subject->end.byte, c.end) << c.src;
  }
  // With the parse's tokens the positions have lines and columns.
  EXPECT_EQ(rangeText("t.hcl", *run("[\n  1 + true\n]").diags.items[0].subject), "t.hcl:2,7-11");
  // Evaluation order: elements left to right, a binary operation's operands
  // before its own failure.
  EvalResult r = run("[x, f(), 1 + [1]]");
  // One diagnostic for each of the three failing elements: an error in one element does not stop
  // the evaluation of the next.
  ASSERT_EQ(r.diags.items.size(), 3u);
  EXPECT_EQ(r.diags.items[0].summary, "Variables not allowed");
  EXPECT_EQ(r.diags.items[1].summary, "Function calls not allowed");
  EXPECT_EQ(r.diags.items[2].summary, "Invalid operand");
  EXPECT_EQ(r.diags.filename, "t.hcl");
  // Only the selected branch of a conditional reports.
  EvalResult sel = run("[true ? 1 : a, false ? b : 2]");
  EXPECT_TRUE(sel.diags.empty()) << diagnosticsText(sel.diags);
}

// Where the source has a syntax error the parser leaves a placeholder in the tree. Evaluating it
// must give an error and an unknown value, whether or not the parse's diagnostics are passed in.
TEST(Eval, SyntaxErrorPlaceholderRepeatsItsDiagnostic) {
  ParsedExpr p = parseExpression("a.", "t.hcl");
  ASSERT_TRUE(p.diags.hasErrors());
  EvalResult r = evaluate(p.expr, &p.diags);
  EXPECT_TRUE(r.diags.hasErrors());
  EXPECT_FALSE(r.value.isKnown());
  // Without the parse's diagnostics evaluation still reports an error.
  EvalResult bare = evaluate(p.expr);
  EXPECT_TRUE(bare.diags.hasErrors());

  // The lexer's diagnostics come first in the file's list: each placeholder
  // still repeats its own parser diagnostic, not one of the lexer's.
  File f = parseConfig("a = \"x\xff\"\nb = c.\nd = e::f\n", "t.hcl");
  // All three attributes survive their errors, so the indexes 1 and 2 used below point at b and d.
  ASSERT_EQ(f.topAttributes.size(), 3u);
  ASSERT_GE(f.diags.items.size(), 3u);
  EXPECT_EQ(f.diags.items[0].subject->start.line, 1);
  const struct {
    size_t attr;
    const char* summary;
    int line;
  } placeholders[] = {{1, "Invalid attribute name", 2}, {2, "Missing open parenthesis", 3}};
  for (const auto& c : placeholders) {
    SCOPED_TRACE(c.summary);
    EvalResult e = evaluate(f.topAttributes[c.attr].expr, &f.diags, &f.tokens);
    // Exactly one, although the whole file's list was passed in: the errors of the other
    // attributes must not leak into this one.
    ASSERT_EQ(e.diags.items.size(), 1u) << diagnosticsText(e.diags);
    EXPECT_EQ(e.diags.items[0].summary, c.summary);
    EXPECT_EQ(e.diags.items[0].subject->start.line, c.line);
  }
}

TEST(Eval, WorkIsBounded) {
  // A list of 200 ones. Three nested loops over it make 200 * 200 * 200 iterations.
  std::string x = "[";
  for (int i = 0; i < 200; ++i) x += "1,";
  x += "]";
  // 8 million iterations: stopped by the step limit.
  EvalResult steps = run("[for a in " + x + " : [for b in " + x + " : [for c in " + x + " : c]]]");
  ASSERT_TRUE(steps.diags.hasErrors());
  EXPECT_EQ(steps.diags.items[0].summary, "Expression too complex");
  // The stop is reported once, not again for each iteration that is left.
  EXPECT_EQ(steps.diags.items.size(), 1u);
  EXPECT_FALSE(steps.value.isKnown());

  // The limit's error survives even where a conditional drops its branches'
  // diagnostics (here the condition, evaluated after the stop, is unknown).
  EvalResult inBranch = run("true ? [for a in " + x + " : [for b in " + x + " : [for c in " + x + " : c]]] : []");
  ASSERT_TRUE(inBranch.diags.hasErrors());
  EXPECT_EQ(inBranch.diags.items[0].summary, "Expression too complex");

  // 40000 copies of a 2000-byte string: stopped by the text limit.
  std::string big(2000, 'z');
  // Two loops make only 40000 iterations but 80 million bytes of text, so it is the size of the
  // output that has to trip here. Both limits use the same summary.
  EvalResult bytes = run("\"%{for a in " + x + "}%{for b in " + x + "}" + big + "%{endfor}%{endfor}\"");
  ASSERT_TRUE(bytes.diags.hasErrors());
  EXPECT_EQ(bytes.diags.items[0].summary, "Expression too complex");

  // A long operator chain evaluates or fails cleanly, without exhausting the stack.
  std::string chain = "1";
  // Addition groups from the left, so this builds a tree about 20000 levels deep.
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  ParsedExpr p = parseExpression(chain, "t.hcl");
  EvalResult r = evaluate(p.expr, &p.diags);
  // An error is accepted as well as a value; if there is a value, it must be 1 plus 20000 ones.
  if (!r.diags.hasErrors()) {
    EXPECT_EQ(r.value.debugString(), "20001");
  }
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

using testsupport::onSmallStack;

TEST(Eval, DeepTreesWithinTheParserBound) {
#if defined(__SANITIZE_ADDRESS__)
  const size_t n = kMaxNesting / 4;  // instrumented frames are several times larger
#else
  const size_t n = kMaxNesting - 5;
#endif
  struct Deep {
    const char* name;
    std::function<std::string(size_t)> text;
    // A null entry only skips the comparison of the value text; the last check in the loop still
    // applies. For the unary shape the sign depends on the depth: three minus signs give -1, two
    // give 1.
    std::function<std::string(size_t)> want;  // empty when it is an error
  } cases[] = {
      {"parentheses", [](size_t k) { return repeat("(", k) + "1" + repeat(")", k); }, [](size_t) { return "1"; }},
      {"brackets", [](size_t k) { return repeat("[", k) + repeat("]", k); }, nullptr},
      {"objects", [](size_t k) { return repeat("{a = ", k) + "1" + repeat("}", k); }, nullptr},
      {"templates", [](size_t k) { return repeat("\"${", k) + "1" + repeat("}\"", k); },
       [](size_t) { return "1"; }},
      {"unary", [](size_t k) { return repeat("-", k) + "1"; }, [](size_t k) { return k % 2 ? "-1" : "1"; }},
      {"conditionals", [](size_t k) { return repeat("true ? 2 : ", k) + "1"; }, [](size_t) { return "2"; }},
      {"indexes", [](size_t k) { return "[1]" + repeat("[0", k) + repeat("]", k); }, nullptr},
      {"splats", [](size_t k) { return "[1]" + repeat("[*]", k); }, nullptr},
      {"directives",
       [](size_t k) { return "\"" + repeat("%{if true}", k) + "x" + repeat("%{endif}", k) + "\""; },
       [](size_t) { return "\"x\""; }},
      {"for", [](size_t k) { return repeat("[for v in ", k) + "[1]" + repeat(" : v]", k); }, nullptr},
      {"for bodies", [](size_t k) { return repeat("[for v in [1] : ", k) + "v" + repeat("]", k); }, nullptr},
  };
  // A fatal assertion inside the lambda returns from the lambda only. The flag then stays false,
  // and the test also fails if the lambda never ran.
  bool done = false;
  // The parse, the evaluation and the destruction of each tree happen inside the lambda, so all of
  // them must fit on the stack it is given.
  onSmallStack([&] {
    for (const auto& c : cases) {
      // The deepest nesting of this shape that the parser accepts, down to a quarter of the bound.
      size_t k = n;
      ParsedExpr p;
      std::string text;
      // Each retry keeps three quarters of the depth: from 100 the tries are 100, 75, 56, 42 and
      // 31. On success k, text and p belong together, which matters because want(k) depends on the
      // depth that parsed.
      for (; k >= n / 4; k = k * 3 / 4) {
        text = c.text(k);
        p = parseExpression(text, "t.hcl");
        if (!p.diags.hasErrors()) break;
      }
      ASSERT_FALSE(p.diags.hasErrors()) << c.name << " does not parse even at depth " << k;
      EvalResult r = evaluate(p.expr, &p.diags);
      if (c.want && !r.diags.hasErrors()) {
        EXPECT_EQ(r.value.debugString(), c.want(k)) << c.name;
      }
      // Evaluation may refuse a deep tree, but it may not return an unknown value without an
      // error.
      EXPECT_TRUE(r.diags.hasErrors() || r.value.isWhollyKnown()) << c.name;
    }
    done = true;
  });
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace hcl
