// End-to-end answers of the graph method through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// Ranges are offsets into the decoded file text, with the end not included. For aws_vpc.core the
// attribute starts at 30, its value at 43, and the value ends at 56 with its quotes counted; the
// block ends at 58, after its brace. In the JSON file the node's range is just the opening brace
// of its object, 37 to 38.
TEST(GraphService, Answers) {
  // A reference that places a node inside another one gives a parent and no edge: vpc_id puts the
  // subnet into the VPC and subnet_id puts the instance into the subnet, while tags yields an edge
  // from the instance to local.tags. Edges run from the block that refers to the one referred to.
  // In the third case the repeated x.tf.json leaves one node and an error for the second. For
  // wrong types the offset is where the bad value starts in its own line, 43 and 66 here, and the
  // id is null.
  const std::vector<Exchange> cases = {
      {"an empty file set",
         R"({"id":1,"method":"graph","params":{"files":[]}})",
         R"({"id":1,"result":{"nodes":[],"edges":[],"errors":[],"names":[],"providers":[]}})"},
      {"a configuration in two files: placement, edges, names, providers, outputs",
         R"({"id":2,"method":"graph","params":{"files":[{"name":"main.tf","text":"resource \"aws_vpc\" \"core\" )"
         R"({\n  cidr_block = \"10.0.0.0/16\"\n}\n\nresource \"aws_subnet\" \"a\" {\n  vpc_id     = aws_vpc.core)"
         R"(.id\n  cidr_block = \"10.0.1.0/24\"\n}\n\nresource \"aws_instance\" \"web\" {\n  count         = 2\n)"
         R"(  instance_type = \"t3.micro\"\n  subnet_id     = aws_subnet.a.id\n  tags          = local.tags\n}\n)"
         R"(\nlocals {\n  tags = { Env = var.env }\n}\n\nvariable \"env\" {}\n\noutput \"ip\" {\n  value = aws_i)"
         R"(nstance.web[0].public_ip\n}\n"},{"name":"providers.tf","text":"provider \"aws\" {\n  alias  = \"west)"
         R"(\"\n  region = \"us-west-2\"\n}\n"}]}})",
         R"({"id":2,"result":{"nodes":[{"id":"aws_vpc.core","kind":"resource","type":"aws_vpc","name":"core","fi)"
         R"(le":"main.tf","range":{"start":0,"end":58},"parent":"","group":true,"multi":"","service":"vpc","labe)"
         R"(l":"VPC","summary":"10.0.0.0/16","attrs":[{"name":"cidr_block","range":{"start":30,"end":56},"valueR)"
         R"(ange":{"start":43,"end":56},"kind":"literal","value":"10.0.0.0/16"}],"blocks":[]},{"id":"aws_subnet.)"
         R"(a","kind":"resource","type":"aws_subnet","name":"a","file":"main.tf","range":{"start":60,"end":149},)"
         R"("parent":"aws_vpc.core","group":true,"multi":"","service":"subnet","label":"Subnet","summary":"10.0.)"
         R"(1.0/24","attrs":[{"name":"vpc_id","range":{"start":90,"end":118},"valueRange":{"start":103,"end":118)"
         R"(},"kind":"expression","part":{"kind":"ref","ref":"aws_vpc.core.id"}},{"name":"cidr_block","range":{")"
         R"(start":121,"end":147},"valueRange":{"start":134,"end":147},"kind":"literal","value":"10.0.1.0/24"}],)"
         R"("blocks":[]},{"id":"aws_instance.web","kind":"resource","type":"aws_instance","name":"web","file":"m)"
         R"(ain.tf","range":{"start":151,"end":296},"parent":"aws_subnet.a","group":false,"multi":"count","count)"
         R"(":2,"service":"ec2","label":"EC2 instance","summary":"t3.micro","attrs":[{"name":"count","range":{"s)"
         R"(tart":185,"end":202},"valueRange":{"start":201,"end":202},"kind":"literal","value":2},{"name":"insta)"
         R"(nce_type","range":{"start":205,"end":231},"valueRange":{"start":221,"end":231},"kind":"literal","val)"
         R"(ue":"t3.micro"},{"name":"subnet_id","range":{"start":234,"end":265},"valueRange":{"start":250,"end":)"
         R"(265},"kind":"expression","part":{"kind":"ref","ref":"aws_subnet.a.id"}},{"name":"tags","range":{"sta)"
         R"(rt":268,"end":294},"valueRange":{"start":284,"end":294},"kind":"expression","part":{"kind":"ref","re)"
         R"(f":"local.tags"}}],"blocks":[],"output":true},{"id":"local.tags","kind":"local","type":"local","name)"
         R"(":"tags","file":"main.tf","range":{"start":309,"end":333},"parent":"","group":false,"multi":"","serv)"
         R"(ice":"","label":"Local","summary":"","attrs":[{"name":"tags","range":{"start":309,"end":333},"valueR)"
         R"(ange":{"start":316,"end":333},"kind":"expression","part":{"kind":"map","entries":[{"key":"Env","valu)"
         R"(e":{"kind":"ref","ref":"var.env"}}]}}],"blocks":[]},{"id":"var.env","kind":"variable","type":"variab)"
         R"(le","name":"env","file":"main.tf","range":{"start":337,"end":354},"parent":"","group":false,"multi":)"
         R"("","service":"","label":"Variable","summary":"","attrs":[],"blocks":[]},{"id":"output.ip","kind":"ou)"
         R"(tput","type":"output","name":"ip","file":"main.tf","range":{"start":356,"end":411},"parent":"","grou)"
         R"(p":false,"multi":"","service":"","label":"Output","summary":"","attrs":[{"name":"value","range":{"st)"
         R"(art":372,"end":409},"valueRange":{"start":380,"end":409},"kind":"expression","part":{"kind":"ref","r)"
         R"(ef":"aws_instance.web","index":{"kind":"value","value":0},"path":"public_ip"}}],"blocks":[]},{"id":")"
         R"(provider.aws.west","kind":"provider","type":"provider","name":"aws.west","file":"providers.tf","rang)"
         R"(e":{"start":0,"end":59},"parent":"","group":false,"multi":"","service":"","label":"Provider","summar)"
         R"(y":"us-west-2","attrs":[{"name":"alias","range":{"start":19,"end":34},"valueRange":{"start":28,"end")"
         R"(:34},"kind":"literal","value":"west"},{"name":"region","range":{"start":37,"end":57},"valueRange":{")"
         R"(start":46,"end":57},"kind":"literal","value":"us-west-2"}],"blocks":[]}],"edges":[{"from":"aws_insta)"
         R"(nce.web","to":"local.tags","attr":"tags"},{"from":"local.tags","to":"var.env","attr":"tags"},{"from")"
         R"(:"output.ip","to":"aws_instance.web","attr":"value"}],"errors":[],"names":["local.tags","var.env"],")"
         R"(providers":["aws.west"]}})"},
      {"a broken file keeps its other blocks; a JSON file; a duplicate address",
         R"({"id":3,"method":"graph","params":{"files":[{"name":"broken.tf","text":"variable \"ok\" {}\nresource)"
         R"( \"aws_s3_bucket\" \"b\" {\n  bucket = \n}\n"},{"name":"x.tf.json","text":"{\"resource\":{\"aws_s3_b)"
         R"(ucket\":{\"logs\":{\"bucket\":\"logs\",\"policy\":\"${var.ok}\"}}}}"},{"name":"x.tf.json","text":"{\)"
         R"("resource\":{\"aws_s3_bucket\":{\"logs\":{}}}}"}]}})",
         R"({"id":3,"result":{"nodes":[{"id":"var.ok","kind":"variable","type":"variable","name":"ok","file":"br)"
         R"(oken.tf","range":{"start":0,"end":16},"parent":"","group":false,"multi":"","service":"","label":"Var)"
         R"(iable","summary":"","attrs":[],"blocks":[]},{"id":"aws_s3_bucket.logs","kind":"resource","type":"aws)"
         R"(_s3_bucket","name":"logs","file":"x.tf.json","range":{"start":37,"end":38},"parent":"","group":false)"
         R"(,"multi":"","service":"s3","label":"S3 bucket","summary":"logs","attrs":[{"name":"bucket","range":{")"
         R"(start":38,"end":53},"valueRange":{"start":47,"end":53},"kind":"literal","value":"logs"},{"name":"pol)"
         R"(icy","range":{"start":54,"end":74},"valueRange":{"start":63,"end":74},"kind":"literal","value":"${va)"
         R"(r.ok}"}],"blocks":[]}],"edges":[{"from":"aws_s3_bucket.logs","to":"var.ok","attr":"policy"}],"errors)"
         R"(":[{"file":"broken.tf","line":3,"message":"Invalid expression: An expression was expected here; this)"
         R"( cannot start one."},{"file":"x.tf.json","line":1,"message":"duplicate address aws_s3_bucket.logs"}])"
         R"(,"names":["var.ok"],"providers":[]}})"},
      {"files of the wrong type",
         R"({"id":4,"method":"graph","params":{"files":"main.tf"}})",
         R"({"id":null,"error":{"code":"bad_request","message":"cannot decode a string into params.files (want a)"
         R"( list of files) at offset 43"}})"},
      {"a file text of the wrong type",
         R"({"id":5,"method":"graph","params":{"files":[{"name":"a.tf","text":7}]}})",
         R"({"id":null,"error":{"code":"bad_request","message":"cannot decode a number into params.files[].text )"
         R"((want a string) at offset 66"}})"},
      {"no params",
         R"({"id":6,"method":"graph"})",
         R"({"id":6,"result":{"nodes":[],"edges":[],"errors":[],"names":[],"providers":[]}})"},
  };
  // All requests through one process, twice: the second round shows that
  // nothing of one request stays for the next.
  std::vector<Exchange> twice = cases;
  // The source is cases and not twice itself, since a vector must not be given its own iterators
  // to insert: growing it would leave them dangling. The ids repeat in the second round, which is
  // fine because answers are matched by position.
  twice.insert(twice.end(), cases.begin(), cases.end());
  // Twelve requests go out in one run. Both bad_request cases have valid requests after them, so
  // this also shows that the process goes on after a line it cannot decode.
  expectExchanges(twice);
}

