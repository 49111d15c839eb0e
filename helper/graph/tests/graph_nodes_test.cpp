// Graph nodes: identity of each kind, count and for_each, locals, nested
// and dynamic blocks, names and providers, syntax errors, duplicates and
// JSON-syntax files.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "helper/graph/graph.h"
#include "helper/graph/nodes.h"
#include "helper/graph/tests/graph_support.h"

namespace tfh {
namespace {

using testing::edgesOf;
using testing::errorsOf;
using testing::graphOf;
using testing::idsOf;
using testing::nodeOf;

// Builds graphs from small native and JSON configurations and compares the nodes, errors, names
// and providers that come out. Most tests look at the records of a built graph; some write those
// records as JSON and require the streamed answer to give the same bytes. Expected lines and byte
// offsets are counted from the literal texts, so a change to a text shifts the numbers that go
// with it. Node pointers and references point into the graph they were found in and are used only
// while it stands unchanged.
TEST(GraphNodes, EmptyFileSetIsFiveEmptyLists) {
  // A request without files and a file without content must give the same answer, with each list
  // present and empty rather than left out.
  EXPECT_EQ(graphJson(BuildGraph({})), R"({"nodes":[],"edges":[],"errors":[],"names":[],"providers":[]})");
  EXPECT_EQ(graphJson(graphOf("")), R"({"nodes":[],"edges":[],"errors":[],"names":[],"providers":[]})");
}

TEST(GraphNodes, NodeJsonKeysInOrderAndOptionalKeysLeftOut) {
  Graph g = graphOf("resource \"aws_vpc\" \"core\" {}\n");
  ASSERT_EQ(g.nodes.size(), 1u);
  JsonWriter w;
  // The range 0 to 28 covers the block from its keyword to just after the closing brace, without
  // the line feed. This node has no count and no output mentions it, so neither key is written.
  writeNode(w, g.nodes[0]);
  EXPECT_EQ(w.out(),
            R"({"id":"aws_vpc.core","kind":"resource","type":"aws_vpc","name":"core","file":"main.tf",)"
            R"("range":{"start":0,"end":28},"parent":"","group":true,"multi":"","service":"vpc","label":"VPC",)"
            R"("summary":"","attrs":[],"blocks":[]})");

  g = graphOf(
      "resource \"aws_instance\" \"web\" {\n  count = 2\n  dynamic \"ingress\" {\n    for_each = var.x\n"
      "    content {}\n  }\n}\noutput \"ip\" { value = aws_instance.web[0].id }\nvariable \"x\" {}\n");
  const GraphNode* web = nodeOf(g, "aws_instance.web");
  ASSERT_NE(web, nullptr);
  // The writer still holds the first node's text, so a new one is needed before the second node is
  // written.
  w = JsonWriter();
  writeNode(w, *web);
  // When there is a count, its key stands between multi and service; the order of keys is part of
  // what is checked.
  EXPECT_NE(w.out().find(R"("multi":"count","count":2,"service":"ec2")"), std::string::npos) << w.out();
  EXPECT_NE(w.out().find(R"("blocks":[{"name":"ingress","labels":[],"range":{"start":46,"end":105},"attrs":[)"),
            std::string::npos)
      << w.out();
  // The keys dynamic and output come last in their objects and appear only when true. The node is
  // marked because the output block in the text mentions it.
  EXPECT_NE(w.out().find(R"("dynamic":true}],"output":true})"), std::string::npos) << w.out();
}

// One block and the node expected from it. The text has to be exactly the block, without a line
// feed at its end, because the node's range is compared with the whole of it.
struct IdentityCase {
  const char* what;
  const char* text;
  const char* id;
  const char* kind;
  const char* type;
  const char* name;
  const char* label;
  const char* service;
  const char* summary;
  bool group;
};

TEST(GraphNodes, IdentityOfEachKind) {
  // A provider's name carries its alias, as in aws.west, and a terraform block takes the name of
  // its file. Summaries come from literal values: engine and version are joined by a space and the
  // instance class follows after a dot, while a source given by a reference leaves the summary
  // empty. Only the resource form of a group type is a group.
  const IdentityCase cases[] = {
      {"resource", "resource \"aws_subnet\" \"a\" {\n  cidr_block = \"10.0.1.0/24\"\n}", "aws_subnet.a", "resource",
       "aws_subnet", "a", "Subnet", "subnet", "10.0.1.0/24", true},
      {"resource summary groups", "resource \"aws_db_instance\" \"db\" {\n  engine = \"postgres\"\n"
       "  engine_version = 15\n  instance_class = \"db.t3.micro\"\n}",
       "aws_db_instance.db", "resource", "aws_db_instance", "db", "RDS instance", "rds",
       "postgres 15 \u00b7 db.t3.micro", false},
      {"resource outside the catalog", "resource \"google_compute_network\" \"n\" {}", "google_compute_network.n",
       "resource", "google_compute_network", "n", "Compute network", "gcp-network", "", false},
      {"data source", "data \"aws_ami\" \"ubuntu\" {}", "data.aws_ami.ubuntu", "data", "aws_ami", "ubuntu", "AMI",
       "ec2", "", false},
      {"data source of a group type is no group", "data \"aws_vpc\" \"x\" {}", "data.aws_vpc.x", "data", "aws_vpc",
       "x", "VPC", "vpc", "", false},
      {"module", "module \"net\" {\n  source = \"./net\"\n}", "module.net", "module", "module", "net", "Module", "",
       "./net", false},
      {"module with computed source", "module \"net\" {\n  source = local.src\n}", "module.net", "module", "module",
       "net", "Module", "", "", false},
      {"variable", "variable \"region\" {}", "var.region", "variable", "variable", "region", "Variable", "", "",
       false},
      {"output", "output \"ip\" {\n  value = 1\n}", "output.ip", "output", "output", "ip", "Output", "", "", false},
      {"provider with alias", "provider \"aws\" {\n  alias = \"west\"\n  region = \"us-west-2\"\n}",
       "provider.aws.west", "provider", "provider", "aws.west", "Provider", "", "us-west-2", false},
      {"provider without alias", "provider \"google\" {}", "provider.google", "provider", "provider", "google",
       "Provider", "", "", false},
      {"terraform block", "terraform {\n  required_version = \">= 1.5\"\n}", "terraform.main.tf", "terraform",
       "terraform", "main.tf", "Terraform", "", ">= 1.5", false},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.what);
    Graph g = graphOf(c.text);
    // The fields below are read from the first node, so the test has to stop if there is none.
    ASSERT_EQ(g.nodes.size(), 1u);
    const GraphNode& n = g.nodes[0];
    EXPECT_EQ(n.id, c.id);
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.type, c.type);
    EXPECT_EQ(n.name, c.name);
    EXPECT_EQ(n.label, c.label);
    EXPECT_EQ(n.service, c.service);
    EXPECT_EQ(n.summary, c.summary);
    EXPECT_EQ(n.group, c.group);
    EXPECT_EQ(n.file, "main.tf");
    EXPECT_EQ(n.line, 1);
    // Cutting the range out of the text must give the text back, which checks both ends at once.
    EXPECT_EQ(std::string(c.text).substr(n.range.start, n.range.end - n.range.start), c.text);
    EXPECT_EQ(errorsOf(g), "");
  }
}

