// Writes the seed inputs of the request fuzz target into a folder: each
// line of the example session alone and the session whole, and request
// lines of every method (every `edit` operation among them) built around a
// small generated configuration, one request per file, and the methods
// other than `edit` in one stream (within the fuzzer's 64 KB inputs). Real requests let the fuzzer reach the methods themselves, not
// only the decoder's refusals. Usage: request_seeds OUT_DIR SESSION_FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "helper/core/json_writer.h"

namespace {

// The result carries its own surrounding quotes, so callers splice it in as a complete JSON value
// and add none themselves.
std::string quoted(const std::string& s) {
  std::string out;
  tfh::JsonWriter::appendString(out, s);
  return out;
}

// `params` is the inside of the params object, without its braces; when it is empty the key is
// left out altogether, so `types` as the ninth method gives {"id":9,"method":"types"}. `method`
// goes in unescaped and must need no escaping. The closing line break ends the request, which lets
// requests be joined into one stream.
std::string request(int id, const std::string& method, const std::string& params) {
  return "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\"" +
         (params.empty() ? "" : ",\"params\":{" + params + "}") + "}\n";
}

// Names and texts are both escaped here, so callers pass raw file contents, line breaks and quotes
// included.
std::string file(const std::string& name, const std::string& text) {
  return "{\"name\":" + quoted(name) + ",\"text\":" + quoted(text) + "}";
}

// Binary mode keeps the bytes exactly as given, with no line-end translation. An existing file is
// overwritten, but the folder must already exist: a failed open turns the write into a no-op and
// gives false.
bool save(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: request_seeds OUT_DIR SESSION_FILE\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Once this turns false, the && in front of each later save skips it, so nothing more is written
  // after the first failure.
  bool ok = true;

  std::ifstream session(argv[2], std::ios::binary);
  std::stringstream whole;
  whole << session.rdbuf();
  ok = ok && save(dir, "example-session", whole.str());
  std::istringstream lines(whole.str());
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n)
    if (!line.empty()) ok = ok && save(dir, "example-" + std::to_string(n), line + "\n");

  // Twelve resources of every kind the generator makes, about 5 KB.
  const std::string main = bench::generateConfig(12);
  const std::string vars =
      "variable \"region\" {\n  type    = string\n  default = \"eu-west-1\"\n}\n\n"
      "variable \"token\" {\n  type      = string\n  sensitive = true\n}\n";
  const std::string backend =
      "terraform {\n  backend \"s3\" {\n    bucket = \"state\"\n    key    = \"main.tfstate\"\n  }\n"
      "  required_providers {\n    aws = {\n      source  = \"hashicorp/aws\"\n      version = \"~> 5.0\"\n    }\n  }\n}\n";
  const std::string tfvars = "region = \"us-east-1\"\ntoken  = \"secret\"\n";
  const std::string lock =
      "provider \"registry.terraform.io/hashicorp/aws\" {\n  version     = \"5.31.0\"\n"
      "  constraints = \"~> 5.0\"\n  hashes = [\n    \"h1:abc=\",\n  ]\n}\n";
  const std::string json = "{\"resource\":{\"aws_s3_bucket\":{\"logs\":{\"bucket\":\"logs\"}}}}";
  // A bare key and array without outer braces, ready to be joined with other members by commas.
  // The JSON file's text is escaped once more here, as a string inside the request.
  const std::string files = "\"files\":[" + file("main.tf", main) + "," + file("variables.tf", vars) + "," +
                            file("backend.tf", backend) + "," + file("terraform.tfvars", tfvars) + "," +
                            file(".terraform.lock.hcl", lock) + "," + file("extra.tf.json", json) + "]";
  const std::string text = "\"text\":" + quoted(main);
  // These methods take the address as an object, while the edit operations below use the dotted
  // form, aws_vpc.vpc_0. Both rely on the names the generator gives its blocks.
  const std::string vpc = "\"addr\":{\"type\":\"resource\",\"labels\":[\"aws_vpc\",\"vpc_0\"]}";

