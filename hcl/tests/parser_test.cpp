/*
 * Exercises the expression, traversal and body parsers on small inputs with hand-written answers,
 * then on very large and deeply nested ones. Parsed trees are turned into compact strings by show
 * and bodyShape, and their ranges by span and extents, so that a table row can state a whole
 * result. The tables cover shapes, byte ranges, the position and number of diagnostics, and what
 * is kept after an error. Later tests cover reference finding, sinks that receive top-level blocks
 * as they are completed, and the nesting bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "hcl/ident.h"
#include "hcl/locate.h"
#include "hcl/parser.h"
#include "hcl/references.h"

#include "tests/support/small_stack.h"

namespace hcl {
namespace {

std::string stepsText(const Span<Step>& steps);

// The key must be a literal, since cast requires that kind. Strings keep their quotes, so ["0"]
// and [0] print differently. An Unknown literal prints as "?": the erroneous a.0.1 comes out as
// a[?].
std::string keyText(const Expr* k) {
  const auto& l = k->cast<LiteralExpr>();
  switch (l.type) {
    case LiteralType::String: return "\"" + std::string(l.text) + "\"";
    case LiteralType::Unknown: return "?";
    default: return std::string(l.text);
  }
}

std::string stepsText(const Span<Step>& steps) {
  std::string s;
  for (const Step& st : steps) {
    if (st.kind == StepKind::Attr) s += "." + std::string(st.name);
    else s += "[" + keyText(st.key) + "]";
  }
  return s;
}

// A compact spelling of a tree, for comparing shapes.
std::string show(const Expr* e) {
  // An absent child prints as "nil", so a missing part shows up as a readable mismatch instead of
  // a crash.
  if (!e) return "nil";
  switch (e->kind) {
    case ExprKind::Literal: {
      const auto& l = e->cast<LiteralExpr>();
      // Each branch of this inner switch returns, so control can't run on into the Template case.
      switch (l.type) {
        case LiteralType::String: return "\"" + std::string(l.text) + "\"";
        case LiteralType::Unknown: return "?";
        default: return std::string(l.text);
      }
    }
    case ExprKind::Template: {
      std::string s = "tmpl(";
      bool first = true;
      for (const Expr* p : e->cast<TemplateExpr>().parts) {
        if (!first) s += ", ";
        first = false;
        s += show(p);
      }
      return s + ")";
    }
    case ExprKind::TemplateWrap: return "wrap(" + show(e->cast<TemplateWrapExpr>().wrapped) + ")";
    case ExprKind::TemplateJoin: return "join(" + show(e->cast<TemplateJoinExpr>().tuple) + ")";
    case ExprKind::ScopeTraversal: {
      const auto& t = e->cast<ScopeTraversalExpr>();
      return std::string(t.root) + stepsText(t.steps);
    }
    case ExprKind::RelativeTraversal: {
      const auto& t = e->cast<RelativeTraversalExpr>();
      return "rel(" + show(t.source) + ")" + stepsText(t.steps);
    }
    case ExprKind::Index: {
      const auto& x = e->cast<IndexExpr>();
      return "idx(" + show(x.collection) + ", " + show(x.key) + ")";
    }
    case ExprKind::Splat: {
      const auto& x = e->cast<SplatExpr>();
      return "splat(" + show(x.source) + ", " + show(x.each) + ")";
    }
    // The placeholder for the current element of a splat, as in splat(a, rel(*).b[0]) for
    // a[*].b[0].
    case ExprKind::AnonSymbol: return "*";
    case ExprKind::Parentheses: return "paren(" + show(e->cast<ParenthesesExpr>().inner) + ")";
    case ExprKind::UnaryOp: {
      const auto& u = e->cast<UnaryOpExpr>();
      return std::string("(") + (u.op == UnaryOp::Negate ? "-" : "!") + show(u.operand) + ")";
    }
    case ExprKind::BinaryOp: {
      const auto& b = e->cast<BinaryOpExpr>();
      // Each operation gets its own parentheses, which makes precedence and associativity visible:
      // a - b - c prints as ((a - b) - c).
      return "(" + show(b.lhs) + " " + std::string(binaryOpText(b.op)) + " " + show(b.rhs) + ")";
    }
    case ExprKind::Conditional: {
      const auto& c = e->cast<ConditionalExpr>();
      return "(" + show(c.condition) + " ? " + show(c.trueResult) + " : " + show(c.falseResult) + ")";
    }
    case ExprKind::FunctionCall: {
      const auto& c = e->cast<FunctionCallExpr>();
      std::string s = std::string(c.name) + "(";
      for (size_t i = 0; i < c.args.size(); ++i) s += (i ? ", " : "") + show(c.args[i]);
      return s + (c.expandFinal ? "...)" : ")");
    }
    case ExprKind::TupleCons: {
      std::string s = "[";
      const auto& t = e->cast<TupleConsExpr>();
      for (size_t i = 0; i < t.elements.size(); ++i) s += (i ? ", " : "") + show(t.elements[i]);
      return s + "]";
    }
    case ExprKind::ObjectCons: {
      std::string s = "{";
      const auto& o = e->cast<ObjectConsExpr>();
      for (size_t i = 0; i < o.items.size(); ++i)
        s += (i ? ", " : "") + show(o.items[i].key) + "=" + show(o.items[i].value);
      return s + "}";
    }
    case ExprKind::ObjectConsKey: {
      const auto& k = e->cast<ObjectConsKeyExpr>();
      // "pkey" marks a key that was written in parentheses and is evaluated as an expression: (a)
      // prints as pkey(paren(a)), while a bare a prints as key(a).
      return (k.forceNonLiteral ? "pkey(" : "key(") + show(k.wrapped) + ")";
    }
    case ExprKind::For: {
      const auto& f = e->cast<ForExpr>();
      std::string s = "for(";
      // Parts that may be absent are printed just when present, so the spelling tells the forms
      // apart: "k,v" from a single variable, "k => v" from a plain result, and a trailing "..."
      // for grouping.
      if (!f.keyVar.empty()) s += std::string(f.keyVar) + ",";
      s += std::string(f.valVar) + " in " + show(f.collection) + " : ";
      if (f.keyExpr) s += show(f.keyExpr) + " => ";
      s += show(f.valExpr);
      if (f.group) s += "...";
      if (f.condExpr) s += " if " + show(f.condExpr);
      return s + ")";
    }
    case ExprKind::SyntaxError: return "error";
  }
  // Reached only if kind matches none of the cases above.
  return "?";
}

// Half-open byte ranges, "[start,end)". An Extent holds offsets while a Range holds full
// positions, hence two overloads; both print just the bytes, so tests can compare them as text.
std::string span(const Extent& r) { return "[" + std::to_string(r.start.byte) + "," + std::to_string(r.end.byte) + ")"; }
std::string span(const Range& r) { return "[" + std::to_string(r.start.byte) + "," + std::to_string(r.end.byte) + ")"; }

// With an empty file name rangeText begins with the colon that would follow the name, and
// substr(1) drops it: ":1,9-10" becomes "1,9-10". The result is also empty when there is no
// diagnostic or the first one has no subject, so an empty string alone doesn't prove success.
std::string firstSubject(const Diagnostics& d) {
  if (d.items.empty() || !d.items[0].subject) return "";
  return rangeText("", *d.items[0].subject).substr(1);
}

// Spells references the way show spells traversals, in the order in which they were found.
std::vector<std::string> refsOf(const Expr* e) {
  std::vector<std::string> out;
  for (const auto* t : references(e)) out.push_back(std::string(t->root) + stepsText(t->steps));
  return out;
}

// A row for input that must parse without errors: shape is the text from show, and range is the
// text from span for the outermost node.
struct ExprCase {
  std::string input;
  std::string shape;
  std::string range;  // "" to skip
};

TEST(ParseExpression, Shapes) {
  // In the first "<<-" row the text lines are indented by 4, 6 and 4 columns. The smallest, 4, is
  // removed from each, leaving "a" and "  b". The blank line doesn't lower the minimum, nor does
  // the closing marker with its 2. In the second row ${b} stands at column 0, so the minimum is 0
  // and "  a" keeps its blanks.
  const std::vector<ExprCase> cases = {
      {"-a.b[0] + 2 * 3 == 7 || !c && d", "((((-a.b[0]) + (2 * 3)) == 7) || ((!c) && d))", "[0,31)"},
      {"a - b - c", "((a - b) - c)", ""},
      {"-1 + 2", "((-1) + 2)", ""},
      {"!a == b", "((!a) == b)", ""},
      {"a ? b : c ? d : e", "(a ? b : (c ? d : e))", "[0,17)"},
      {"a + b ? c : d + e", "((a + b) ? c : (d + e))", ""},
      {"[1,\n2,\n]", "[1, 2]", "[0,8)"},
      {"{\na = 1\nb = 2,\nc = 3, }", "{key(a)=1, key(b)=2, key(c)=3}", ""},
      {"{(a) = 1, true = 2, a.b = 4, \"x\" = 5, 1 = 6, a: 7}",
       "{pkey(paren(a))=1, key(true)=2, key(a.b)=4, key(tmpl(\"x\"))=5, key(1)=6, key(a)=7}", ""},
      {"a.b[0][\"k\"].c.0[1.5][true][null]", "a.b[0][\"k\"].c[0][1.5][true][null]", ""},
      {"a[b].c", "rel(idx(a, b)).c", "[0,6)"},
      {"aws_instance.web[count.index].id", "rel(idx(aws_instance.web, count.index)).id", ""},
      {"f(x).y[0]", "rel(f(x)).y[0]", ""},
      {"(a).b", "rel(paren(a)).b", ""},
      {"[1][0]", "rel([1])[0]", ""},
      {"a[*].b[0]", "splat(a, rel(*).b[0])", "[0,9)"},
      {"a[*]", "splat(a, *)", "[0,4)"},
      {"a.*.b.0", "splat(a, rel(*).b[0])", "[0,7)"},
      {"a.*.b[0]", "rel(splat(a, rel(*).b))[0]", ""},
      {"x[*].y[*].z", "splat(x, splat(rel(*).y, rel(*).z))", ""},
      {"provider::aws::arn_parse(x)", "provider::aws::arn_parse(x)", "[0,27)"},
      {"f(1, 2,)", "f(1, 2)", ""},
      {"f(xs...)", "f(xs...)", ""},
      {"null(1)", "null(1)", ""},
      {"f (1)", "f(1)", ""},
      {"[for k, v in var.m : \"${k}=${v.x}\" if v != local.z]",
       "for(k,v in var.m : tmpl(k, \"=\", v.x) if (v != local.z))", ""},
      {"{for k, v in m : k => v... if v}", "for(k,v in m : k => v... if v)", ""},
      {"\"${x}\"", "wrap(x)", "[0,6)"},
      {"\"a${b}c\"", "tmpl(\"a\", b, \"c\")", "[0,8)"},
      {"\"$${x} %%{y} $$ % $x\"", "tmpl(\"${x} %{y} $$ % $x\")", ""},
      {"\"a\\n\\u00e9\\\"\"", "tmpl(\"a\n\xC3\xA9\"\")", ""},
      {"\"\"", "tmpl(\"\")", "[0,2)"},
      {"\"%{if a}x%{else}y%{endif}\"", "tmpl((a ? tmpl(\"x\") : tmpl(\"y\")))", ""},
      {"\"%{for v in xs}${v},%{endfor}\"", "tmpl(join(for(v in xs : tmpl(v, \",\"))))", ""},
      {"\"a ${~ b ~} c\"", "tmpl(\"a\", b, \"c\")", ""},
      {"<<EOT\nhi\nEOT\n", "tmpl(\"hi\n\")", "[0,12)"},
      {"<<EOT\nEOT\n", "tmpl(\"\")", ""},
      {"<<-EOT\n    a\n      b\n\n    ${c}\n  EOT\n", "tmpl(\"a\n  b\n\n\", c, \"\n\")", ""},
      {"<<-EOT\n  a\n${b}\n  EOT\n", "tmpl(\"  a\n\", b, \"\n\")", ""},
      {"true.x", "rel(true).x", ""},
      {"1 +\n 2", "(1 + 2)", ""},
  };
  for (const auto& c : cases) {
    ParsedExpr p = parseExpression(c.input, "t");
    EXPECT_FALSE(p.diags.hasErrors()) << c.input << ": " << diagnosticsText(p.diags);
    EXPECT_EQ(show(p.expr), c.shape) << c.input;
    if (!c.range.empty()) {
      EXPECT_EQ(span(p.expr->range), c.range) << c.input;
    }
  }
}

// Pins the inner ranges that Shapes leaves out, since that test looks at the outermost node alone.
// Byte offsets can be counted directly from the short inputs.
TEST(ParseExpression, NodeRanges) {
  {
    ParsedExpr p = parseExpression("a[*].b[0]", "");
    const auto& s = p.expr->cast<SplatExpr>();
    EXPECT_EQ(span(s.markerRange), "[1,4)");
    // For "[*]" the per-element part begins at the marker, byte 1. For ".*", in the next case, it
    // begins after the marker, at byte 3.
    EXPECT_EQ(span(s.each->range), "[1,9)");
  }
  {
    ParsedExpr p = parseExpression("a.*.b.0", "");
    const auto& s = p.expr->cast<SplatExpr>();
    EXPECT_EQ(span(s.markerRange), "[1,3)");
    EXPECT_EQ(span(s.each->range), "[3,7)");
    EXPECT_TRUE(s.attrOnly);
  }
  {
    ParsedExpr p = parseExpression("a[b].c", "");
    const auto& r = p.expr->cast<RelativeTraversalExpr>();
    // A step's range includes its punctuation, so ".c" is [4,6), and the source it applies to ends
    // where the step begins.
    EXPECT_EQ(span(r.steps[0].range), "[4,6)");
    EXPECT_EQ(span(r.source->range), "[0,4)");
    EXPECT_EQ(span(r.source->cast<IndexExpr>().bracketRange), "[1,4)");
  }
  {
    ParsedExpr p = parseExpression("provider::aws::arn_parse(x)", "");
    const auto& c = p.expr->cast<FunctionCallExpr>();
    // The name's range spans all parts of a qualified name with their separators: 8 + 2 + 3 + 2 +
    // 9 = 24 bytes.
    EXPECT_EQ(span(c.nameRange), "[0,24)");
    EXPECT_EQ(span(c.openParenRange), "[24,25)");
    EXPECT_EQ(span(c.closeParenRange), "[26,27)");
  }
  {
    ParsedExpr p = parseExpression("aws_instance.web.id", "");
    const auto& t = p.expr->cast<ScopeTraversalExpr>();
    EXPECT_EQ(span(t.rootRange), "[0,12)");
    EXPECT_EQ(span(t.steps[0].range), "[12,16)");
    EXPECT_EQ(span(t.steps[1].range), "[16,19)");
  }
  {
    // Literal parts keep their own ranges; interpolations exclude "${" and "}".
    ParsedExpr p = parseExpression("\"ab${c}d\"", "");
    const auto& t = p.expr->cast<TemplateExpr>();
    // The parts are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(t.parts.size(), 3u);
    // Counting the bytes: the quote is 0, "ab" is 1 to 2, "${" is 3 to 4, c is 5, "}" is 6 and d
    // is 7.
    EXPECT_EQ(span(t.parts[0]->range), "[1,3)");
    EXPECT_EQ(span(t.parts[1]->range), "[5,6)");
    EXPECT_EQ(span(t.parts[2]->range), "[7,8)");
  }
  {
    // A heredoc runs to the end of its closing-marker line, blanks included.
    ParsedExpr p = parseExpression("<<EOT\nx\n  EOT  \n", "");
    // The opening line takes 6 bytes, "x" with its newline 2, and the marker line with its blanks
    // 7, which makes 15. The newline after the marker is not included.
    EXPECT_EQ(span(p.expr->range), "[0,15)");
  }
  {
    // Positions count from the given start.
    ParsedExpr p = parseExpression("a.b", "", Pos{10, 3, 5});
    EXPECT_EQ(span(p.expr->range), "[10,13)");
    // rangeAt turns offsets back into lines and columns through the tokens, which must come from
    // the same parse. Three bytes after column 5 is column 8.
    EXPECT_EQ(rangeAt(p.tokens, p.expr->range).start, (Pos{10, 3, 5}));
    EXPECT_EQ(rangeAt(p.tokens, p.expr->range).end, (Pos{13, 3, 8}));
  }
  {
    ParsedExpr p = parseExpression("<<-EOT\n    a\n  EOT\n", "");
    const auto& t = p.expr->cast<TemplateExpr>();
    EXPECT_TRUE(t.flush);
    // The opening line is 7 bytes and the removed indentation 4, so the literal starts at 11:
    // stripped blanks lie outside its range.
    EXPECT_EQ(span(t.parts[0]->range), "[11,13)");
  }
}

// A row for input that must fail. The count covers all diagnostics, so a single mistake that sets
// off follow-on errors fails the row even when the first one is right.
struct ErrCase {
  std::string input;
  int count;            // number of diagnostics
  std::string subject;  // of the first one, "L,C-C"
};

// Every range of a tree of literals, templates and traversals, in order.
std::string extents(const Expr* e) {
  std::string s = span(e->range);
  if (const auto* t = e->as<TemplateExpr>()) {
    // The delimiters' ranges are included, with "h" for a heredoc and "q" for a quoted template,
    // because two templates with equal text may still differ there.
    s += span(t->openRange) + span(t->closeRange) + (t->heredoc ? "h" : "q");
    for (const Expr* p : t->parts) s += "<" + extents(p) + ">";
  } else if (const auto* t = e->as<ScopeTraversalExpr>()) {
    s += span(t->rootRange);
    for (const Step& st : t->steps) s += span(st.range);
  }
  return s;
}

// The outermost node other than a binary operation that starts at `at`,
// looking into the kinds of node the test below nests terms in.
const Expr* termAt(const Expr* e, Offset at) {
  // A binary operation starts at the same byte as its left operand, so it must be passed over. In
  // "v = 1 + 0" the term is at 4: the sum also starts at 4 and is skipped, and its left side, the
  // 1, is returned. Testing the node before its children makes the outermost match win, so a
  // string gives its template and not the literal inside.
  if (e->range.start == at && e->kind != ExprKind::BinaryOp) return e;
  std::vector<const Expr*> kids;
  switch (e->kind) {
    case ExprKind::BinaryOp: kids = {e->cast<BinaryOpExpr>().lhs, e->cast<BinaryOpExpr>().rhs}; break;
    case ExprKind::TupleCons: kids.assign(e->cast<TupleConsExpr>().elements.begin(), e->cast<TupleConsExpr>().elements.end()); break;
    case ExprKind::FunctionCall: kids.assign(e->cast<FunctionCallExpr>().args.begin(), e->cast<FunctionCallExpr>().args.end()); break;
    case ExprKind::TemplateWrap: kids = {e->cast<TemplateWrapExpr>().wrapped}; break;
    case ExprKind::Parentheses: kids = {e->cast<ParenthesesExpr>().inner}; break;
    // Just the children in which the test places its terms are listed: the collection of a for and
    // the values of an object.
    case ExprKind::For: kids = {e->cast<ForExpr>().collection}; break;
    case ExprKind::ObjectCons:
      for (const ObjectItem& it : e->cast<ObjectConsExpr>().items) kids.push_back(it.value);
      break;
    default: break;
  }
  // Children are tried in the order listed, and the first one that contains a match ends the
  // search.
  for (const Expr* k : kids)
    if (const Expr* f = termAt(k, at)) return f;
  return nullptr;
}

TEST(ParseExpression, ShortPathsBuildWhatTheGrammarBuilds) {
  // A number, plain string, name or name.attr... that nothing continues is
  // read on a short path; followed by an operator the same term goes through
  // the whole grammar. Both must build the same nodes, in every context.
  const std::vector<std::pair<std::string, std::string>> contexts = {
      {"v = ", "\n"}, {"v = [", ", 1]\n"}, {"v = f(", ")\n"}, {"v = \"${", "}\"\n"}, {"v = { k = ", " }\n"},
      {"v = (", ")\n"}, {"v = ", " // c\n"}, {"v = ", " /* c */\n"}, {"v = [for x in ", " : x]\n"}};
  // Ten terms in nine contexts, each parsed twice. A term that gains a short path in the parser
  // belongs in this list.
  for (const char* term : {"1", "1.5e3", "x", "true", "null", "\"s\"", "\"\"", "\"a\\n\"", "a.b", "data.aws_ami.ubuntu.id"}) {
    for (const auto& [before, after] : contexts) {
      const std::string shortText = before + term + after;
      const std::string longText = before + term + " + 0" + after;
      File shortF = parseConfig(shortText, "");
      File longF = parseConfig(longText, "");
      // Both parses must succeed before attributes[0] is used below.
      ASSERT_FALSE(shortF.diags.hasErrors()) << shortText << diagnosticsText(shortF.diags);
      ASSERT_FALSE(longF.diags.hasErrors()) << longText << diagnosticsText(longF.diags);
      // The term is the first node starting where it was written.
      const Offset at{static_cast<uint32_t>(before.size())};
      const Expr* found[2] = {termAt(shortF.body.attributes[0].expr, at), termAt(longF.body.attributes[0].expr, at)};
      ASSERT_TRUE(found[0] && found[1]) << shortText;
      EXPECT_EQ(show(found[0]), show(found[1])) << shortText;
      // Both texts share the prefix before the term, so its offsets are the same in each and the
      // ranges can be compared without adjustment.
      EXPECT_EQ(extents(found[0]), extents(found[1])) << shortText;
    }
  }
  // A "<<" heredoc of text lines is one literal of all its lines; escapes
  // and "<<-" go through the template builder.
  const std::vector<std::tuple<std::string, std::string, std::string>> heredocs = {
      {"<<EOF\n a\n\n$b %c\r\nEOF\n", "tmpl(\" a\n\n$b %c\r\n\")", "[0,20)[0,6)[17,20)h<[6,17)>"},
      {"<<EOF\n$${a}\nEOF\n", "tmpl(\"${a}\n\")", "[0,15)[0,6)[12,15)h<[6,12)>"},
      {"<<EOF\nEOF\n", "tmpl(\"\")", "[0,9)[0,6)[6,9)h<[9,9)>"},
  };
  // The ranges of the first row follow from its bytes: the opening line ends at 6, the text lines
  // take 3, 1 and 7 more and end at 17, and the marker ends at 20. With no text lines there is
  // still one empty literal, placed after the closing marker at [9,9).
  for (const auto& [text, shape, ranges] : heredocs) {
    ParsedExpr p = parseExpression(text, "");
    EXPECT_FALSE(p.diags.hasErrors()) << text;
    EXPECT_EQ(show(p.expr), shape) << text;
    EXPECT_EQ(extents(p.expr), ranges) << text;
  }
}

