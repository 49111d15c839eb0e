/*
 * Checks how an edit's target is named and found, and how the edited text is accepted. The name
 * checks and locate run over tables of cases, comparing failures by sentinel and, for names, by
 * the exact message as well. A located block is recognised by the source bytes its first
 * attribute's range covers, so a wrong offset fails as surely as a wrong block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/doc/address.h"
#include "helper/doc/clean.h"

namespace tfh {
namespace {

TEST(EditAddress, ValidIdent) {
  // Literals such as "\xC3\xA9" "1" are split because a hex escape takes every hex digit after it:
  // unsplit, the 1 would join \xA9. The same holds for the a after \xFF.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"web", true},        {"my-key", true},      {"_x", true},          {"x_1-", true},
      {"a-1", true},        {"\xC3\xA9" "1", true}, {"Name", true},        {"", false},
      {"1abc", false},      {"-x", false},         {"a b", false},        {"a.b", false},
      {"a\"b", false},      {"a\nb", false},       {"\xFF" "a", false},   {"a\xC3", false},
      {"${x}", false},      {"\xE2\x80\x8B", false},  // zero width space
  };
  for (const auto& c : cases) {
    Status s = validIdent({c.name});
    EXPECT_EQ(s.ok(), c.ok) << quote(c.name);
    if (!s.ok()) {
      EXPECT_EQ(s.error().sentinel, Sentinel::badName);
      EXPECT_EQ(s.error().message, "invalid identifier or label: " + quote(c.name));
    }
  }
  // The first failing name is the one named.
  Status s = validIdent({"good", "9bad", "also bad"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "invalid identifier or label: \"9bad\"");
  // An empty list has no name to fail, so it passes.
  EXPECT_TRUE(validIdent({}).ok());
}

TEST(EditAddress, ValidLabels) {
  // Labels are looser than identifiers: blanks and "${" pass here but fail in validIdent. The case
  // with a NUL byte gives its length, 3, since a string built from the bare literal would end at
  // the NUL and test only "a".
  struct Case {
    std::string label;
    bool ok;
  } cases[] = {
      {"web", true},
      {"with blanks in it", true},
      {"\xC3\xA9t\xC3\xA9", true},         // non-ASCII letters
      {"${var.x}", true},                   // written with "$${" later
      {"\xF0\x9F\x98\x80", true},           // emoji
      {"a'b", true},
      {"", false},
      {"a\tb", false},
      {"a\"b", false},
      {"a\\b", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\xC2\x85", false},                 // U+0085, a C1 control
      {"\xFF", false},                      // not UTF-8
      {"\xED\xA0\x80", false},              // encoded surrogate
      {"\xC0\xAF", false},                  // overlong
  };
  for (const auto& c : cases) {
    Status s = validLabels({c.label});
    EXPECT_EQ(s.ok(), c.ok) << quote(c.label);
    if (!s.ok()) {
      EXPECT_EQ(s.error().sentinel, Sentinel::badName);
      EXPECT_EQ(s.error().message, "invalid identifier or label: label " + quote(c.label));
    }
  }
  // Two labels fail here, and the message must name the earlier one, the empty label, which shows
  // as a bare pair of quotes.
  Status s = validLabels({"ok", "", "a\"b"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "invalid identifier or label: label \"\"");
}

}  // namespace
}  // namespace tfh

namespace tfh {
namespace {

// The two "web" blocks share type and labels, so only an index tells them apart; just the second
// has ingress blocks. "aws_sg" holds a static ingress beside a dynamic one of the same name. Each
// block that a case finds starts with an attribute of distinct source text, so adding or
// reordering attributes here changes the expected strings below.
const char* kTwoWebs =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami = \"a\"\n"
    "}\n"
    "resource \"aws_instance\" \"web\" {\n"
    "  ami = \"b\"\n"
    "  ingress {\n    port = 1\n  }\n"
    "  ingress {\n    port = 2\n  }\n"
    "}\n"
    "resource \"aws_instance\" {\n  ami = \"one label\"\n}\n"
    "resource \"aws_sg\" \"x\" {\n"
    "  ingress {\n    port = 3\n  }\n"
    "  dynamic \"ingress\" {\n    for_each = []\n    content {}\n  }\n"
    "}\n";

// A missing index differs from index 0: without one, two matching blocks are ambiguous, while 0
// picks the first.
BlockAddr addrOf(std::string type, std::vector<std::string> labels, std::optional<int64_t> index = {},
                 std::optional<NestedAddr> block = {}) {
  BlockAddr a;
  a.type = std::move(type);
  a.labels = std::move(labels);
  a.index = index;
  a.block = std::move(block);
  return a;
}

TEST(EditAddress, Locate) {
  struct Case {
    const char* name;
    BlockAddr addr;
    Sentinel err;            // none: found
    std::string firstAttr;   // the source of the found block's first attribute
  } cases[] = {
      {"ambiguous without index", addrOf("resource", {"aws_instance", "web"}), Sentinel::ambiguous, ""},
      {"index 0", addrOf("resource", {"aws_instance", "web"}, 0), Sentinel::none, "ami = \"a\""},
      {"index 1", addrOf("resource", {"aws_instance", "web"}, 1), Sentinel::none, "ami = \"b\""},
      {"index 2", addrOf("resource", {"aws_instance", "web"}, 2), Sentinel::notFound, ""},
      {"index -1", addrOf("resource", {"aws_instance", "web"}, -1), Sentinel::notFound, ""},
      {"one label matches only one-label block", addrOf("resource", {"aws_instance"}), Sentinel::none,
       "ami = \"one label\""},
      {"no such block", addrOf("resource", {"aws_instance", "db"}), Sentinel::notFound, ""},
      {"type differs", addrOf("data", {"aws_instance", "web"}, 0), Sentinel::notFound, ""},
      {"nested index 1", addrOf("resource", {"aws_instance", "web"}, 1, NestedAddr{"ingress", 1}),
       Sentinel::none, "port = 2"},
      {"nested index 0", addrOf("resource", {"aws_instance", "web"}, 1, NestedAddr{"ingress", 0}),
       Sentinel::none, "port = 1"},
      {"nested out of range", addrOf("resource", {"aws_instance", "web"}, 1, NestedAddr{"ingress", 2}),
       Sentinel::notFound, ""},
      {"nested negative", addrOf("resource", {"aws_instance", "web"}, 1, NestedAddr{"ingress", -1}),
       Sentinel::notFound, ""},
      {"nested none of that name", addrOf("resource", {"aws_instance", "web"}, 0, NestedAddr{"ingress", 0}),
       Sentinel::notFound, ""},
      {"dynamic beside static", addrOf("resource", {"aws_sg", "x"}, {}, NestedAddr{"ingress", 0}),
       Sentinel::expression, ""},
  };
  const std::string text = kTwoWebs;
  for (const auto& c : cases) {
    auto b = locate(text, c.addr);
    // A failed lookup has no block to inspect, so the case ends once its sentinel matches.
    if (c.err != Sentinel::none) {
      ASSERT_FALSE(b.ok()) << c.name;
      EXPECT_EQ(b.error().sentinel, c.err) << c.name;
      continue;
    }
    ASSERT_TRUE(b.ok()) << c.name << ": " << b.error().message;
    ASSERT_FALSE((*b)[0].attrs.empty()) << c.name;
    // Ranges are half-open byte offsets into the whole text, not into the block. For "index 0" the
    // header line takes 32 bytes and the indent 2, so the attribute is [34, 43) and substr takes 9
    // bytes from 34.
    const Range r = (*b)[0].attrs[0].range;
    EXPECT_EQ(text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start)), c.firstAttr)
        << c.name;
    // The block's end lies one past its closing brace, before the newline.
    EXPECT_EQ(text[static_cast<size_t>((*b)[0].range.end) - 1], '}') << c.name;
  }
}

TEST(EditAddress, LocateRootAndParseErrors) {
  BlockAddr root;
  root.Root = true;
  // No block has this type, so the lookup succeeds only if Root makes locate disregard it.
  root.type = "ignored";
  const std::string vars = "region = \"eu\"\ncount  = 2\n";
  auto b = locate(vars, root);
  ASSERT_TRUE(b.ok());
  const Block& whole = (*b)[0];
  // The root counts as one block spanning the whole text, final newline included: 14 + 11 bytes
  // give {0, 25}.
  EXPECT_EQ(whole.range, (Range{0, static_cast<int64_t>(vars.size())}));
  ASSERT_EQ(whole.attrs.size(), 2u);
  EXPECT_EQ(whole.attrs[0].name, "region");
  EXPECT_EQ(whole.attrs[1].name, "count");
  EXPECT_TRUE(whole.blocks.empty());

  // The unclosed block has just the type and labels of the second address, yet the parse error
  // must win over any match, for the root and for a labelled block alike.
  for (const BlockAddr& a : {root, addrOf("resource", {"a", "b"})}) {
    auto bad = locate("resource \"a\" \"b\" {\n", a);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(errCode(bad.error()), "parse");
  }
}

TEST(EditAddress, Clean) {
  auto ok = clean("a = 1\n");
  ASSERT_TRUE(ok.ok());
  // Text that parses comes back byte for byte, without reformatting.
  EXPECT_EQ(*ok, "a = 1\n");
  for (const char* bad : {"a = \n", "r {\n", "a = \"x\n", "x = ${\n", "\xFF = 1\n"}) {
    auto r = clean(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().sentinel, Sentinel::notClean);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the diagnostic's own wording open.
    EXPECT_EQ(r.error().message.rfind("edit would produce invalid HCL: :", 0), 0u) << r.error().message;
  }
}

}  // namespace
}  // namespace tfh
