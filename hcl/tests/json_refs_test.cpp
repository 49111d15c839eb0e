/*
 * Checks which variable references are found in the strings of a JSON configuration and at which
 * byte positions they are reported. Most tests parse a text, pass the document's root to
 * references() and compare the traversals it gathers, either as text through refsOf() and show()
 * or by their ranges. The last test covers absoluteTraversal(), which reads a whole string as one
 * traversal with no template signs around it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/json/body.h"
#include "hcl/json/expr.h"

namespace hcl::json {
namespace {

// "root.attr.attr[...]" for each reference.
std::string show(const ScopeTraversalExpr* t) {
  std::string s(t->root);
  for (const Step& st : t->steps) {
    if (st.kind == StepKind::Attr) {
      s += '.';
      s += st.name;
    } else {
      // The key is dropped, so data.x.y[0] prints as data.x.y[] and an expectation cannot tell one
      // index from another.
      s += "[]";
    }
  }
  return s;
}

std::vector<std::string> refsOf(const std::string& text) {
  ParseResult p = parse(text, "r.tf.json");
  // Broken templates get past this check: "${a.b" is still a valid JSON string, so parse() reports
  // nothing for it and the case only sees that no traversal comes out.
  EXPECT_TRUE(p.diags.empty()) << text << ": " << diagnosticsText(p.diags);
  References r = references(p.doc.root(), "r.tf.json");
  std::vector<std::string> out;
  for (const auto* t : r.traversals()) out.push_back(show(t));
  return out;
}

TEST(JsonRefs, StringsAreReadAsTemplates) {
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::string> want;
  };
  // Order matters in each expected list. A name bound by a for is left out within its body, so the
  // directive case yields y and w but not x.z. With a computed index the first traversal stops
  // before the bracket and the key gives its own, hence aws_instance.web and then count.index.
  const std::vector<Case> cases = {
      {"output value", R"({"value": "${aws_instance.web.id}"})", {"aws_instance.web.id"}},
      {"several in one string", R"(["${a.b}-${c}"])", {"a.b", "c"}},
      {"index step", R"(["${aws_instance.web[count.index].id}"])",
       {"aws_instance.web", "count.index"}},
      {"plain string", R"(["aws_instance.web.id"])", {}},
      {"escaped interpolation", R"(["$${a.b}"])", {}},
      {"syntax error gives nothing", R"(["${a.b", "${c}"])", {"c"}},
      {"bad expression gives nothing", R"(["${a +}"])", {}},
      {"for directive scope", R"(["%{for x in y}${x.z}${w}%{endfor}"])", {"y", "w"}},
      {"for expression scope", R"(["${[for v in var.m : v.id]}"])", {"var.m"}},
      {"function arguments", R"(["${merge(local.tags, {Name = var.n})}"])", {"local.tags", "var.n"}},
      {"property names then values", R"({"k${a}": ["${b}", {"x${c}": "${d}"}]})",
       {"a", "b", "c", "d"}},
      {"numbers and keywords", R"([1, true, null, {"a": 2}])", {}},
      {"escaped newline is a line break", R"(["line\n${x.y}"])", {"x.y"}},
      {"escaped carriage return", R"(["a\r${x}"])", {"x"}},
      {"marker-like text", R"(["EOT_Z\nEOT_ZZ\n${x}\nEOT_Z"])", {"x"}},
      {"quotes and backslashes", R"(["\"${x}\" \\ ${y}"])", {"x", "y"}},
      {"nested template strings", R"(["${lookup(m, \"}\")}${z}"])", {"m", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(refsOf(c.json), c.want) << c.name;
}

TEST(JsonRefs, PositionsStartAfterTheQuote) {
  std::string text = R"({"padding_padding_padding_padding": 1, "ami": "${var.ami}"})";
  size_t quote = text.find("\"${");
  // Pins the offsets below: the quote is byte 46, "${" takes 47 and 48, so var covers 49 to 52 and
  // .ami covers 52 to 56, ends exclusive.
  ASSERT_EQ(quote, 46u);
  ParseResult p = parse(text, "");
  References r = references(p.doc.root());
  ASSERT_EQ(r.traversals().size(), 1u);
  const ScopeTraversalExpr* t = r.traversals()[0];
  EXPECT_EQ(t->rootRange.start.byte, 49);
  EXPECT_EQ(t->rootRange.end.byte, 52);
  ASSERT_EQ(t->steps.size(), 1u);
  EXPECT_EQ(t->steps[0].range.start.byte, 52);  // the dot
  EXPECT_EQ(t->steps[0].range.end.byte, 56);
}

TEST(JsonRefs, PositionsOnLaterLines) {
  std::string text = "{\n  \"o\": {\"value\": \"${a.b}\"}\n}";
  ParseResult p = parse(text, "");
  References r = references(p.doc.root());
  ASSERT_EQ(r.traversals().size(), 1u);
  const ScopeTraversalExpr* t = r.traversals()[0];
  EXPECT_EQ(t->rootRange.start.byte, text.find("a.b"));
  EXPECT_EQ(t->rootRange.end.byte, text.find("a.b") + 1);
}

TEST(JsonRefs, SurviveMoves) {
  std::string text = R"(["${a.b}", "${c.d}"])";
  ParseResult p = parse(text, "");
  References r = references(p.doc.root());
  References moved = std::move(r);
  ASSERT_EQ(moved.traversals().size(), 2u);
  // Reads through the pointer after the move, so the traversals must stay valid when their owner
  // changes.
  EXPECT_EQ(show(moved.traversals()[1]), "c.d");
}

TEST(JsonRefs, AbsoluteTraversal) {
  std::string text = R"(["aws_instance.web", "a.", 5, "data.x.y[0]"])";
  ParseResult p = parse(text, "");
  const auto& e = p.doc.root()->elements;
  auto t = absoluteTraversal(e[0]);
  ASSERT_TRUE(t && t->traversal);
  EXPECT_FALSE(t->diags.hasErrors());
  EXPECT_EQ(show(t->traversal), "aws_instance.web");
  EXPECT_EQ(t->traversal->rootRange.start.byte, 1);  // the string token's start
  // A malformed string such as "a." still gives a result, one that carries errors, whereas the
  // number 5 gives no result at all.
  auto bad = absoluteTraversal(e[1]);
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->diags.hasErrors());
  EXPECT_FALSE(absoluteTraversal(e[2]));
  auto idx = absoluteTraversal(e[3]);
  ASSERT_TRUE(idx && idx->traversal);
  EXPECT_EQ(show(idx->traversal), "data.x.y[]");
}

}  // namespace
}  // namespace hcl::json