// Subjects are lines and columns counted from 1, with the end exclusive. A subject that is a
// newline runs to the start of the next line, as in "1,9-2,1", and one at the end of the input has
// no width: "(1" reports 1,3-3. An unclosed bracket may be reported where it opened instead, as
// "[f(1" style input shows with "f(1" at 1,1-3.
TEST(ParseExpression, Errors) {
  const std::vector<ErrCase> cases = {
      {"[1\n2]", 1, "2,1-2"},
      {"{a = 1 +\n2}", 1, "1,9-2,1"},
      {"f(1...,)", 1, "1,4-7"},
      {"f(1 2)", 1, "1,5-6"},
      {"f(1", 1, "1,1-3"},
      {"\"${x\"", 1, "1,2-4"},
      {"\"${x :\"", 1, "1,6-7"},
      {"a.", 1, "1,3-3"},
      {"a.0.1", 1, "1,3-6"},
      {"(1", 1, "1,3-3"},
      {"(1 2)", 1, "1,4-5"},
      {"", 1, "1,1-1"},
      {"a\nb", 1, "2,1-2"},
      {"1.5.2", 1, "1,1-6"},
      {"[for x in y : x, 1]", 1, "1,16-17"},
      {"[for k, v in m : k => v]", 1, "1,18-19"},
      {"{for v in m : v}", 1, "1,15-16"},
      {"{a b}", 1, "1,4-5"},
      {"{a\n= 1}", 1, "1,3-2,1"},
      {"{a = 1 b = 2}", 1, "1,8-9"},
      {"{a = 1", 1, "1,1-2"},
      {"{,}", 1, "1,2-3"},
      {"\"%{if a}x\"", 1, "1,10-11"},
      {"\"%{endif}\"", 1, "1,2-10"},
      {"\"%{if a}%{else}%{else}%{endif}\"", 1, "1,16-23"},
      {"\"%{for x in y}%{endif}%{endfor}\"", 1, "1,15-23"},
      {"\"%{iff a}\"", 1, "1,4-7"},
      {"\"\\q\"", 1, "1,2-4"},
      {"\"\\u12\"", 1, "1,2-6"},
      {"\"\\uD800\"", 1, "1,2-8"},
      {"a ? b", 1, "1,6-6"},
      {"a::(1)", 1, "1,4-5"},
      {"a::b", 1, "1,5-5"},
      {"x[*", 1, "1,4-4"},
      {"x[1", 1, "1,4-4"},
  };
  for (const auto& c : cases) {
    ParsedExpr p = parseExpression(c.input, "");
    EXPECT_EQ(int(p.diags.items.size()), c.count) << c.input << ": " << diagnosticsText(p.diags);
    EXPECT_EQ(firstSubject(p.diags), c.subject) << c.input << ": " << diagnosticsText(p.diags);
    // A tree comes back even after an error, which lets callers use p.expr without a null check.
    ASSERT_NE(p.expr, nullptr);
  }
  // The unknown directive keyword gets a suggestion; invalid escapes keep text.
  ParsedExpr p = parseExpression("\"%{iff a}\"", "");
  // The next line reads items[0], so an empty list must stop the test first.
  ASSERT_FALSE(p.diags.empty());
  EXPECT_NE(p.diags.items[0].detail.find("\"if\""), std::string::npos);
  p = parseExpression("\"a\\qb\"", "");
  // An invalid escape is reported, and its text stays without the backslash: "a\qb" reads as
  // "aqb".
  EXPECT_EQ(show(p.expr), "tmpl(\"aqb\")");
}

