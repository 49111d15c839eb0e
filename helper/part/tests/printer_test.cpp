// The printer: each rule on small trees written as JSON, its errors, and
// trees from the host that must print to text that parses or fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/part/printer.h"
#include "helper/part/reader.h"
#include "helper/part/tests/json_tree.h"
#include "tests/support/small_stack.h"

namespace tfh::part {
namespace {

using testing::tree;

// Matches one exact address. In the cases below a splat on aws_instance.web therefore prints
// inside values(...), while module.net.subnets, which this rejects, keeps its bare [*].
bool forEachWeb(std::string_view addr) { return addr == "aws_instance.web"; }

// The printed text, or "!" and the error's detail.
std::string printed(std::string_view json) {
  const Tree p = tree(json);
  Result<std::string> r = printPart(*p.root(), forEachWeb);
  if (r.ok()) return *r;
  // Both failure checks rest on this shared prefix. rfind with position 0 can match only at the
  // start, so a result of 0 means the message begins with it. The prefix is then cut off, and the
  // cases state just the detail.
  const std::string prefix = "value must be a string, bool or number: ";
  EXPECT_EQ(r.error().message.rfind(prefix, 0), 0u) << r.error().message;
  EXPECT_EQ(errCode(r.error()), "bad_value");
  std::string out(1, '!');
  out.append(r.error().message, prefix.size());
  return out;
}

// One input and its expected outcome. A want that starts with "!" expects a failure with that
// detail; anything else is the exact printed text, line breaks included.
struct Case {
  const char* json;
  const char* want;
};

void check(const std::vector<Case>& cases) {
  // EXPECT lets the remaining cases run after a mismatch. The JSON is streamed because every
  // mismatch reports this same line, so the input is what tells the cases apart.
  for (const Case& c : cases) EXPECT_EQ(printed(c.json), c.want) << c.json;
}

// These macros join adjacent string literals at compile time, so r has to be a literal and goes in
// without JSON escaping. REF("a") gives {"kind":"ref","ref":"a"}.
#define REF(r) R"({"kind":"ref","ref":")" r R"("})"
// The argument is stringized, not quoted: NUM(2) puts the bare number 2 after "value":, where
// NUM("2") would put a JSON string.
#define NUM(n) R"({"kind":"value","value":)" #n "}"
// The operator is placed between quotes, but l and r are whole JSON nodes and go in as they are.
// That is what lets OP, COND, REF and NUM nest in one another.
#define OP(o, l, r) R"({"kind":"op","op":")" o R"(","left":)" l R"(,"right":)" r "}"
#define COND(t, a, b) R"({"kind":"cond","test":)" t R"(,"then":)" a R"(,"else":)" b "}"

// The tree has no node for parentheses, so the printer must add them exactly where the text would
// otherwise group differently. Subtraction groups to the left: a right operand b - c needs them in
// a - (b - c), while a left operand a - b prints as a - b - c. A conditional needs them as an
// operand or as another's test, but not as a branch.
TEST(PartPrinter, OperatorsAndParentheses) {
  check({
      {OP("+", OP("*", REF("a"), REF("b")), REF("c")), "a * b + c"},
      {OP("*", OP("+", REF("a"), REF("b")), REF("c")), "(a + b) * c"},
      {OP("-", REF("a"), OP("-", REF("b"), REF("c"))), "a - (b - c)"},
      {OP("-", OP("-", REF("a"), REF("b")), REF("c")), "a - b - c"},
      {OP("||", OP("&&", REF("a"), REF("b")), OP("==", REF("c"), REF("d"))), "a && b || c == d"},
      {OP("&&", OP("||", REF("a"), REF("b")), REF("c")), "(a || b) && c"},
      {OP("<", OP("%", REF("a"), NUM(2)), REF("b")), "a % 2 < b"},
      {OP("+", COND(REF("x"), NUM(1), NUM(2)), NUM(1)), "(x ? 1 : 2) + 1"},
      {COND(COND(REF("a"), REF("b"), REF("c")), NUM(1), NUM(2)), "(a ? b : c) ? 1 : 2"},
      {COND(OP("==", REF("a"), REF("b")), NUM(1), NUM(2)), "a == b ? 1 : 2"},
      {COND(REF("a"), COND(REF("b"), NUM(1), NUM(2)), OP("+", REF("c"), NUM(1))), "a ? b ? 1 : 2 : c + 1"},
      {OP("**", REF("a"), REF("b")), R"(!operator "**")"},
      {OP("+", REF("a"), OP("", REF("b"), REF("c"))), R"(!operator "")"},
      {R"({"kind":"op","op":"+","left":{"kind":"ref","ref":"a"}})", "!a part is missing"},
  });
}

// An index and a splat exclude each other, and a bad path such as "0" is reported under the
// reference's own name. Expand adds "..." after the last argument, so with no arguments it has
// nothing to mark and f() is printed.
TEST(PartPrinter, ReferencesAndCalls) {
  check({
      {R"({"kind":"ref","ref":"aws_instance.db","index":{"kind":"value","value":0},"path":"private_ip"})",
       "aws_instance.db[0].private_ip"},
      {R"({"kind":"ref","ref":"a","index":{"kind":"ref","ref":"count.index"}})", "a[count.index]"},
      {R"({"kind":"ref","ref":"module.net.subnets","splat":true,"path":"id"})", "module.net.subnets[*].id"},
      {R"({"kind":"ref","ref":"aws_instance.web","splat":true,"path":"id"})", "values(aws_instance.web)[*].id"},
      {R"({"kind":"ref","ref":"my-thing.x"})", "my-thing.x"},
      {R"({"kind":"ref","ref":""})", R"(!reference "")"},
      {R"({"kind":"ref","ref":"a..b"})", R"(!reference "a..b")"},
      {R"({"kind":"ref","ref":"a b"})", R"(!reference "a b")"},
      {R"({"kind":"ref","ref":"a","path":"0"})", R"(!reference "a")"},
      {R"({"kind":"ref","ref":"a","index":{"kind":"value","value":0},"splat":true})", R"(!reference "a")"},
      // a keyword would read as a literal, not as a reference
      {R"({"kind":"ref","ref":"null.x"})", R"(!reference "null.x")"},
      {R"({"kind":"ref","ref":"true"})", R"(!reference "true")"},
      {R"({"kind":"call","fn":"f","expand":true})", "f()"},
      {R"({"kind":"call","fn":"f","args":[{"kind":"ref","ref":"a"},{"kind":"ref","ref":"b"}],"expand":true})",
       "f(a, b...)"},
      {R"({"kind":"call","fn":"provider::aws::arn_parse","args":[{"kind":"ref","ref":"x"}]})",
       "provider::aws::arn_parse(x)"},
      {R"({"kind":"call","fn":"a.b"})", R"(!function "a.b")"},
      {R"({"kind":"call","fn":"f","args":[null]})", "!a part is missing"},
      // calls never break, however long their arguments
      {R"({"kind":"call","fn":"f","args":[{"kind":"list","items":[{"kind":"value","value":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},{"kind":"value","value":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}]}]})",
       "f([\n  \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\n  \"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\"\n])"},
  });
}

// A list of one string whose one-line form is n code points long.
std::string listOfLength(size_t n, const char* letter = "x") {
  std::string s;
  // The 4 stands for the brackets and quotes around the letters: n = 80 gives 76 letters. Adding
  // to i instead of subtracting from n keeps an n below 4 from wrapping around, and the string is
  // then empty.
  for (size_t i = 0; i + 4 < n; ++i) s += letter;
  // The letters go into the JSON unescaped, so letter must be text that a JSON string can hold as
  // it stands.
  return R"({"kind":"list","items":[{"kind":"value","value":")" + s + R"("}]})";
}

// A list stays on one line while that line is at most 80 code points, and otherwise puts each item
// on its own line. The trailing flag adds a comma after the last item in both forms, but an empty
// list prints as [] regardless.
TEST(PartPrinter, Lists) {
  check({
      {R"({"kind":"list","items":[]})", "[]"},
      {R"({"kind":"list"})", "[]"},
      {R"({"kind":"list","items":[],"trailing":true})", "[]"},
      {R"({"kind":"list","items":[{"kind":"value","value":1},{"kind":"value","value":2}],"trailing":true})", "[1, 2,]"},
      {R"({"kind":"list","items":[{"kind":"value","value":1},null]})", "!a part is missing"},
  });
  // Either side of the limit: 76 letters and 4 signs make 80 and stay on one line, 77 make 81 and
  // break. With the two-byte letter further down, 80 code points take 156 bytes and still fit.
  const std::string x76(76, 'x'), x77(77, 'x');
  EXPECT_EQ(printed(listOfLength(80)), "[\"" + x76 + "\"]");
  EXPECT_EQ(printed(listOfLength(81)), "[\n  \"" + x77 + "\"\n]");
  // code points, not bytes
  EXPECT_EQ(printed(listOfLength(80, "\xC3\xA9")).find('\n'), std::string::npos);
  // items that break push the list onto several lines, nested deeper
  const std::string inner = listOfLength(81);
  // The inner list is 81 wide and breaks, so the outer one must break too, although its other item
  // is short. Each level indents by two more spaces, and the trailing comma follows the outer
  // list's last item.
  EXPECT_EQ(printed(R"({"kind":"list","items":[)" + inner + R"(,{"kind":"value","value":1}],"trailing":true})"),
            "[\n  [\n    \"" + x77 + "\"\n  ],\n  1,\n]");
  // at 80 the indent counts against the nested list's own one-line form
  EXPECT_TRUE(fits(std::string(80, 'a')));
  EXPECT_FALSE(fits(std::string(81, 'a')));
  // A line break rules text out whatever its length; this one has just three characters.
  EXPECT_FALSE(fits("a\nb"));
}

// The key goes in as a JSON string without escaping and the value as a whole node. Commas between
// entries are left to the caller.
#define ENTRY(k, v) R"({"key":")" k R"(","value":)" v "}"

// Without the commas flag line ends separate the entries, so two entries always take several lines
// and a single one can stay on one. Trailing is independent of commas: alone, it puts one comma
// after the last entry only.
TEST(PartPrinter, Maps) {
  check({
      {R"({"kind":"map","entries":[]})", "{}"},
      {R"({"kind":"map"})", "{}"},
      {R"({"kind":"map","entries":[)" ENTRY("a", NUM(1)) "]}", "{ a = 1 }"},
      {R"({"kind":"map","entries":[)" ENTRY("a", NUM(1)) "," ENTRY("b", NUM(2)) "]}", "{\n  a = 1\n  b = 2\n}"},
      {R"({"kind":"map","commas":true,"entries":[)" ENTRY("a", NUM(1)) "," ENTRY("b", NUM(2)) "]}",
       "{ a = 1, b = 2 }"},
      {R"({"kind":"map","commas":true,"trailing":true,"entries":[)" ENTRY("a", NUM(1)) "," ENTRY("b", NUM(2)) "]}",
       "{ a = 1, b = 2, }"},
      {R"({"kind":"map","trailing":true,"entries":[)" ENTRY("a", NUM(1)) "," ENTRY("b", NUM(2)) "]}",
       "{\n  a = 1\n  b = 2,\n}"},
      {R"({"kind":"map","colon":true,"commas":true,"entries":[)" ENTRY("a", NUM(1)) "," ENTRY("b", NUM(2)) "]}",
       "{ a: 1, b: 2 }"},
      // keys: bare when they can be, quoted when asked or when they must be
      {R"({"kind":"map","entries":[)" ENTRY("my-key", NUM(1)) "]}", "{ my-key = 1 }"},
      {R"({"kind":"map","entries":[)" ENTRY("a b", NUM(1)) "]}", R"({ "a b" = 1 })"},
      {R"({"kind":"map","entries":[)" ENTRY("1a", NUM(1)) "]}", R"({ "1a" = 1 })"},
      {R"({"kind":"map","entries":[{"key":"a","quoted":true,"value":{"kind":"value","value":1}}]})", R"({ "a" = 1 })"},
      {R"({"kind":"map","entries":[)" ENTRY("${x}", NUM(1)) "]}", R"({ "$${x}" = 1 })"},
      {R"({"kind":"map","entries":[{"key":"a"}]})", "!a part is missing"},
      {R"({"kind":"map","entries":[null]})", "!a part is missing"},
      // a single entry breaks only when its value does
      {R"({"kind":"map","entries":[)" ENTRY("a", R"({"kind":"map","entries":[)" ENTRY("b", NUM(1)) "," ENTRY(
           "c", NUM(2)) "]}") "]}",
       "{\n  a = {\n    b = 1\n    c = 2\n  }\n}"},
  });
  // with commas, one line only while it fits
  const std::string v(70, 'v');
  // On one line this map would take 87 columns: 14 up to and including the opening quote, 70
  // letters, and 3 to close. The second entry is written out by hand because ENTRY joins literals
  // only, and v is a runtime string.
  EXPECT_EQ(printed(R"({"kind":"map","commas":true,"entries":[)" ENTRY("a", NUM(1)) R"(,{"key":"b","value":{"kind":"value","value":")" +
                    v + R"("}}]})"),
            "{\n  a = 1,\n  b = \"" + v + "\"\n}");
}