TEST(GraphNodes, BlocksThatMakeNoNode) {
  // The first blocks and the last are of types the graph does not show. The rest are known types
  // with the wrong number of labels: a resource with one or three, a module without any, a
  // variable with two, a terraform or locals block with one.
  Graph g = graphOf(
      "moved {\n  from = a.b\n  to = a.c\n}\nimport {\n  to = a.b\n  id = \"x\"\n}\ncheck \"c\" {}\n"
      "resource \"only_type\" {}\nresource \"a\" \"b\" \"c\" {}\ndata \"x\" {}\nmodule {}\nvariable \"a\" \"b\" {}\n"
      "output {}\nprovider {}\nterraform \"x\" {}\nlocals \"x\" {}\nunknown \"a\" \"b\" {}\n");
  EXPECT_EQ(idsOf(g), std::vector<std::string>{});
  // Such blocks are passed over silently; they must not be reported as errors either.
  EXPECT_EQ(errorsOf(g), "");
}

TEST(GraphNodes, CountAndForEach) {
  struct Case {
    const char* attrs;
    const char* multi;
    int64_t count;
  };
  // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, and numbers too large for
  // the type stop at its limits. A string or a reference sets multi but leaves the count at 0.
  // With both attributes present the later one decides multi, while the number from count is kept:
  // count = 2 before for_each gives for_each and 2.
  const Case cases[] = {
      {"count = 3", "count", 3},
      {"count = var.n", "count", 0},
      {"count = 2.9", "count", 2},
      {"count = -2.9", "count", -2},
      {"count = \"3\"", "count", 0},
      {"count = 1e300", "count", std::numeric_limits<int64_t>::max()},
      {"count = -1e300", "count", std::numeric_limits<int64_t>::min()},
      {"for_each = var.m", "for_each", 0},
      {"count = 2\n  for_each = var.m", "for_each", 2},
      {"for_each = var.m\n  count = 2", "count", 2},
      {"other = 1", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    Graph g = graphOf(std::string("resource \"aws_instance\" \"x\" {\n  ") + c.attrs + "\n}\n");
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_EQ(g.nodes[0].multi, c.multi);
    EXPECT_EQ(g.nodes[0].count, c.count);
  }
}

TEST(GraphNodes, LocalsAreOneNodeEachInSourceOrder) {
  // The names b and a are out of order on purpose and the locals stand in two blocks, so source
  // order and sorted order give different lists below.
  const std::string text = "locals {\n  b = 1\n  a = var.x\n}\n\nlocals {\n  c = \"x\"\n}\nvariable \"x\" {}\n";
  Graph g = graphOf(text);
  EXPECT_EQ(idsOf(g), (std::vector<std::string>{"local.b", "local.a", "local.c", "var.x"}));
  // Nodes keep the order of the source, while names are sorted and hold variables and locals
  // together.
  EXPECT_EQ(g.names, (std::vector<std::string>{"local.a", "local.b", "local.c", "var.x"}));
  const std::vector<std::string> slices{"b = 1", "a = var.x", "c = \"x\""};
  const std::vector<int32_t> lines{2, 3, 7};
  // Only the first three nodes are locals; the fourth is the variable.
  for (size_t i = 0; i < 3; ++i) {
    const GraphNode& n = g.nodes[i];
    EXPECT_EQ(text.substr(n.range.start, n.range.end - n.range.start), slices[i]);
    EXPECT_EQ(n.line, lines[i]);
    EXPECT_EQ(n.kind, "local");
    EXPECT_EQ(n.type, "local");
    EXPECT_EQ(n.label, "Local");
    ASSERT_EQ(n.attrs.size(), 1u);
    // A local's single attribute is the very line that made the node, so both ranges start at the
    // same byte.
    EXPECT_EQ(n.attrs[0].range.start, n.range.start);
  }
  // For a local the attribute named in the edge is the local's own name.
  EXPECT_EQ(edgesOf(g), "local.a>var.x:a");
}

// The streamed answer makes no records of native attributes: what the
// nodes' identity reads of them (labels, summaries, aliases, counts) comes
// from the trees, and the attributes are written from the trees. Both must
// answer as the records do, whatever a literal's spelling; lines are counted
// through long runs of line feeds (more than a counter of 255 blocks of 16
// bytes holds) and through text that is not a multiple of 16 bytes.
TEST(GraphNodes, BodiesWithoutRecordsAnswerAsTheRecordsDo) {
  // A counter of 255 blocks of 16 bytes covers 4080 bytes, so a run of 5000 line feeds goes past
  // it. The run of 4097 spaces below is a long stretch that must add no lines at all.
  const std::string gap(5000, '\n');
  const std::string text =
      "terraform {\n  required_version = \">= 1.5\"\n}\n" + gap +
      "provider \"aws\" {\n  alias  = \"w\\u0065st\"\n  region = \"eu-west-1\"\n}\n"
      "provider \"aws\" {\n  alias = var.alias\n}\n"
      "provider \"google\" {\n  alias = 12\n}\n" + gap + std::string(4097, ' ') + "\n" +
      "module \"net\" {\n  source = <<EOT\n./modules/net\nEOT\n  count = 2.9\n}\n"
      "resource \"aws_instance\" \"web\" {\n  count = 1e300\n  ami = \"ami-\\u00e9\"\n"
      "  instance_type = true\n  tags = { Name = \"web\", \"x\" = \"y\" }\n  list = [\"a\", \"b\"]\n"
      "  n = -0.5\n  e = 1.5e3\n  big = 123456789012345678\n"
      "  dynamic \"ingress\" {\n    for_each = var.ports\n    content {\n      from_port = ingress.value\n"
      "      cidr = [\"0.0.0.0/0\"]\n    }\n  }\n  ebs_block_device {\n    size = 8\n  }\n}\n"
      "resource \"aws_s3_bucket\" \"b\" {\n  for_each = toset([\"a\"])\n  bucket = \"b-${each.key}\"\n}\n"
      "data \"aws_ami\" \"x\" {\n  count = var.n\n}\n"
      "locals {\n  a = \"x\"\n  b = aws_instance.web[0].id\n}\n" + gap;
  // The second text's length is not a multiple of 16.
  const std::string odd = text + "#";
  // The same checks run on both texts, which differ only by one trailing comment sign.
  for (const std::string* t : {&text, &odd}) {
    const std::vector<File> files{{"main.tf", *t}};
    const std::string streamed = GraphAnswer(files);
    // The streamed answer is compared with the one written from records, and then with the one
    // that walks the blocks from the tree; the three have to agree byte for byte.
    EXPECT_EQ(streamed, graphJson(BuildGraph(files)));
    EXPECT_EQ(streamed, GraphAnswer(files, BlockWalk::FromTree));
    const Graph g = BuildGraph(files);
    // The alias with an escape is listed in its decoded form, west, and the number 12 becomes
    // text. The provider whose alias is a reference is not listed.
    EXPECT_EQ(g.providers, (std::vector<std::string>{"aws.west", "google.12"}));
    const GraphNode* web = nodeOf(g, "aws_instance.web");
    ASSERT_NE(web, nullptr);
    // The literal 1e300 does not fit the type and stops at its largest value.
    EXPECT_EQ(web->count, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(nodeOf(g, "module.net")->count, 2);
    // A heredoc's value includes the line feed that ends its last line, and the summary keeps it.
    EXPECT_EQ(nodeOf(g, "module.net")->summary, "./modules/net\n");
    // The expected line is counted afresh as one plus the line feeds before the node's start,
    // independently of how the build counts them.
    for (const GraphNode& n : g.nodes)
      EXPECT_EQ(n.line, 1 + std::count(t->begin(), t->begin() + n.range.start, '\n')) << n.id;
  }
}

TEST(GraphNodes, NestedAndDynamicBlocks) {
  // Holds one block of each sort: a plain one, a dynamic one with a deeper block in its content, a
  // dynamic one without a label, and one with two labels.
  const std::string text =
      "resource \"aws_security_group\" \"web\" {\n"
      "  name = \"web\"\n"
      "  ingress {\n    from_port = 443\n  }\n"
      "  dynamic \"egress\" {\n    for_each = var.rules\n    content {\n      to_port = egress.value\n"
      "      deeper {\n        x = 1\n      }\n    }\n  }\n"
      "  dynamic {\n    y = 2\n  }\n"
      "  lifecycle \"odd\" \"labels\" {}\n"
      "}\n";
  Graph g = graphOf(text);
  ASSERT_EQ(g.nodes.size(), 1u);
  const std::vector<NestedBlock>& bs = g.nodes[0].blocks;
  // Only the four blocks directly inside the resource count here; content and deeper do not appear
  // as entries of their own.
  ASSERT_EQ(bs.size(), 4u);
  EXPECT_EQ(bs[0].name, "ingress");
  EXPECT_FALSE(bs[0].dynamic);
  // The range runs from the block's type to its closing brace, without the indentation in front of
  // it.
  EXPECT_EQ(text.substr(bs[0].range.start, bs[0].range.end - bs[0].range.start), "ingress {\n    from_port = 443\n  }");
  EXPECT_EQ(bs[1].name, "egress");
  EXPECT_TRUE(bs[1].dynamic);
  // The label of a dynamic block has become its name, so it is not repeated among the labels.
  EXPECT_TRUE(bs[1].labels.empty());
  // The attributes of a dynamic block are its own followed by those of its content: for_each, then
  // to_port. The x of the deeper block is not among them.
  ASSERT_EQ(bs[1].attrs.size(), 2u);
  EXPECT_EQ(bs[1].attrs[0].name, "for_each");
  EXPECT_EQ(bs[1].attrs[1].name, "to_port");
  // Although the name is egress, the range still starts at the word dynamic.
  EXPECT_TRUE(text.substr(bs[1].range.start).starts_with("dynamic \"egress\""));
  // A dynamic block without its one label is an ordinary nested block.
  EXPECT_EQ(bs[2].name, "dynamic");
  EXPECT_FALSE(bs[2].dynamic);
  EXPECT_EQ(bs[3].name, "lifecycle");
  EXPECT_EQ(bs[3].labels, (std::vector<std::string>{"odd", "labels"}));
}

TEST(GraphNodes, NamesAndProviders) {
  // Repeats a variable and a provider alias, then gives aliases of other kinds: a boolean, three
  // numbers, a reference and none at all.
  Graph g = graphOf(
      "variable \"b\" {}\nvariable \"a\" {}\nvariable \"a\" {}\n"
      "provider \"aws\" {\n  alias = \"west\"\n}\nprovider \"aws\" {\n  alias = \"west\"\n}\n"
      "provider \"aws\" {\n  alias = true\n}\nprovider \"aws\" {\n  alias = 1000000\n}\n"
      "provider \"aws\" {\n  alias = 0.00001\n}\nprovider \"aws\" {\n  alias = 123456\n}\n"
      "provider \"aws\" {\n  alias = var.a\n}\nprovider \"aws\" {}\n");
  // The variable declared twice is listed once.
  EXPECT_EQ(g.names, (std::vector<std::string>{"var.a", "var.b"}));
  // Unlike names, providers keep repeats, so aws.west stands here twice. Numbers take the form
  // that defaultText gives them, 1000000 as 1e+06 and 0.00001 as 1e-05. Providers with a computed
  // alias or without one are left out.
  EXPECT_EQ(g.providers,
            (std::vector<std::string>{"aws.123456", "aws.1e+06", "aws.1e-05", "aws.true", "aws.west", "aws.west"}));
  EXPECT_EQ(errorsOf(g),
            "main.tf:3: duplicate address var.a | main.tf:7: duplicate address provider.aws.west | "
            "main.tf:25: duplicate address provider.aws");
}

TEST(GraphNodes, DefaultText) {
  struct Case {
    LiteralValue v;
    const char* text;
  };
  // Numbers are written plainly at 123456 and at 0.0001, but with an exponent at 1e6 and at
  // 1.5e-5. The exponent has a sign and at least two digits, and no digits of the number are lost:
  // 1234567 gives 1.234567e+06.
  const Case cases[] = {{std::string("x y"), "x y"}, {false, "false"}, {1.0, "1"},         {-0.5, "-0.5"},
                        {123456.0, "123456"},        {1e6, "1e+06"},   {1.5e-5, "1.5e-05"}, {0.0001, "0.0001"},
                        {1e21, "1e+21"},             {1234567.0, "1.234567e+06"}};
  for (const Case& c : cases) EXPECT_EQ(defaultText(c.v), c.text);
}

TEST(GraphNodes, SyntaxErrorHidesOnlyTheBlockItTouches) {
  // The broken expression ends the third line, so the error is expected there. The blocks before
  // and after it are complete.
  const std::string text =
      "resource \"aws_s3_bucket\" \"one\" {}\n"
      "resource \"aws_s3_bucket\" \"two\" {\n  bucket = 1 +\n}\n"
      "resource \"aws_s3_bucket\" \"three\" {}\n"
      "variable \"v\" {}\n";
  Graph g = BuildGraph({File{"a.tf", text}, File{"b.tf", "resource \"aws_s3_bucket\" \"four\" {}\n"}});
  // Only the bucket two is missing; its neighbours in the file and the whole second file are kept.
  EXPECT_EQ(idsOf(g), (std::vector<std::string>{"aws_s3_bucket.one", "aws_s3_bucket.three", "var.v",
                                                "aws_s3_bucket.four"}));
  ASSERT_EQ(g.errors.size(), 1u);
  EXPECT_EQ(g.errors[0].file, "a.tf");
  EXPECT_EQ(g.errors[0].line, 3);
  EXPECT_NE(g.errors[0].message.find(": "), std::string::npos) << g.errors[0].message;
  // Names are still collected from a file that has an error.
  EXPECT_EQ(g.names, std::vector<std::string>{"var.v"});
}

TEST(GraphNodes, OneErrorPerBrokenFileWhateverItsDiagnostics) {
  // Each text is broken in a different way: a block that never closes with two bad attributes,
  // braces that close nothing, and a string without an end.
  Graph g = BuildGraph({File{"a.tf", "resource \"x\" {\n  a = \n  b = ]\n"}, File{"b.tf", "}}}}"},
                        File{"c.tf", "\"unterminated"}});
  // However many problems a file has, it gives one error, and the errors follow the order of the
  // files.
  ASSERT_EQ(g.errors.size(), 3u);
  EXPECT_EQ(g.errors[0].file, "a.tf");
  EXPECT_EQ(g.errors[1].file, "b.tf");
  EXPECT_EQ(g.errors[2].file, "c.tf");
  // Lines count from 1, so a zero would mean an error without a place.
  for (const GraphError& e : g.errors) EXPECT_GT(e.line, 0) << e.message;
}

TEST(GraphNodes, FirstAddressWinsAcrossFiles) {
  // The file b.tf is given before a.tf, so the test tells the order of the request from the order
  // of the names. The third file repeats an address within itself, in a second locals block.
  Graph g = BuildGraph({File{"b.tf", "resource \"aws_s3_bucket\" \"logs\" {\n  bucket = \"first\"\n}\n"},
                        File{"a.tf", "\n\nresource \"aws_s3_bucket\" \"logs\" {\n  bucket = \"second\"\n}\n"},
                        File{"c.tf", "locals {\n  x = 1\n}\nlocals {\n  x = 2\n}\n"}});
  ASSERT_EQ(g.nodes.size(), 2u);
  const GraphNode* logs = nodeOf(g, "aws_s3_bucket.logs");
  ASSERT_NE(logs, nullptr);
  // The node that stays is the first one given, with its own file and values; nothing of the later
  // block is merged into it.
  EXPECT_EQ(logs->file, "b.tf");
  EXPECT_EQ(logs->summary, "first");
  EXPECT_EQ(errorsOf(g), "a.tf:3: duplicate address aws_s3_bucket.logs | c.tf:5: duplicate address local.x");
  // Nodes are listed by file name, then position.
  EXPECT_EQ(idsOf(g), (std::vector<std::string>{"aws_s3_bucket.logs", "local.x"}));
}

TEST(GraphNodes, OutputsMarkTheNodesTheyMention) {
  Graph g = graphOf(
      "resource \"aws_instance\" \"web\" {}\nresource \"aws_instance\" \"db\" {}\nmodule \"m\" {}\n"
      "data \"aws_ami\" \"u\" {}\n"
      "output \"ip\" {\n  value = aws_instance.web.public_ip\n}\n"
      "output \"x\" {\n  value = [module.m.out, data.aws_ami.u.id]\n  precondition {\n"
      "    condition = local.l != \"\"\n  }\n}\nlocals {\n  l = 1\n}\n");
  // The mention may be direct, an element of a list, or inside a nested block: local.l is named
  // only in the precondition.
  for (const char* id : {"aws_instance.web", "module.m", "data.aws_ami.u", "local.l"}) {
    ASSERT_NE(nodeOf(g, id), nullptr) << id;
    EXPECT_TRUE(nodeOf(g, id)->output) << id;
  }
  // A resource that no output names stays unmarked, and so does the output itself.
  EXPECT_FALSE(nodeOf(g, "aws_instance.db")->output);
  EXPECT_FALSE(nodeOf(g, "output.ip")->output);
}

// Outputs mark nodes of earlier and later files alike (a later duplicate
// of an address is no node to mark); names and edges come in byte order
// when ids share more than their first few dozen bytes, and a name given
// twice is listed once.
TEST(GraphNodes, OutputsAcrossFilesAndLongSharedPrefixes) {
  // The prefix has 37 bytes, and with the type in front of it the ids of the groups share their
  // first 56. They differ only in the digits at the end.
  const std::string p = "a_rather_long_shared_prefix_of_names_";
  // Each group made by this refers to var.x by its name attribute, which gives one edge for each
  // group.
  const auto sg = [&](const std::string& n) {
    return "resource \"aws_security_group\" \"" + p + n + "\" {\n  name = var.x\n}\n";
  };
  // The output stands in the middle file: one bucket it names comes before it and the other after
  // it. The last file also declares that first bucket and var.x a second time.
  const std::vector<File> files{
      File{"a.tf", "resource \"aws_s3_bucket\" \"early\" {}\nvariable \"x\" {}\nvariable \"" + p + "2\" {}\n" +
                       sg("2") + sg("10")},
      File{"b.tf", "output \"o\" {\n  value = [aws_s3_bucket.early.id, aws_s3_bucket.late.id]\n}\n"
                   "variable \"" + p + "10\" {}\nvariable \"a\" {}\n"},
      File{"c.tf", "resource \"aws_s3_bucket\" \"late\" {}\nresource \"aws_s3_bucket\" \"early\" {}\n"
                   "variable \"x\" {}\nvariable \"" + p + "1\" {}\n" + sg("1")}};
  const Graph g = graphOf(files);
  for (const char* id : {"aws_s3_bucket.early", "aws_s3_bucket.late"}) {
    ASSERT_NE(nodeOf(g, id), nullptr) << id;
    EXPECT_TRUE(nodeOf(g, id)->output) << id;
  }
  // The mark has to be on the node that was kept, the one from the first file, not on the later
  // duplicate.
  EXPECT_EQ(nodeOf(g, "aws_s3_bucket.early")->file, "a.tf");
  // Byte order puts 1 before 10 and 10 before 2. The variable x, declared in two files, appears
  // once.
  EXPECT_EQ(g.names, (std::vector<std::string>{"var.a", "var." + p + "1", "var." + p + "10", "var." + p + "2",
                                               "var.x"}));
  const std::string t = "aws_security_group." + p;
  // Edges are ordered by the ids, not by this written form: 1 comes before 10 as the shorter id,
  // although the sign > sorts after the digit 0.
  EXPECT_EQ(edgesOf(g), t + "1>var.x:name " + t + "10>var.x:name " + t + "2>var.x:name " +
                            "output.o>aws_s3_bucket.early:value output.o>aws_s3_bucket.late:value");
  // The streamed answer must also give the marks set by outputs in other files, and the same
  // order.
  EXPECT_EQ(GraphAnswer(files), graphJson(g));
}

TEST(GraphNodes, JsonSyntaxFiles) {
  // The line breaks in this text matter: web opens on the seventh line, which is checked below.
  // The provider is written as an array holding one body, the others as plain objects.
  const std::string json = R"({
  "variable": {"x": {"default": 1}},
  "locals": {"l": 1},
  "terraform": {"required_version": ">= 1.0"},
  "resource": {
    "aws_instance": {
      "web": {"instance_type": "t3.micro", "count": 2, "subnet_id": "${aws_subnet.a.id}", "tags": {"a": "b"}}
    },
    "aws_subnet": {"a": {"vpc_id": "${var.x}"}}
  },
  "output": {"ip": {"value": "${aws_instance.web.id}"}},
  "provider": {"aws": [{"alias": "west"}]},
  "module": {"m": {"source": "./m"}}
})";
  Graph g = BuildGraph({File{"main.tf.json", json}});
  EXPECT_EQ(errorsOf(g), "");
  // In JSON files the locals and terraform keys make no nodes, and they cause no error.
  EXPECT_EQ(idsOf(g), (std::vector<std::string>{"var.x", "aws_instance.web", "aws_subnet.a", "output.ip",
                                                "provider.aws.west", "module.m"}));
  // The variable and the provider have nodes, yet a JSON file adds nothing to the lists of names
  // and providers.
  EXPECT_TRUE(g.names.empty());
  EXPECT_TRUE(g.providers.empty());
  const GraphNode* web = nodeOf(g, "aws_instance.web");
  ASSERT_NE(web, nullptr);
  // A JSON block's range is only the opening brace of its body, unlike a native block's, which
  // covers it to the end.
  EXPECT_EQ(json.substr(web->range.start, web->range.end - web->range.start), "{");
  EXPECT_EQ(web->line, 7);
  EXPECT_EQ(web->summary, "t3.micro");
  EXPECT_EQ(web->multi, "count");
  EXPECT_EQ(web->count, 2);
  // The link is read from the reference inside the JSON string. As it became the parent, the edge
  // list at the end of this test has no entry from web to the subnet.
  EXPECT_EQ(web->parent, "aws_subnet.a");
  EXPECT_TRUE(web->output);
  ASSERT_EQ(web->attrs.size(), 4u);
  EXPECT_EQ(web->attrs[2].name, "subnet_id");
  EXPECT_EQ(web->attrs[2].kind, "literal");  // a JSON string is its own text
  // Unlike the block's range, the range of an attribute's value covers the value completely, here
  // a whole object.
  EXPECT_EQ(json.substr(web->attrs[3].valueRange.start, web->attrs[3].valueRange.end - web->attrs[3].valueRange.start),
            R"({"a": "b"})");
  EXPECT_EQ(web->attrs[3].kind, "expression");
  // Attributes from JSON files carry none of these three, not even tags, whose value is an object.
  for (const Attr& a : web->attrs) {
    EXPECT_FALSE(a.part()) << a.name;
    EXPECT_FALSE(a.codeOnly()) << a.name;
    EXPECT_FALSE(a.map) << a.name;
  }
  EXPECT_EQ(nodeOf(g, "module.m")->summary, "./m");
  EXPECT_EQ(edgesOf(g), "aws_subnet.a>var.x:vpc_id output.ip>aws_instance.web:value");
}

