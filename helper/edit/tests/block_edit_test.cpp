// Nested block edits through Edit: where a new block goes, what a removal
// takes with it, how a move copies the block's lines.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"

namespace tfh {
namespace {

// Runs addBlock, removeBlock and moveBlock operations through Edit on one main.tf text per case
// and compares the whole resulting text, so a stray byte fails the case. The helpers nested and
// add fill in an Op, and replaceAll derives the expected text from this sample. Its three static
// ingress blocks have indexes 0 to 2 and are told apart by from_port 1 to 3. Changing the sample's
// spacing or comments breaks the replaceAll patterns that quote them.
const std::string kSg =
    "resource \"aws_security_group\" \"sg\" {\n"
    "  name = \"a\" # c\n"
    "\n"
    "  ingress {\n"
    "    from_port = 1\n"
    "  }\n"
    "\n"
    "  # second\n"
    "  ingress {\n"
    "    from_port = 2\n"
    "  }\n"
    "\n"
    "  ingress {\n"
    "    from_port = 3 # third\n"
    "  }\n"
    "  dynamic \"ingress\" {\n"
    "    for_each = []\n"
    "    content {}\n"
    "  }\n"
    "  egress {\n"
    "  }\n"
    "}\n";

// index counts from 0 within the blocks of one type, and to is the block's final position there:
// moving ingress 0 to 2 leaves the ports in the order 2, 3, 1. Both are signed, so a case can pass
// -1.
Op nested(std::string op, std::string addr, std::string name, int64_t index, int64_t to = 0) {
  Op o;
  o.op = std::move(op);
  o.addr = std::move(addr);
  // An empty name leaves block unset, which is how the "no block" case asks for a removal without
  // saying of what.
  if (!name.empty()) o.block = NestedAddr{std::move(name), index};
  o.toIndex = to;
  return o;
}

Op add(std::string addr, std::string name) {
  Op o;
  o.op = "addBlock";
  o.addr = std::move(addr);
  o.name = std::move(name);
  return o;
}

// The search resumes after the inserted text, so a replacement that contains from again, as in the
// cases that add a block, is not matched twice and the loop ends. from must not be empty, or it
// would match without end. Text that is not found comes back unchanged.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

TEST(EditNestedBlocks, Changes) {
  struct Case {
    std::string name;
    std::string text;
    Op op;
    std::string want;
  };
  const std::string sgAddr = "aws_security_group.sg";
  // Where calls nest, the inner one takes the block out and the outer one puts it in elsewhere.
  // The other way round, the removal pattern would match the inserted copy too, and both would
  // vanish.
  std::vector<Case> cases = {
      {"add after the last block of the type, indented like the first item", kSg, add(sgAddr, "ingress"),
       replaceAll(kSg, "    from_port = 3 # third\n  }\n", "    from_port = 3 # third\n  }\n\n  ingress {\n  }\n")},
      {"add after the last item when the type is new", kSg, add(sgAddr, "timeouts"),
       replaceAll(kSg, "  egress {\n  }\n", "  egress {\n  }\n\n  timeouts {\n  }\n")},
      {"add into an empty body at column 1", "resource \"a\" \"b\" {\n}\n", add("a.b", "x"),
       "resource \"a\" \"b\" {\n  x {\n  }\n}\n"},
      {"add into an empty body whose brace is indented", "resource \"a\" \"b\" {\n  }\n", add("a.b", "x"),
       "resource \"a\" \"b\" {\n    x {\n    }\n  }\n"},
      {"remove the middle block with one blank line", kSg, nested("removeBlock", sgAddr, "ingress", 1),
       replaceAll(kSg, "  # second\n  ingress {\n    from_port = 2\n  }\n\n", "  # second\n")},
      {"remove the only block of a type", kSg, nested("removeBlock", sgAddr, "egress", 0),
       replaceAll(kSg, "  egress {\n  }\n", "")},
      {"move the third to the front", kSg, nested("moveBlock", sgAddr, "ingress", 2, 0),
       replaceAll(replaceAll(kSg, "\n  ingress {\n    from_port = 3 # third\n  }\n", ""),
                  "  ingress {\n    from_port = 1\n", "  ingress {\n    from_port = 3 # third\n  }\n\n  ingress {\n    from_port = 1\n")},
      {"move the first to the end", kSg, nested("moveBlock", sgAddr, "ingress", 0, 2),
       replaceAll(replaceAll(kSg, "\n  ingress {\n    from_port = 1\n  }\n", ""),
                  "    from_port = 3 # third\n  }\n", "    from_port = 3 # third\n  }\n\n  ingress {\n    from_port = 1\n  }\n")},
      {"move to its own place changes nothing", kSg, nested("moveBlock", sgAddr, "ingress", 1, 1), kSg},
      {"CRLF kept in added lines", "resource \"a\" \"b\" {\r\n  x = 1\r\n}\r\n", add("a.b", "n"),
       "resource \"a\" \"b\" {\r\n  x = 1\r\n\r\n  n {\r\n  }\r\n}\r\n"},
      {"works on a block with count and on a module", "module \"m\" {\n  count = 2\n  source = \"./m\"\n}\n",
       add("module.m", "n"), "module \"m\" {\n  count = 2\n  source = \"./m\"\n\n  n {\n  }\n}\n"},
  };
  for (const Case& c : cases) {
    auto r = Edit({{"main.tf", c.text}}, c.op);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    // An edit without effect is answered with an empty file list, not with a file holding the same
    // text; moving ingress 1 to 1 is such a case.
    if (c.want == c.text) {
      EXPECT_TRUE(r->files.empty()) << c.name;
      continue;
    }
    // Fatal, because files[0] below would be read out of bounds on an empty list.
    ASSERT_EQ(r->files.size(), 1u) << c.name;
    EXPECT_EQ(r->files[0].text, c.want) << c.name;
    EXPECT_TRUE(r->extra.empty()) << c.name;
  }
}

TEST(EditNestedBlocks, Errors) {
  struct Case {
    std::string name;
    std::string text;
    Op op;
    std::string code;
    std::string message;
  };
  // The dynamic block is not counted, so ingress 3 is not found. The message names the index that
  // failed: the source for egress -1, the destination for ingress 5. Adding needs a closing brace
  // on a line of its own; even a comment before it leads to a refusal.
  std::vector<Case> cases = {
      {"bad type", kSg, add("aws_security_group.sg", "in gress"), "bad_name",
       "invalid identifier or label: \"in gress\""},
      {"single-line parent", "resource \"a\" \"b\" { x = 1 }\n", add("a.b", "n"), "parse",
       "cannot add a block to a single-line block"},
      {"brace shares its line", "resource \"a\" \"b\" {\n  x = 1\n  /* c */ }\n", add("a.b", "n"), "parse",
       "cannot add a block to a single-line block"},
      {"no block", kSg, nested("removeBlock", "aws_security_group.sg", "", 0), "not_found",
       "block or attribute not found: block"},
      {"index past the end (dynamic blocks do not count)", kSg,
       nested("removeBlock", "aws_security_group.sg", "ingress", 3), "not_found",
       "block or attribute not found: ingress 3"},
      {"negative index", kSg, nested("moveBlock", "aws_security_group.sg", "egress", -1), "not_found",
       "block or attribute not found: egress -1"},
      {"destination out of range", kSg, nested("moveBlock", "aws_security_group.sg", "ingress", 0, 5), "not_found",
       "block or attribute not found: ingress 5"},
  };
  for (const Case& c : cases) {
    auto r = Edit({{"main.tf", c.text}}, c.op);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(errCode(r.error()), c.code) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace tfh
