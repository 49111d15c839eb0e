// Graph edges and placement: references turned into edges, parents through
// subnets, subnet lists, DB subnet groups and VPCs, and reference addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/graph/graph.h"
#include "helper/graph/references.h"
#include "helper/graph/tests/graph_support.h"

namespace tfh {
namespace {

using testing::edgesOf;
using testing::graphOf;
using testing::nodeOf;

// Parses small configurations and checks how their references turn into addresses, edges and
// parents. The first two tests take one traversal at a time and compare its address, as a string
// and as a view into the text. The later ones build a whole graph and compare the parent of chosen
// nodes together with the full list of edges, written as from>to:attribute and joined by spaces.
// Because that one string holds the whole graph's edges in order, a missing, extra or misplaced
// edge fails the same comparison.
TEST(GraphEdges, AddrOf) {
  struct Case {
    const char* traversal;
    const char* addr;
  };
  // An address is the first two names of a traversal, or three after data, so
  // data.aws_ami.ubuntu.id gives data.aws_ami.ubuntu. An index ends the address early:
  // data.aws_ami[0].x stops at data.aws_ami. Where no second name follows directly, as in var or
  // aws_instance[0].x, the address is empty.
  const Case cases[] = {
      {"aws_instance.web[0].id", "aws_instance.web"},
      {"aws_instance.web", "aws_instance.web"},
      {"data.aws_ami.ubuntu.id", "data.aws_ami.ubuntu"},
      {"data.aws_ami", "data.aws_ami"},
      {"data.aws_ami[0].x", "data.aws_ami"},
      {"module.vpc.vpc_id", "module.vpc"},
      {"module.vpc", "module.vpc"},
      {"var.region", "var.region"},
      {"local.tags.Name", "local.tags"},
      {"count.index", "count.index"},
      {"var", ""},
      {"aws_instance[0].x", ""},
      {"data[\"x\"].y", ""},
  };
  for (const Case& c : cases) {
    hcl::ParsedTraversal t = hcl::parseTraversalAbs(c.traversal, "");
    // The traversal is dereferenced on the next line, so a case that does not parse has to stop
    // the test here.
    ASSERT_NE(t.traversal, nullptr) << c.traversal;
    EXPECT_EQ(addrOf(*t.traversal), c.addr) << c.traversal;
  }
}

// The address as a view: of the text where the traversal spells it in one
// piece, else written into the room; the same address either way.
TEST(GraphEdges, AddrOfAsAView) {
  // The field inText tells whether the view is expected to point into the expression's own text.
  // It is not consulted where the address is empty.
  struct Case {
    const char* expr;
    const char* addr;
    bool inText;
  };
  // An index or attribute after the address leaves it in one piece, so data.aws_ami[0] is still a
  // view of the text. A space, line break or comment between its names means the text does not
  // hold the address as such, and it has to be put together in the room.
  const Case cases[] = {
      {"aws_instance.web[0].id", "aws_instance.web", true},
      {"data.aws_ami.ubuntu.id", "data.aws_ami.ubuntu", true},
      {"data.aws_ami[0]", "data.aws_ami", true},
      {"var.region", "var.region", true},
      {"aws_instance . web", "aws_instance.web", false},
      {"aws_instance.\n  web.id", "aws_instance.web", false},
      {"data.aws_ami /* the image */ .ubuntu", "data.aws_ami.ubuntu", false},
      {"data . aws_ami.ubuntu", "data.aws_ami.ubuntu", false},
      {"var", "", false},
      {"aws_instance[0].x", "", false},
  };
  for (const Case& c : cases) {
    // The view may point into this string, so it has to be a named object that lives through the
    // whole iteration.
    const std::string text = c.expr;
    hcl::ParsedExpr p = hcl::parseExpression(text, "");
    ASSERT_NE(p.expr, nullptr) << c.expr;
    // Each case has to parse to a bare traversal; another kind of expression gives null here and
    // fails the assertion below.
    const auto* t = p.expr->as<hcl::ScopeTraversalExpr>();
    ASSERT_NE(t, nullptr) << c.expr;
    // The room starts out with content, so a result that was appended to it instead of replacing
    // it would show up as a wrong address.
    std::string room = "left over";
    // The result may point into the room, so it has to be checked before the last call of the loop
    // writes there again.
    const std::string_view addr = addrOf(*t, text, room);
    EXPECT_EQ(addr, c.addr) << c.expr;
    EXPECT_EQ(addr, addrOf(*t)) << c.expr;
    if (!addr.empty()) {
      // Equal characters are not enough here: this checks where the view points, which the
      // comparisons above cannot see.
      EXPECT_EQ(within(addr, text), c.inText) << c.expr;
    }
    // Outside the text given, it is always written.
    EXPECT_EQ(addrOf(*t, std::string_view(), room), c.addr) << c.expr;
  }
}

// One block under test, to be joined with the shared network, and what is expected of it. An empty
// parent means the node is placed nowhere.
struct PlacementCase {
  const char* what;
  const char* text;
  const char* node;
  const char* parent;
  const char* edges;  // of the whole graph
};

// Subnets a and b lie in the VPC core, c lies in other, and loose has no VPC. The only references
// in this text are the subnets' links to their own parents, which make no edges, so the edges
// expected in a case come from that case's text alone.
const char* const kNetwork =
    "resource \"aws_vpc\" \"core\" {}\n"
    "resource \"aws_vpc\" \"other\" {}\n"
    "resource \"aws_subnet\" \"a\" {\n  vpc_id = aws_vpc.core.id\n}\n"
    "resource \"aws_subnet\" \"b\" {\n  vpc_id = aws_vpc.core.id\n}\n"
    "resource \"aws_subnet\" \"c\" {\n  vpc_id = aws_vpc.other.id\n}\n"
    "resource \"aws_subnet\" \"loose\" {}\n"
    "resource \"aws_security_group\" \"web\" {}\n";

// A subnet list longer than a short scan of the subnets seen so far.
std::string longSubnetList(const char* first, const char* rest, int count) {
  // The first subnet is named once and the other fills the remaining count - 1 places: "b", "a"
  // and 40 give one b followed by 39 times a.
  std::string s = "resource \"aws_lb\" \"x\" {\n  subnets = [aws_subnet." + std::string(first) + ".id";
  for (int i = 1; i < count; ++i) s += ", aws_subnet." + std::string(rest) + ".id";
  return s + "]\n}\n";
}

// A node linked to one distinct subnet is placed in it; over several subnets it is placed in their
// VPC if they share one, and otherwise nowhere. Only the reference to the parent itself loses its
// edge: a load balancer over a and b sits in aws_vpc.core and keeps both subnet edges, while one
// over a alone has none.
TEST(GraphEdges, PlacementAndTheEdgesItDrops) {
  // These two strings have to outlive the table, which keeps only pointers to their characters.
  const std::string manyOfOne = longSubnetList("a", "a", 40);
  const std::string manyOfTwo = longSubnetList("b", "a", 40);
  // Beyond the plain lists, the cases fix which link counts: subnet_id goes before subnets, a DB
  // instance follows its subnet group to the VPC, and a link inside a nested block places the
  // whole node. Data sources and modules can be placed, variables and locals cannot, and a data
  // source is no parent.
  const PlacementCase cases[] = {
      {"one subnet named many times", manyOfOne.c_str(), "aws_lb.x", "aws_subnet.a", ""},
      {"two subnets of one VPC named many times", manyOfTwo.c_str(), "aws_lb.x", "aws_vpc.core",
       "aws_lb.x>aws_subnet.a:subnets aws_lb.x>aws_subnet.b:subnets"},
      {"instance in a subnet in a VPC",
       "resource \"aws_instance\" \"x\" {\n  subnet_id = aws_subnet.a.id\n"
       "  vpc_security_group_ids = [aws_security_group.web.id]\n}\n",
       "aws_instance.x", "aws_subnet.a", "aws_instance.x>aws_security_group.web:vpc_security_group_ids"},
      {"load balancer over two subnets of one VPC",
       "resource \"aws_lb\" \"x\" {\n  subnets = [aws_subnet.a.id, aws_subnet.b.id]\n}\n", "aws_lb.x",
       "aws_vpc.core", "aws_lb.x>aws_subnet.a:subnets aws_lb.x>aws_subnet.b:subnets"},
      {"load balancer over subnets of two VPCs",
       "resource \"aws_lb\" \"x\" {\n  subnets = [aws_subnet.a.id, aws_subnet.c.id]\n}\n", "aws_lb.x", "",
       "aws_lb.x>aws_subnet.a:subnets aws_lb.x>aws_subnet.c:subnets"},
      {"load balancer over a subnet without VPC",
       "resource \"aws_lb\" \"x\" {\n  subnets = [aws_subnet.a.id, aws_subnet.loose.id]\n}\n", "aws_lb.x", "",
       "aws_lb.x>aws_subnet.a:subnets aws_lb.x>aws_subnet.loose:subnets"},
      {"load balancer over one subnet", "resource \"aws_lb\" \"x\" {\n  subnets = [aws_subnet.a.id]\n}\n",
       "aws_lb.x", "aws_subnet.a", ""},
      {"the same subnet twice in a list counts once",
       "resource \"aws_lb\" \"x\" {\n  subnets = [aws_subnet.a.id, aws_subnet.a.arn]\n}\n", "aws_lb.x",
       "aws_subnet.a", ""},
      {"DB instance through its subnet group",
       "resource \"aws_db_subnet_group\" \"g\" {\n  subnet_ids = [aws_subnet.a.id, aws_subnet.b.id]\n}\n"
       "resource \"aws_db_instance\" \"db\" {\n  db_subnet_group_name = aws_db_subnet_group.g.name\n}\n",
       "aws_db_instance.db", "aws_vpc.core",
       "aws_db_instance.db>aws_db_subnet_group.g:db_subnet_group_name "
       "aws_db_subnet_group.g>aws_subnet.a:subnet_ids aws_db_subnet_group.g>aws_subnet.b:subnet_ids"},
      {"a single subnet link wins over a list",
       "resource \"aws_instance\" \"x\" {\n  subnet_id = aws_subnet.c.id\n  subnets = [aws_subnet.a.id]\n}\n",
       "aws_instance.x", "aws_subnet.c", "aws_instance.x>aws_subnet.a:subnets"},
      {"module placed in a VPC", "module \"m\" {\n  vpc_id = aws_vpc.core.id\n}\n", "module.m", "aws_vpc.core", ""},
      {"data source placed in a subnet", "data \"aws_instance\" \"d\" {\n  subnet_id = aws_subnet.a.id\n}\n",
       "data.aws_instance.d", "aws_subnet.a", ""},
      {"link attribute inside a nested block",
       "resource \"aws_ecs_service\" \"s\" {\n  network_configuration {\n"
       "    subnets = [aws_subnet.a.id]\n  }\n}\n",
       "aws_ecs_service.s", "aws_subnet.a", ""},
      {"variables and locals never get a parent",
       "variable \"v\" {\n  default = aws_subnet.a.id\n}\nlocals {\n  subnet_id = aws_subnet.a.id\n}\n", "local.subnet_id",
       "", "local.subnet_id>aws_subnet.a:subnet_id var.v>aws_subnet.a:default"},
      {"a data source is no subnet to be placed in",
       "data \"aws_subnet\" \"d\" {}\nresource \"aws_instance\" \"x\" {\n  subnet_id = data.aws_subnet.d.id\n}\n",
       "aws_instance.x", "", "aws_instance.x>data.aws_subnet.d:subnet_id"},
      {"the link attribute is matched by name, not by type",
       "resource \"aws_instance\" \"x\" {\n  subnet_id = aws_vpc.core.id\n}\n", "aws_instance.x", "",
       "aws_instance.x>aws_vpc.core:subnet_id"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The network before the node, after it (its references are resolved
    // once every node is known), and in a later file.
    const std::vector<File> arrangements[] = {
        {File{"main.tf", std::string(kNetwork) + c.text}},
        {File{"main.tf", std::string(c.text) + kNetwork}},
        {File{"main.tf", c.text}, File{"network.tf", kNetwork}},
    };
    for (const std::vector<File>& files : arrangements) {
      SCOPED_TRACE(files[0].text);
      Graph g = graphOf(files);
      const GraphNode* n = nodeOf(g, c.node);
      // The parent is read through this pointer, so a node that was not made ends the test instead
      // of crashing it.
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->parent, c.parent);
      // The network itself: subnets in their VPCs, no edges of their own.
      EXPECT_EQ(nodeOf(g, "aws_subnet.a")->parent, "aws_vpc.core");
      // Adding the node under test must not move a subnet, wherever its text stands.
      EXPECT_EQ(nodeOf(g, "aws_subnet.c")->parent, "aws_vpc.other");
      EXPECT_EQ(nodeOf(g, "aws_subnet.loose")->parent, "");
      // The same string is expected for each arrangement, so neither the order of blocks nor their
      // spread over files may change the edges.
      EXPECT_EQ(edgesOf(g), c.edges);
    }
  }
}

TEST(GraphEdges, ReferenceRules) {
  struct Case {
    const char* what;
    const char* text;
    const char* edges;
  };
  // An edge is identified by source, target and top-level attribute: two mentions of the bucket in
  // policy make one edge, and a third in name makes another. Inside a dynamic block the attribute
  // is the word dynamic, not the label egress. Names such as count.index, each.key or self.z
  // belong to no node and leave nothing behind.
  const Case cases[] = {
      {"one edge per attribute and target",
       "resource \"aws_s3_bucket\" \"b\" {}\nresource \"aws_iam_policy\" \"p\" {\n"
       "  policy = \"${aws_s3_bucket.b.arn} ${aws_s3_bucket.b.id}\"\n  name = aws_s3_bucket.b.id\n}\n",
       "aws_iam_policy.p>aws_s3_bucket.b:name aws_iam_policy.p>aws_s3_bucket.b:policy"},
      {"nested block references carry the top-level block's type",
       "resource \"aws_security_group\" \"lb\" {}\nresource \"aws_security_group\" \"web\" {\n"
       "  ingress {\n    security_groups = [aws_security_group.lb.id]\n  }\n"
       "  dynamic \"egress\" {\n    for_each = var.rules\n    content {\n      cidr_blocks = [local.cidr]\n"
       "    }\n  }\n}\nvariable \"rules\" {}\nlocals {\n  cidr = \"0.0.0.0/0\"\n}\n",
       "aws_security_group.web>aws_security_group.lb:ingress aws_security_group.web>local.cidr:dynamic "
       "aws_security_group.web>var.rules:dynamic"},
      {"references to no node are dropped",
       "resource \"aws_instance\" \"x\" {\n  count = 2\n  name = \"${count.index} ${path.module} ${each.key}\"\n"
       "  ami = data.aws_ami.missing.id\n  provider = aws.west\n  y = self.z\n}\n"
       "provider \"aws\" {\n  alias = \"west\"\n}\n",
       ""},
      {"a node's references to itself are dropped",
       "resource \"aws_s3_bucket\" \"b\" {\n  bucket = \"x\"\n  policy = aws_s3_bucket.b.arn\n}\n", ""},
      {"variables, modules, data sources and outputs",
       "variable \"x\" {}\nmodule \"m\" {\n  source = \"./m\"\n  in = var.x\n}\ndata \"aws_ami\" \"u\" {\n"
       "  owners = [module.m.owner]\n}\noutput \"o\" {\n  value = data.aws_ami.u.id\n}\n",
       "data.aws_ami.u>module.m:owners module.m>var.x:in output.o>data.aws_ami.u:value"},
      {"variables of for expressions are no references",
       "variable \"x\" {}\nlocals {\n  l = [for x in var.x : x.id]\n}\n", "local.l>var.x:l"},
      {"references across files",
       "resource \"aws_instance\" \"x\" {\n  ami = var.ami\n}\n", "aws_instance.x>var.ami:ami"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second file is there for the last case, whose var.ami is declared only in it. In the
    // other cases nothing refers to that variable, so it adds no edge to them.
    Graph g = BuildGraph({File{"main.tf", c.text}, File{"vars.tf", "variable \"ami\" {}\n"}});
    EXPECT_EQ(edgesOf(g), c.edges);
  }
}

TEST(GraphEdges, EdgesAreSortedAndUnique) {
  // Block b refers to a.x twice in z and once in a, and to c.x in a. Four references become three
  // edges, ordered by source, then target, then attribute: a.x:a, a.x:z, c.x:a.
  Graph g = graphOf(
      "resource \"b\" \"x\" {\n  z = [a.x.id, a.x.id]\n  a = [c.x.id, a.x.id]\n}\n"
      "resource \"a\" \"x\" {\n  q = c.x.id\n}\nresource \"c\" \"x\" {}\n");
  EXPECT_EQ(edgesOf(g), "a.x>c.x:q b.x>a.x:a b.x>a.x:z b.x>c.x:a");
}

// References to addresses no node has yet are looked up once every file
// is read: those a later node has become edges (and links for placement)
// in the order of their node's references, the others are dropped, also
// across a file whose nodes are taken back and made again.
TEST(GraphEdges, ReferencesResolvedAfterEveryFile) {
  // When a.tf and b.tf are read, the subnet and bucket they name are not known yet; c.tf brings
  // them last. The names nope and other are declared nowhere, and they stand between the good
  // references so that dropping them must not disturb their neighbours.
  const std::vector<File> files = {
      File{"a.tf",
           "resource \"aws_instance\" \"i\" {\n  ami = var.nope\n  subnet_id = aws_subnet.late.id\n"
           "  tags = { a = local.nope, b = aws_s3_bucket.late.id, c = var.nope }\n}\n"},
      File{"b.tf",
           "resource \"aws_instance\" \"j\" {\n  x = local.nope\n  subnet_id = aws_subnet.late.id\n"
           "  y = aws_instance.i.id\n  z = var.other\n}\n}\n"},  // a stray brace: taken back
      File{"c.tf",
           "resource \"aws_subnet\" \"late\" {\n  vpc_id = aws_vpc.v.id\n}\nresource \"aws_vpc\" \"v\" {}\n"
           "resource \"aws_s3_bucket\" \"late\" {\n  bucket = var.nope\n}\n"},
  };
  Graph g = graphOf(files);
  // The stray brace makes b.tf a file with a syntax error, yet its one complete block must still
  // give a node.
  ASSERT_NE(nodeOf(g, "aws_instance.j"), nullptr);
  EXPECT_EQ(nodeOf(g, "aws_instance.i")->parent, "aws_subnet.late");
  EXPECT_EQ(nodeOf(g, "aws_instance.j")->parent, "aws_subnet.late");
  EXPECT_EQ(nodeOf(g, "aws_subnet.late")->parent, "aws_vpc.v");
  // Both links to aws_subnet.late became parents and so make no edges. What stays is one edge for
  // each instance, to the late bucket and to the instance of the earlier file.
  EXPECT_EQ(edgesOf(g), "aws_instance.i>aws_s3_bucket.late:tags aws_instance.j>aws_instance.i:y");
}

}  // namespace
}  // namespace tfh
