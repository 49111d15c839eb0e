// delete, forget and the deletion of settings through Edit: what goes with
// the block, what is reported ("unresolved", "outputs"), and the refusals.
#include <gtest/gtest.h>

#include "helper/edit/tests/edit_cases.h"

namespace tfh {
namespace {

using testing::EditCase;
using testing::expectEdits;

// The cases pair this three-line target block with the text of the files that refer to it and run
// through expectEdits, which calls Edit and compares changed files, extra keys or the error. Tests
// join it with other text to put comments or an output around it in one file, so its final newline
// matters: without it, the text appended after it would run on from the closing brace.
const std::string kWeb =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami = \"x\"\n"
    "}\n";

// Each line holds the reference in a different position, and the expected "unresolved" numbers
// count lines here from 1: instance is 2, cond is 6, call is 8, the value of "ip" is 13 and that
// of "s" is 17. Adding or removing a line shifts the numbers in the delete and forget cases, so
// change them together.
const std::string kUses =
    "resource \"aws_eip\" \"e\" {\n"
    "  instance = aws_instance.web.id # the instance\n"
    "  three    = [a.b, aws_instance.web.id, c.d]\n"
    "  only     = [aws_instance.web.id]\n"
    "  tags     = { Name = \"x\", Web = aws_instance.web.arn }\n"
    "  cond     = var.on ? aws_instance.web.id : null\n"
    "  nested {\n"
    "    call = join(\",\", aws_instance.web[*].id)\n"
    "  }\n"
    "}\n"
    "\n"
    "output \"ip\" {\n"
    "  value = aws_instance.web.public_ip\n"
    "}\n"
    "\n"
    "output \"s\" {\n"
    "  value = \"${aws_instance.web.id}\"\n"
    "}\n"
    "\n"
    "moved {\n"
    "  from = aws_instance.old\n"
    "  to   = aws_instance.web\n"
    "}\n"
    "\n"
    "import {\n"
    "  to = aws_instance.web\n"
    "  id = \"i-1\"\n"
    "}\n";

// Where the reference is a whole attribute value, list element or object entry, it goes: the
// instance line with its trailing comment, one element of three, the sole element of only (leaving
// an empty list), and the Web entry. Output "ip" goes as a block with one neighbouring blank line.
// A reference inside a conditional, a call or a template stays as written, since cutting it out
// would change or break the surrounding expression.
const std::string kUsesAfter =
    "resource \"aws_eip\" \"e\" {\n"
    "  three    = [a.b, c.d]\n"
    "  only     = []\n"
    "  tags     = { Name = \"x\" }\n"
    "  cond     = var.on ? aws_instance.web.id : null\n"
    "  nested {\n"
    "    call = join(\",\", aws_instance.web[*].id)\n"
    "  }\n"
    "}\n"
    "\n"
    "output \"s\" {\n"
    "  value = \"${aws_instance.web.id}\"\n"
    "}\n"
    "\n";  // the blank line before the moved block: the moved and import blocks' spans overlap there

// The mode is a free string so that a case can also pass one that must be refused, such as "drop".
// Fields not set here keep the defaults of Op.
Op del(std::string addr, std::string mode = "delete") {
  Op o;
  o.op = "delete";
  o.addr = std::move(addr);
  o.mode = std::move(mode);
  return o;
}

// Builds the expected "unresolved" text by hand, so it must match the answer byte for byte: no
// spaces, file before line, entries in the given order. File names go in unescaped, so use none
// with quotes or backslashes. An empty list gives "[]".
std::string locs(std::initializer_list<std::pair<const char*, int>> l) {
  std::string s = "[";
  for (const auto& [f, n] : l) {
    // The string starts as "[", so a size above 1 means an entry is already there and needs a
    // comma after it.
    if (s.size() > 1) s += ",";
    s += "{\"file\":\"" + std::string(f) + "\",\"line\":" + std::to_string(n) + "}";
  }
  return s + "]";
}

// Delete edits the references it can cut out and reports the rest, while forget leaves them in
// place and reports them. Both drop the moved and import blocks naming the resource, and those
// lines appear in neither report.
TEST(EditDelete, ResourceAndItsReferences) {
  // Takes exactly the place of the target block, so the comments before and after it stay. These
  // are LF line ends; the CRLF case spells the same block out with its own.
  const std::string forgotten =
      "removed {\n  from = aws_instance.web\n\n  lifecycle {\n    destroy = false\n  }\n}\n";
  expectEdits({
      {"the block, the references that are nothing but it, the moved and import blocks naming it",
       {{"web.tf", kWeb}, {"uses.tf", kUses}},
       del("aws_instance.web"),
       {{"web.tf", ""}, {"uses.tf", kUsesAfter}},
       {{"outputs", R"(["ip","s"])"}, {"unresolved", locs({{"uses.tf", 6}, {"uses.tf", 8}, {"uses.tf", 17}})}}},
      {"an output that names it in another attribute goes as a whole, unreported",
       {{"main.tf", kWeb + "\noutput \"o\" {\n  value       = aws_instance.web.id\n  description = \"${aws_instance.web.id}\"\n}\n"}},
       del("aws_instance.web"),
       {{"main.tf", ""}},
       {{"outputs", R"(["o"])"}}},
      {"forget: a removed block in its place, every reference reported, none edited",
       {{"web.tf", "# keep\n" + kWeb + "\n# after\n"}, {"uses.tf", kUses}},
       del("aws_instance.web", "forget"),
       {{"web.tf", "# keep\n" + forgotten + "\n# after\n"}, {"uses.tf", kUses.substr(0, kUses.find("moved {"))}},
       {{"outputs", R"(["ip","s"])"},
        {"unresolved", locs({{"uses.tf", 2}, {"uses.tf", 3}, {"uses.tf", 4}, {"uses.tf", 5}, {"uses.tf", 6},
                             {"uses.tf", 8}, {"uses.tf", 13}, {"uses.tf", 17}})}}},
      {"forget in a CRLF file",
       {{"web.tf", "resource \"aws_instance\" \"web\" {\r\n  ami = \"x\"\r\n}\r\n"}},
       del("aws_instance.web", "forget"),
       {{"web.tf", "removed {\r\n  from = aws_instance.web\r\n\r\n  lifecycle {\r\n    destroy = false\r\n  }\r\n}\r\n"}}},
      {"a data source is deleted, its references cleaned",
       {{"main.tf", "data \"aws_ami\" \"u\" {\n}\n\nresource \"aws_instance\" \"w\" {\n  ami = data.aws_ami.u.id\n  x   = 1\n}\n"}},
       del("data.aws_ami.u"),
       {{"main.tf", "resource \"aws_instance\" \"w\" {\n  x   = 1\n}\n"}}},
      {"forget of a data source", {{"main.tf", "data \"aws_ami\" \"u\" {\n}\n"}}, del("data.aws_ami.u", "forget"), {}, {},
       "bad_value: value must be a string, bool or number: mode \"forget\""},
      {"another mode", {{"web.tf", kWeb}}, del("aws_instance.web", "drop"), {}, {},
       "bad_value: value must be a string, bool or number: mode \"drop\""},
      {"count", {{"web.tf", "resource \"aws_instance\" \"web\" {\n  for_each = {}\n  count = 1\n}\n"}},
       del("aws_instance.web"), {}, {},
       "expression: attribute holds an expression; edit it in code: aws_instance.web uses count"},
      {"a .tf.json file that mentions it", {{"web.tf", kWeb}, {"x.tf.json", R"({"output":{"o":{"value":"${aws_instance.web2.id}"}}})"}},
       del("aws_instance.web"), {}, {},
       "read_only: a .tf.json file is read-only on the canvas; edit it in code: x.tf.json mentions aws_instance.web"},
      {"a module", {{"m.tf", "module \"m\" {\n  source = \"./m\"\n}\n"}}, del("module.m"), {}, {},
       "bad_value: value must be a string, bool or number: module.m edits only its arguments"},
      {"nothing there", {{"web.tf", kWeb}}, del("aws_instance.nope"), {}, {}, "not_found: block or attribute not found"},
  });
}

// Settings differ from resources in that their uses are reported but left alone, even where the
// reference is the entire value.
TEST(EditDelete, Settings) {
  // The expected text starts directly at "other", so the blank line between the two blocks must go
  // along with the first.
  const std::string vars = "variable \"region\" {\n  type = string\n}\n\nvariable \"other\" {\n}\n";
  const std::string uses = "provider \"aws\" {\n  region = var.region\n}\n\nlocals {\n  r = \"${var.region}-x\"\n}\n";
  const std::string locals2 = "locals {\n  a = 1\n  b = local.a + 1 # uses a\n}\n";
  // An error row leaves the expected files and extra keys empty, as expectEdit returns after
  // comparing the error. Removing the only local takes the whole block, so no empty locals block
  // remains, but the comment above it is kept.
  expectEdits({
      {"a variable: the block goes, every use reported, none edited",
       {{"variables.tf", vars}, {"main.tf", uses}},
       del("var.region"),
       {{"variables.tf", "variable \"other\" {\n}\n"}},
       {{"unresolved", locs({{"main.tf", 2}, {"main.tf", 6}})}}},
      {"one local of two: only its line goes; a use in the same block is reported",
       {{"main.tf", locals2}},
       del("local.a"),
       {{"main.tf", "locals {\n  b = local.a + 1 # uses a\n}\n"}},
       {{"unresolved", locs({{"main.tf", 3}})}}},
      {"the only local: the whole block", {{"main.tf", "# l\nlocals {\n  a = 1\n}\n"}}, del("local.a"),
       {{"main.tf", "# l\n"}}},
      {"an output", {{"o.tf", "output \"x\" {\n  value = 1\n}\n"}}, del("output.x"), {{"o.tf", ""}}},
      {"forget of an output", {{"o.tf", "output \"x\" {\n  value = 1\n}\n"}}, del("output.x", "forget"), {}, {},
       "bad_value: value must be a string, bool or number: mode \"forget\""},
  });
}

}  // namespace
}  // namespace tfh