// The answer is too large to spell out, so the test checks a clean exit, the start of the output
// and a few landmarks in it instead of comparing the whole line as expectExchanges does.
TEST(GraphService, HostileFileSetsStillAnswer) {
  // 2,000 files, one of them 100,000 levels of JSON, one 100,000 levels of
  // blocks, and a name that is not text.
  std::string files;
  // Each entry ends with a comma, so the special files can be appended directly and the array
  // stays valid JSON. For i = 7 the entry is f7.tf with the variable v7.
  for (int i = 0; i < 2000; ++i)
    files += R"({"name":"f)" + std::to_string(i) + R"(.tf","text":"variable \"v)" + std::to_string(i) + R"(\" {}\n"},)";
  // Neither text is ever closed. The depth has to stay far beyond what a parser with one stack
  // frame per level could take, or the test loses its point.
  std::string deepJson, deepHcl;
  // The backslashes belong to the request: they keep the quotes inside the JSON string of the file
  // text. After decoding, each level is the five bytes {"a":.
  for (int i = 0; i < 100000; ++i) deepJson += R"({\"a\":)";
  // This is an ordinary literal, so the doubled backslash puts a backslash and an n into the
  // request. A real newline here would cut the request in two.
  for (int i = 0; i < 100000; ++i) deepHcl += "x {\\n";
  files += R"({"name":"deep.tf.json","text":")" + deepJson + R"("},{"name":"deep.tf","text":")" + deepHcl +
           R"("},{"name":"\udc00.tf","text":"variable \"odd\" {}"})";
  // The request is built by hand, so it needs its own closing newline; runService sends the input
  // just as it is.
  RunResult r = runService(R"({"id":1,"method":"graph","params":{"files":[)" + files + "]}}\n");
  // A stack overflow would end the process by a signal, which runService reports as -1.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. It stops the test on failure and prints no more than 300 bytes of the huge output.
  ASSERT_EQ(r.out.rfind(R"({"id":1,"result":{"nodes":[)", 0), 0u) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find(R"({"file":"deep.tf.json","line":1,"message":)"), std::string::npos);
  // For the blocks the line number is left open as well; what counts is that the file is reported.
  EXPECT_NE(r.out.find(R"({"file":"deep.tf","line":)"), std::string::npos);
  // The last file of the loop, so the plain files were read to the end.
  EXPECT_NE(r.out.find(R"("id":"var.v1999")"), std::string::npos);
  // The block is kept although the name of its file is not valid text.
  EXPECT_NE(r.out.find(R"("id":"var.odd")"), std::string::npos);
}

}  // namespace
}  // namespace tfh::e2e
