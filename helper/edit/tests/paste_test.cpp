// paste through Edit: free names, references among the pasted blocks,
// unique cloud-side names, where the copies go, and "names".
#include <gtest/gtest.h>

#include "helper/edit/tests/edit_cases.h"

namespace tfh {
namespace {

using testing::EditCase;
using testing::expectEdits;

// With after false the copies go to the end of the named file. With after true a copy follows the
// block it was taken from, even in another file, and the named file receives just the blocks that
// have no source in the set.
Op pasteOp(std::string text, std::string file, bool after = false) {
  Op o;
  o.op = "paste";
  o.file = std::move(file);
  o.text = std::move(text);
  o.after = after;
  return o;
}

// Serves both as a file's content and as pasted text, so that pasting it beside itself forces a
// clash. The bucket name ends in the label, which lets the cases check that my-logs turns into
// my-logs_2 together with the label. Expected texts are appended straight to it, so the final line
// break has to stay.
const std::string kLogs = "resource \"aws_s3_bucket\" \"logs\" {\n  bucket = \"my-logs\"\n}\n";

// A row holds its name, the files before, the operation, the changed files, the extra results and,
// for a refusal, the error code and message joined by a colon. The names entry maps pasted
// addresses to the ones they got, including those that kept their name.
TEST(EditPaste, Cases) {
  // There is no plain web here, yet a pasted web_3 must not fall back to it or grow into web_3_2:
  // counting runs on the base web, 2 and 3 are taken, so the copy is web_4.
  const std::string webs =
      "resource \"aws_security_group\" \"web_2\" {\n}\n\nresource \"aws_security_group\" \"web_3\" {\n}\n";
  // The instance refers to the data source and the module that come later in the text, so new
  // names have to be settled before references are rewritten. aws_vpc.main is not among the pasted
  // blocks and must stay as written. The leading comment and the variable are absent from the
  // result.
  const std::string group =
      "# copied\n"
      "resource \"aws_subnet\" \"a\" {\n  vpc_id = aws_vpc.main.id\n}\n"
      "variable \"dropped\" {}\n"
      "resource \"aws_instance\" \"i\" {\n  subnet_id = aws_subnet.a.id\n  ami       = data.aws_ami.u.id\n"
      "  tags      = { x = \"${module.vpc.id}\" }\n}\n"
      "data \"aws_ami\" \"u\" {\n}\n"
      "module \"vpc\" {\n  source = \"./vpc\"\n}\n";
  // Takes the names of the subnet, the data source and the module but not of the instance, which
  // therefore keeps its label while its references change. The module's source ./vpc also ends in
  // the label, yet it must not get a suffix.
  const std::string taken =
      "resource \"aws_subnet\" \"a\" {\n}\n\ndata \"aws_ami\" \"u\" {\n}\n\nmodule \"vpc\" {\n  source = \"./vpc\"\n}\n";
  expectEdits({
      {"a taken bucket: _2 on the block and on its cloud-side name",
       {{"main.tf", kLogs}},
       pasteOp("resource \"aws_s3_bucket\" \"logs\" { bucket = \"my-logs\" }", "main.tf"),
       {{"main.tf", kLogs + "\nresource \"aws_s3_bucket\" \"logs_2\" { bucket = \"my-logs_2\" }\n"}},
       {{"names", R"({"aws_s3_bucket.logs":"aws_s3_bucket.logs_2"})"}}},
      {"web_3 counted on from the base; its name suffix follows",
       {{"main.tf", webs}},
       pasteOp("resource \"aws_security_group\" \"web_3\" {\n  name = \"app-web_3\"\n}\n", "main.tf"),
       {{"main.tf", webs + "\nresource \"aws_security_group\" \"web_4\" {\n  name = \"app-web_4\"\n}\n"}},
       {{"names", R"({"aws_security_group.web_3":"aws_security_group.web_4"})"}}},
      {"references among the pasted blocks follow them, others stay, other blocks dropped",
       {{"main.tf", taken}},
       pasteOp(group, "main.tf"),
       {{"main.tf", taken +
                        "\nresource \"aws_subnet\" \"a_2\" {\n  vpc_id = aws_vpc.main.id\n}\n"
                        "\nresource \"aws_instance\" \"i\" {\n  subnet_id = aws_subnet.a_2.id\n  ami       = data.aws_ami.u_2.id\n"
                        "  tags      = { x = \"${module.vpc_2.id}\" }\n}\n"
                        "\ndata \"aws_ami\" \"u_2\" {\n}\n"
                        "\nmodule \"vpc_2\" {\n  source = \"./vpc\"\n}\n"}},
       {{"names", R"({"aws_instance.i":"aws_instance.i","aws_subnet.a":"aws_subnet.a_2","data.aws_ami.u":"data.aws_ami.u_2","module.vpc":"module.vpc_2"})"}}},
      {"after: the copy goes after its source in its own file; a missing source to the target's end",
       {{"a.tf", "# a\n" + kLogs + "# tail\n"}, {"b.tf", ""}},
       pasteOp(kLogs + "resource \"aws_s3_bucket\" \"new\" {\n}\n", "b.tf", true),
       {{"a.tf", "# a\n" + kLogs + "\nresource \"aws_s3_bucket\" \"logs_2\" {\n  bucket = \"my-logs_2\"\n}\n# tail\n"},
        {"b.tf", "resource \"aws_s3_bucket\" \"new\" {\n}\n"}},
       {{"names", R"({"aws_s3_bucket.logs":"aws_s3_bucket.logs_2","aws_s3_bucket.new":"aws_s3_bucket.new"})"}}},
      {"a CRLF paste into a CRLF file: one empty line between the blocks",
       {{"main.tf", "# x\r\n"}},
       pasteOp("resource \"a\" \"b\" {\r\n}\r\nresource \"a\" \"c\" {\r\n}\r\n", "main.tf"),
       {{"main.tf", "# x\r\n\r\nresource \"a\" \"b\" {\r\n}\r\n\r\nresource \"a\" \"c\" {\r\n}\r\n"}},
       {{"names", R"({"a.b":"a.b","a.c":"a.c"})"}}},
      {"a new file", {}, pasteOp(kLogs, "new.tf"), {{"new.tf", kLogs}},
       {{"names", R"({"aws_s3_bucket.logs":"aws_s3_bucket.logs"})"}}},
      {"a name taken in a .tf.json file",
       {{"main.tf", ""}, {"x.tf.json", R"({"resource":{"aws_s3_bucket":{"logs":{}}}})"}},
       pasteOp(kLogs, "main.tf"),
       {{"main.tf", "resource \"aws_s3_bucket\" \"logs_2\" {\n  bucket = \"my-logs_2\"\n}\n"}},
       {{"names", R"({"aws_s3_bucket.logs":"aws_s3_bucket.logs_2"})"}}},
      {"into a file that is no configuration", {}, pasteOp(kLogs, "notes.txt"), {}, {},
       "bad_name: invalid identifier or label: file \"notes.txt\""},
      {"into a .tf.json file", {{"x.tf.json", "{}"}}, pasteOp(kLogs, "x.tf.json"), {}, {},
       "read_only: a .tf.json file is read-only on the canvas; edit it in code: x.tf.json"},
      {"only a variable", {{"main.tf", ""}}, pasteOp("variable \"v\" {}\n", "main.tf"), {}, {},
       "bad_value: value must be a string, bool or number: no resource, data or module block to paste"},
      {"text that does not parse", {{"main.tf", ""}}, pasteOp("\nresource \"a\" {\n", "main.tf"), {}, {},
       "parse: syntax error in the pasted text line 2"},
      {"a broken file in the set", {{"bad.tf", "{"}}, pasteOp(kLogs, "main.tf"), {}, {},
       "parse: syntax error in bad.tf line 1: fix it in code first"},
  });
}

}  // namespace
}  // namespace tfh
