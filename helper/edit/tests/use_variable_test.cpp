// useVariable through Edit: the literal replaced by a variable reference,
// the variable declared with a free name, its type and default, and where
// it goes.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"
#include "helper/edit/use_variable.h"

namespace tfh {
namespace {

// Holds a number, a string, a bool and an expression. The value 2 appears twice and ami has a
// trailing comment, so an edit that hits the wrong attribute or loses the comment shows up in the
// comparison.
const std::string kMain =
    "resource \"aws_instance\" \"web\" {\n"
    "  count = 2\n"
    "  ami   = \"ami-1\" # base\n"
    "  size  = 2\n"
    "  ebs   = true\n"
    "  type  = var.t\n"
    "}\n";

// Builds an operation on the one resource of kMain. An empty file leaves the choice of target to
// the handler, which then uses variables.tf.
Op use(std::string name, std::string to, bool create, std::string file = "") {
  Op o;
  o.op = "useVariable";
  o.addr = "aws_instance.web";
  o.name = std::move(name);
  o.to = std::move(to);
  o.create = create;
  o.file = std::move(file);
  return o;
}

// The declaration as expected after formatting: indented, with the equals signs aligned, hence the
// padding after type. The default is passed as source text, so a string brings its own quotes.
std::string varBlock(std::string_view name, std::string_view type, std::string_view def) {
  return "variable \"" + std::string(name) + "\" {\n  type    = " + std::string(type) + "\n  default = " +
         std::string(def) + "\n}\n";
}

// Replaces the first match only, and from must occur in kMain, or replace throws. Callers pass
// "size  = 2" rather than "2", which would hit count first.
std::string withValue(std::string_view from, std::string_view to) {
  std::string s = kMain;
  s.replace(s.find(from), from.size(), to);
  return s;
}

// Each case lists the changed files only, in the order of the answer: the edited file first, then
// the one with the declaration. If both are the same file, it is listed once with both changes.
TEST(EditUseVariable, Changes) {
  // Looking up this name is ambiguous, but it must still count as taken, so the new variable
  // becomes size_2.
  const std::string twoSizes = "variable \"size\" {}\nvariable \"size\" {}\n";
  struct Case {
    std::string name;
    std::vector<File> files;
    Op op;
    std::vector<File> want;
    std::string addr;
  };
  std::vector<Case> cases = {
      {"number: a new variables.tf", {{"main.tf", kMain}}, use("size", "size", true),
       {{"main.tf", withValue("size  = 2", "size  = var.size")}, {"variables.tf", varBlock("size", "number", "2")}},
       "var.size"},
      {"string default as written, bool type", {{"main.tf", kMain}}, use("ami", "ami", true),
       {{"main.tf", withValue("\"ami-1\"", "var.ami")}, {"variables.tf", varBlock("ami", "string", "\"ami-1\"")}},
       "var.ami"},
      {"bool", {{"main.tf", kMain}}, use("ebs", "ebs", true),
       {{"main.tf", withValue("true", "var.ebs")}, {"variables.tf", varBlock("ebs", "bool", "true")}}, "var.ebs"},
      {"free name after size and size_2",
       {{"main.tf", kMain}, {"variables.tf", "variable \"size\" {}\nvariable \"size_2\" {}\n"}},
       use("size", "size", true),
       {{"main.tf", withValue("size  = 2", "size  = var.size_3")},
        {"variables.tf", "variable \"size\" {}\nvariable \"size_2\" {}\n\n" + varBlock("size_3", "number", "2")}},
       "var.size_3"},
      {"a name two variables share is taken", {{"main.tf", kMain}, {"v.tofu", twoSizes}},
       use("size", "size", true, "v.tf"),
       {{"main.tf", withValue("size  = 2", "size  = var.size_2")},
        {"v.tofu", twoSizes + "\n" + varBlock("size_2", "number", "2")}},
       "var.size_2"},
      {"a JSON-syntax variable takes the name too",
       {{"main.tf", kMain}, {"v.tf.json", R"({"variable": {"size": {}}})"}}, use("size", "size", true),
       {{"main.tf", withValue("size  = 2", "size  = var.size_2")}, {"variables.tf", varBlock("size_2", "number", "2")}},
       "var.size_2"},
      {"declared in the edited file", {{"main.tf", kMain}}, use("size", "size", true, "main.tf"),
       {{"main.tf", withValue("size  = 2", "size  = var.size") + "\n" + varBlock("size", "number", "2")}}, "var.size"},
      {"an existing variable, nothing declared", {{"main.tf", kMain}, {"v.tf", "variable \"s\" {}\n"}},
       use("size", "s", false), {{"main.tf", withValue("size  = 2", "size  = var.s")}}, "var.s"},
      {"CRLF in both files",
       {{"main.tf", "module \"m\" {\r\n  n = 3\r\n}\r\n"}, {"variables.tf", "# vars\r\n"}},
       [] {
         // The helper always addresses the instance of kMain, so the address is changed here to
         // reach the module.
         Op o = use("n", "n", true);
         o.addr = "module.m";
         return o;
       }(),
       {{"main.tf", "module \"m\" {\r\n  n = var.n\r\n}\r\n"},
        {"variables.tf", "# vars\r\n\r\nvariable \"n\" {\r\n  type    = number\r\n  default = 3\r\n}\r\n"}},
       "var.n"},
  };
  for (const Case& c : cases) {
    auto r = Edit(c.files, c.op);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    ASSERT_EQ(r->files.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(r->files[i].name, c.want[i].name) << c.name;
      EXPECT_EQ(r->files[i].text, c.want[i].text) << c.name;
    }
    // Checks only that addr is the first key and has the final name, which may carry a suffix; the
    // trailing comma shows that more keys follow.
    std::string head = "{\"addr\":\"" + c.addr + "\",";
    EXPECT_EQ(editResultJson(*r).substr(0, head.size()), head) << c.name;
  }
}

// Checks both code and message for each refusal.
TEST(EditUseVariable, Errors) {
  // The variable a is declared twice, so a reference to it without create cannot be resolved and
  // is reported as not found.
  std::vector<File> files = {{"main.tf", kMain}, {"v.tf", "variable \"a\" {}\nvariable \"a\" {}\n"}};
  struct Case {
    std::string name;
    std::vector<File> files;
    Op op;
    std::string code;
    std::string message;
  };
  Op noBlock = use("size", "x", true);
  // In kMain ebs is an attribute, not a nested block, so the path leads nowhere even though the
  // name exists.
  noBlock.block = NestedAddr{"ebs", 0};
  std::vector<Case> cases = {
      {"attribute missing", files, use("nope", "x", true), "not_found",
       "block or attribute not found: aws_instance.web.nope"},
      {"expression", files, use("type", "x", true), "expression",
       "attribute holds an expression; edit it in code: aws_instance.web.type"},
      {"bad variable name", files, use("size", "1x", true), "bad_name", "invalid identifier or label: \"1x\""},
      {"no such variable", files, use("size", "x", false), "not_found", "block or attribute not found: var.x"},
      {"an ambiguous variable is none", files, use("size", "a", false), "not_found",
       "block or attribute not found: var.a"},
      {"nested block missing", files, noBlock, "not_found", "block or attribute not found"},
      {"bad target file", files, use("size", "x", true, "../x.tf"), "bad_name",
       "invalid identifier or label: file \"../x.tf\""},
      {"a syntax error anywhere", {{"main.tf", kMain}, {"b.tf", "x {"}}, use("size", "x", true), "parse",
       "syntax error in b.tf line 1: fix it in code first"},
  };
  for (const Case& c : cases) {
    auto r = Edit(c.files, c.op);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(errCode(r.error()), c.code) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

// The raw text has no indentation or alignment, as the formatter runs later. An empty default
// leaves the line out; a default that is itself an empty string would arrive as two quote
// characters and be kept.
TEST(EditUseVariable, VariableText) {
  EXPECT_EQ(variableText("a", "string", "\"x\""), "variable \"a\" {\ntype = string\ndefault = \"x\"\n}");
  EXPECT_EQ(variableText("a", "string", ""), "variable \"a\" {\ntype = string\n}");
}

}  // namespace
}  // namespace tfh
