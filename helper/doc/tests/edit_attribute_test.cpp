/*
 * Checks edits of a single attribute: SetAttribute writes a value, SetExpr writes source text,
 * removeAttribute deletes, and newAttr computes an insertion without applying it. The table tests
 * pass a text and a block address and compare the whole result, so a changed byte elsewhere in the
 * file fails the row too. Errors are turned into text by outcome and compared the same way. The
 * last test feeds very large, deeply nested and Unicode inputs, and reads one result back by
 * locating its block again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/doc/attribute_edit.h"

namespace tfh {
namespace {

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }
JsonValue num(double d) { return JsonValue::makeNumber(d); }

// Leaves the index and the nested block unset, which is enough for a top-level block whose type
// and labels occur once in the text.
BlockAddr res(std::string type, std::string name) {
  BlockAddr a;
  a.type = "resource";
  a.labels = {std::move(type), std::move(name)};
  return a;
}

// Addresses the attributes that stand outside any block.
BlockAddr rootAddr() {
  BlockAddr a;
  a.Root = true;
  return a;
}

// The outcome of an edit: the new text, or "<code>: <message>".
std::string outcome(const Result<std::string>& r) {
  if (r.ok()) return *r;
  return std::string(errCode(r.error())) + ": " + r.error().message;
}

// ami is padded to the width of instance_type, and monitoring stands alone after an empty line, so
// a row shows whether an edit keeps padding, trailing comment and empty line. The SetExpr and
// RemoveAttribute tests also compare against this text to choose the block address.
const std::string kWeb =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami           = \"ami-1\" # the image\n"
    "  instance_type = var.size\n"
    "\n"
    "  monitoring = true\n"
    "}\n";

// A literal is replaced in place: putting 3 over "ami-1" keeps the padding before the equals sign
// and the comment behind the value. A new attribute gets its own line above the closing brace,
// with the first attribute's indent and no alignment to its neighbours, so a brace that shares its
// line with other text is refused. The old value matters too: a scalar may not replace a reference
// or a map, while an object or list may replace a literal.
TEST(EditAttribute, SetAttribute) {
  struct Case {
    const char* name;
    std::string text;
    BlockAddr addr;
    std::string attr;
    JsonValue value;
    std::string want;
  } cases[] = {
      {"replace string by number keeps the comment", kWeb, res("aws_instance", "web"), "ami", num(3),
       "resource \"aws_instance\" \"web\" {\n  ami           = 3 # the image\n  instance_type = var.size\n\n"
       "  monitoring = true\n}\n"},
      {"replace bool", kWeb, res("aws_instance", "web"), "monitoring", JsonValue::makeBool(false),
       "resource \"aws_instance\" \"web\" {\n  ami           = \"ami-1\" # the image\n  instance_type = var.size\n\n"
       "  monitoring = false\n}\n"},
      {"add above the brace, indented like the first attribute", kWeb, res("aws_instance", "web"), "tags_all",
       str("x"),
       "resource \"aws_instance\" \"web\" {\n  ami           = \"ami-1\" # the image\n  instance_type = var.size\n\n"
       "  monitoring = true\n  tags_all = \"x\"\n}\n"},
      {"add to an empty block", "resource \"a\" \"b\" {\n}\n", res("a", "b"), "x", num(1),
       "resource \"a\" \"b\" {\n  x = 1\n}\n"},
      {"add to an indented empty nested block", "r \"a\" {\n  n {\n  }\n}\n",
       [] {
         BlockAddr a;
         a.type = "r";
         a.labels = {"a"};
         // Index 0 picks the first nested n block. It has no attribute to copy the indent from, so
         // the new line goes two blanks deeper than the block's own line.
         a.block = NestedAddr{"n", 0};
         return a;
       }(),
       "x", num(1), "r \"a\" {\n  n {\n    x = 1\n  }\n}\n"},
      {"crlf line ends", "resource \"a\" \"b\" {\r\n  y = 1\r\n}\r\n", res("a", "b"), "x", str("v"),
       "resource \"a\" \"b\" {\r\n  y = 1\r\n  x = \"v\"\r\n}\r\n"},
      {"string with a line break and an interpolation", "resource \"a\" \"b\" {\n  x = \"\"\n}\n",
       res("a", "b"), "x", str("l1\n${v}"), "resource \"a\" \"b\" {\n  x = \"l1\\n$${v}\"\n}\n"},
      {"object into a new attribute", "resource \"a\" \"b\" {\n  y = 1\n}\n", res("a", "b"), "tags",
       JsonValue::makeMap({{"Name", str("web")}, {"env", str("prod")}}),
       "resource \"a\" \"b\" {\n  y = 1\n  tags = {\n    Name = \"web\"\n    env  = \"prod\"\n  }\n}\n"},
      {"object over a literal", "resource \"a\" \"b\" {\n  tags = \"none\"\n}\n", res("a", "b"), "tags",
       JsonValue::makeMap({{"k", str("v")}}), "resource \"a\" \"b\" {\n  tags = {\n    k = \"v\"\n  }\n}\n"},
      {"array over a literal", "resource \"a\" \"b\" {\n  l = 1\n}\n", res("a", "b"), "l",
       JsonValue::makeList({str("x"), str("y")}), "resource \"a\" \"b\" {\n  l = [\"x\", \"y\"]\n}\n"},
      {"root attribute replaced", "region = \"eu\"\n", rootAddr(), "region", str("us"), "region = \"us\"\n"},
      {"root attribute added without final line end", "region = \"eu\"", rootAddr(), "zone", str("a"),
       "region = \"eu\"\nzone = \"a\"\n"},
      {"root attribute added to an empty file", "", rootAddr(), "zone", str("a"), "zone = \"a\"\n"},
      {"root attribute added to crlf", "a = 1\r\n", rootAddr(), "b", num(2), "a = 1\r\nb = 2\r\n"},
      {"bom stays", "\xEF\xBB\xBF" "a = 1\n", rootAddr(), "a", num(2), "\xEF\xBB\xBF" "a = 2\n"},
      {"unicode value", "resource \"a\" \"b\" {\n  x = 1\n}\n", res("a", "b"), "x",
       str("e\xCC\x81\xE2\x80\x8B\xF0\x9F\x98\x80"),
       "resource \"a\" \"b\" {\n  x = \"\xC3\xA9\\u200b\xF0\x9F\x98\x80\"\n}\n"},
      {"expression attribute refused", kWeb, res("aws_instance", "web"), "instance_type", str("t3"),
       "expression: attribute holds an expression; edit it in code"},
      {"plain map given a scalar refused", "resource \"a\" \"b\" {\n  t = { a = \"1\" }\n}\n", res("a", "b"),
       "t", str("x"), "expression: attribute holds an expression; edit it in code"},
      {"bad name", kWeb, res("aws_instance", "web"), "1x", num(1), "bad_name: invalid identifier or label: \"1x\""},
      {"null value", kWeb, res("aws_instance", "web"), "ami", JsonValue(),
       "bad_value: value must be a string, bool or number"},
      {"nested array value", kWeb, res("aws_instance", "web"), "ami",
       JsonValue::makeList({JsonValue::makeList({})}), "bad_value: value must be a string, bool or number"},
      {"no such block", kWeb, res("aws_instance", "db"), "ami", num(1), "not_found: block or attribute not found"},
      {"single-line block", "resource \"a\" \"b\" { y = 1 }\n", res("a", "b"), "x", num(1),
       "parse: cannot add attribute to single-line block"},
      {"closing brace after text", "resource \"a\" \"b\" {\n  y = 1\n  /* end */ }\n", res("a", "b"), "x", num(1),
       "parse: cannot add attribute to single-line block"},
      {"object after a comment on the attribute's line: indented by the line's blanks",
       "resource \"a\" \"b\" {\n  /* c */ t = 1\n}\n", res("a", "b"), "t", JsonValue::makeMap({{"k", str("v")}}),
       "resource \"a\" \"b\" {\n  /* c */ t = {\n    k = \"v\"\n  }\n}\n"},
      {"new attribute after a commented first attribute",
       "resource \"a\" \"b\" {\n    /* c */ t = 1\n  }\n", res("a", "b"), "u", num(2),
       "resource \"a\" \"b\" {\n    /* c */ t = 1\n    u = 2\n  }\n"},
      {"replace inside a single-line block", "resource \"a\" \"b\" { y = 1 }\n", res("a", "b"), "y", num(2),
       "resource \"a\" \"b\" { y = 2 }\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(SetAttribute(c.text, c.attr, c.value, c.addr)), c.want) << c.name;
  }
}