// The invalid character stands at column 9, after the syntax error at column 4, yet it is listed
// first: the order is by stage and not by position.
TEST(ParseExpression, LexerDiagnosticsComeFirst) {
  ParsedExpr p = parseExpression("(1 2) + @", "f.tf");
  ASSERT_EQ(p.diags.items.size(), 2u);
  EXPECT_EQ(p.diags.items[0].summary, "Invalid character");
  EXPECT_EQ(rangeText("f.tf", *p.diags.items[0].subject), "f.tf:1,9-10");
}

TEST(ParseExpression, CastChecksTheKindInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of this build";
#else
  ParsedExpr p = parseExpression("1", "t.hcl");
  ASSERT_EQ(p.expr->kind, ExprKind::Literal);
  // cast gives a reference and as a pointer; for a matching kind both lead to the same node.
  EXPECT_EQ(&p.expr->cast<LiteralExpr>(), p.expr->as<LiteralExpr>());
  // The empty pattern accepts any message, so the check is just that the process dies on a cast to
  // the wrong kind.
  EXPECT_DEATH((void)p.expr->cast<TemplateExpr>(), "");
#endif
}

TEST(References, InSourceOrder) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"-a.b[0] + 2 * 3 == 7 || !c && d", {"a.b[0]", "c", "d"}},
      {"aws_instance.web[count.index].id", {"aws_instance.web", "count.index"}},
      {"\"${a.b}-${c}\"", {"a.b", "c"}},
      {"x[*].y[z]", {"x", "z"}},
      {"a[*].b[0]", {"a"}},
      {"{for k, v in a : k => [for x in v : x + k + z]}", {"a", "z"}},
      {"[for v in v : v]", {"v"}},
      {"[for k, v in var.m : \"${k}=${v.x}\" if v != local.z]", {"var.m", "local.z"}},
      {"\"%{for x in xs}${x}${y}%{endfor}\"", {"xs", "y"}},
      {"{(k) = v, a.b = 1, c = d, \"s\" = e}", {"k", "v", "a.b", "d", "e"}},
      {"f(a, g(b))", {"a", "b"}},
      {"true.x", {}},
      {"a ? b : c", {"a", "b", "c"}},
      {"a.0.1", {"a[?]"}},
      {"var.region", {"var.region"}},
      {"\"plain\"", {}},
      {"42", {}},
      {"(x)", {"x"}},
      // Leading traversals are taken with their parent, later ones after
      // the nested expressions before them.
      {"f(a, g(b, \"s\", 1), c, h(d))", {"a", "b", "c", "d"}},
      {"{a = b.c, (k) = f(x), d.e = y, \"s\" = [z, w]}", {"b.c", "k", "x", "d.e", "y", "z", "w"}},
      {"{(f(k)) = v, true = t, null = n}", {"k", "v", "t", "n"}},
      {"c ? f(a) : b", {"c", "a", "b"}},
      {"f(x) ? a : g(b)", {"x", "a", "b"}},
      {"a[f(b)][c].d", {"a", "b", "c"}},
      {"f(a)[*].b[c]", {"a", "c"}},
      {"\"${a}${f(b)}${c}\"", {"a", "b", "c"}},
      {"[for x in f(a) : [for y in x : y.z + x + w] if x != b]", {"a", "w", "b"}},
      {"[for x in a : x][0] + x", {"a", "x"}},
      {"-(-(!(a)))", {"a"}},
  };
  // One finder over all the expressions in turn, the lone literals and
  // traversals among walks: what a walk left is never part of the answer.
  ReferenceFinder finder;
  for (const auto& [in, want] : cases) {
    ParsedExpr p = parseExpression(in, "");
    // The free function and the reused finder must give the same answer for each row.
    EXPECT_EQ(refsOf(p.expr), want) << in;
    std::vector<std::string> found;
    for (const auto* t : finder.of(p.expr)) found.push_back(std::string(t->root) + stepsText(t->steps));
    EXPECT_EQ(found, want) << in;
  }
  // Step ranges: the attribute step includes its dot.
  ParsedExpr p = parseExpression("aws_instance.web[0].id", "");
  auto r = references(p.expr);
  // The steps of r[0] are read next, so there must be exactly one reference.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(span(r[0]->steps[0].range), "[12,16)");
  EXPECT_EQ(span(r[0]->steps[1].range), "[16,19)");
}

