// New resources and top-level blocks through Edit: the free name, the
// composed text, the file it goes to, the "addr" key, and the refusals.
#include <gtest/gtest.h>

#include "helper/edit/add_block.h"
#include "helper/edit/tests/edit_cases.h"

namespace tfh {
namespace {

using testing::EditCase;
using testing::expectEdits;

// Base file for the resource cases. The instance already has the short name instance, so another
// one must get a number; the VPC and the subnet serve as parents, and the bucket as a parent with
// no link to a subnet. The text ends in a single line break, so the expected results add one more
// to get the empty line before the new block.
const std::string kNet =
    "resource \"aws_instance\" \"instance\" {\n"
    "  ami = \"a\"\n"
    "}\n"
    "\n"
    "resource \"aws_vpc\" \"core\" {\n"
    "}\n"
    "\n"
    "resource \"aws_subnet\" \"a\" {\n"
    "  vpc_id = aws_vpc.core.id\n"
    "}\n"
    "\n"
    "resource \"aws_s3_bucket\" \"b\" {\n"
    "}\n";

// Leaves name unset, so the expected addresses show the name made from the type, such as subnet
// for aws_subnet. An empty file or parent stands for one not given.
Op addRes(std::string type, std::string file, std::string parent = "") {
  Op o;
  o.op = "addResource";
  o.type = std::move(type);
  o.file = std::move(file);
  o.parent = std::move(parent);
  return o;
}

// The type slot has two uses in the cases: the source of a module and the type of a data source.
Op addKind(std::string kind, std::string name, std::string type = "", std::string file = "") {
  Op o;
  o.op = "addBlock";
  o.kind = std::move(kind);
  o.name = std::move(name);
  o.type = std::move(type);
  o.file = std::move(file);
  return o;
}

Op addModule(std::string version, std::vector<std::string> inputs) {
  Op o = addKind("module", "vpc", "terraform-aws-modules/vpc/aws");
  o.version = std::move(version);
  o.inputs = std::move(inputs);
  return o;
}

// The expected value is JSON text, so the address carries its own quotes: aws_vpc.vpc is compared
// as "aws_vpc.vpc".
std::map<std::string, std::string> addr(std::string a) { return {{"addr", "\"" + a + "\""}}; }

// Each case gives a title, the input files, the operation, the files expected back and the
// expected extra values; a refusal leaves both of those empty and adds the error text. The files
// expected back hold just the changed one, so other.tf is absent where a subnet goes into net.tf.
TEST(EditAddResource, Cases) {
  // The bucket is named s3_bucket, the short name of its own type, so a new bucket in main.tf must
  // become s3_bucket_2 although no .tf file holds that name.
  const std::string jsonBucket = R"({"resource":{"aws_s3_bucket":{"s3_bucket":{"bucket":"x"}}}})";
  // In the aligned case subnet_id has 9 characters and instance_type 13, so four spaces of padding
  // bring the equals signs into one column. The last case puts the syntax error in bad.tf while
  // the block is meant for net.tf, which shows that a broken file elsewhere in the request stops
  // the edit too.
  expectEdits({
      {"a taken short name gets _2, the default attribute, a blank line before",
       {{"net.tf", kNet}},
       addRes("aws_instance", "net.tf"),
       {{"net.tf", kNet + "\nresource \"aws_instance\" \"instance_2\" {\n  instance_type = \"t3.micro\"\n}\n"}},
       addr("aws_instance.instance_2")},
      {"placed in a VPC: the link attribute, into the VPC's file whatever file says",
       {{"net.tf", kNet}, {"other.tf", ""}},
       addRes("aws_subnet", "other.tf", "aws_vpc.core"),
       {{"net.tf", kNet + "\nresource \"aws_subnet\" \"subnet\" {\n  vpc_id = aws_vpc.core.id\n}\n"}},
       addr("aws_subnet.subnet")},
      {"a list link, aligned with a default attribute",
       {{"net.tf", kNet}},
       addRes("aws_instance", "", "aws_subnet.a"),
       {{"net.tf", kNet + "\nresource \"aws_instance\" \"instance_2\" {\n  subnet_id     = aws_subnet.a.id\n"
                          "  instance_type = \"t3.micro\"\n}\n"}},
       addr("aws_instance.instance_2")},
      {"a load balancer in a subnet: one-element list",
       {{"net.tf", kNet}},
       addRes("aws_lb", "", "aws_subnet.a"),
       {{"net.tf", kNet + "\nresource \"aws_lb\" \"lb\" {\n  subnets = [aws_subnet.a.id]\n}\n"}},
       addr("aws_lb.lb")},
      {"a name taken only in a .tf.json file",
       {{"main.tf", ""}, {"b.tf.json", jsonBucket}},
       addRes("aws_s3_bucket", "main.tf"),
       {{"main.tf", "resource \"aws_s3_bucket\" \"s3_bucket_2\" {\n}\n"}},
       addr("aws_s3_bucket.s3_bucket_2")},
      {"a CRLF file stays CRLF",
       {{"main.tf", "# top\r\n"}},
       addRes("aws_vpc", "main.tf"),
       {{"main.tf", "# top\r\n\r\nresource \"aws_vpc\" \"vpc\" {\r\n}\r\n"}},
       addr("aws_vpc.vpc")},
      {"no file and no parent", {{"net.tf", kNet}}, addRes("aws_vpc", ""), {}, {},
       "bad_name: invalid identifier or label: file \"\""},
      {"no link to the parent's type", {{"net.tf", kNet}}, addRes("aws_subnet", "", "aws_s3_bucket.b"), {}, {},
       "no_link: no link between these types: aws_subnet in aws_s3_bucket.b"},
      {"parent missing", {{"net.tf", kNet}}, addRes("aws_subnet", "", "aws_vpc.nope"), {}, {},
       "not_found: block or attribute not found"},
      {"parent with count",
       {{"net.tf", "resource \"aws_vpc\" \"v\" {\n  count = 2\n}\n"}},
       addRes("aws_subnet", "", "aws_vpc.v"), {}, {},
       "expression: attribute holds an expression; edit it in code: aws_vpc.v uses count"},
      {"type not an identifier", {{"net.tf", kNet}}, addRes("aws-x y", "net.tf"), {}, {},
       "bad_name: invalid identifier or label: \"aws-x y\""},
      {"a broken file stops it",
       {{"net.tf", kNet}, {"bad.tf", "resource {"}},
       addRes("aws_vpc", "net.tf"), {}, {},
       "parse: syntax error in bad.tf line 1: fix it in code first"},
  });
}

// Cases without a file rely on the default for the kind: variables.tf for a variable, an outputs
// file for an output, and main.tf for the other kinds here.
TEST(EditAddBlock, Cases) {
  // The block spans several lines, so a new local fits in as a line of its own before the closing
  // brace; the same text in l.tf makes the name a taken.
  const std::string locals = "locals {\n  a = 1\n}\n";
  // An aliased provider does not take the plain provider name, whereas a default configuration
  // does, in native and JSON syntax alike. In the module case version is the longest name at 7
  // characters, so source gets one space of padding, cidr three and azs four. The kind resource is
  // refused by addBlock; resources come in through addResource.
  expectEdits({
      {"variable: a new variables.tf",
       {{"main.tf", ""}},
       addKind("variable", "region"),
       {{"variables.tf", "variable \"region\" {\n  type = string\n}\n"}},
       addr("var.region")},
      {"output into an existing outputs.tofu",
       {{"outputs.tofu", "# o\n"}},
       addKind("output", "ip"),
       {{"outputs.tofu", "# o\n\noutput \"ip\" {\n  value = null\n}\n"}},
       addr("output.ip")},
      {"provider to main.tf",
       {{"main.tf", locals}},
       addKind("provider", "aws"),
       {{"main.tf", locals + "\nprovider \"aws\" {\n}\n"}},
       addr("provider.aws")},
      {"provider beside an aliased configuration of it",
       {{"main.tf", "provider \"aws\" {\n  alias = \"west\"\n}\n"}},
       addKind("provider", "aws"),
       {{"main.tf", "provider \"aws\" {\n  alias = \"west\"\n}\n\nprovider \"aws\" {\n}\n"}},
       addr("provider.aws")},
      {"provider aliased only in a .tf.json file",
       {{"main.tf", ""}, {"p.tf.json", R"({"provider":{"aws":{"alias":"west"}}})"}},
       addKind("provider", "aws"),
       {{"main.tf", "provider \"aws\" {\n}\n"}},
       addr("provider.aws")},
      {"provider whose default configuration is in a .tf.json file",
       {{"main.tf", ""}, {"p.tf.json", R"({"provider":{"aws":{"region":"x"}}})"}},
       addKind("provider", "aws"), {}, {}, "exists: name already taken: aws"},
      {"provider whose default configuration exists",
       {{"main.tf", "provider \"aws\" {\n  region = \"x\"\n}\n"}},
       addKind("provider", "aws"), {}, {}, "exists: name already taken: aws"},
      {"local into the target file's locals block",
       {{"main.tf", locals}},
       addKind("local", "region"),
       {{"main.tf", "locals {\n  a = 1\n  region = null\n}\n"}},
       addr("local.region")},
      {"local past a one-line locals block, into a new block",
       {{"main.tf", "locals { a = 1 }\n"}},
       addKind("local", "region"),
       {{"main.tf", "locals { a = 1 }\n\nlocals {\n  region = null\n}\n"}},
       addr("local.region")},
      {"local into a file not in the request",
       {{"main.tf", locals}},
       addKind("local", "region", "", "locals.tf"),
       {{"locals.tf", "locals {\n  region = null\n}\n"}},
       addr("local.region")},
      {"local defined in another file", {{"main.tf", ""}, {"l.tf", locals}}, addKind("local", "a"), {}, {},
       "exists: name already taken: a"},
      {"data without a name: named from its type",
       {{"main.tf", "data \"aws_ami\" \"ami\" {\n}\n"}},
       addKind("data", "", "aws_ami"),
       {{"main.tf", "data \"aws_ami\" \"ami\" {\n}\n\ndata \"aws_ami\" \"ami_2\" {\n}\n"}},
       addr("data.aws_ami.ami_2")},
      {"module with source, version and inputs, aligned",
       {{"main.tf", ""}},
       addModule("5.0.0", {"cidr", "azs"}),
       {{"main.tf", "module \"vpc\" {\n  source  = \"terraform-aws-modules/vpc/aws\"\n  version = \"5.0.0\"\n"
                    "  cidr    = null\n  azs     = null\n}\n"}},
       addr("module.vpc")},
      {"module source with a quote", {{"main.tf", ""}}, addKind("module", "m", "a\"b"), {}, {},
       "bad_name: invalid identifier or label: label \"a\\\"b\""},
      {"module input not an identifier", {{"main.tf", ""}},
       addModule("", {"a b"}), {}, {},
       "bad_name: invalid identifier or label: \"a b\""},
      {"variable taken in a .tf.json file",
       {{"main.tf", ""}, {"v.tf.json", R"({"variable":{"region":{}}})"}},
       addKind("variable", "region"), {}, {}, "exists: name already taken: region"},
      {"empty name", {{"main.tf", ""}}, addKind("output", ""), {}, {}, "bad_name: invalid identifier or label: \"\""},
      {"unknown kind", {{"main.tf", ""}}, addKind("resource", "x"), {}, {},
       "bad_value: value must be a string, bool or number: kind \"resource\""},
  });
}

// The number at the end of a taken name is dropped and counting starts again at 2 on what is left,
// while a free name comes back unchanged.
TEST(EditFreeName, CountsFromTwoOnTheBase) {
  std::vector<File> files{{"main.tf", "resource \"t\" \"web_2\" {}\nresource \"t\" \"web_3\" {}\nresource \"t\" \"x_\" {}\n"}};
  FileSet set(files);
  TakenNames taken(set, {});
  EXPECT_EQ(freeName(taken, "resource", {"t", "web"}), "web");
  // web_3 is taken and its base is web; web_2 and web_3 are both in use, so the count stops at 4.
  EXPECT_EQ(freeName(taken, "resource", {"t", "web_3"}), "web_4");
  EXPECT_EQ(freeName(taken, "resource", {"t", "web_2"}), "web_4");
  // No digits follow the underscore, so the whole of x_ is the base and _2 is added to it.
  EXPECT_EQ(freeName(taken, "resource", {"t", "x_"}), "x__2");
  // Names are counted per type: u has no blocks, so web_3 is free there.
  EXPECT_EQ(freeName(taken, "resource", {"u", "web_3"}), "web_3");
}

}  // namespace
}  // namespace tfh
