// End-to-end answers of the edit method for the edge, placement, variable
// and backend operations through the real binary: connect, disconnect,
// reparent, setVar (with env showing the value, masked) and setBackend, with
// their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// The file set of the edge and placement exchanges, as the request spells it.
const std::string kEdgeFiles =
    R"j([{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami       = \"ami-1\" # image\)j"
    R"j(n  subnet_id = aws_subnet.a.id\n\n  vpc_security_group_ids = [aws_security_group.a.id]\n}\n"},{")j"
    R"j(name":"net.tf","text":"resource \"aws_subnet\" \"a\" {\n}\n\nresource \"aws_subnet\" \"b\" {\n}\)j"
    R"j(n\nresource \"aws_security_group\" \"a\" {\n}\n\nresource \"aws_security_group\" \"b\" {\n}\n\nr)j"
    R"j(esource \"aws_s3_bucket\" \"logs\" {\n}\n"}])j";

// An edit request over kEdgeFiles.
std::string edgeEdit(int id, const std::string& op) {
  // Both inserted texts must already be JSON, since nothing is escaped here: kEdgeFiles is a whole
  // array and `op` a whole object. The closing braces end params and then the request, so
  // edgeEdit(8, X) gives {"id":8,"method":"edit","params":{"files":[...],"op":X}}. The id must
  // match the one in the row's expected answer. In kEdgeFiles the pieces are cut at arbitrary
  // places, even between a backslash and its n; they form one JSON escape again only when joined,
  // so no character may be added or lost at a seam.
  return "{\"id\":" + std::to_string(id) + R"j(,"method":"edit","params":{"files":)j" + kEdgeFiles + ",\"op\":" + op + "}}";
}