// A keyword is a single bare word. Parentheses, quotes, steps and numbers all rule it out, while
// true and null qualify although they parse as literals.
TEST(KeywordTest, Answers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "a"}, {"true", "true"}, {"null", "null"}, {"(a)", ""}, {"a.b", ""}, {"\"a\"", ""}, {"1", ""},
  };
  for (const auto& [in, want] : cases) {
    ParsedExpr p = parseExpression(in, "");
    auto k = keywordOf(p.expr);
    EXPECT_EQ(k ? std::string(*k) : std::string(), want) << in;
  }
  ParsedExpr p = parseExpression("{(a) = 1, true = 2, a.b = 4, \"x\" = 5, 1 = 6, a: 7}", "");
  // The same question asked of object keys, which are wrapped in a node of their own. Rows without
  // a keyword are recorded as "-", so the list keeps one entry for each item.
  const auto& o = p.expr->cast<ObjectConsExpr>();
  std::vector<std::string> got;
  for (const auto& it : o.items) {
    auto k = keywordOf(it.key);
    got.push_back(k ? std::string(*k) : "-");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"-", "true", "-", "-", "-", "a"}));
}

// Steps read before an error are kept: "a.b." still gives a.b, with the subject at the end of the
// input. Without a leading identifier, as in "1a" or an empty input, there is no traversal at all.
// Splats and non-literal indexes, which expressions allow, are errors here.
TEST(AbsoluteTraversal, StepsAndErrors) {
  struct Case {
    std::string in;
    std::string steps;  // "" when no traversal
    std::string subject;
  };
  const std::vector<Case> cases = {
      {"aws_instance.web", "aws_instance.web", ""},
      {"data.x.y[0]", "data.x.y[0]", ""},
      {"a[\"k\\\"q\"]", "a[\"k\"q\"]", ""},
      {"a . b\n", "a.b", ""},
      {"", "", "1,1-1"},
      {"1a", "", "1,1-2"},
      {"a.*", "a", "1,3-4"},
      {"a.0", "a", "1,3-4"},
      {"a[*]", "a", "1,3-4"},
      {"a[x]", "a", "1,3-4"},
      {"a[1", "a", "1,4-4"},
      {"a b", "a", "1,3-4"},
      {"a::b", "a", "1,2-4"},
      {"a.b.", "a.b", "1,5-5"},
  };
  for (const auto& c : cases) {
    ParsedTraversal t = parseTraversalAbs(c.in, "");
    std::string got = t.traversal ? std::string(t.traversal->root) + stepsText(t.traversal->steps) : "";
    EXPECT_EQ(got, c.steps) << c.in;
    EXPECT_EQ(firstSubject(t.diags), c.subject) << c.in << ": " << diagnosticsText(t.diags);
    // firstSubject is also empty for a diagnostic without a subject, so rows expected to succeed
    // check the list itself.
    if (c.subject.empty()) {
      EXPECT_TRUE(t.diags.empty()) << c.in;
    }
  }
}

