// setVar through Edit: a variable's value written in the kind it has or is
// declared with, removed, and refused when it cannot be written safely.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"
#include "helper/edit/set_var.h"
#include "helper/edit/tests/edit_expect.h"

namespace tfh {
namespace {

// Holds a string, a number, a bool and an expression, none of them declared in the set, so their
// kind must come from the present value. New settings are expected right after the last line,
// which needs its final line break.
const std::string kVars =
    "# values for dev\n"
    "region  = \"us-east-1\"\n"
    "count   = 2\n"
    "enabled = true\n"
    "tags    = { a = \"b\" } # code\n";

// The variables declared here are absent from dev.tfvars, so the declared type decides how their
// first value is written. The JSON and text files are there to be refused as targets.
const std::vector<File> kSet = {
    {"variables.tf",
     "variable \"names\" {\n  type = list(string)\n}\n\n"
     "variable \"size\" {\n  type = number\n}\n\n"
     "variable \"flag\" {\n  type = bool\n}\n\n"
     "variable \"label\" {\n  type = string\n}\n"},
    {"broken.tf", "resource {"},  // a broken file holds nothing back
    {"dev.tfvars", kVars},
    {"win.tfvars", "a = 1\r\n"},
    {"prod.tfvars.json", "{\"region\": \"eu\"}"},
    {"notes.txt", "x = 1\n"},
};

// The value arrives as a string, the text a user typed, and the edit works out what to write from
// it. An absent value means removal, so the argument has no default and a removal must be spelled
// out.
Op varOp(std::string file, std::string name, std::optional<JsonValue> value) {
  Op o;
  o.op = "setVar";
  o.file = std::move(file);
  o.name = std::move(name);
  o.value = std::move(value);
  return o;
}

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

// Covers the ways the kind is found. region is a string in the file, so 42 is written in quotes;
// names is declared as a list, so its text is written as code; n is neither present nor declared,
// so the look of 3 makes it a number.
TEST(EditSetVar, Changes) {
  struct Case {
    std::string name;
    Op op;
    std::string want;  // the file's whole new text
  };
  // Numbers keep the spelling that was typed, so -3.5e2 does not turn into -350, while the spaces
  // around a piece of code are dropped. Text for a string is escaped: quotes get a backslash and
  // ${ becomes $${, which keeps it from being read as a template.
  std::vector<Case> cases = {
      {"a string stays a string", varOp("dev.tfvars", "region", str("eu-west-1")),
       "# values for dev\nregion  = \"eu-west-1\"\ncount   = 2\nenabled = true\ntags    = { a = \"b\" } # code\n"},
      {"typing a number for a string writes the quoted string", varOp("dev.tfvars", "region", str("42")),
       "# values for dev\nregion  = \"42\"\ncount   = 2\nenabled = true\ntags    = { a = \"b\" } # code\n"},
      {"a number", varOp("dev.tfvars", "count", str("-3.5e2")),
       "# values for dev\nregion  = \"us-east-1\"\ncount   = -3.5e2\nenabled = true\ntags    = { a = \"b\" } # code\n"},
      {"a bool", varOp("dev.tfvars", "enabled", str("false")),
       "# values for dev\nregion  = \"us-east-1\"\ncount   = 2\nenabled = false\ntags    = { a = \"b\" } # code\n"},
      {"a declared list is added as code", varOp("dev.tfvars", "names", str(" [\"a\", \"b\"] ")),
       kVars + "names = [\"a\", \"b\"]\n"},
      {"code may call functions", varOp("dev.tfvars", "names", str("split(\",\", \"a,b\")")),
       kVars + "names = split(\",\", \"a,b\")\n"},
      {"a declared string takes any text quoted", varOp("dev.tfvars", "label", str("true")),
       kVars + "label = \"true\"\n"},
      {"undeclared: a number", varOp("dev.tfvars", "n", str("3")), kVars + "n = 3\n"},
      {"undeclared: a bool", varOp("dev.tfvars", "b", str("true")), kVars + "b = true\n"},
      {"undeclared: a string, escaped", varOp("dev.tfvars", "s", str("hello \"${x}\"")),
       kVars + "s = \"hello \\\"$${x}\\\"\"\n"},
      {"undeclared: Inf is a string, not a reference", varOp("dev.tfvars", "s", str("Inf")), kVars + "s = \"Inf\"\n"},
      {"a non-string value counts as the empty text", varOp("dev.tfvars", "s", JsonValue::makeNumber(5)),
       kVars + "s = \"\"\n"},
      {"removal, even of an expression", varOp("dev.tfvars", "tags", std::nullopt),
       "# values for dev\nregion  = \"us-east-1\"\ncount   = 2\nenabled = true\n"},
      {"the same value: the file comes back unchanged", varOp("dev.tfvars", "count", str("2")), kVars},
      {"CRLF kept", varOp("win.tfvars", "b", str("x")), "a = 1\r\nb = \"x\"\r\n"},
  };
  // Also expects one returned file for the row that sets the same value, there with its text
  // unchanged.
  for (const Case& c : cases) edittest::expectOneFile(c.name, Edit(kSet, c.op), c.op.file, c.want);
}

// A refusal depends on the kind too: the same sort of text that is fine for a string is rejected
// where a number or a bool is needed.
TEST(EditSetVar, Errors) {
  struct Case {
    std::string name;
    Op op;
    std::string code;
    std::string message;
  };
  // size and flag are not in dev.tfvars, so their rows show that the declared type is checked as
  // strictly as the type of a present value. Bools must be spelled exactly true or false, so True
  // is refused. For a list the text has to parse and must not refer to a variable, since a
  // variable file has none to offer.
  std::vector<Case> cases = {
      {"no such file", varOp("qa.tfvars", "region", str("x")), "not_found", "block or attribute not found: qa.tfvars"},
      {"not a variable file", varOp("notes.txt", "x", str("2")), "not_found", "block or attribute not found: notes.txt"},
      {"JSON syntax is read-only", varOp("prod.tfvars.json", "region", str("x")), "read_only",
       "a .tf.json file is read-only on the canvas; edit it in code: prod.tfvars.json"},
      {"an expression is not overwritten", varOp("dev.tfvars", "tags", str("{}")), "expression",
       "attribute holds an expression; edit it in code: tags"},
      {"not a number", varOp("dev.tfvars", "count", str("abc")), "bad_value",
       "value must be a string, bool or number: \"abc\" is not a number"},
      {"Inf is not a number here", varOp("dev.tfvars", "size", str("Inf")), "bad_value",
       "value must be a string, bool or number: \"Inf\" is not a number"},
      {"a hex number is not one", varOp("dev.tfvars", "count", str("0x10")), "bad_value",
       "value must be a string, bool or number: \"0x10\" is not a number"},
      {"not a bool", varOp("dev.tfvars", "enabled", str("yes")), "bad_value",
       "value must be a string, bool or number: \"yes\" is not true or false"},
      {"a declared bool", varOp("dev.tfvars", "flag", str("True")), "bad_value",
       "value must be a string, bool or number: \"True\" is not true or false"},
      {"code referring to a variable", varOp("dev.tfvars", "names", str("[var.x]")), "bad_value",
       "value must be a string, bool or number: \"[var.x]\" is not a literal value"},
      {"code that does not parse", varOp("dev.tfvars", "names", str("[\"a\",")), "bad_value",
       "value must be a string, bool or number: \"[\\\"a\\\",\" is not a literal value"},
      {"removing a setting that is not there", varOp("dev.tfvars", "nope", std::nullopt), "not_found",
       "block or attribute not found"},
  };
  for (const Case& c : cases) edittest::expectError(c.name, Edit(kSet, c.op), c.code, c.message);
}

TEST(EditSetVar, NumberText) {
  // A minus sign, a fraction and an exponent in either case are allowed, and so is a negative
  // zero.
  for (const char* yes : {"0", "42", "-1", "1.5", "1e5", "2.5E-3", "-0.0"}) EXPECT_TRUE(isNumberText(yes)) << yes;
  // Several of these would pass a C library conversion such as strtod, which accepts leading
  // spaces, a plus sign, hex, Inf and NaN, so a successful conversion is not enough. 1e400 has a
  // valid form but lies beyond the largest double, about 1.8e308. A point needs digits on both
  // sides, and an exponent needs digits after it.
  for (const char* no : {"", " 1", "1 ", "+1", ".5", "1.", "Inf", "NaN", "-Inf", "0x1A", "1_000", "1e400", "1e", "- x"}) {
    EXPECT_FALSE(isNumberText(no)) << no;
  }
}

}  // namespace
}  // namespace tfh
