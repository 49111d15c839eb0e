// End-to-end tests of the four text-editing methods through the real binary:
// setAttribute, removeAttribute, appendBlock and appendImport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// One request and its expected answer. The request must not hold a real line break, since runCases
// separates requests by newlines; the \n inside the raw strings is a backslash and an n, which
// JSON decodes later.
struct Case {
  // Used only in failure messages, to tell which row went wrong.
  const char* name;
  std::string request;  // one line, without its line end
  std::string want;     // the response line, without its line end; a final
                        // "*" matches any rest (parser wording)
};

// A star counts only as the last character; anywhere else it is compared literally. With "ab*",
// both "ab" and "abc" match but "a" does not.
bool matches(const std::string& got, const std::string& want) {
  // The star is left out by taking size() - 1 bytes from each side. When `got` is shorter than
  // that, compare sees fewer bytes and reports a difference, so a truncated answer fails. The
  // empty check comes first because back() must not be called on an empty string.
  if (!want.empty() && want.back() == '*') return got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
  return got == want;
}

// Answers are paired with rows by position alone, not by id, so the service must write exactly one
// line per request and in the same order. The function has to return void because ASSERT_NE leaves
// it with a plain return.
void runCases(const std::vector<Case>& cases) {
  // All requests in one process, answered in order, one line each.
  std::string input;
  // The last request gets its newline too, so that every request is a complete line.
  for (const auto& c : cases) input += c.request + "\n";
  RunResult all = runService(input);
  // Refused requests are still answered on standard output, so even rows that want an error expect
  // status 0 and nothing on standard error. These checks do not stop the function, so the rows are
  // still compared when one of them fails.
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
  // Start of the first answer line not yet read.
  size_t pos = 0;
  for (const auto& c : cases) {
    size_t nl = all.out.find('\n', pos);
    // This has to stop the loop: with npos, the `nl + 1` below would wrap to 0 and the next row
    // would be compared with the first answer again.
    ASSERT_NE(nl, std::string::npos) << c.name << ": no response line";
    std::string line = all.out.substr(pos, nl - pos);
    // Steps over the newline. If the first answer is 10 bytes long, nl is 10 and the second answer
    // starts at 11.
    pos = nl + 1;
    // A mismatch does not end the loop, because the position has already moved on and the later
    // rows still line up with their answers.
    EXPECT_TRUE(matches(line, c.want)) << c.name << "\n got: " << line << "\nwant: " << c.want;
  }
  // After the last row, pos is just past its newline and equals the size only when nothing
  // follows. Two answers of 10 bytes end at 22; a third line would make the output longer and fail
  // here.
  EXPECT_EQ(pos, all.out.size()) << "extra output";
}

// A JSON string with its quotes included, ready to be put after "text":. It holds one literal
// attribute with a comment (ami) and one expression (type), so the same text serves both the edits
// that succeed and those refused as expressions.
const std::string kWeb = R"("resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  type = var.size\n}\n")";
// Finds the block in kWeb by type and labels. Rows that need an index or a nested block spell out
// their own address.
const std::string kWebAddr = R"({"type":"resource","labels":["aws_instance","web"]})";