// Digits and dashes may follow the first character but not begin a name. The last row accepts a
// combining accent after a letter, and the lone byte 0xFF, which is not valid UTF-8, is refused.
TEST(Identifier, Test) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"my-key", true}, {"_x", true}, {"é1", true}, {"x_1-", true}, {"a", true},
      {"", false}, {"1a", false}, {"-x", false}, {"a b", false}, {"a.b", false}, {"\xFF", false},
      {"a\xCC\x81", true},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(validIdentifier(in), want) << in;
}

// ---------------------------------------------------------------------------
// Bodies

std::string bodyShape(const Body& b) {
  // Attributes are printed before blocks, whatever their order in the source, since the body holds
  // them in two lists. Expected strings have to follow the same order.
  std::string s;
  for (const auto& a : b.attributes) s += std::string(a.name) + "=" + show(a.expr) + ";";
  for (const auto& blk : b.blocks) {
    s += std::string(blk.type);
    for (const auto& l : blk.labels) s += " \"" + std::string(l.value) + "\"";
    s += "{" + bodyShape(blk.body) + "};";
  }
  return s;
}

// The shape states what survives the error as well as what parses, which makes each failing row a
// test of recovery too.
struct BodyCase {
  std::string input;
  int count;
  std::string subject;
  std::string shape;
};