  const std::vector<std::pair<std::string, std::string>> methods = {
      {"parse", "\"filename\":\"main.tf\"," + text},
      {"roundTrip", text},
      {"setAttribute", text + "," + vpc + ",\"name\":\"cidr_block\",\"value\":\"10.9.0.0/16\""},
      {"removeAttribute", text + "," + vpc + ",\"name\":\"enable_dns_hostnames\""},
      {"appendBlock", text + ",\"type\":\"resource\",\"labels\":[\"aws_s3_bucket\",\"logs\"],"
                             "\"attrs\":{\"bucket\":\"logs\",\"force_destroy\":true,\"count\":2}"},
      {"appendImport", text + ",\"to\":\"aws_vpc.vpc_0\",\"id\":\"vpc-0123\""},
      {"graph", files},
      {"hasBackend", files},
      {"types", ""},
      {"links", "\"from\":\"aws_instance\",\"to\":\"aws_subnet\""},
      {"place", "\"type\":\"aws_subnet\",\"parent\":\"aws_vpc\""},
      {"blockAttrs", "\"type\":\"aws_security_group\""},
      {"env", files},
  };
  // One `edit` request per operation.
  const std::vector<std::pair<std::string, std::string>> ops = {
      {"addResource", "\"type\":\"aws_s3_bucket\",\"name\":\"logs\""},
      {"addBlock", "\"addr\":\"aws_security_group.sg_2\",\"type\":\"ingress\""},
      {"setAttr", "\"addr\":\"aws_vpc.vpc_0\",\"name\":\"cidr_block\",\"value\":\"10.1.0.0/16\""},
      {"setExpr", "\"addr\":\"aws_vpc.vpc_0\",\"name\":\"cidr_block\",\"text\":\"var.cidr\""},
      {"removeAttr", "\"addr\":\"aws_vpc.vpc_0\",\"name\":\"enable_dns_hostnames\""},
      {"useVariable", "\"addr\":\"aws_vpc.vpc_0\",\"name\":\"cidr_block\",\"create\":true"},
      {"delete", "\"addr\":\"aws_instance.web_3\""},
      {"forget", "\"addr\":\"aws_instance.web_3\""},
      {"rename", "\"addr\":\"aws_vpc.vpc_0\",\"to\":\"main\""},
      {"connect", "\"from\":\"aws_instance.web_3\",\"to\":\"aws_subnet.subnet_1\",\"attr\":\"subnet_id\""},
      {"disconnect", "\"from\":\"aws_instance.web_3\",\"to\":\"aws_subnet.subnet_1\",\"attr\":\"subnet_id\""},
      {"reparent", "\"addr\":\"aws_subnet.subnet_1\",\"parent\":\"aws_vpc.vpc_6\""},
      {"removeBlock", "\"addr\":\"aws_security_group.sg_2\",\"block\":{\"name\":\"ingress\",\"index\":0}"},
      {"moveBlock", "\"addr\":\"aws_security_group.sg_2\",\"block\":{\"name\":\"ingress\",\"index\":0},\"toIndex\":0"},
      {"setVar", "\"name\":\"region\",\"value\":\"ap-south-1\",\"file\":\"terraform.tfvars\""},
      {"setBackend", "\"kind\":\"s3\",\"attrs\":{\"bucket\":\"other\"}"},
      {"paste", "\"text\":\"resource \\\"aws_s3_bucket\\\" \\\"copy\\\" {\\n  bucket = \\\"c\\\"\\n}\\n\",\"after\":true"},
  };
  // Nine of the thirteen methods carry the generated configuration, so at about 5 KB each this
  // holds some 45 KB before escaping. Seventeen edits would add about 85 KB more, past the 64 KB
  // limit.
  std::string all;
  int id = 1;
  // The name becomes part of the file name, so a repeated one would overwrite the earlier seed.
  for (const auto& [name, params] : methods) {
    const std::string r = request(id++, name, params);
    ok = ok && save(dir, "method-" + name, r);
    all += r;
  }
  for (const auto& [name, params] : ops) {
    // The operation's name sits beside its own parameters, as in "op":{"op":"delete","addr":...}.
    // The comma is unconditional, so an operation needs at least one parameter. Ids run on from
    // the methods, from 14 to 30.
    const std::string r = request(id++, "edit", files + ",\"op\":{\"op\":\"" + name + "\"," + params + "}");
    ok = ok && save(dir, "edit-" + name, r);
  }
  ok = ok && save(dir, "all-methods", all);
  if (!ok) {
    std::fprintf(stderr, "request_seeds: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