// A number's text is printed only if it is a plain number spelling of the same value: "1.50"
// stands for 1.5, while "1.6" or " 1" gives way to the value. In templates, neighbouring literals
// are joined, and a "$" run right before an interpolation gets its own, since "$" followed by "${"
// would read as the escape "$${". At the end of the template "$" stays plain.
TEST(PartPrinter, ValuesAndTemplates) {
  check({
      {R"({"kind":"value","value":"a\"b\n${x}%{y}"})", R"("a\"b\n$${x}%%{y}")"},
      {R"({"kind":"value","value":null})", "null"},
      {R"({"kind":"value","value":false})", "false"},
      {R"({"kind":"value","value":1.5,"text":"1.50"})", "1.50"},
      {R"({"kind":"value","value":1.5,"text":"1.5e0x"})", "1.5"},
      {R"({"kind":"value","value":1.5,"text":"1.6"})", "1.5"},
      {R"({"kind":"value","value":-1000,"text":"-1e3"})", "-1e3"},
      {R"({"kind":"value","value":1000,"text":"--1e3"})", "1000"},
      {R"({"kind":"value","value":1,"text":" 1"})", "1"},
      {R"({"kind":"value","value":1,"text":"1 # x"})", "1"},
      {R"({"kind":"value","value":1e21})", "1000000000000000000000"},
      {R"({"kind":"value","value":[1,2]})", "!value [1,2]"},
      {R"({"kind":"value","value":{"a":1}})", R"(!value {"a":1})"},
      {R"({"kind":"value"})", "!value "},
      {R"({"kind":"template"})", R"("")"},
      {R"({"kind":"template","parts":[{"kind":"value","value":"cost $"},{"kind":"ref","ref":"var.x"}]})",
       R"("cost ${"$"}${var.x}")"},
      {R"({"kind":"template","parts":[{"kind":"value","value":"a"},{"kind":"value","value":"b$$"},{"kind":"ref","ref":"x"},{"kind":"value","value":"$"}]})",
       R"("ab${"$$"}${x}$")"},
      {R"({"kind":"template","parts":[{"kind":"value","value":1},{"kind":"template","parts":[{"kind":"ref","ref":"y"}]}]})",
       R"("${1}${"${y}"}")"},
      {R"({"kind":"template","parts":[null]})", "!a part is missing"},
      {R"({"kind":"empty"})", R"(!kind "empty")"},
      {R"({"kind":"Ref","ref":"a"})", R"(!kind "Ref")"},
      {R"({})", R"(!kind "")"},
      // the first error stays
      {R"({"kind":"list","items":[{"kind":"nope"},{"kind":"op","op":"^"}]})", R"(!kind "nope")"},
  });
}