// After an error on an item the rest of its line is skipped and reading goes on with the next: in
// "a = 1 b" followed by "c = 2 d" both attributes are kept. Further syntax errors aren't reported,
// so that row counts one. A repeated attribute name is reported at the second use, and the first
// value stays.
TEST(ParseConfig, BodiesAndErrors) {
  const std::vector<BodyCase> cases = {
      {"a = 1\nb = \"x\"\n", 0, "", "a=1;b=tmpl(\"x\");"},
      {"a = 1\na = 2\n", 1, "2,1-2", "a=1;"},
      {"a = 1 b = 2", 1, "1,7-8", "a=1;"},
      {"a = 1, b = 2", 1, "1,6-7", "a=1;"},
      {"a = 1\n}\nb = 2", 1, "2,1-2", "a=1;"},
      {"blk \"x\"\n{\n}\n", 1, "1,8-2,1", "blk \"x\"{};"},
      {"blk { a = 1, b = 2 }", 1, "1,12-13", "blk{a=1;};"},
      {"blk { x {} }", 1, "1,7-10", "blk{};"},
      {"blk {} x = 1", 1, "1,8-9", "blk{};"},
      {"resource \"x\" \"y\" {\na = 1", 1, "1,18-19", "resource \"x\" \"y\"{a=1;};"},
      {"blk \"a${b}\" {}", 1, "1,7-9", "blk \"a${ ... }\"{};"},
      {"blk a \"b\\\"c\" {\n  inner \"x\" { v = 1 }\n}\n", 0, "", "blk \"a\" \"b\"c\"{inner \"x\"{v=1;};};"},
      {"x {\n}\ny {\nv = 1 +\n}\nz {\n}\n", 1, "4,8-5,1", "x{};y{v=1;};z{};"},
      {"a\n", 1, "1,1-2", ""},
      {"blk 1 {}", 1, "1,1-4", ""},
      {"\"a\" = 1", 1, "1,1-2", ""},
      {"a = 1 b\nc = 2 d\n", 1, "1,7-8", "a=1;c=2;"},
      {"x { 1 }\ny { }\nz = 1\n", 1, "1,5-6", "x{};"},
      {"blk \"x\" = 1", 1, "1,9-10", "blk \"x\"{};"},
      {"a = 1 +\n 2\nb = 3\n", 1, "1,8-2,1", "a=1;"},
      {"x {} # c\n y { }\n", 0, "", "x{};y{};"},
      {"x {  # c\n}\n", 0, "", "x{};"},
      {"x { /* c */ }\n", 0, "", "x{};"},
      {"blk \"\" {}\n", 0, "", "blk \"\"{};"},
      {"blk \"a\n", 2, "1,7-2,1", "blk \"a\"{};"},
  };
  for (const auto& c : cases) {
    File f = parseConfig(c.input, "");
    EXPECT_EQ(int(f.diags.items.size()), c.count) << c.input << ": " << diagnosticsText(f.diags);
    EXPECT_EQ(firstSubject(f.diags), c.subject) << c.input << ": " << diagnosticsText(f.diags);
    EXPECT_EQ(bodyShape(f.body), c.shape) << c.input;
  }
}

// Many sibling blocks, each holding nested blocks and attributes around
// them: every body keeps exactly its own items, in order, however the
// parser's working lists grow while the nested bodies are read.
TEST(ParseConfig, ManyNestedBlocksKeepTheirItems) {
  // The input and the expected shape are built side by side. They differ in order: c is written
  // after the nested blocks but expected before them, because bodyShape prints attributes first.
  std::string in, want;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    in += "outer \"o" + n + "\" {\n  a = " + n + "\n";
    want += "outer \"o" + n + "\"{a=" + n + ";c=" + n + ";";
    // i % 4 gives each outer block 0 to 3 nested ones, so the number of items changes from one
    // sibling to the next.
    for (int k = 0; k < i % 4; ++k) {
      const std::string m = std::to_string(k);
      in += "  mid \"m" + m + "\" {\n    deep { d = " + m + " }\n    b = " + m + "\n  }\n";
      want += "mid \"m" + m + "\"{b=" + m + ";deep{d=" + m + ";};};";
    }
    in += "  c = " + n + "\n}\n";
    want += "};";
  }
  in += "top = 1\none { x = 1 }\n";
  // top is written after the 300 outer blocks, but as an attribute of the file it is printed
  // first.
  want = "top=1;" + want + "one{x=1;};";
  // The sink sees every top-level block once, in order, already complete,
  // and none of the nested ones.
  struct Shapes final : TopBlockSink {
    std::vector<std::string> seen;
    void block(const Block& b) override {
      // The text is built during the call, so it records the block as it was when passed. The end
      // byte is added to show that the closing brace had already been read. A block without
      // labels, like the last one, contributes its type alone.
      seen.push_back(std::string(b.type) + (b.labels.empty() ? "" : std::string(b.labels[0].value)) + ":" +
                     bodyShape(b.body) + std::to_string(b.range.end.byte));
    }
  } shapes;
  File f = parseConfig(in, "", {}, &shapes);
  EXPECT_FALSE(f.diags.hasErrors()) << diagnosticsText(f.diags);
  EXPECT_EQ(bodyShape(f.body), want);
  // The 300 outer blocks and the block named one.
  ASSERT_EQ(f.body.blocks.size(), 301u);
  EXPECT_EQ(f.body.blocks[299].labels[0].value, "o299");
  // 299 % 4 is 3.
  EXPECT_EQ(f.body.blocks[299].body.blocks.size(), 3u);
  ASSERT_EQ(shapes.seen.size(), f.body.blocks.size());
  for (size_t i = 0; i < shapes.seen.size(); ++i) {
    const Block& b = f.body.blocks[i];
    EXPECT_EQ(shapes.seen[i], std::string(b.type) + (b.labels.empty() ? "" : std::string(b.labels[0].value)) + ":" +
                                  bodyShape(b.body) + std::to_string(b.range.end.byte));
  }
  // After an error nothing more is passed.
  shapes.seen.clear();
  File bad = parseConfig("a {}\nb {\n  c = \n}\nd {}\n", "", {}, &shapes);
  EXPECT_TRUE(bad.diags.hasErrors());
  // "a {}" is 4 bytes long with an empty body, hence "a:4". Neither b, which has the error, nor d
  // after it appears.
  EXPECT_EQ(shapes.seen, std::vector<std::string>{"a:4"});
}

