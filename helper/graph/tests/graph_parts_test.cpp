// Expression trees on graph attributes: which attributes get one, and the
// for_each test they are read with, whatever the order of the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/graph/graph.h"
#include "helper/graph/tests/graph_support.h"

namespace tfh {
namespace {

using testing::nodeOf;

// Builds graphs from inline configuration text and checks what their attributes carry: an
// expression tree as JSON text from part(), or a reason for having none from codeOnly(). Files go
// through BuildGraph, nodes are found by id, and attributes are then read by position, so the
// order of lines in the sample text matters. The later tests feed the same files to GraphAnswer as
// well and demand the exact string that graphJson makes from the built graph.
TEST(GraphParts, ExpressionAttributesOfNativeFilesOnly) {
  Graph g = BuildGraph({File{"main.tf",
                             "resource \"aws_instance\" \"x\" {\n"
                             "  ami  = var.ami\n"
                             "  type = \"t3.micro\"\n"
                             "  tags = merge(local.tags, { Name = \"x\" }) # why not\n"
                             "  user_data = <<EOF\nhi ${var.ami}\nEOF\n"
                             "  ebs_block_device {\n    size = var.size\n    deeper {\n      x = var.x\n    }\n  }\n"
                             "  dynamic \"ingress\" {\n    for_each = var.rules\n    content {\n      port = ingress.value\n"
                             "    }\n  }\n"
                             "}\n"},
                        File{"x.tf.json", R"({"resource": {"aws_s3_bucket": {"b": {"bucket": "${var.name}", "n": {"a": 1}}}}})"}});
  const GraphNode* x = nodeOf(g, "aws_instance.x");
  ASSERT_NE(x, nullptr);
  for (const Attr& a : x->attrs) {
    SCOPED_TRACE(a.name);
    if (a.kind == "literal") {
      EXPECT_FALSE(a.part());
      EXPECT_FALSE(a.codeOnly());
    } else {
      // Comparing the two as booleans makes this an exclusive or: a non-literal attribute has a
      // tree or a reason, not both and not neither.
      EXPECT_NE(a.part().has_value(), a.codeOnly().has_value());
    }
  }
  // Indexes follow the source: ami, type, tags, user_data. Nested blocks are held in blocks, not
  // here.
  EXPECT_EQ(x->attrs[0].part(), R"({"kind":"ref","ref":"var.ami"})");
  EXPECT_FALSE(x->attrs[1].part());
  // The presence test guards the dereference, and only the opening of the tree is compared because
  // the arguments follow it.
  EXPECT_TRUE(x->attrs[2].part() && x->attrs[2].part()->starts_with(R"({"kind":"call","fn":"merge")"));
  EXPECT_EQ(x->attrs[3].codeOnly(), "heredocs");
  ASSERT_EQ(x->blocks.size(), 2u);
  EXPECT_EQ(x->blocks[0].attrs[0].part(), R"({"kind":"ref","ref":"var.size"})");
  // The dynamic block's own for_each and the port inside its content end up in one list, in that
  // order.
  ASSERT_EQ(x->blocks[1].attrs.size(), 2u);
  EXPECT_EQ(x->blocks[1].attrs[0].part(), R"({"kind":"ref","ref":"var.rules"})");
  EXPECT_EQ(x->blocks[1].attrs[1].part(), R"({"kind":"ref","ref":"ingress.value"})");
  const GraphNode* b = nodeOf(g, "aws_s3_bucket.b");
  ASSERT_NE(b, nullptr);
  // The JSON file's bucket holds a reference too, yet gets neither a tree nor a reason.
  for (const Attr& a : b->attrs) EXPECT_TRUE(!a.part() && !a.codeOnly()) << a.name;
}

TEST(GraphParts, ForEachTestSeesNodesOfLaterFiles) {
  const File uses{"a.tf", "output \"ids\" {\n  value = values(aws_instance.web)[*].id\n}\n"};
  const File defines{"b.tf", "resource \"aws_instance\" \"web\" {\n  for_each = var.m\n}\n"};
  const File plain{"b.tf", "resource \"aws_instance\" \"web\" {\n  count = 2\n}\n"};
  // Returns an owning string because the graphs passed in are temporaries, gone once the calling
  // statement ends. A missing node, attribute or tree gives "none".
  auto partOfIds = [](const Graph& g) {
    const GraphNode* o = nodeOf(g, "output.ids");
    return o && !o->attrs.empty() && o->attrs[0].part() ? std::string(*o->attrs[0].part()) : std::string("none");
  };
  const std::string later = partOfIds(BuildGraph({uses, defines}));
  EXPECT_EQ(later, partOfIds(BuildGraph({defines, uses})));
  // Pins the text itself, since the equality above would also hold if both orders gave "none".
  EXPECT_EQ(later, R"({"kind":"ref","ref":"aws_instance.web","splat":true,"path":"id"})");
  // With count in place of for_each the same expression must read differently, so the result does
  // depend on the other file's block.
  EXPECT_NE(partOfIds(BuildGraph({uses, plain})), later);
  // Within one file, the node may come after the expression that asks.
  const File usesFirst{"c.tf", std::string(uses.text) + "\n" + std::string(defines.text)};
  const File definesFirst{"c.tf", std::string(defines.text) + "\n" + std::string(uses.text)};
  EXPECT_EQ(partOfIds(BuildGraph({usesFirst})), later);
  EXPECT_EQ(partOfIds(BuildGraph({definesFirst})), later);
  // Two files of one name whose nodes interleave by position: the answer
  // takes them in turn from both files' encoded texts.
  const File first{"a.tf", "output \"ids\" {\n  value = values(aws_instance.web)[*].id\n}\n\n\n\n"
                           "resource \"aws_eip\" \"e\" {\n  domain = \"vpc\"\n}\n"};
  const File between{"a.tf", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
                             "resource \"aws_eip\" \"f\" {\n  domain = \"vpc\"\n}\n"};
  const Graph mixed = BuildGraph({first, between, defines});
  ASSERT_GE(mixed.nodes.size(), 3u);
  EXPECT_EQ(mixed.nodes[0].id + " " + mixed.nodes[1].id + " " + mixed.nodes[2].id, "output.ids aws_eip.f aws_eip.e");
  // The set with uses twice defines output.ids two times, so repeated addresses are compared as
  // well.
  for (const std::vector<File>& files :
       {std::vector<File>{uses, defines}, std::vector<File>{defines, uses}, std::vector<File>{uses, plain},
        std::vector<File>{uses, uses, defines}, std::vector<File>{first, between, defines},
        std::vector<File>{usesFirst}, std::vector<File>{definesFirst}})
    EXPECT_EQ(GraphAnswer(files), graphJson(BuildGraph(files)));
}

// The streamed answer writes native attributes from their trees, the
// records' answer from the records: the same bytes for every kind of value,
// in a node's own attributes, its nested and dynamic blocks and its locals.
TEST(GraphParts, AttributesFromTheTreeAreTheRecords) {
  // Includes awkward values: a repeated map key, an escaped template, 007, a number beyond a
  // double's range, and an accented letter both precomposed and combining. The literal before "f"
  // is split because a hex escape would otherwise swallow that letter.
  const std::vector<File> files{
      File{"main.tf",
           "resource \"aws_instance\" \"x\" {\n"
           "  count = 3\n"
           "  s = \"plain\"\n"
           "  e = \"tab\\t <q> $${x} caf\xC3\xA9 e\xCC\x81\"\n"
           "  f = -1.5e-7\n"
           "  z = 007\n"
           "  big = 1e999\n"
           "  t = false\n"
           "  m = { a = \"1\", \"b c\" = \"2\", a = \"3\" }\n"
           "  l = [\"x\", \"y\\\\\"]\n"
           "  r = var.ami\n"
           "  ebs_block_device {\n    size = 8\n    name = \"d\\n\"\n    deeper {\n      x = var.x\n    }\n  }\n"
           "  dynamic \"ingress\" {\n    for_each = var.rules\n    content {\n      port = 80\n"
           "      to = ingress.value\n    }\n  }\n"
           "}\n"
           "locals {\n  b = \"x\"\n  a = { k = \"v\" }\n  c = 1.50\n}\n"
           "variable \"v\" {\n  default = \"d\xC3\xA9" "f\"\n}\n"},
      File{"x.tf.json", R"({"resource": {"aws_s3_bucket": {"b": {"bucket": "${var.name}", "n": 1.50, "s": "a<b"}}}})"}};
  const Graph g = BuildGraph(files);
  // A block touched by a diagnostic makes no node, so an error here could drop values from both
  // answers and let them agree on less.
  EXPECT_TRUE(g.errors.empty());
  // Each entry of a locals block is a node of its own, addressed by its name.
  EXPECT_NE(nodeOf(g, "local.a"), nullptr);
  EXPECT_EQ(GraphAnswer(files), graphJson(g));
}

}  // namespace
}  // namespace tfh