// Trees from the host: whatever they hold, the text printed without error
// parses as one expression and reads back as the same tree (faithful
// trees) or at least parses.
TEST(PartPrinter, HostTreesPrintToTextThatParses) {
  // Each tree holds something that could parse differently if written out naively. The literals
  // "$" and "{" join into "${", which would open an interpolation, and a list whose first item is
  // a reference named for begins like a for expression.
  const std::vector<const char*> trees = {
      R"({"kind":"value","value":"<<EOT\nx\nEOT\n"})",
      R"({"kind":"value","value":"\u0000\u001f\u007f\u2028 \ud83d\ude00"})",
      R"({"kind":"template","parts":[{"kind":"value","value":"%"},{"kind":"ref","ref":"a"},{"kind":"value","value":"{x}$"}]})",
      R"({"kind":"template","parts":[{"kind":"value","value":"$"},{"kind":"value","value":"{"},{"kind":"ref","ref":"a"}]})",
      R"({"kind":"map","entries":[{"key":"for","value":{"kind":"ref","ref":"in"}},{"key":"if","value":{"kind":"ref","ref":"for"}}]})",
      R"({"kind":"list","items":[{"kind":"ref","ref":"for"},{"kind":"ref","ref":"x"}]})",
      R"({"kind":"template","parts":[{"kind":"map","entries":[{"key":"a","value":{"kind":"value","value":1}},{"key":"b","value":{"kind":"value","value":2}}]}]})",
      R"({"kind":"value","value":-0})",
      R"({"kind":"op","op":"-","left":{"kind":"value","value":1},"right":{"kind":"value","value":-1,"text":"-1"}})",
  };
  for (const char* json : trees) {
    const Tree p = tree(json);
    // None of these trees has a splat, so the callback that tells for_each addresses apart can be
    // null.
    Result<std::string> text = printPart(*p.root(), nullptr);
    // ASSERT leaves the test here, because the lines below dereference the result and need it to
    // hold text.
    ASSERT_TRUE(text.ok()) << json << ": " << text.error().message;
    hcl::ParsedExpr pe = hcl::parseExpression(*text, "");
    EXPECT_FALSE(pe.diags.hasErrors()) << json << " printed " << *text << ": " << hcl::diagnosticsText(pe.diags);
  }
}

// Trees built in code may carry bytes no request could: invalid UTF-8 is
// spelled as U+FFFD in strings and keys, and is no name.
TEST(PartPrinter, InvalidUtf8) {
  Tree t;
  // The nodes and lists made through the room belong to t, so t has to outlive every use of them.
  Room room = t.room();
  Part& v = room.node(Kind::value);
  // A value holds JSON text, so the quotes are part of it. The byte 0xFF never occurs in valid
  // UTF-8.
  v.value = "\"a\xff\"";
  EXPECT_EQ(*printPart(v, nullptr), "\"a\xEF\xBF\xBD\"");
  Part& m = room.node(Kind::map);
  m.entries = room.list<Entry>(1);
  // A key is plain text, without JSON quotes. 0xC3 starts a two-byte character that never ends
  // here, and the replaced key is no longer a bare name, so it prints in quotes.
  m.entries[0].key = "k\xc3";
  Part& one = room.node(Kind::value);
  one.value = "1";
  m.entries[0].value = &one;
  EXPECT_EQ(*printPart(m, nullptr), "{ \"k\xEF\xBF\xBD\" = 1 }");
  Part& r = room.node(Kind::ref);
  r.ref = "a.b\xff";
  // A reference is refused and not repaired: with a replacement character in it, it would name
  // something else.
  EXPECT_FALSE(printPart(r, nullptr).ok());
}

TEST(PartPrinter, DeepTreesFailOnASmallStack) {
  // Built in code, past the bound that the decoder keeps.
  auto deep = std::make_unique<Tree>();
  Room room = deep->room();
  // Makes a fresh leaf for each operand, allocated in the same room as the sums.
  const auto one = [&room]() -> const Part* {
    Part& v = room.node(Kind::value);
    v.value = "1";
    return &v;
  };
  const Part* root = one();
  // Each sum takes the previous root as its left operand, which gives a chain 100000 levels deep.
  // Building from the leaf up in a loop needs no recursion.
  for (int i = 0; i < 100000; ++i) {
    Part& sum = room.node(Kind::op);
    sum.op = "+";
    sum.left = root;
    sum.right = one();
    root = &sum;
  }
  deep->setRoot(root);
  // Work that recursed through all the levels would exhaust this stack, so printing, writing the
  // JSON and freeing the tree all have to run inside the lambda to be tested.
  testsupport::onSmallStack([&] {
    Result<std::string> r = printPart(*deep->root(), nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "value must be a string, bool or number: nesting deeper than 100 levels");
    // writing the JSON form stops at the bound too, and the tree goes
    // away with its arena, without walking it
    EXPECT_LT(partJson(*deep->root()).size(), 10000u);
    // The tree is held by a unique_ptr so that it can be destroyed here, on the small stack, and
    // not at the end of the test on the normal one.
    deep.reset();
  });
}

}  // namespace
}  // namespace tfh::part