// A successful edit returns the full text of changed files only, which is why net.tf never appears
// in the edge answers and connecting an existing edge gives an empty list. What connect does
// depends on the attribute: a list gains an element (id 1), a single reference is replaced (id 2).
// Disconnecting the last element leaves [] in place (id 5). The reparent requests name no
// attribute, yet they change subnet_id, the attribute that place gives for an instance in a
// subnet; an empty "to" removes that line (id 8). Refusals carry an error code and no files.
TEST(EditMethod, EdgesVariablesBackend) {
  // Each request brings its own files, so nothing carries over: id 16 spells out the password line
  // that id 15 produced. The value of setVar is text, read by the variable's kind: zones is
  // declared as a list and gets one, while count is undeclared but holds 2, so "two" is refused.
  // Leaving the value out removes the line. In setBackend, null drops an attribute and unnamed
  // ones stay (id 18). The last request fails while being decoded, so its answer has id null;
  // offset 90 is the zero-based position of the quote opening "bucket", and changing the length of
  // anything before it moves the number.
  expectExchanges({
      {"connect into a list",
       edgeEdit(1, R"j({"op":"connect","from":"aws_instance.web","to":"aws_security_group.b","attr":"vpc_security_group_ids"})j"),
       R"j({"id":1,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami     )j"
       R"j(  = \"ami-1\" # image\n  subnet_id = aws_subnet.a.id\n\n  vpc_security_group_ids = [aws_security_gro)j"
       R"j(up.a.id, aws_security_group.b.id]\n}\n"}]}})j"},
      {"connect replaces a single reference",
       edgeEdit(2, R"j({"op":"connect","from":"aws_instance.web","to":"aws_subnet.b","attr":"subnet_id"})j"),
       R"j({"id":2,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami     )j"
       R"j(  = \"ami-1\" # image\n  subnet_id = aws_subnet.b.id\n\n  vpc_security_group_ids = [aws_security_gro)j"
       R"j(up.a.id]\n}\n"}]}})j"},
      {"connect an edge that exists",
       edgeEdit(3, R"j({"op":"connect","from":"aws_instance.web","to":"aws_security_group.a","attr":"vpc_security_group_ids"})j"),
       R"j({"id":3,"result":{"files":[]}})j"},
      {"connect without a link",
       edgeEdit(4, R"j({"op":"connect","from":"aws_instance.web","to":"aws_s3_bucket.logs","attr":"bucket"})j"),
       R"j({"id":4,"error":{"code":"no_link","message":"no link between these types: bucket from aws_instance.w)j"
       R"j(eb to aws_s3_bucket.logs"}})j"},
      {"disconnect",
       edgeEdit(5, R"j({"op":"disconnect","from":"aws_instance.web","to":"aws_security_group.a","attr":"vpc_security_group_ids"})j"),
       R"j({"id":5,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami     )j"
       R"j(  = \"ami-1\" # image\n  subnet_id = aws_subnet.a.id\n\n  vpc_security_group_ids = []\n}\n"}]}})j"},
      {"disconnect from another block",
       edgeEdit(6, R"j({"op":"disconnect","from":"aws_instance.web","to":"aws_subnet.b","attr":"subnet_id"})j"),
       R"j({"id":6,"error":{"code":"not_found","message":"block or attribute not found: aws_subnet.b in aws_ins)j"
       R"j(tance.web.subnet_id"}})j"},
      {"reparent",
       edgeEdit(7, R"j({"op":"reparent","addr":"aws_instance.web","to":"aws_subnet.b"})j"),
       R"j({"id":7,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami     )j"
       R"j(  = \"ami-1\" # image\n  subnet_id = aws_subnet.b.id\n\n  vpc_security_group_ids = [aws_security_gro)j"
       R"j(up.a.id]\n}\n"}]}})j"},
      {"reparent out",
       edgeEdit(8, R"j({"op":"reparent","addr":"aws_instance.web","to":""})j"),
       R"j({"id":8,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web\" {\n  ami     )j"
       R"j(  = \"ami-1\" # image\n\n  vpc_security_group_ids = [aws_security_group.a.id]\n}\n"}]}})j"},
      {"reparent into a bucket",
       edgeEdit(9, R"j({"op":"reparent","addr":"aws_instance.web","to":"aws_s3_bucket.logs"})j"),
       R"j({"id":9,"error":{"code":"no_link","message":"no link between these types: aws_instance.web in aws_s3)j"
       R"j(_bucket.logs"}})j"},
      {"setVar",
       R"j({"id":10,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  )j"
       R"j(type = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  typ)j"
       R"j(e      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-)j"
       R"j(1\"\r\ncount  = 2\r\n"},{"name":"prod.tfvars.json","text":"{}"}],"op":{"op":"setVar","file":"dev.tfv)j"
       R"j(ars","name":"region","value":"eu-west-1"}}})j",
       R"j({"id":10,"result":{"files":[{"name":"dev.tfvars","text":"# dev\r\nregion = \"eu-west-1\"\r\ncount  =)j"
       R"j( 2\r\n"}]}})j"},
      {"setVar a declared list",
       R"j({"id":11,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  )j"
       R"j(type = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  typ)j"
       R"j(e      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-)j"
       R"j(1\"\r\ncount  = 2\r\n"},{"name":"prod.tfvars.json","text":"{}"}],"op":{"op":"setVar","file":"dev.tfv)j"
       R"j(ars","name":"zones","value":"[\"a\", \"b\"]"}}})j",
       R"j({"id":11,"result":{"files":[{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-1\"\r\ncount  =)j"
       R"j( 2\r\nzones = [\"a\", \"b\"]\r\n"}]}})j"},
      {"setVar removes",
       R"j({"id":12,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  )j"
       R"j(type = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  typ)j"
       R"j(e      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-)j"
       R"j(1\"\r\ncount  = 2\r\n"},{"name":"prod.tfvars.json","text":"{}"}],"op":{"op":"setVar","file":"dev.tfv)j"
       R"j(ars","name":"count"}}})j",
       R"j({"id":12,"result":{"files":[{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-1\"\r\n"}]}})j"},
      {"setVar not a number",
       R"j({"id":13,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  )j"
       R"j(type = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  typ)j"
       R"j(e      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-)j"
       R"j(1\"\r\ncount  = 2\r\n"},{"name":"prod.tfvars.json","text":"{}"}],"op":{"op":"setVar","file":"dev.tfv)j"
       R"j(ars","name":"count","value":"two"}}})j",
       R"j({"id":13,"error":{"code":"bad_value","message":"value must be a string, bool or number: \"two\" is n)j"
       R"j(ot a number"}})j"},
      {"setVar read-only",
       R"j({"id":14,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  )j"
       R"j(type = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  typ)j"
       R"j(e      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-)j"
       R"j(1\"\r\ncount  = 2\r\n"},{"name":"prod.tfvars.json","text":"{}"}],"op":{"op":"setVar","file":"prod.tf)j"
       R"j(vars.json","name":"region","value":"x"}}})j",
       R"j({"id":14,"error":{"code":"read_only","message":"a .tf.json file is read-only on the canvas; edit it )j"
       R"j(in code: prod.tfvars.json"}})j"},
      {"setVar of a sensitive variable",
       R"j({"id":15,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  )j"
       R"j(type = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  typ)j"
       R"j(e      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-)j"
       R"j(1\"\r\ncount  = 2\r\n"},{"name":"prod.tfvars.json","text":"{}"}],"op":{"op":"setVar","file":"dev.tfv)j"
       R"j(ars","name":"password","value":"hunter2"}}})j",
       R"j({"id":15,"result":{"files":[{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-1\"\r\ncount  =)j"
       R"j( 2\r\npassword = \"hunter2\"\r\n"}]}})j"},
      {"env after it masks the value",
       R"j({"id":16,"method":"env","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  t)j"
       R"j(ype = string\n}\n\nvariable \"zones\" {\n  type = list(string)\n}\n\nvariable \"password\" {\n  type)j"
       R"j(      = string\n  sensitive = true\n}\n"},{"name":"dev.tfvars","text":"# dev\r\nregion = \"us-east-1)j"
       R"j(\"\r\ncount  = 2\r\npassword = \"hunter2\"\r\n"},{"name":"prod.tfvars.json","text":"{}"}]}})j",
       R"j({"id":16,"result":{"variables":[{"name":"region","type":"string","sensitive":false},{"name":"zones",)j"
       R"j("type":"list(string)","sensitive":false},{"name":"password","type":"string","sensitive":true},{"name)j"
       R"j(":"count","type":"","sensitive":false}],"varFiles":[{"name":"dev.tfvars","values":{"count":{"value":)j"
       R"j("2"},"password":{"masked":true},"region":{"value":"us-east-1"}}},{"name":"prod.tfvars.json","readOnl)j"
       R"j(y":true,"values":{}}],"backend":null,"providers":[]}})j"},
      {"setBackend new file",
       R"j({"id":17,"method":"edit","params":{"files":[{"name":"main.tf","text":"terraform {\n}\n"}],"op":{"op")j"
       R"j(:"setBackend","name":"s3","attrs":{"region":"eu-west-1","bucket":"state","encrypt":true}}}})j",
       R"j({"id":17,"result":{"files":[{"name":"backend.tf","text":"terraform {\n  backend \"s3\" {\n    bucket)j"
       R"j( = \"state\"\n    region = \"eu-west-1\"\n    encrypt = true\n  }\n}\n"}]}})j"},
      {"setBackend in place",
       R"j({"id":18,"method":"edit","params":{"files":[{"name":"backend.tf","text":"terraform {\r\n  backend \")j"
       R"j(s3\" {\r\n    bucket         = \"state\"\r\n    dynamodb_table = \"locks\"\r\n  }\r\n}\r\n"}],"op":{)j"
       R"j("op":"setBackend","name":"s3","attrs":{"dynamodb_table":null,"use_lockfile":true,"assume_role":{"rol)j"
       R"j(e_arn":"arn:aws:iam::1:role/x"}}}}})j",
       R"j({"id":18,"result":{"files":[{"name":"backend.tf","text":"terraform {\r\n  backend \"s3\" {\r\n    bu)j"
       R"j(cket         = \"state\"\r\n    use_lockfile = true\r\n    assume_role = {\r\n      role_arn = \"arn)j"
       R"j(:aws:iam::1:role/x\"\r\n    }\r\n  }\r\n}\r\n"}]}})j"},
      {"setBackend another type",
       R"j({"id":19,"method":"edit","params":{"files":[{"name":"main.tf","text":"terraform {\n  backend \"gcs\")j"
       R"j( {\n  }\n}\n"}],"op":{"op":"setBackend","name":"s3","attrs":{"bucket":"b"}}}})j",
       R"j({"id":19,"error":{"code":"not_clean","message":"edit would produce invalid HCL: the unit has a backe)j"
       R"j(nd gcs backend; edit it in code"}})j"},
      {"setBackend bad shape",
       R"j({"id":20,"method":"edit","params":{"files":[],"op":{"op":"setBackend","name":"s3","attrs":{"bucket":)j"
       R"j([1]}}}})j",
       R"j({"id":20,"error":{"code":"bad_value","message":"value must be a string, bool or number"}})j"},
      {"wrong JSON type of attrs",
       R"j({"id":21,"method":"edit","params":{"files":[],"op":{"op":"setBackend","name":"s3","attrs":"bucket"}})j"
       R"j(})j",
       R"j({"id":null,"error":{"code":"bad_request","message":"cannot decode a string into params.op.attrs (wan)j"
       R"j(t an object) at offset 90"}})j"},
  });
}

}  // namespace
}  // namespace tfh::e2e
