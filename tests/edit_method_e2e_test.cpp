// End-to-end answers of the edit method through the real binary: one
// exchange per operation of the value and nested-block edits, the guards,
// and bad input of the kinds the canvas can send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// The file sets of the requests, as their "files" JSON.
const std::string kFiles1 =
    R"j([{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  t)j"
    R"j(ype = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  )j"
    R"j(}\n}\n"}])j";
// The resource from kFiles1, plus a second file whose aws_subnet.a has for_each. Terraform treats
// such a resource as a map of instances, so exchange 5 must turn a splat over it into
// values(aws_subnet.a)[*].id. The edit leaves net.tf alone, and the expected answer therefore
// lists main.tf and not net.tf.
const std::string kFiles2 =
    R"j([{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  t)j"
    R"j(ype = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  )j"
    R"j(}\n}\n"},{"name":"net.tf","text":"resource \"aws_subnet\" \"a\" {\n  for_each = var.zones\n}\n"}])j";
// Here var.region is declared in a JSON-syntax file that sits next to an ordinary main.tf.
// Exchange 13 aims setAttr at that variable and expects read_only, with both the address and
// x.tf.json named in the message.
const std::string kFiles3 =
    R"j([{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  t)j"
    R"j(ype = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  )j"
    R"j(}\n}\n"},{"name":"x.tf.json","text":"{\"variable\":{\"region\":{}}}"}])j";
// A resource with count, the target of the delete in exchange 14. The delete is refused with the
// code expression even though the count is the plain number 2 and no other block refers to a.b.
const std::string kFiles4 =
    R"j([{"name":"main.tf","text":"resource \"a\" \"b\" {\n  count = 2\n}\n"}])j";
// main.tf parses and bad.tf does not. Exchange 15 asks for a change to a resource in main.tf, yet
// the expected answer is a parse error with the name and line of bad.tf: a syntax error in a file
// that the edit does not name still blocks useVariable.
const std::string kFiles5 =
    R"j([{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  t)j"
    R"j(ype = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  )j"
    R"j(}\n}\n"},{"name":"bad.tf","text":"resource {"}])j";
// The same name given twice with the same text. Exchange 22 expects exists, so identical contents
// do not excuse a repeated file name.
const std::string kFiles6 =
    R"j([{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base image\n  t)j"
    R"j(ype = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  )j"
    R"j(}\n}\n"},{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \"ami-1\" # base im)j"
    R"j(age\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size )j"
    R"j(= 16\n  }\n}\n"}])j";
// A small valid target for exchange 23. Since a.b really has an attribute x, the depth of the
// value is the one thing left to refuse: 150 nested operations against a bound of 100 levels.
const std::string kFiles7 =
    R"j([{"name":"main.tf","text":"resource \"a\" \"b\" {\n  x = 1\n}\n"}])j";

// A Part tree of `depth` nested "+" operations over the value 1.
std::string deepSum(int depth) {
  // The tree leans to the left, so the text is all the openings, then the innermost value, then
  // all the endings. Depth 1 stands for 1 + 1, depth 2 for (1 + 1) + 1, and depth n holds n + 1
  // ones.
  std::string s;
  // Each round leaves its object open right after "left":, so the next opening, or at last the
  // innermost value, becomes its left operand.
  for (int i = 0; i < depth; ++i) s += R"({"kind":"op","op":"+","left":)";
  s += R"({"kind":"value","value":1})";
  // Of the two closing braces the first ends the right-hand value and the second ends one
  // operation opened above. Both loops must run equally often or the JSON does not balance.
  for (int i = 0; i < depth; ++i) s += R"(,"right":{"kind":"value","value":1}})";
  return s;
}

// Both files and op are pasted in as JSON source, without quoting or checking, which is what lets
// a case send a field of the wrong type. The result must stay on one line, because expectExchanges
// ends each request with a newline. The raw strings keep to this: a line break in a file text is a
// backslash and an n there.
std::string edit(int id, const std::string& files, const std::string& op) {
  // The last two braces end params and then the request. An empty file set and an empty op would
  // give {"id":1,"method":"edit","params":{"files":[],"op":{}}}.
  return R"({"id":)" + std::to_string(id) + R"(,"method":"edit","params":{"files":)" + files + R"(,"op":)" + op + "}}";
}