// The source text is trimmed, CRLF is folded, and it must be exactly one expression, so "a\nb" is
// refused. Later lines gain the attribute's indent, which moves k = 1 from two blanks to four, but
// a heredoc body is left alone because added blanks would change its value. A comment behind the
// old value moves to its own line, since the closing EOT must stand alone on its line.
TEST(EditAttribute, SetExpr) {
  struct Case {
    const char* name;
    std::string text;
    std::string attr;
    std::string expr;
    std::string want;
  } cases[] = {
      {"over an expression", kWeb, "instance_type", "var.other",
       "resource \"aws_instance\" \"web\" {\n  ami           = \"ami-1\" # the image\n  instance_type = var.other\n\n"
       "  monitoring = true\n}\n"},
      {"trimmed, crlf folded", kWeb, "monitoring", "  local.on\r\n",
       "resource \"aws_instance\" \"web\" {\n  ami           = \"ami-1\" # the image\n  instance_type = var.size\n\n"
       "  monitoring = local.on\n}\n"},
      {"new attribute", "resource \"a\" \"b\" {\n  x = 1\n}\n", "y", "aws_vpc.main.id",
       "resource \"a\" \"b\" {\n  x = 1\n  y = aws_vpc.main.id\n}\n"},
      {"multi-line value indented", "resource \"a\" \"b\" {\n  x = 1\n}\n", "x", "merge(a, {\n  k = 1\n})",
       "resource \"a\" \"b\" {\n  x = merge(a, {\n    k = 1\n  })\n}\n"},
      {"heredoc body kept", "resource \"a\" \"b\" {\n  x = 1\n}\n", "x", "<<EOT\nline\n  more\nEOT",
       "resource \"a\" \"b\" {\n  x = <<EOT\nline\n  more\nEOT\n}\n"},
      {"heredoc into crlf", "resource \"a\" \"b\" {\r\n  x = 1\r\n}\r\n", "x", "<<EOT\nline\nEOT",
       "resource \"a\" \"b\" {\r\n  x = <<EOT\r\nline\r\nEOT\r\n}\r\n"},
      {"heredoc before a comment", "resource \"a\" \"b\" {\n  x = 1 # one\n}\n", "x", "<<EOT\nhi\nEOT",
       "resource \"a\" \"b\" {\n  x = <<EOT\nhi\nEOT\n  # one\n}\n"},
      {"heredoc in a single-line block", "resource \"a\" \"b\" { x = 1 }\n", "x", "<<EOT\nhi\nEOT",
       "not_clean: edit would produce invalid HCL: "},
      {"empty", kWeb, "x", "", "bad_value: value must be a string, bool or number: \"\" is not an expression"},
      {"blank", kWeb, "x", " \n\t", "bad_value: value must be a string, bool or number: \"\" is not an expression"},
      {"two expressions", kWeb, "x", "a\nb",
       "bad_value: value must be a string, bool or number: \"a\\nb\" is not an expression"},
      {"unclosed", kWeb, "x", "[1,", "bad_value: value must be a string, bool or number: \"[1,\" is not an expression"},
      {"bad name", kWeb, "a b", "1", "bad_name: invalid identifier or label: \"a b\""},
      {"comment swallowing the brace", "resource \"a\" \"b\" { x = 1 }\n", "x", "2 # two",
       "not_clean: edit would produce invalid HCL: "},
  };
  for (const auto& c : cases) {
    BlockAddr addr = res("aws_instance", "web");
    // The address is derived from the text and not stored in the row, so a row with any text other
    // than kWeb must hold a block resource "a" "b".
    if (c.text != kWeb) addr = res("a", "b");
    std::string got = outcome(SetExpr(c.text, c.attr, c.expr, addr));
    // These rows compare only the start of the message. Their expressions are acceptable alone but
    // break the file around them: in { x = 1 }, the comment in "2 # two" would swallow the closing
    // brace.
    if (c.want.rfind("not_clean:", 0) == 0) {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

// An attribute alone on its lines takes them with it, including a trailing comment or a heredoc
// body. One that shares its line loses only its own bytes, so the blanks on both sides of x = 1
// stay between the braces. The force flag matters only for values that are expressions.
TEST(EditAttribute, RemoveAttribute) {
  struct Case {
    const char* name;
    std::string text;
    std::string attr;
    bool force;
    std::string want;
  } cases[] = {
      {"alone on its line with a comment", kWeb, "ami", false,
       "resource \"aws_instance\" \"web\" {\n  instance_type = var.size\n\n  monitoring = true\n}\n"},
      {"expression refused", kWeb, "instance_type", false,
       "expression: attribute holds an expression; edit it in code"},
      {"expression forced", kWeb, "instance_type", true,
       "resource \"aws_instance\" \"web\" {\n  ami           = \"ami-1\" # the image\n\n  monitoring = true\n}\n"},
      {"missing", kWeb, "nothing", false, "not_found: block or attribute not found"},
      {"shares its line", "resource \"a\" \"b\" { x = 1 }\n", "x", false, "resource \"a\" \"b\" {  }\n"},
      {"crlf", "resource \"a\" \"b\" {\r\n  x = 1\r\n  y = 2\r\n}\r\n", "y", false,
       "resource \"a\" \"b\" {\r\n  x = 1\r\n}\r\n"},
      {"heredoc value", "resource \"a\" \"b\" {\n  x = <<EOT\nhi\nEOT\n  y = 2\n}\n", "x", false,
       "resource \"a\" \"b\" {\n  y = 2\n}\n"},
  };
  for (const auto& c : cases) {
    BlockAddr addr = c.text == kWeb ? res("aws_instance", "web") : res("a", "b");
    EXPECT_EQ(outcome(removeAttribute(c.text, c.attr, c.force, addr)), c.want) << c.name;
  }
}

TEST(EditAttribute, NewAttrInsertion) {
  // The insertion point and text, without applying.
  const std::string text = "r {\n\tx = 1\n}\n";
  // Built by hand, so the offsets can be counted: the text has 13 bytes, the closing brace is byte
  // 11, and the range ends at 12, one past the brace. The attribute covers bytes 5 to 9, behind
  // the tab at 4.
  Block b;
  b.type = "r";
  b.range = Range{0, static_cast<int64_t>(text.size() - 1)};
  Attr a;
  a.name = "x";
  a.range = Range{5, 10};
  b.attrs = hcl::spanOver<Attr>(&a, 1);
  auto ins = newAttr(text, b, "y", "{\n  k = 1\n}");
  ASSERT_TRUE(ins.ok());
  // Equal start and end mean a pure insertion, here at the start of the brace's line. The tab from
  // the first attribute's line goes before every line of the value, in front of the blanks the
  // value already has.
  EXPECT_EQ(ins->start, 11u);
  EXPECT_EQ(ins->end, 11u);
  EXPECT_EQ(ins->text, "\ty = {\n\t  k = 1\n\t}\n");
}

}  // namespace
}  // namespace tfh

namespace tfh {
namespace {

TEST(EditAttribute, HugeAndDeepInputs) {
  const std::string text = "resource \"a\" \"b\" {\n  x = 1\n}\n";
  BlockAddr addr;
  addr.type = "resource";
  addr.labels = {"a", "b"};

  // A 2 MB string of interpolation openers stays one literal.
  std::string big;
  for (int i = 0; i < 1 << 20; ++i) big += "${";
  auto r = SetAttribute(text, "x", JsonValue::makeString(big), addr);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The one byte of the old value goes, two quotes come, and each two-byte ${ is written as the
  // three-byte $${, so 2097152 bytes grow to 3145728.
  EXPECT_EQ(r->size(), text.size() - 1 + 2 + big.size() * 3 / 2);
  auto again = locate(*r, addr);
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE((*again)[0].attrs[0].value.has_value());
  // Reading back undoes the doubling, so the value equals the input and not its escaped source.
  EXPECT_EQ(std::get<std::string_view>(*(*again)[0].attrs[0].value), big);

  // Nesting far beyond the parser's bound is refused, not followed.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto d = SetExpr(text, "x", deep, addr);
  ASSERT_FALSE(d.ok());
  // The brackets are balanced, so it is their depth that gets refused, and it is reported as a bad
  // value rather than as a broken file.
  EXPECT_EQ(errCode(d.error()), "bad_value");

  // A heredoc marker, directive and control characters in a plain string.
  auto h = SetAttribute(text, "x", JsonValue::makeString("<<EOT\n%{ if x }\x01\nEOT"), addr);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, "resource \"a\" \"b\" {\n  x = \"<<EOT\\n%%{ if x }\\u0001\\nEOT\"\n}\n");

  // A label full of Unicode addresses its block byte for byte.
  const std::string uni = "resource \"t\" \"\xE2\x80\xAE\xF0\x9F\x98\x80 \xC3\xA9\" {\n}\n";
  BlockAddr ua;
  ua.type = "resource";
  ua.labels = {"t", "\xE2\x80\xAE\xF0\x9F\x98\x80 \xC3\xA9"};
  auto u = SetAttribute(uni, "x", JsonValue::makeBool(true), ua);
  ASSERT_TRUE(u.ok()) << u.error().message;
  EXPECT_EQ(*u, "resource \"t\" \"\xE2\x80\xAE\xF0\x9F\x98\x80 \xC3\xA9\" {\n  x = true\n}\n");
  ua.labels[1] = "\xE2\x80\xAE\xF0\x9F\x98\x80 e\xCC\x81";  // the same text, not composed
  // Addressing does not normalize: e with a combining accent (65 CC 81) misses the composed C3 A9
  // in the file. A caller must pass a label as the file spells it.
  EXPECT_EQ(errCode(SetAttribute(uni, "x", JsonValue::makeBool(true), ua).error()), "not_found");
}

}  // namespace
}  // namespace tfh