// Nodes keep views into the request's texts; what the parse decoded
// (escaped labels and keys, escaped string values, maps and lists) must
// outlive each file's parse, which the build drops before the next file.
TEST(GraphNodes, DecodedNamesAndValuesOutliveTheirFilesParse) {
  const std::vector<File> files{
      File{"a.tf",
           "resource \"aws_s3_bucket\" \"lo\\u0067s\" {\n  bucket = \"b\\tx\"\n"
           "  tags = { \"N\\u00e9\" = \"v\\n\" }\n  list = [\"a\\\"\", \"b\"]\n}\n"
           "provider \"aws\" {\n  alias = \"w\\u0065st\"\n}\nlocals {\n  l = \"\\u00e9\"\n}\n"},
      File{"b.tf.json",
           R"({"resource": {"aws_instance": {"w\u0065b": {"ami": "x\ty", "subnet_id": "${aws_s3_bucket.logs.id}"}}},)"
           R"( "variable": {"v\u0031": {}}})"},
      File{"c.tf", "output \"o\" {\n  value = [aws_instance.web.id, var.v1, local.l]\n}\n"}};
  const Graph g = BuildGraph(files);
  EXPECT_EQ(errorsOf(g), "");
  // Ids are made from the decoded labels.
  EXPECT_EQ(idsOf(g), (std::vector<std::string>{"aws_s3_bucket.logs", "provider.aws.west", "local.l",
                                                "aws_instance.web", "var.v1", "output.o"}));
  const GraphNode* logs = nodeOf(g, "aws_s3_bucket.logs");
  ASSERT_NE(logs, nullptr);
  EXPECT_EQ(logs->name, "logs");
  ASSERT_EQ(logs->attrs.size(), 3u);
  // The first file was parsed before the other two, so a value that still pointed into its parse
  // would be stale by now.
  EXPECT_EQ(std::get<std::string_view>(*logs->attrs[0].value), "b\tx");
  // The map and the list hold decoded strings of their own, so each is checked as well as the
  // plain value.
  ASSERT_TRUE(logs->attrs[1].map);
  EXPECT_EQ(logs->attrs[1].map->keys[0], "N\u00e9");
  ASSERT_TRUE(logs->attrs[2].list);
  EXPECT_EQ((*logs->attrs[2].list)[0], "a\"");
  EXPECT_EQ(std::get<std::string_view>(*nodeOf(g, "aws_instance.web")->attrs[0].value), "x\ty");
  // References written plainly, such as aws_instance.web, must find nodes whose labels were
  // written with escapes. The subnet_id names a bucket, which is no subnet to be placed in, so it
  // stays an edge.
  EXPECT_EQ(edgesOf(g), "aws_instance.web>aws_s3_bucket.logs:subnet_id output.o>aws_instance.web:value "
                        "output.o>local.l:value output.o>var.v1:value");
  EXPECT_EQ(GraphAnswer(files), graphJson(g));
  // Declared before the node set, so it is destroyed after it.
  Graph scratch;
  const NodeSet set = readNodes(files, scratch);
  // Looks the addresses up in the set directly, since each has at least one part that was decoded
  // rather than viewed.
  for (const char* id : {"aws_s3_bucket.logs", "provider.aws.west", "aws_instance.web", "var.v1"})
    EXPECT_NE(set.find(id), nullptr) << id;
}

