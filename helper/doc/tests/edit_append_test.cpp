/*
 * Runs AppendBlock and AppendImport over tables of inputs and compares the whole resulting text,
 * or the error flattened to one string by outcome, with the expected string. Each row starts from
 * its own text and makes one call, so rows share no state and their order does not matter.
 * Together they pin the sorting and alignment of attributes, the empty line before a new block,
 * the line-end style, escaping, and the errors for bad input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/doc/append_block.h"

namespace tfh {
namespace {

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

std::string outcome(const Result<std::string>& r) {
  if (r.ok()) return *r;
  return std::string(errCode(r.error())) + ": " + r.error().message;
}

// Keeps the pairs in the order given, so the sorted output expected below is AppendBlock's work:
// bucket and acl go in, and acl comes out first, padded to the width of bucket.
BlockAttrs consts(std::vector<std::pair<std::string, JsonValue>> kv) {
  BlockAttrs out;
  for (auto& [k, v] : kv) out.emplace_back(k, AttrValue(v));
  return out;
}

// What goes before the block depends on how the text ends: "a = 1\n" gets one empty line, "a = 1"
// first gets the line end it lacks, and an empty text gets nothing. Labels are written in NFC with
// interpolation openers doubled, so ${a} becomes $${a}.
TEST(EditAppend, AppendBlock) {
  struct Case {
    const char* name;
    std::string text;
    std::string type;
    std::vector<std::string> labels;
    BlockAttrs attrs;
    std::string want;
  } cases[] = {
      {"sorted and aligned", "a = 1\n", "resource", {"aws_s3_bucket", "logs"},
       consts({{"bucket", str("x")}, {"acl", JsonValue::makeNumber(2)}}),
       "a = 1\n\nresource \"aws_s3_bucket\" \"logs\" {\n  acl    = 2\n  bucket = \"x\"\n}\n"},
      {"no attributes", "a = 1\n", "locals", {}, {}, "a = 1\n\nlocals {\n}\n"},
      {"file without final line end", "a = 1", "x", {}, {}, "a = 1\n\nx {\n}\n"},
      {"empty file", "", "x", {"l"}, {}, "x \"l\" {\n}\n"},
      {"crlf file", "a = 1\r\n", "x", {}, consts({{"t", JsonValue::makeMap({{"k", str("v")}})}}),
       "a = 1\r\n\r\nx {\r\n  t = {\r\n    k = \"v\"\r\n  }\r\n}\r\n"},
      {"label with interpolation opener", "", "x", {"${a}"}, {}, "x \"$${a}\" {\n}\n"},
      {"label in NFC", "", "x", {"e\xCC\x81"}, {}, "x \"\xC3\xA9\" {\n}\n"},
      {"expression attribute written as given", "", "x", {},
       BlockAttrs{{"id", AttrValue(Expr{"aws_vpc.main.id"})}, {"n", AttrValue(JsonValue::makeBool(true))}},
       "x {\n  id = aws_vpc.main.id\n  n  = true\n}\n"},
      {"bad type", "", "1x", {}, {}, "bad_name: invalid identifier or label: \"1x\""},
      {"bad attribute name", "", "x", {}, consts({{"a b", str("1")}}),
       "bad_name: invalid identifier or label: \"a b\""},
      {"label with a quote", "", "x", {"a\"b"}, {}, "bad_name: invalid identifier or label: label \"a\\\"b\""},
      {"empty label", "", "x", {""}, {}, "bad_name: invalid identifier or label: label \"\""},
      {"value of a wrong kind", "", "x", {}, consts({{"v", JsonValue()}}),
       "bad_value: attribute \"v\": value must be a string, bool or number"},
      {"expression that does not parse", "", "x", {}, BlockAttrs{{"v", AttrValue(Expr{"a +"})}},
       "bad_value: value must be a string, bool or number: attribute \"v\": "},
      {"text that does not parse", "a = \n", "x", {}, {}, "not_clean: edit would produce invalid HCL: "},
  };
  for (const auto& c : cases) {
    std::string got = outcome(AppendBlock(c.text, c.type, c.labels, c.attrs));
    // A want ending in a blank is a message whose tail is left open, so only its start is
    // compared; rfind with position 0 can match nowhere else. Successful texts end in a line end
    // and are compared in full. A want must not be empty, because back() needs a character.
    if (c.want.back() == ' ') {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

// An address needs at least two steps, so aws_instance alone is refused like f(x) or an empty one.
// Blanks inside an existing address do not hide a conflict, and a different id does not lift it.
TEST(EditAppend, AppendImport) {
  struct Case {
    const char* name;
    std::string text;
    std::string to;
    std::string id;
    std::string want;
  } cases[] = {
      {"new import", "resource \"aws_instance\" \"web\" {\n}\n", "aws_instance.web", "i-123",
       "resource \"aws_instance\" \"web\" {\n}\n\nimport {\n  id = \"i-123\"\n  to = aws_instance.web\n}\n"},
      {"indexed address", "", "aws_instance.web[0]", "i-1", "import {\n  id = \"i-1\"\n  to = aws_instance.web[0]\n}\n"},
      {"module address", "", "module.a.aws_instance.b[\"k\"]", "x\"y",
       "import {\n  id = \"x\\\"y\"\n  to = module.a.aws_instance.b[\"k\"]\n}\n"},
      {"exists, written with blanks", "import {\n  to = aws_instance . web\n  id = \"i-1\"\n}\n", "aws_instance.web",
       "i-2", "exists: An import for aws_instance.web already exists"},
      {"another address is no conflict", "import {\n  to = aws_instance.db\n  id = \"i-1\"\n}\n",
       "aws_instance.web", "i-2",
       "import {\n  to = aws_instance.db\n  id = \"i-1\"\n}\n\nimport {\n  id = \"i-2\"\n  to = aws_instance.web\n}\n"},
      {"one step", "", "aws_instance", "i", "bad_value: value must be a string, bool or number: address \"aws_instance\""},
      {"not a traversal", "", "f(x)", "i", "bad_value: value must be a string, bool or number: address \"f(x)\""},
      {"empty address", "", "", "i", "bad_value: value must be a string, bool or number: address \"\""},
      {"file that does not parse", "resource {\n", "a.b", "i", "not_clean: edit would produce invalid HCL: "},
      {"id with interpolation opener", "", "a.b", "${x}", "import {\n  id = \"$${x}\"\n  to = a.b\n}\n"},
  };
  for (const auto& c : cases) {
    std::string got = outcome(AppendImport(c.text, c.to, c.id));
    if (c.want.back() == ' ') {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
  // Builds the error directly, so its code and wording are checked without a conflicting file.
  auto e = importExists("a.b");
  EXPECT_EQ(errCode(e), "exists");
  EXPECT_EQ(e.message, "An import for a.b already exists");
}

}  // namespace
}  // namespace tfh