// Setting an attribute replaces only its value, so the spacing and the comment on the line stay. A
// name not yet present is added as the last line of the block, and an existing expression is never
// overwritten but refused.
TEST(EditService, SetAttribute) {
  runCases({
      {"replace a literal, the comment stays",
       R"({"id":1,"method":"setAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr +
           R"(,"name":"ami","value":"ami-2"}})",
       R"({"id":1,"result":{"text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-2\" # base image\n  type = var.size\n}\n"}})"},
      {"add a number",
       R"({"id":2,"method":"setAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr +
           R"(,"name":"count_x","value":2.5}})",
       R"({"id":2,"result":{"text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  type = var.size\n  count_x = 2.5\n}\n"}})"},
      {"no block of that type",
       R"({"id":3,"method":"setAttribute","params":{"text":"a = 1\n","addr":{"type":"x"},"name":"a","value":"<b>&"}})",
       R"({"id":3,"error":{"code":"not_found","message":"block or attribute not found"}})"},
      {"expression refused",
       R"({"id":4,"method":"setAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr +
           R"(,"name":"type","value":"t3.micro"}})",
       R"({"id":4,"error":{"code":"expression","message":"attribute holds an expression; edit it in code"}})"},
      {"no value",
       R"({"id":5,"method":"setAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr + R"(,"name":"ami"}})",
       R"({"id":5,"error":{"code":"bad_value","message":"value must be a string, bool or number"}})"},
      {"array holding a number",
       R"({"id":6,"method":"setAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr +
           R"(,"name":"ami","value":["a",1]}})",
       R"({"id":6,"error":{"code":"bad_value","message":"value must be a string, bool or number"}})"},
      {"bad name",
       R"({"id":7,"method":"setAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr +
           R"(,"name":"a\"b","value":1}})",
       R"({"id":7,"error":{"code":"bad_name","message":"invalid identifier or label: \"a\\\"b\""}})"},
      {"ambiguous, then by index",
       R"({"id":8,"method":"setAttribute","params":{"text":"r \"a\" {\n  x = 1\n}\nr \"a\" {\n  x = 2\n}\n","addr":{"type":"r","labels":["a"]},"name":"x","value":true}})",
       R"({"id":8,"error":{"code":"ambiguous","message":"more than one block has this address; pass an index"}})"},
      {"second block by index",
       R"({"id":9,"method":"setAttribute","params":{"text":"r \"a\" {\n  x = 1\n}\nr \"a\" {\n  x = 2\n}\n","addr":{"type":"r","labels":["a"],"index":1},"name":"x","value":true}})",
       R"({"id":9,"result":{"text":"r \"a\" {\n  x = 1\n}\nr \"a\" {\n  x = true\n}\n"}})"},
      {"nested block, crlf kept",
       R"({"id":10,"method":"setAttribute","params":{"text":"r \"a\" {\r\n  ingress {\r\n    port = 1\r\n  }\r\n}\r\n","addr":{"type":"r","labels":["a"],"block":{"name":"ingress"}},"name":"cidr","value":"<all>"}})",
       R"({"id":10,"result":{"text":"r \"a\" {\r\n  ingress {\r\n    port = 1\r\n    cidr = \"\u003call\u003e\"\r\n  }\r\n}\r\n"}})"},
      {"dynamic nested block",
       R"({"id":11,"method":"setAttribute","params":{"text":"r \"a\" {\n  dynamic \"ingress\" {\n    for_each = []\n    content {\n    }\n  }\n}\n","addr":{"type":"r","labels":["a"],"block":{"name":"ingress","index":0}},"name":"x","value":1}})",
       R"({"id":11,"error":{"code":"expression","message":"attribute holds an expression; edit it in code"}})"},
      {"map keys edited one by one",
       R"({"id":12,"method":"setAttribute","params":{"text":"r \"a\" {\n  tags = {\n    Name = \"web\" # shown\n    Old  = \"x\"\n  }\n}\n","addr":{"type":"r","labels":["a"]},"name":"tags","value":{"Name":"web","Env":"prod"}}})",
       R"({"id":12,"result":{"text":"r \"a\" {\n  tags = {\n    Name = \"web\" # shown\n    Env = \"prod\"\n  }\n}\n"}})"},
      {"list both adding and removing",
       R"({"id":13,"method":"setAttribute","params":{"text":"r \"a\" {\n  l = [\"a\", \"b\"]\n}\n","addr":{"type":"r","labels":["a"]},"name":"l","value":["a","c"]}})",
       R"({"id":13,"error":{"code":"bad_value","message":"value must be a string, bool or number: add or remove, not both"}})"},
      {"single-line block",
       R"({"id":14,"method":"setAttribute","params":{"text":"r \"a\" { x = 1 }\n","addr":{"type":"r","labels":["a"]},"name":"y","value":1}})",
       R"({"id":14,"error":{"code":"parse","message":"cannot add attribute to single-line block"}})"},
      {"text that does not parse",
       R"({"id":15,"method":"setAttribute","params":{"text":"r \"a\" {\n","addr":{"type":"r","labels":["a"]},"name":"y","value":1}})",
       R"({"id":15,"error":{"code":"parse","message":":1,*)"},
      {"keys matched without regard to case",
       R"({"id":16,"method":"setAttribute","Params":{"TEXT":"r {\n}\n","ADDR":{"Type":"r"},"Name":"x","Value":"${v}"}})",
       R"({"id":16,"result":{"text":"r {\n  x = \"$${v}\"\n}\n"}})"},
  });
}

