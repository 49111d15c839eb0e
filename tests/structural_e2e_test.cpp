// End-to-end answers of the structural edit operations through the real
// binary: adding resources and blocks, delete and forget with their
// reports, rename with its moved block, paste with its names.
#include <gtest/gtest.h>

#include <vector>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// Sends thirteen edit requests to one service process and compares each answer line in full. Every
// request carries its own files, so no edit builds on an earlier one, and a result lists just the
// files that changed: renaming a block to its own name gives an empty list. The adjacent raw
// strings are joined by the compiler before they are sent, and a piece may end in the middle of an
// escape, with the backslash in one and the n in the next, so lines cannot be reordered or trimmed
// on their own.
TEST(EditStructural, Answers) {
  expectExchanges({
      {"addResource into a VPC",
         R"j({"id":1,"method":"edit","params":{"files":[{"name":"net.tf","text":"resource \"aws_vpc\" \"core\" {\)j"
         R"j(n  cidr_block = \"10.0.0.0/16\"\n}\n"}],"op":{"op":"addResource","type":"aws_subnet","parent":"aws_v)j"
         R"j(pc.core","file":"main.tf"}}})j",
         R"j({"id":1,"result":{"addr":"aws_subnet.subnet","files":[{"name":"net.tf","text":"resource \"aws_vpc\" )j"
         R"j(\"core\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n\nresource \"aws_subnet\" \"subnet\" {\n  vpc_id = aw)j"
         R"j(s_vpc.core.id\n}\n"}]}})j"},
      {"addResource: no link",
         R"j({"id":2,"method":"edit","params":{"files":[{"name":"net.tf","text":"resource \"aws_vpc\" \"core\" {\)j"
         R"j(n  cidr_block = \"10.0.0.0/16\"\n}\n"}],"op":{"op":"addResource","type":"aws_s3_bucket","parent":"aw)j"
         R"j(s_vpc.core"}}})j",
         R"j({"id":2,"error":{"code":"no_link","message":"no link between these types: aws_s3_bucket in aws_vpc.c)j"
         R"j(ore"}})j"},
      {"addBlock module",
         R"j({"id":3,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_vpc\" \"core\" {)j"
         R"j(\n  cidr_block = \"10.0.0.0/16\"\n}\n"}],"op":{"op":"addBlock","kind":"module","name":"vpc","type":")j"
         R"j(terraform-aws-modules/vpc/aws","version":"5.0.0","inputs":["cidr","azs"]}}})j",
         R"j({"id":3,"result":{"addr":"module.vpc","files":[{"name":"main.tf","text":"resource \"aws_vpc\" \"core)j"
         R"j(\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n\nmodule \"vpc\" {\n  source  = \"terraform-aws-modules/vpc)j"
         R"j(/aws\"\n  version = \"5.0.0\"\n  cidr    = null\n  azs     = null\n}\n"}]}})j"},
      {"addBlock provider beside an aliased one",
         R"j({"id":4,"method":"edit","params":{"files":[{"name":"main.tf","text":"provider \"aws\" {\n  alias = \)j"
         R"j("west\"\n}\n"}],"op":{"op":"addBlock","kind":"provider","name":"aws"}}})j",
         R"j({"id":4,"result":{"addr":"provider.aws","files":[{"name":"main.tf","text":"provider \"aws\" {\n  ali)j"
         R"j(as = \"west\"\n}\n\nprovider \"aws\" {\n}\n"}]}})j"},
      {"addBlock variable: exists",
         R"j({"id":5,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {}\n"})j"
         R"j(],"op":{"op":"addBlock","kind":"variable","name":"region"}}})j",
         R"j({"id":5,"error":{"code":"exists","message":"name already taken: region"}})j"},
      {"delete with clean-up",
         R"j({"id":6,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web)j"
         R"j(\" {\n  ami = \"ami-1\" # base image\n}\n"},{"name":"uses.tf","text":"resource \"aws_eip\" \"ip\" {\)j"
         R"j(n  instance = aws_instance.web.id\n  tags     = { Name = \"ip\", Of = aws_instance.web.arn }\n  note)j"
         R"j(     = \"for ${aws_instance.web.id}\"\n}\n\noutput \"web_ip\" {\n  value = aws_instance.web.public_i)j"
         R"j(p\n}\n"}],"op":{"op":"delete","addr":"aws_instance.web","mode":"delete"}}})j",
         R"j({"id":6,"result":{"files":[{"name":"main.tf","text":""},{"name":"uses.tf","text":"resource \"aws_eip)j"
         R"j(\" \"ip\" {\n  tags     = { Name = \"ip\" }\n  note     = \"for ${aws_instance.web.id}\"\n}\n"}],"ou)j"
         R"j(tputs":["web_ip"],"unresolved":[{"file":"uses.tf","line":4}]}})j"},
      {"forget",
         R"j({"id":7,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web)j"
         R"j(\" {\n  ami = \"ami-1\" # base image\n}\n"},{"name":"uses.tf","text":"resource \"aws_eip\" \"ip\" {\)j"
         R"j(n  instance = aws_instance.web.id\n  tags     = { Name = \"ip\", Of = aws_instance.web.arn }\n  note)j"
         R"j(     = \"for ${aws_instance.web.id}\"\n}\n\noutput \"web_ip\" {\n  value = aws_instance.web.public_i)j"
         R"j(p\n}\n"}],"op":{"op":"delete","addr":"aws_instance.web","mode":"forget"}}})j",
         R"j({"id":7,"result":{"files":[{"name":"main.tf","text":"removed {\n  from = aws_instance.web\n\n  lifec)j"
         R"j(ycle {\n    destroy = false\n  }\n}\n"}],"outputs":["web_ip"],"unresolved":[{"file":"uses.tf","line")j"
         R"j(:2},{"file":"uses.tf","line":3},{"file":"uses.tf","line":4},{"file":"uses.tf","line":8}]}})j"},
      {"delete a variable",
         R"j({"id":8,"method":"edit","params":{"files":[{"name":"variables.tf","text":"variable \"region\" {\n  t)j"
         R"j(ype = string\n}\n"},{"name":"main.tf","text":"provider \"aws\" {\n  region = var.region\n}\n"}],"op")j"
         R"j(:{"op":"delete","addr":"var.region","mode":"delete"}}})j",
         R"j({"id":8,"result":{"files":[{"name":"variables.tf","text":""}],"unresolved":[{"file":"main.tf","line")j"
         R"j(:2}]}})j"},
      {"rename, deployed",
         R"j({"id":9,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"web)j"
         R"j(\" {\n  ami = \"ami-1\" # base image\n}\n"},{"name":"uses.tf","text":"resource \"aws_eip\" \"ip\" {\)j"
         R"j(n  instance = aws_instance.web.id\n  tags     = { Name = \"ip\", Of = aws_instance.web.arn }\n  note)j"
         R"j(     = \"for ${aws_instance.web.id}\"\n}\n\noutput \"web_ip\" {\n  value = aws_instance.web.public_i)j"
         R"j(p\n}\n"}],"op":{"op":"rename","addr":"aws_instance.web","to":"app","state":["aws_instance.web"]}}})j",
         R"j({"id":9,"result":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"app\" {\n  ami = \")j"
         R"j(ami-1\" # base image\n}\n\nmoved {\n  from = aws_instance.web\n  to   = aws_instance.app\n}\n"},{"na)j"
         R"j(me":"uses.tf","text":"resource \"aws_eip\" \"ip\" {\n  instance = aws_instance.app.id\n  tags     = )j"
         R"j({ Name = \"ip\", Of = aws_instance.app.arn }\n  note     = \"for ${aws_instance.app.id}\"\n}\n\noutp)j"
         R"j(ut \"web_ip\" {\n  value = aws_instance.app.public_ip\n}\n"}],"moved":true}})j"},
      {"rename to its own name",
         R"j({"id":10,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"we)j"
         R"j(b\" {\n  ami = \"ami-1\" # base image\n}\n"}],"op":{"op":"rename","addr":"aws_instance.web","to":"we)j"
         R"j(b","stateUnknown":true}}})j",
         R"j({"id":10,"result":{"files":[]}})j"},
      {"rename: taken in a .tf.json file",
         R"j({"id":11,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_instance\" \"we)j"
         R"j(b\" {\n  ami = \"ami-1\" # base image\n}\n"},{"name":"x.tf.json","text":"{\"resource\":{\"aws_instan)j"
         R"j(ce\":{\"app\":{}}}}"}],"op":{"op":"rename","addr":"aws_instance.web","to":"app"}}})j",
         R"j({"id":11,"error":{"code":"exists","message":"name already taken: app"}})j"},
      {"paste",
         R"j({"id":12,"method":"edit","params":{"files":[{"name":"main.tf","text":"resource \"aws_s3_bucket\" \"l)j"
         R"j(ogs\" {\n  bucket = \"my-logs\"\n}\n"}],"op":{"op":"paste","file":"main.tf","text":"resource \"aws_s)j"
         R"j(3_bucket\" \"logs\" {\n  bucket = \"my-logs\"\n}\n\nresource \"aws_s3_bucket_versioning\" \"logs\" {)j"
         R"j(\n  bucket = aws_s3_bucket.logs.id\n}\n"}}})j",
         R"j({"id":12,"result":{"files":[{"name":"main.tf","text":"resource \"aws_s3_bucket\" \"logs\" {\n  bucke)j"
         R"j(t = \"my-logs\"\n}\n\nresource \"aws_s3_bucket\" \"logs_2\" {\n  bucket = \"my-logs_2\"\n}\n\nresour)j"
         R"j(ce \"aws_s3_bucket_versioning\" \"logs\" {\n  bucket = aws_s3_bucket.logs_2.id\n}\n"}],"names":{"aws)j"
         R"j(_s3_bucket.logs":"aws_s3_bucket.logs_2","aws_s3_bucket_versioning.logs":"aws_s3_bucket_versioning.lo)j"
         R"j(gs"}}})j"},
      {"paste: nothing to paste",
         R"j({"id":13,"method":"edit","params":{"files":[],"op":{"op":"paste","file":"main.tf","text":"variable \)j"
         R"j("v\" {}\n"}}})j",
         R"j({"id":13,"error":{"code":"bad_value","message":"value must be a string, bool or number: no resource,)j"
         R"j( data or module block to paste"}})j"},
  });
}

}  // namespace
}  // namespace tfh::e2e