// A node's members and its nested blocks' heads are written in runs of
// hand-written JSON: they must be what the writer's member by member calls
// give, with strings to escape in every place (file names, labels, the
// catalog's summary, nested block labels) and plain ones around them.
TEST(GraphNodes, NodeHeadsMatchTheMemberWriter) {
  // Quotes, angle brackets and ampersands stand in the file name, labels, summary and JSON keys,
  // next to plain strings. The count of -3 checks that a negative number is written too, as only
  // zero is left out.
  const std::vector<File> files{
      File{"a<&\".tf",
           "terraform {\n  required_version = \">= 1.5\"\n}\n"
           "resource \"aws_instance\" \"w\\u00e9b\" {\n  count = -3\n  provisioner \"l<cal\" \"x\\\"y\" {\n"
           "    command = \"echo\"\n  }\n  dynamic \"ebs_block_device\" {\n    for_each = var.v\n"
           "    content {\n      volume_size = 1\n    }\n  }\n}\n"
           "module \"m\" {\n  source = \"./m<&>\"\n}\n"},
      File{"b.tf.json", R"({"variable": {"v\u003c": {}}, "resource": {"aws_s3_bucket": {"b\"": {"bucket": "x"}}}})"}};
  const Graph g = BuildGraph(files);
  // The two files make five nodes: the terraform block, the instance, the module, the variable and
  // the bucket. Without this check the loop below could pass on an empty graph.
  ASSERT_GE(g.nodes.size(), 5u);
  // Writes a range through single calls; the expected text of nodes and of nested blocks both use
  // it.
  auto rangeByMembers = [](JsonWriter& w, const Range& r) {
    w.beginObject();
    w.key("start");
    w.integer(r.start);
    w.key("end");
    w.integer(r.end);
    w.endObject();
  };
  for (const GraphNode& n : g.nodes) {
    // Builds the expected beginning of the node one member at a time, so the order of these calls
    // is the order of keys that writeNode has to follow.
    JsonWriter want;
    want.beginObject();
    want.key("id");
    want.string(n.id);
    want.key("kind");
    want.string(n.kind);
    want.key("type");
    want.string(n.type);
    want.key("name");
    want.string(n.name);
    want.key("file");
    want.string(n.file);
    want.key("range");
    rangeByMembers(want, n.range);
    want.key("parent");
    want.string(n.parent);
    want.key("group");
    want.boolean(n.group);
    want.key("multi");
    want.string(n.multi);
    // The key is left out for zero, which stands both for no count and for one that is not a
    // number.
    if (n.count != 0) {
      want.key("count");
      want.integer(n.count);
    }
    want.key("service");
    want.string(n.service);
    want.key("label");
    want.string(n.label);
    want.key("summary");
    want.string(n.summary);
    // The expected text stops after this key, before its value, because only the head of the node
    // is compared.
    want.key("attrs");
    JsonWriter got;
    writeNode(got, n);
    const std::string node = got.take(), head = want.take();
    // Cutting the node's text to the length of the head leaves out the attributes and all that
    // follows them.
    EXPECT_EQ(node.substr(0, head.size()), head) << n.id;
    for (const NestedBlock& b : n.blocks) {
      // The head of a nested block also ends at its attrs key. It is searched for in the node's
      // text, because its place depends on the attributes written before it.
      JsonWriter block;
      block.beginObject();
      block.key("name");
      block.string(b.name);
      block.key("labels");
      block.beginArray();
      // Labels may need escaping, as the quote inside x"y does; for a dynamic block this loop
      // writes nothing and the array stays empty.
      for (const std::string& l : b.labels) block.string(l);
      block.endArray();
      block.key("range");
      rangeByMembers(block, b.range);
      block.key("attrs");
      EXPECT_NE(node.find(block.take()), std::string::npos) << n.id << " " << b.name;
    }
  }
  EXPECT_EQ(GraphAnswer(files), graphJson(g));
}