// A sink that drops each block sees the same complete blocks while the
// parser reuses their arena room; blocks of every size (some far beyond an
// arena chunk) check that reused and freed room is never read again.
TEST(ParseConfig, TopBlockSinkDroppingBlocks) {
  std::string in;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    in += "b \"l" + n + "\" {\n";
    // For i = 0, 37, 74, 111, 148 and 185 the block holds 4000 attributes, and the others hold 0
    // to 4, so large and small blocks follow one another.
    const int attrs = i % 37 == 0 ? 4000 : i % 5;
    for (int k = 0; k < attrs; ++k) in += "  a" + std::to_string(k) + " = \"v${x.y" + n + "}\"\n";
    in += "  inner { z = [1, \"" + n + "\"] }\n}\n";
    // Adds top-level attributes t0, t50, t100 and t150 between the blocks. They have to outlive
    // the dropped blocks around them.
    if (i % 50 == 0) in += "t" + n + " = " + n + "\n";
  }
  // One sink type plays both roles, and dropsBlocks tells the parser which. Each block is copied
  // to text inside the call, because with dropping on it must not be used afterwards.
  struct Seen : TopBlockSink {
    explicit Seen(bool drop) : drop(drop) {}
    bool dropsBlocks() const override { return drop; }
    void block(const Block& b) override {
      seen.push_back(std::string(b.labels[0].value) + ":" + bodyShape(b.body) + std::to_string(b.range.end.byte));
    }
    bool drop;
    std::vector<std::string> seen;
  };
  Seen keeping(false), dropping(true);
  File kept = parseConfig(in, "", {}, &keeping);
  File dropped = parseConfig(in, "", {}, &dropping);
  ASSERT_FALSE(dropped.diags.hasErrors()) << diagnosticsText(dropped.diags);
  // Both runs must see the same blocks in the same order. Text read from room that had been reused
  // too early would differ here.
  EXPECT_EQ(dropping.seen, keeping.seen);
  ASSERT_EQ(dropping.seen.size(), 200u);
  // Dropping concerns blocks alone: they are missing from the finished file, while the top-level
  // attributes remain.
  EXPECT_TRUE(dropped.body.blocks.empty());
  ASSERT_EQ(dropped.body.attributes.size(), 4u);
  EXPECT_EQ(dropped.body.attributes[3].name, "t150");
  // Shows that room really is given back: the dropping run must use less than a twentieth of what
  // the keeping run does.
  EXPECT_LT(dropped.arena->bytesUsed() * 20, kept.arena->bytesUsed());

  // Blocks after the first diagnostic are not passed and stay in the body.
  Seen after(true);
  File bad = parseConfig("b \"x\" {}\nb \"y\" {\n  c = \n}\nb \"z\" { q = 1 }\n", "", {}, &after);
  EXPECT_TRUE(bad.diags.hasErrors());
  EXPECT_EQ(after.seen, std::vector<std::string>{"x:8"});
  // x was passed and dropped, so the body holds y, which has the error, and z after it; z is
  // therefore at index 1.
  ASSERT_EQ(bad.body.blocks.size(), 2u);
  EXPECT_EQ(bad.body.blocks[1].labels[0].value, "z");
  EXPECT_EQ(bodyShape(bad.body.blocks[1].body), "q=1;");
}

// Label ranges include the quotes, and a body's range includes both braces. The attribute ends
// with its value at 26, so the blank and the comment after it lie outside. defRange runs from the
// type to the last label, without the brace.
TEST(ParseConfig, Ranges) {
  {
    std::string t = "resource \"a\" \"b\" {\n  x = 1 # c\n}\n";
    File f = parseConfig(t, "");
    ASSERT_EQ(f.body.blocks.size(), 1u);
    const Block& b = f.body.blocks[0];
    EXPECT_EQ(span(b.typeRange), "[0,8)");
    EXPECT_EQ(span(b.labels[0].range), "[9,12)");
    EXPECT_EQ(span(b.labels[1].range), "[13,16)");
    EXPECT_EQ(span(b.openBraceRange), "[17,18)");
    EXPECT_EQ(span(b.closeBraceRange), "[31,32)");
    EXPECT_EQ(span(b.range), "[0,32)");
    EXPECT_EQ(span(b.body.range), "[17,32)");
    EXPECT_EQ(span(b.defRange()), "[0,16)");
    const Attribute& a = b.body.attributes[0];
    EXPECT_EQ(span(a.range), "[21,26)");
    EXPECT_EQ(span(a.nameRange), "[21,22)");
    EXPECT_EQ(span(a.equalsRange), "[23,24)");
    EXPECT_EQ(span(a.expr->range), "[25,26)");
  }
  {
    // After a value error the attribute ends at the last token read.
    File f = parseConfig("a =\nb = 1\n", "");
    ASSERT_EQ(f.body.attributes.size(), 2u);
    // The last token read is the equals sign at byte 2, so the range ends at 3. The next line is
    // still parsed as b.
    EXPECT_EQ(span(f.body.attributes[0].range), "[0,3)");
    EXPECT_EQ(firstSubject(f.diags), "1,4-2,1");
  }
  {
    // A header error leaves a block covering only its type keyword.
    File f = parseConfig("blk \"x\"\n{\n}\n", "");
    ASSERT_EQ(f.body.blocks.size(), 1u);
    EXPECT_EQ(span(f.body.blocks[0].range), "[0,3)");
  }
  {
    // An unclosed block runs to the end of the input.
    std::string t = "resource \"x\" \"y\" {\na = 1";
    File f = parseConfig(t, "");
    EXPECT_EQ(f.body.blocks[0].range.end.byte, int64_t(t.size()));
    // The diagnostic points at the opening brace, byte 17, and not at the end of the input where
    // the closing one was missed.
    EXPECT_EQ(span(*f.diags.items[0].subject), "[17,18)");
  }
  {
    // Byte offsets count the BOM and multi-byte characters.
    std::string t = "\xEF\xBB\xBF" "a = \"é\"\nb = 1\n";
    File f = parseConfig(t, "");
    ASSERT_EQ(f.body.attributes.size(), 2u);
    // The mark takes bytes 0 to 2, so a starts at 3; é takes two bytes, 8 and 9, and the closing
    // quote ends at 11.
    EXPECT_EQ(span(f.body.attributes[0].range), "[3,11)");
    EXPECT_EQ(span(f.body.attributes[1].range), "[12,17)");
    EXPECT_EQ(positionAt(f.tokens, f.body.attributes[1].range.start.byte), (Pos{12, 2, 1}));
  }
}

// ---------------------------------------------------------------------------
// Limits

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct DeepCase {
  const char* name;
  std::string text;
};

// Each entry repeats one construct n times, so each exercises a different recursive path of the
// parser. "unclosed" and "heredocs" never close what they open and fail at any depth, which is why
// tests that expect success skip them by name. "blocks" is a body and not an attribute, so it
// lacks the "a = " prefix.
std::vector<DeepCase> deepInputs(size_t n) {
  return {
      {"parentheses", "a = " + repeat("(", n) + "1" + repeat(")", n) + "\n"},
      {"brackets", "a = " + repeat("[", n) + repeat("]", n) + "\n"},
      {"objects", "a = " + repeat("{a = ", n) + "1" + repeat("}", n) + "\n"},
      {"blocks", repeat("b {\n", n) + repeat("}\n", n)},
      {"templates", "a = " + repeat("\"${", n) + "1" + repeat("}\"", n) + "\n"},
      {"unary", "a = " + repeat("-", n) + "1\n"},
      {"conditionals", "a = " + repeat("x ? y : ", n) + "1\n"},
      {"calls", "a = " + repeat("f(", n) + repeat(")", n) + "\n"},
      {"indexes", "a = x" + repeat("[x", n) + repeat("]", n) + "\n"},
      {"splats", "a = x" + repeat("[*]", n) + "\n"},
      {"directives", "a = \"" + repeat("%{if x}", n) + repeat("%{endif}", n) + "\"\n"},
      {"unclosed", "a = " + repeat("([{\"${", n)},
      {"heredocs", "a = " + repeat("<<E\n${", n)},
  };
}