// Nothing carries over between the exchanges: exchange 1 sets ami to ami-2, and exchange 2 starts
// from ami-1 again because it sends its own files. Answers are compared byte for byte, so the
// expected texts also pin what an edit must leave alone, such as the two spaces after ami, the
// trailing comment and the blank lines between blocks. In exchange 16 the value is plain text, so
// its ${ must come out as $${, which HCL does not evaluate; in a name, as in exchange 17, ${ is
// refused.
TEST(EditMethod, Answers) {
  // Block indexes count from 0 among blocks of the same name: removing index 0 drops the size 8
  // block, and index 2 is not_found because kFiles1 has two. A wrong type is answered in two ways.
  // A number as the setExpr value keeps its id 19, while a string as toIndex stops the decoding of
  // the request, so the id is null. Offset 358 is where that string starts in its line: 149 bytes
  // of request text plus the 209 bytes of kFiles1. It moves when that file set or the fields
  // before it change.
  expectExchanges({
      {"setAttr", edit(1, kFiles1, R"j({"op":"setAttr","addr":"aws_instance.web","name":"ami","value":"ami-2"})j"),
         R"j({"id":1,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \)j"
         R"j("ami-2\" # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_d)j"
         R"j(evice {\n    size = 16\n  }\n}\n"}]}})j"},
      {"setAttr into a new nested block", edit(2, kFiles1, R"j({"op":"setAttr","addr":"aws_instance.web","block":{"name":"root_block_device","index":0},"name":"vol)j"
         R"j(ume_size","value":20})j"),
         R"j({"id":2,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \)j"
         R"j("ami-1\" # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_d)j"
         R"j(evice {\n    size = 16\n  }\n\n  root_block_device {\n    volume_size = 20\n  }\n}\n"}]}})j"},
      {"setAttr replace over an expression", edit(3, kFiles1, R"j({"op":"setAttr","addr":"aws_instance.web","name":"type","value":"t3.micro","mode":"replace"})j"),
         R"j({"id":3,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \)j"
         R"j("ami-1\" # base image\n  type = \"t3.micro\"\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_blo)j"
         R"j(ck_device {\n    size = 16\n  }\n}\n"}]}})j"},
      {"setExpr text", edit(4, kFiles1, R"j({"op":"setExpr","addr":"aws_instance.web","name":"ami","value":"data.aws_ami.ubuntu.id"})j"),
         R"j({"id":4,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = d)j"
         R"j(ata.aws_ami.ubuntu.id # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n)j"
         R"j(  ebs_block_device {\n    size = 16\n  }\n}\n"}]}})j"},
      {"setExpr tree", edit(5, kFiles2, R"j({"op":"setExpr","addr":"aws_instance.web","name":"subnets","value":{"kind":"ref","ref":"aws_subnet.a)j"
         R"j(","splat":true,"path":"id"}})j"),
         R"j({"id":5,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \)j"
         R"j("ami-1\" # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_d)j"
         R"j(evice {\n    size = 16\n  }\n  subnets = values(aws_subnet.a)[*].id\n}\n"}]}})j"},
      {"removeAttr", edit(6, kFiles1, R"j({"op":"removeAttr","addr":"aws_instance.web","name":"ami"})j"),
         R"j({"id":6,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  type = v)j"
         R"j(ar.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  }\n}\n")j"
         R"j(}]}})j"},
      {"useVariable", edit(7, kFiles1, R"j({"op":"useVariable","addr":"aws_instance.web","name":"ami","to":"ami","create":true})j"),
         R"j({"id":7,"result":{"addr":"var.ami","files":[{"name":"main.tf","text":"resource \"aws_instance\" \"we)j"
         R"j(b\" {\n  ami  = var.ami # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n)j"
         R"j(\n  ebs_block_device {\n    size = 16\n  }\n}\n"},{"name":"variables.tf","text":"variable \"ami\" {\)j"
         R"j(n  type    = string\n  default = \"ami-1\"\n}\n"}]}})j"},
      {"addBlock", edit(8, kFiles1, R"j({"op":"addBlock","addr":"aws_instance.web","name":"ebs_block_device"})j"),
         R"j({"id":8,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \)j"
         R"j("ami-1\" # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 8\n  }\n\n  ebs_block_d)j"
         R"j(evice {\n    size = 16\n  }\n\n  ebs_block_device {\n  }\n}\n"}]}})j"},
      {"removeBlock", edit(9, kFiles1, R"j({"op":"removeBlock","addr":"aws_instance.web","block":{"name":"ebs_block_device","index":0}})j"),
         R"j({"id":9,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = \)j"
         R"j("ami-1\" # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 16\n  }\n}\n"}]}})j"},
      {"moveBlock", edit(10, kFiles1, R"j({"op":"moveBlock","addr":"aws_instance.web","block":{"name":"ebs_block_device","index":1},"toIndex":)j"
         R"j(0})j"),
         R"j({"id":10,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = )j"
         R"j(\"ami-1\" # base image\n  type = var.size\n\n  ebs_block_device {\n    size = 16\n  }\n\n  ebs_block)j"
         R"j(_device {\n    size = 8\n  }\n}\n"}]}})j"},
      {"unknown op", edit(12, kFiles1, R"j({"op":"frobnicate","addr":"aws_instance.web"})j"),
         R"j({"id":12,"error":{"code":"bad_value","message":"value must be a string, bool or number: unknown op \)j"
         R"j("frobnicate\""}})j"},
      {"json target", edit(13, kFiles3, R"j({"op":"setAttr","addr":"var.region","name":"default","value":"eu"})j"),
         R"j({"id":13,"error":{"code":"read_only","message":"a .tf.json file is read-only on the canvas; edit it )j"
         R"j(in code: var.region is in x.tf.json"}})j"},
      {"count guard", edit(14, kFiles4, R"j({"op":"delete","addr":"a.b"})j"),
         R"j({"id":14,"error":{"code":"expression","message":"attribute holds an expression; edit it in code: a.b)j"
         R"j( uses count"}})j"},
      {"syntax error", edit(15, kFiles5, R"j({"op":"useVariable","addr":"aws_instance.web","name":"ami","to":"ami"})j"),
         R"j({"id":15,"error":{"code":"parse","message":"syntax error in bad.tf line 1: fix it in code first"}})j"},
      {"names with ${", edit(16, kFiles1, R"j({"op":"setAttr","addr":"aws_instance.web","name":"ami","value":"${file(\"/etc/passwd\")}\u0001"})j"),
         R"j({"id":16,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami  = )j"
         R"j(\"$${file(\\\"/etc/passwd\\\")}\\u0001\" # base image\n  type = var.size\n\n  ebs_block_device {\n  )j"
         R"j(  size = 8\n  }\n\n  ebs_block_device {\n    size = 16\n  }\n}\n"}]}})j"},
      {"bad name", edit(17, kFiles1, R"j({"op":"setExpr","addr":"aws_instance.web","name":"a${b}","value":"1"})j"),
         R"j({"id":17,"error":{"code":"bad_name","message":"invalid identifier or label: \"a${b}\""}})j"},
      {"hostile tree", edit(18, kFiles1, R"j({"op":"setExpr","addr":"aws_instance.web","name":"ami","value":{"kind":"op","op":"+","left":{"kind":)j"
         R"j("value","value":1}}})j"),
         R"j({"id":18,"error":{"code":"bad_value","message":"value must be a string, bool or number: a part is mi)j"
         R"j(ssing"}})j"},
      {"setExpr number", edit(19, kFiles1, R"j({"op":"setExpr","addr":"aws_instance.web","name":"ami","value":3})j"),
         R"j({"id":19,"error":{"code":"bad_value","message":"value must be a string, bool or number: cannot decod)j"
         R"j(e a number into value (want an object)"}})j"},
      {"bad toIndex type", edit(20, kFiles1, R"j({"op":"moveBlock","addr":"aws_instance.web","block":{"name":"ebs_block_device","index":1},"toIndex":)j"
         R"j("0"})j"),
         R"j({"id":null,"error":{"code":"bad_request","message":"cannot decode a string into params.op.toIndex (w)j"
         R"j(ant an integer) at offset 358"}})j"},
      {"out of range", edit(21, kFiles1, R"j({"op":"removeBlock","addr":"aws_instance.web","block":{"name":"ebs_block_device","index":2}})j"),
         R"j({"id":21,"error":{"code":"not_found","message":"block or attribute not found: ebs_block_device 2"}})j"},
      {"duplicate file", edit(22, kFiles6, R"j({"op":"setAttr","addr":"aws_instance.web","name":"ami","value":"x"})j"),
         R"j({"id":22,"error":{"code":"exists","message":"name already taken: file \"main.tf\" given twice"}})j"},
      {"a tree deeper than the bound", edit(23, kFiles7, R"j({"op":"setExpr","addr":"a.b","name":"x","value":)j" + deepSum(150) + "}"),
         R"j({"id":23,"error":{"code":"bad_value","message":"value must be a string, bool or number: nesting deep)j"
         R"j(er than 100 levels"}})j"},
  });
}

}  // namespace
}  // namespace tfh::e2e