TEST(GraphNodes, BrokenJsonGivesOneErrorAndNoNodes) {
  // The variable x is complete before the error on the second line, but it must give no node.
  Graph g = BuildGraph({File{"a.tf.json", "{\"variable\": {\"x\": {}},\n \"resource\": [1,}"},
                        File{"b.tf", "variable \"y\" {}\n"}});
  // A broken JSON file loses all its blocks, where a native file loses only those the error
  // touches. The file after it is read as usual.
  EXPECT_EQ(idsOf(g), std::vector<std::string>{"var.y"});
  ASSERT_EQ(g.errors.size(), 1u);
  EXPECT_EQ(g.errors[0].file, "a.tf.json");
  EXPECT_EQ(g.errors[0].line, 2);
}

TEST(GraphNodes, JsonOfTheWrongShape) {
  struct Case {
    const char* what;
    const char* json;
    std::vector<std::string> ids;
    size_t errors;
  };
  // A value of the wrong shape costs an error but not the rest of the file: with resource set to
  // 3, the variable v still has its node. An array stands for several bodies, so the two entries
  // of v are two blocks with one address. Keys that the graph does not show are no error.
  const Case cases[] = {
      {"top-level array of bodies", R"([{"variable": {"a": {}}}, {"variable": {"b": {}}}])", {"var.a", "var.b"}, 0},
      {"top-level string", R"("resource")", {}, 1},
      {"resource not an object", R"({"resource": 3, "variable": {"v": {}}})", {"var.v"}, 1},
      {"resource one level short", R"({"resource": {"aws_vpc": 1}})", {}, 1},
      {"block bodies not objects: two blocks, the second a duplicate", R"({"variable": {"v": [1, 2]}})", {"var.v"}, 2},
      {"repeated property", R"({"variable": {"v": {"a": 1, "a": 2}}})", {"var.v"}, 1},
      {"empty object", "{}", {}, 0},
      {"keys the graph ignores", R"({"locals": {"a": 1}, "terraform": {}, "//": "c", "moved": {}})", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph g = BuildGraph({File{"x.tf.json", c.json}});
    // The ids are compared in order, so the bodies of a top-level array have to be read from first
    // to last.
    EXPECT_EQ(idsOf(g), c.ids);
    EXPECT_EQ(g.errors.size(), c.errors) << errorsOf(g);
  }
}

TEST(GraphNodes, PrimitiveAcceptsOnlyKnownScalars) {
  // The three kinds of scalar come back as the same plain value they hold.
  EXPECT_EQ(primitive(hcl::Value::string("s")), LiteralValue(std::string("s")));
  EXPECT_EQ(primitive(hcl::Value::boolean(true)), LiteralValue(true));
  EXPECT_EQ(primitive(hcl::Value::number(2.5)), LiteralValue(2.5));
  // Null, unknown and compound values give no literal. Neither does infinity, for which JSON has
  // no number.
  EXPECT_FALSE(primitive(hcl::Value::null()));
  EXPECT_FALSE(primitive(hcl::Value::unknown()));
  EXPECT_FALSE(primitive(hcl::Value::tuple({})));
  EXPECT_FALSE(primitive(hcl::Value::number(std::numeric_limits<double>::infinity())));
}

}  // namespace
}  // namespace tfh
