// Setting values through Edit: literals, expressions (text and trees),
// removal, nested blocks made on the way, and the errors of each.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"
#include "helper/edit/set_value.h"

namespace tfh {
namespace {

// Offers one attribute of each kind the edits tell apart: a literal with a trailing comment, an
// expression, and a map that can be edited item by item.
const std::string kWeb =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami  = \"ami-1\" # base image\n"
    "  size = var.size\n"
    "  tags = {\n"
    "    a = \"1\"\n"
    "  }\n"
    "}\n";

// Leaving the value out is a state of its own: removeAttr needs none, while setAttr and setExpr
// report bad_value without one. Mode and nested block are set by the tests afterwards where a case
// needs them.
Op setOp(std::string op, std::string addr, std::string name, std::optional<JsonValue> value = std::nullopt) {
  Op o;
  o.op = std::move(op);
  o.addr = std::move(addr);
  o.name = std::move(name);
  o.value = std::move(value);
  return o;
}

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

// Builds plain map values as well as expression trees; in a tree the kind member tells which sort
// of node it is.
JsonValue object(std::vector<JsonValue::Member> m) { return JsonValue::makeMap(std::move(m)); }

// Changes the first occurrence only, so the searched text has to be long enough to hit the right
// place. A text that is not found fails the test instead of quietly giving an unchanged
// expectation, and the second check keeps replace from throwing on npos.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

TEST(EditSetValue, Changes) {
  // All cases start from these same texts; the result of one edit is not fed into the next, so the
  // order of the rows does not matter.
  std::vector<File> set = {
      {"main.tf", kWeb},
      {"vars.tf", "variable \"region\" {\n  default = \"eu\"\n}\n\nlocals {\n  n = 1\n}\n"},
      {"each.tf", "resource \"aws_s3_bucket\" \"b\" {\n  for_each = toset([])\n}\n"},
      {"win.tf", "provider \"aws\" {\r\n  region = \"eu\"\r\n}\r\n"},
  };
  // The size attribute holds var.size, which a literal may overwrite only in replace mode. Without
  // the mode the same kind of edit ends in the expression error checked further down.
  Op replace = setOp("setAttr", "aws_instance.web", "size", JsonValue::makeNumber(2));
  replace.mode = "replace";
  // The resource has no root_block_device yet. Index 0 then means the block is created, after an
  // empty line, before the attribute is written into it.
  Op nested = setOp("setAttr", "aws_instance.web", "volume_size", JsonValue::makeNumber(8));
  nested.block = NestedAddr{"root_block_device", 0};
  // setExpr takes its string as source text, so this writes a bare 1 and not a quoted one.
  Op inExisting = setOp("setExpr", "aws_instance.web", "x", str("1"));
  Op removeForced = setOp("removeAttr", "aws_instance.web", "size");
  removeForced.mode = "replace";
  // In replace mode the old item a disappears, because the map is written anew. The item by item
  // case instead keeps the line of a and puts b after it.
  Op replaceMap = setOp("setAttr", "aws_instance.web", "tags", object({{"b", str("2")}}));
  replaceMap.mode = "replace";
  // The bucket is declared with for_each, so its instances form a map, on which a splat does not
  // run over the instances. The printer therefore has to look up the block and wrap it, giving
  // values(aws_s3_bucket.b)[*].arn.
  JsonValue splat = object({{"kind", str("ref")}, {"ref", str("aws_s3_bucket.b")}, {"splat", JsonValue::makeBool(true)},
                            {"path", str("arn")}});
  // The file is compared only when a new text is expected; with an empty text the edit must return
  // no files at all.
  struct Case {
    std::string name;
    Op op;
    std::string file;
    std::string want;  // the file's new text; empty: no file changed
  };
  // The heredoc row moves the comment because the closing EOT has to stand alone on its line.
  // Additions are expected after the last item of the resource, which is why those rows search for
  // the closing braces of tags and of the resource together. A local is addressed as local.n and
  // its attribute is again called n.
  std::vector<Case> cases = {
      {"literal replaced, comment kept", setOp("setAttr", "aws_instance.web", "ami", str("ami-2")), "main.tf",
       replaced(kWeb, "\"ami-1\"", "\"ami-2\"")},
      {"the same value changes nothing", setOp("setAttr", "aws_instance.web", "ami", str("ami-1")), "", ""},
      {"replace overwrites an expression", replace, "main.tf", replaced(kWeb, "var.size", "2")},
      {"replace writes a map as a whole", replaceMap, "main.tf",
       replaced(kWeb, "{\n    a = \"1\"\n  }", "{\n    b = \"2\"\n  }")},
      {"map edited item by item", setOp("setAttr", "aws_instance.web", "tags", object({{"a", str("1")}, {"b", str("2")}})),
       "main.tf", replaced(kWeb, "    a = \"1\"\n", "    a = \"1\"\n    b = \"2\"\n")},
      {"a missing nested block is made first", nested, "main.tf",
       replaced(kWeb, "  }\n}\n", "  }\n\n  root_block_device {\n    volume_size = 8\n  }\n}\n")},
      {"expression text unchanged", setOp("setExpr", "aws_instance.web", "ami", str("var.ami")), "main.tf",
       replaced(kWeb, "\"ami-1\"", "var.ami")},
      {"a heredoc moves the comment to a line of its own",
       setOp("setExpr", "aws_instance.web", "ami", str("<<EOT\nhello\nEOT")), "main.tf",
       replaced(kWeb, "\"ami-1\" # base image\n", "<<EOT\nhello\nEOT\n  # base image\n")},
      {"a tree printed; a splat over for_each through values()", setOp("setExpr", "aws_instance.web", "arns", splat),
       "main.tf", replaced(kWeb, "  }\n}\n", "  }\n  arns = values(aws_s3_bucket.b)[*].arn\n}\n")},
      {"new attribute", inExisting, "main.tf", replaced(kWeb, "  }\n}\n", "  }\n  x = 1\n}\n")},
      {"remove a literal with its comment", setOp("removeAttr", "aws_instance.web", "ami"), "main.tf",
       replaced(kWeb, "  ami  = \"ami-1\" # base image\n", "")},
      {"remove an expression when forced", removeForced, "main.tf", replaced(kWeb, "  size = var.size\n", "")},
      {"variable", setOp("setAttr", "var.region", "default", str("us")), "vars.tf",
       "variable \"region\" {\n  default = \"us\"\n}\n\nlocals {\n  n = 1\n}\n"},
      {"locals", setOp("setAttr", "local.n", "n", JsonValue::makeNumber(2)), "vars.tf",
       "variable \"region\" {\n  default = \"eu\"\n}\n\nlocals {\n  n = 2\n}\n"},
      {"for_each block, CRLF provider", setOp("setAttr", "provider.aws", "alias", str("w")), "win.tf",
       "provider \"aws\" {\r\n  region = \"eu\"\r\n  alias = \"w\"\r\n}\r\n"},
      {"a block with for_each takes its arguments", setOp("setExpr", "aws_s3_bucket.b", "bucket", str("each.key")),
       "each.tf", "resource \"aws_s3_bucket\" \"b\" {\n  for_each = toset([])\n  bucket = each.key\n}\n"},
  };
  for (const Case& c : cases) {
    auto r = Edit(set, c.op);
    // Has to stop the test here, since the lines below read the result, which a failed edit does
    // not have.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    EXPECT_TRUE(r->extra.empty()) << c.name;
    // Setting the value that is already there gives an empty file list, not an unchanged file. The
    // continue keeps the row from reading a first element that does not exist.
    if (c.want.empty()) {
      EXPECT_TRUE(r->files.empty()) << c.name;
      continue;
    }
    // Guards the two index accesses below, and shows that an edit leaves the other files of the
    // set out of its result.
    ASSERT_EQ(r->files.size(), 1u) << c.name;
    EXPECT_EQ(r->files[0].name, c.file) << c.name;
    EXPECT_EQ(r->files[0].text, c.want) << c.name;
  }
}

TEST(EditSetValue, Errors) {
  std::vector<File> set = {{"main.tf", kWeb}, {"one.tf", "resource \"a\" \"b\" { x = 1 }\n"}};
  // Setting an attribute creates a missing block, but removing one must not, or a failed removal
  // would leave an empty block behind.
  Op removeMissingBlock = setOp("removeAttr", "aws_instance.web", "x");
  removeMissingBlock.block = NestedAddr{"ebs", 0};
  // The target block a.b is written on one line, and HCL allows no nested block inside that form.
  Op nestedInOneLine = setOp("setAttr", "a.b", "y", str("v"));
  nestedInOneLine.block = NestedAddr{"n", 0};
  // With no ebs block present, the one that could be made would have index 0, so index 1 still
  // points at nothing and is refused.
  Op nestedIndex = setOp("setAttr", "aws_instance.web", "y", str("v"));
  nestedIndex.block = NestedAddr{"ebs", 1};
  // A well-formed tree for 1 ** 2. HCL has no such operator, so the refusal must come from the
  // printer and name it.
  JsonValue power = object({{"kind", str("op")}, {"op", str("**")},
                            {"left", object({{"kind", str("value")}, {"value", str("1")}})},
                            {"right", object({{"kind", str("value")}, {"value", str("2")}})}});
  // A message that ends in a star is compared up to the star, for rows whose detail is left open.
  struct Case {
    std::string name;
    Op op;
    std::string code;
    std::string message;
  };
  // The text with a closing brace would end the resource and open another block if it were written
  // as it is, so it must be refused as a value. A missing value for setExpr is reported like an
  // empty text, hence the pair of quotes in its message.
  std::vector<Case> cases = {
      {"expression not overwritten by a literal", setOp("setAttr", "aws_instance.web", "size", str("x")), "expression",
       "attribute holds an expression; edit it in code"},
      {"expression not removed unforced", setOp("removeAttr", "aws_instance.web", "size"), "expression",
       "attribute holds an expression; edit it in code"},
      {"remove from a missing nested block makes no block", removeMissingBlock, "not_found",
       "block or attribute not found"},
      {"nested index beyond the one made", nestedIndex, "not_found", "block or attribute not found"},
      {"a nested block cannot go into a one-line block", nestedInOneLine, "parse",
       "cannot add a block to a single-line block"},
      {"remove a missing attribute", setOp("removeAttr", "aws_instance.web", "nope"), "not_found",
       "block or attribute not found"},
      {"setAttr of an unsupported value", setOp("setAttr", "aws_instance.web", "ami", JsonValue::makeList({JsonValue::makeNumber(1)})),
       "bad_value", "value must be a string, bool or number"},
      {"setAttr without a value", setOp("setAttr", "aws_instance.web", "ami"), "bad_value",
       "value must be a string, bool or number"},
      {"setExpr of a number is no tree", setOp("setExpr", "aws_instance.web", "ami", JsonValue::makeNumber(1)),
       "bad_value", "value must be a string, bool or number: *"},
      {"setExpr without a value", setOp("setExpr", "aws_instance.web", "ami"), "bad_value",
       "value must be a string, bool or number: \"\" is not an expression"},
      {"setExpr of two expressions", setOp("setExpr", "aws_instance.web", "ami", str("1 2")), "bad_value",
       "value must be a string, bool or number: \"1 2\" is not an expression"},
      {"setExpr of a tree the printer refuses", setOp("setExpr", "aws_instance.web", "ami", power), "bad_value",
       "value must be a string, bool or number: operator \"**\""},
      {"setExpr text breaking out of the attribute", setOp("setExpr", "aws_instance.web", "ami", str("1\n}\nx {")),
       "bad_value", "value must be a string, bool or number: *"},
      {"bad attribute name", setOp("setAttr", "aws_instance.web", "a b", str("x")), "bad_name",
       "invalid identifier or label: \"a b\""},
  };
  for (const Case& c : cases) {
    auto r = Edit(set, c.op);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(errCode(r.error()), c.code) << c.name;
    // With the message ending in "number: *" the first 40 characters are compared and the rest is
    // ignored. The operator row ends in a quote, not a star, so it is compared in full. An
    // expected message must not be empty, as back needs a last character.
    if (c.message.back() == '*') {
      EXPECT_EQ(r.error().message.substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1)) << c.name;
    } else {
      EXPECT_EQ(r.error().message, c.message) << c.name;
    }
  }
}

// A broken file stops none of these operations on the other files.
TEST(EditSetValue, BesideABrokenFile) {
  // The broken file opens the block x.y without closing it, so that address cannot be found among
  // the files that parse.
  std::vector<File> set = {{"main.tf", kWeb}, {"broken.tf", "resource \"x\" \"y\" {\n"}};
  auto r = Edit(set, setOp("setAttr", "aws_instance.web", "ami", str("ami-2")));
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->files.size(), 1u);
  EXPECT_EQ(r->files[0].name, "main.tf");
  // The sought block may be in the file that cannot be read, so the syntax error is reported
  // rather than not_found, which would mislead the user.
  auto miss = Edit(set, setOp("setAttr", "x.y", "ami", str("ami-2")));
  ASSERT_FALSE(miss.ok());
  EXPECT_EQ(miss.error().message, "syntax error in broken.tf line 1: fix it in code first");
}

TEST(EditSetValue, PrintValueReadsTheGraphOnlyForASplat) {
  // With count the instances form a list, so the splat applies directly and no values() is wrapped
  // around the reference.
  std::vector<File> files = {{"a.tf", "resource \"x\" \"y\" {\n  count = 2\n}\n"}};
  JsonValue splat = object({{"kind", str("ref")}, {"ref", str("x.y")}, {"splat", JsonValue::makeBool(true)}});
  EXPECT_EQ(printValue(splat, files).value(), "x.y[*]");  // count, not for_each
  // A value node is plain text: its template opening is doubled to $${ so that it is not evaluated
  // when read back.
  EXPECT_EQ(printValue(object({{"kind", str("value")}, {"value", str("${x}")}}), files).value(), "\"$${x}\"");
}

}  // namespace
}  // namespace tfh