// Removal takes the whole line, including the comment after the value, and follows the same
// refusal of expressions as setting.
TEST(EditService, RemoveAttribute) {
  // kWeb has a single matching block, whose index is 0, so index 1 gives not_found (id 4), the
  // same answer as for a missing attribute (id 3).
  runCases({
      {"whole line with its comment",
       R"({"id":1,"method":"removeAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr + R"(,"name":"ami"}})",
       R"({"id":1,"result":{"text":"resource \"aws_instance\" \"web\" {\n  type = var.size\n}\n"}})"},
      {"expression refused",
       R"({"id":2,"method":"removeAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr + R"(,"name":"type"}})",
       R"({"id":2,"error":{"code":"expression","message":"attribute holds an expression; edit it in code"}})"},
      {"missing attribute",
       R"({"id":3,"method":"removeAttribute","params":{"text":)" + kWeb + R"(,"addr":)" + kWebAddr + R"(,"name":"nope"}})",
       R"({"id":3,"error":{"code":"not_found","message":"block or attribute not found"}})"},
      {"index out of range",
       R"({"id":4,"method":"removeAttribute","params":{"text":)" + kWeb +
           R"(,"addr":{"type":"resource","labels":["aws_instance","web"],"index":1},"name":"ami"}})",
       R"({"id":4,"error":{"code":"not_found","message":"block or attribute not found"}})"},
  });
}

// The new block goes to the end of the text, separated by a blank line unless the text is empty,
// and takes over the line endings already in use.
TEST(EditService, AppendBlock) {
  // In id 1 the text has no final newline, so one is added before the blank line. The attributes
  // arrive as bucket, acl, tags and are written sorted; acl is padded to the width of bucket,
  // while the multi-line tags is not aligned with them. In a label, "${y}" is escaped to "$${y}"
  // (id 3), but a quote is refused (id 4). A null attribute value is an error that names the
  // attribute (id 6).
  runCases({
      {"sorted, aligned, after a blank line",
       R"({"id":1,"method":"appendBlock","params":{"text":"a = 1","type":"resource","labels":["aws_s3_bucket","logs"],"attrs":{"bucket":"logs","acl":2,"tags":{"k":"v"}}}})",
       R"({"id":1,"result":{"text":"a = 1\n\nresource \"aws_s3_bucket\" \"logs\" {\n  acl    = 2\n  bucket = \"logs\"\n  tags = {\n    k = \"v\"\n  }\n}\n"}})"},
      {"empty file, no attributes",
       R"({"id":2,"method":"appendBlock","params":{"text":"","type":"locals"}})",
       R"({"id":2,"result":{"text":"locals {\n}\n"}})"},
      {"crlf file",
       R"({"id":3,"method":"appendBlock","params":{"text":"a = 1\r\n","type":"x","labels":["${y}"],"attrs":{"b":true}}})",
       R"({"id":3,"result":{"text":"a = 1\r\n\r\nx \"$${y}\" {\r\n  b = true\r\n}\r\n"}})"},
      {"label with a quote",
       R"({"id":4,"method":"appendBlock","params":{"text":"","type":"x","labels":["a\"b"]}})",
       R"({"id":4,"error":{"code":"bad_name","message":"invalid identifier or label: label \"a\\\"b\""}})"},
      {"bad type",
       R"({"id":5,"method":"appendBlock","params":{"text":"","type":""}})",
       R"({"id":5,"error":{"code":"bad_name","message":"invalid identifier or label: \"\""}})"},
      {"value of a wrong kind",
       R"({"id":6,"method":"appendBlock","params":{"text":"","type":"x","attrs":{"v":null}}})",
       R"({"id":6,"error":{"code":"bad_value","message":"attribute \"v\": value must be a string, bool or number"}})"},
  });
}

// The address is written as a reference and the id as a quoted string. An import for the same
// address is refused even when its id differs.
TEST(EditService, AppendImport) {
  // Addresses are compared without regard to spacing: "aws_instance . web" finds the import of
  // aws_instance.web, and the message repeats the address as the request spelled it (id 2). An
  // address of a single step, with a type but no name, is a bad_value (id 3).
  runCases({
      {"new import",
       R"({"id":1,"method":"appendImport","params":{"text":"resource \"aws_instance\" \"web\" {\n}\n","to":"aws_instance.web","id":"i-123"}})",
       R"({"id":1,"result":{"text":"resource \"aws_instance\" \"web\" {\n}\n\nimport {\n  id = \"i-123\"\n  to = aws_instance.web\n}\n"}})"},
      {"exists",
       R"({"id":2,"method":"appendImport","params":{"text":"import {\n  to = aws_instance.web\n  id = \"i-1\"\n}\n","to":"aws_instance . web","id":"i-2"}})",
       R"({"id":2,"error":{"code":"exists","message":"An import for aws_instance . web already exists"}})"},
      {"one step",
       R"({"id":3,"method":"appendImport","params":{"text":"","to":"aws_instance","id":"i"}})",
       R"({"id":3,"error":{"code":"bad_value","message":"value must be a string, bool or number: address \"aws_instance\""}})"},
  });
}

}  // namespace
}  // namespace tfh::e2e