TEST(ParserLimits, DeepNestingStopsWithAnError) {
  for (const auto& c : deepInputs(100000)) {
    File f = parseConfig(c.text, "");
    EXPECT_TRUE(f.diags.hasErrors()) << c.name;
    // parseExpression needs the value without "a = ". Where the first equals sign is at index 2,
    // the four characters before the value are cut off. The "blocks" text has no equals sign, so
    // find returns npos and the text is used whole.
    ParsedExpr e = parseExpression(std::string_view(c.text).substr(c.text.find('=') == 2 ? 4 : 0), "");
    // Even when the nesting is cut short, the result must be a tree that the reference walk on the
    // next line can visit.
    EXPECT_NE(e.expr, nullptr) << c.name;
    (void)references(e.expr);
  }
}

TEST(ParserLimits, ModerateNestingParses) {
  for (const auto& c : deepInputs(150)) {
    if (std::string(c.name) == "unclosed" || std::string(c.name) == "heredocs") continue;
    File f = parseConfig(c.text, "");
    EXPECT_FALSE(f.diags.hasErrors()) << c.name << ": " << diagnosticsText(f.diags);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Defined for a sanitizer build, found through either compiler's own test, and for a build with
// assertions. The __has_feature call sits in an #if of its own because a preprocessor without it
// couldn't parse the expression. Defining the macro twice with the same value is allowed, and left
// undefined it counts as 0.
#define TFH_BIG_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TFH_BIG_FRAMES 1
#endif
#endif
#if !defined(NDEBUG)
#define TFH_BIG_FRAMES 1
#endif

TEST(ParserLimits, FullNestingBoundParses) {
#if TFH_BIG_FRAMES
  GTEST_SKIP() << "unoptimised or sanitizer frames are larger; the parser's stack budget stops such builds earlier";
#else
  // Two levels under kMaxNesting, since the value inside the repeated construct needs room of its
  // own.
  for (const auto& c : deepInputs(size_t(kMaxNesting) - 2)) {
    if (std::string(c.name) == "unclosed" || std::string(c.name) == "heredocs") continue;
    File f = parseConfig(c.text, "");
    EXPECT_FALSE(f.diags.hasErrors()) << c.name << ": " << diagnosticsText(f.diags);
  }
#endif
}

// A plain value ("1", a name, a plain string) takes a shorter path through
// the parser than other values; at the nesting bound both must agree.
TEST(ParserLimits, PlainValuesMeetTheBoundLikeOthers) {
#if TFH_BIG_FRAMES
  GTEST_SKIP() << "unoptimised or sanitizer frames are larger; the parser's stack budget stops such builds earlier";
#else
  // The bound from both sides: kMaxNesting - 1 enclosing blocks must parse and kMaxNesting must
  // not.
  for (size_t depth : {size_t(kMaxNesting) - 1, size_t(kMaxNesting)}) {
    bool first = true, errs = false;
    // "1 + 1" has to stay first, as its outcome sets errs, which the plain values after it are
    // compared with.
    for (const char* value : {"1 + 1", "1", "x", "a.b", "\"s\"", "\"\"", "<<EOF\nx\nEOF"}) {
      const std::string text = repeat("b {\n", depth) + "v = " + value + "\n" + repeat("}\n", depth);
      File f = parseConfig(text, "");
      if (first) errs = f.diags.hasErrors();
      EXPECT_EQ(f.diags.hasErrors(), errs) << "depth " << depth << ", value " << value;
      first = false;
    }
    // Agreement alone would also hold if all values failed at both depths, so the outcome itself
    // is checked too.
    EXPECT_EQ(errs, depth == size_t(kMaxNesting)) << "depth " << depth;
  }
#endif
}

using testsupport::onSmallStack;

// A stack overflow would end the whole process and not just fail an expectation, so getting
// through the loops is the real check. The parse results are ignored because some of these inputs
// are meant to fail.
TEST(ParserLimits, DeepNestingFitsInAOneMegabyteStack) {
  bool done = false;
  onSmallStack([&] {
    for (const auto& c : deepInputs(100000)) {
      File f = parseConfig(c.text, "");
      (void)f;
    }
    // Inputs just inside the bound are nested about as deeply as the parser accepts, and are built
    // as complete trees.
    for (const auto& c : deepInputs(size_t(kMaxNesting) - 5)) {
      File f = parseConfig(c.text, "");
      (void)f;
    }
    // Set at the end of the callback, so the expectation below also notices a callback that never
    // ran.
    done = true;
  });
  EXPECT_TRUE(done);
}

TEST(ParserLimits, HostileInputs) {
  // Very long tokens, constructs left open, stray closers, invalid bytes and long runs of errors.
  // The row with raw bytes passes its length, 12, because the embedded zero byte would otherwise
  // end the string early. The run of quotes has an odd count, so one is left without a partner.
  std::vector<std::string> inputs = {
      std::string(10 * 1024 * 1024, 'x'),
      "a = \"" + std::string(1024 * 1024, 'x'),
      "a = <<EOT\n" + repeat("line\n", 10000),
      "/*" + repeat("x", 100000),
      repeat("}", 100000),
      repeat(")]}", 100000),
      repeat("\"", 100001),
      std::string("a = \"\0\xFF\xC3\" \x80\n", 12),
      repeat("a = 1 b\n", 10000),
      repeat("%{", 50000),
      repeat("${", 50000),
      repeat("~}", 50000),
  };
  for (const auto& in : inputs) {
    // The same bytes go through all three entry points, whatever syntax they resemble. No
    // particular diagnostics are expected; the calls have to return and leave a token list.
    File f = parseConfig(in, "");
    ParsedExpr e = parseExpression(in, "");
    ParsedTraversal t = parseTraversalAbs(in, "");
    (void)references(e.expr);
    EXPECT_FALSE(f.tokens.empty());
  }
}

TEST(ParserLimits, ManyDuplicateAttributesStayLinear) {
  std::string t;
  // i % 25000 writes each name twice: the first 25000 lines are all new and the rest all repeat.
  // Comparing each name with all the earlier ones would take hundreds of millions of steps, so a
  // slow duplicate check shows up as a very long run.
  for (int i = 0; i < 50000; ++i) t += "a" + std::to_string(i % 25000) + " = 1\n";
  File f = parseConfig(t, "");
  EXPECT_EQ(f.body.attributes.size(), 25000u);
  // Each of the 25000 repeats is reported, so the list of diagnostics isn't cut short or stopped
  // at the first.
  EXPECT_EQ(f.diags.items.size(), 25000u);
}

}  // namespace
}  // namespace hcl
