// Native blocks made into nodes as the parser hands them over, against the
// same blocks read from the finished tree: files with diagnostics at every
// edge (invalid UTF-8, control characters, unterminated strings and
// heredocs, parser errors; in the first, a middle and the last block), the
// sample configurations, and those configurations with such faults put in.
// Nodes, their lines, names, providers, duplicates, errors and the answers
// must not tell the two walks apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helper/graph/graph.h"
#include "helper/graph/nodes.h"
#include "helper/graph/tests/graph_support.h"
#include "tests/support/corpus.h"

namespace tfh {
namespace {

using testing::errorsOf;
using testing::idsOf;

// Where an expression lies in its file.
std::string rangeOf(const exprAt& e) {
  const hcl::Extent r = e.native() ? e.native()->range : e.expr.range();
  return std::to_string(r.start.byte) + "-" + std::to_string(r.end.byte);
}

// Everything one file gives, as text: each node's JSON, line and
// expressions, read when the sink accepts the node, the outputs' expressions,
// names, providers and the diagnostics' count; `takenBack` counts the files
// whose nodes were taken back.
std::string fileDigest(const File& f, BlockWalk walk, size_t* takenBack = nullptr) {
  Graph g;
  ParsedFiles keep;
  NodeList list;
  Store strings;
  std::vector<std::string> nodes;
  NodeSink sink(list, strings, [&](gnode& n, const NodeBody& body) {
    JsonWriter w;
    writeNode(w, recordOf(n, body));
    std::string s = w.take() + " line " + std::to_string(n.node.line);
    for (const exprAt& e : n.exprs) s += " " + std::string(e.top) + "/" + std::string(e.name) + "@" + rangeOf(e);
    nodes.push_back(s + "\n");
    return true;
  });
  sink.takeBack = [&](size_t first) {
    if (takenBack) ++*takenBack;
    nodes.resize(first);
  };
  FileNodes fn = fileNodesInto(f.name, f.text, g, keep, sink, walk);
  EXPECT_EQ(nodes.size(), list.size());
  std::string out;
  for (const std::string& n : nodes) out += n;
  for (const exprAt& e : fn.outputs) out += " out@" + rangeOf(e);
  for (const std::string& s : g.names) out += " " + s;
  for (const std::string& s : g.providers) out += " " + s;
  return out + " diags " + std::to_string(fn.diags.items.size());
}

// The walks give one digest; `takenBack` as fileDigest's.
void expectSameNodes(const File& f, size_t* takenBack = nullptr) {
  EXPECT_EQ(fileDigest(f, BlockWalk::AsParsed, takenBack), fileDigest(f, BlockWalk::FromTree));
}

// The answers of a file set by both walks must be one.
void expectSameGraph(const std::vector<File>& files) {
  const std::string tree = GraphAnswer(files, BlockWalk::FromTree);
  EXPECT_EQ(GraphAnswer(files, BlockWalk::AsParsed), tree);
  EXPECT_EQ(graphJson(BuildGraph(files, BlockWalk::AsParsed)), tree);
  EXPECT_EQ(graphJson(BuildGraph(files, BlockWalk::FromTree)), tree);
}

// Faults put into a block before its closing brace (or after the block).
struct Fault {
  const char* what;
  std::string text;
};
const std::vector<Fault>& faults() {
  static const std::vector<Fault> f = {
      {"invalid UTF-8 in a string", "  bad = \"a\xff" "b\"\n"},
      {"invalid UTF-8 in a comment", "  # a\xfe\n"},
      {"control character in a string", "  bad = \"a\x01" "b\"\n"},
      {"control character in a comment", "  # a\x02z\n"},
      {"NUL byte", std::string("  bad = \"a\0b\"\n", 14)},
      {"carriage return alone", "  bad = 1\r  more = 2\n"},
      {"unterminated string", "  bad = \"abc\n"},
      {"unterminated heredoc", "  bad = <<EOT\nabc\n"},
      {"unterminated interpolation", "  bad = \"${var.x\"\n"},
      {"missing value", "  bad = \n"},
      {"stray character", "  ! \n"},
      {"invalid UTF-8 outside a string", "  \xc3\n"},
  };
  return f;
}

const std::vector<std::string>& blocks() {
  static const std::vector<std::string> b = {
      "variable \"region\" {\n  default = \"eu-west-1\"\n}\n",
      "resource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n",
      "resource \"aws_subnet\" \"a\" {\n  vpc_id = aws_vpc.main.id\n}\n",
      "locals {\n  subnet = aws_subnet.a.id\n  name   = \"x\"\n}\n",
      "output \"ids\" {\n  value = values(aws_instance.web)[*].id\n}\n",
      "provider \"aws\" {\n  alias = \"west\"\n}\n",
      "resource \"aws_instance\" \"web\" {\n  for_each  = var.m\n  subnet_id = aws_subnet.a.id\n}\n",
      "resource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.1.0.0/16\"\n}\n",  // a duplicate address
  };
  return b;
}

// A fault's text glued to what comes before it, as where it follows a
// closing brace on its line: its diagnostic then starts where the block ends
// and touches the block, which the parser has handed over by then.
std::string glued(const std::string& fault) { return fault.substr(fault.find_first_not_of(' ')); }

// The blocks joined, the fault put into block `at` (before its closing
// brace, or right after it when `after`).
std::string withFault(size_t at, const std::string& fault, bool after) {
  std::string out;
  for (size_t i = 0; i < blocks().size(); ++i) {
    std::string b = blocks()[i];
    if (i == at) b = b.substr(0, b.size() - 2) + (after ? "}" + glued(fault) : fault + "}\n");
    out += b + "\n";
  }
  return out;
}

TEST(GraphWalk, FilesWithDiagnosticsAtEachEdge) {
  const File asks{"a.tf", "output \"web\" {\n  value = values(aws_instance.web)[*].id\n}\n"};
  const File defines{"z.tf", "resource \"aws_instance\" \"web\" {\n  for_each = var.n\n}\n"
                             "resource \"aws_vpc\" \"main\" {}\n"};
  size_t takenBack = 0, kept = 0;
  for (const Fault& fault : faults()) {
    for (size_t at : {size_t{0}, size_t{3}, size_t{4}, size_t{6}, blocks().size() - 1}) {
      for (bool after : {false, true}) {
        SCOPED_TRACE(std::string(fault.what) + " in block " + std::to_string(at) + (after ? ", after it" : ""));
        const File main{"main.tf", withFault(at, fault.text, after)};
        size_t back = 0;
        expectSameNodes(main, &back);
        (back ? takenBack : kept) += 1;
        expectSameGraph({main});
        expectSameGraph({asks, main, defines});
        expectSameGraph({main, main});
      }
    }
  }
  // Both ways out of the parse were taken.
  EXPECT_GT(takenBack, 20u);
  EXPECT_GT(kept, 20u);
}

// What the walks agree on is today's answer: a block a diagnostic touches
// makes no node, wherever the diagnostic lies, and a later block of the
// same address takes its place without a duplicate error.
TEST(GraphWalk, TouchedBlocksMakeNoNode) {
  const std::string bad = "  bad = \"a\xff" "b\"\n";
  const Graph first = BuildGraph({File{"main.tf", withFault(1, bad, false)}});
  EXPECT_EQ(errorsOf(first), "main.tf:7: Invalid character encoding: Input files must be UTF-8.");
  const std::vector<std::string> ids = idsOf(first);
  const GraphNode* vpc = testing::nodeOf(first, "aws_vpc.main");
  ASSERT_NE(vpc, nullptr);
  EXPECT_EQ(vpc->attrs.at(0).value, LiteralView(std::string_view("10.1.0.0/16")));
  EXPECT_EQ(ids.size(), 8u);  // var, vpc (the second), subnet, two locals, output, provider, instance

  const Graph last = BuildGraph({File{"main.tf", withFault(blocks().size() - 1, bad, false)}});
  EXPECT_EQ(errorsOf(last), "main.tf:33: Invalid character encoding: Input files must be UTF-8.");
  const GraphNode* kept = testing::nodeOf(last, "aws_vpc.main");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->attrs.at(0).value, LiteralView(std::string_view("10.0.0.0/16")));

  // Untouched, the second block of the address is a duplicate.
  const Graph clean = BuildGraph({File{"main.tf", withFault(0, "", false)}});
  EXPECT_EQ(errorsOf(clean), "main.tf:31: duplicate address aws_vpc.main");
}

// The nodes an output mentions are marked whether they come before it (in
// its file, some groups of blocks back, or in an earlier file) or after it;
// an output that a diagnostic touches makes no node and marks nothing, and
// one of the same file that it does not touch still marks its nodes.
TEST(GraphWalk, OutputsMarkWhatTheirFileKeeps) {
  // More blocks than the parser hands over in one group.
  const auto many = [](const std::string& name) {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "variable \"" + name + std::to_string(i) + "\" {}\n";
    return s;
  };
  const std::vector<File> files{
      File{"a.tf", "resource \"aws_s3_bucket\" \"a\" {}\nresource \"aws_s3_bucket\" \"b\" {}\n"
                   "resource \"aws_s3_bucket\" \"d\" {}\n"},
      File{"b.tf", "resource \"aws_s3_bucket\" \"e\" {}\n" + many("v") +
                       "output \"back\" {\n  value = [aws_s3_bucket.a.id, aws_s3_bucket.e.id]\n}\n" +
                       "output \"ahead\" {\n  value = aws_s3_bucket.c.id\n}\n" + many("w") +
                       "resource \"aws_s3_bucket\" \"c\" {}\n"},
      File{"c.tf", "output \"touched\" {\n  value = aws_s3_bucket.b.id\n  bad = \"a\xff" "b\"\n}\n"
                   "output \"kept\" {\n  value = aws_s3_bucket.d.id\n}\n"}};
  for (BlockWalk walk : {BlockWalk::AsParsed, BlockWalk::FromTree}) {
    const Graph g = BuildGraph(files, walk);
    EXPECT_EQ(errorsOf(g), "c.tf:3: Invalid character encoding: Input files must be UTF-8.");
    for (const char* id : {"aws_s3_bucket.a", "aws_s3_bucket.c", "aws_s3_bucket.d", "aws_s3_bucket.e"}) {
      ASSERT_NE(testing::nodeOf(g, id), nullptr) << id;
      EXPECT_TRUE(testing::nodeOf(g, id)->output) << id;
    }
    EXPECT_FALSE(testing::nodeOf(g, "aws_s3_bucket.b")->output);
    EXPECT_EQ(testing::nodeOf(g, "output.touched"), nullptr);
    EXPECT_NE(testing::nodeOf(g, "output.kept"), nullptr);
  }
  EXPECT_EQ(GraphAnswer(files, BlockWalk::AsParsed), GraphAnswer(files, BlockWalk::FromTree));

  // The same with an index larger than the caches, where blocks are named
  // a group ahead and outputs looked up group by group: the nodes and their
  // marks (with the addresses left for the end looked up, as the build
  // does) are the same.
  const auto marks = [&files](BlockWalk walk, size_t room) {
    Graph g;
    NodeSet set;
    set.index.reserve(room);
    readFiles(files, g, set, nullptr, nullptr, nullptr, walk);
    for (const std::string& a : set.outputRefs)
      if (gnode* n = set.find(a)) n->node.output = true;
    std::string out = errorsOf(g);
    for (const gnode& n : set.list) out += " " + std::string(n.node.id) + (n.node.output ? "*" : "");
    return out;
  };
  const std::string expected = marks(BlockWalk::FromTree, 0);
  EXPECT_NE(expected.find(" aws_s3_bucket.c*"), std::string::npos) << expected;
  EXPECT_NE(expected.find(" aws_s3_bucket.b "), std::string::npos) << expected;
  for (BlockWalk walk : {BlockWalk::AsParsed, BlockWalk::FromTree})
    for (size_t room : {size_t{0}, size_t{1} << 17}) EXPECT_EQ(marks(walk, room), expected);
}

// The text with a fault put some way into it: at a line start, or glued to
// the next closing brace at a line start (most often a top-level block's).
std::string mutated(const std::string& text, size_t k, size_t of, const Fault& fault, bool glue) {
  size_t at = text.size() * k / of;
  if (glue) {
    const size_t brace = text.find("\n}", at);
    if (brace != std::string::npos) return text.substr(0, brace + 2) + glued(fault.text) + text.substr(brace + 2);
  }
  const size_t nl = text.find('\n', at);
  at = nl == std::string::npos ? text.size() : nl + 1;
  return text.substr(0, at) + fault.text + text.substr(at);
}

// Each sample file as it is and with one fault put in (at a line start, or
// glued to a closing brace, in turn), read both ways. The file sets with
// their faults give one answer by both walks.
TEST(GraphWalk, CorpusAndMutatedCorpus) {
  const std::filesystem::path root = std::filesystem::path(TFH_SHARED_DIR) / "corpus";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no sample configurations at " << root;
  const auto sets = testsupport::corpusFileSets(root);
  ASSERT_FALSE(sets.empty());
  size_t native = 0, takenBack = 0;
  for (const auto& [dir, files] : sets) {
    SCOPED_TRACE(dir);
    std::vector<File> broken;
    for (const File& f : files) {
      if (hcl::syntaxForName(f.name) == hcl::Syntax::Json) {
        broken.push_back(f);
        continue;
      }
      SCOPED_TRACE(f.name);
      const size_t i = native++;
      const Fault& ft = faults()[i % faults().size()];
      SCOPED_TRACE(ft.what);
      const File m{f.name, mutated(std::string(f.text), 1 + i % 2, 3, ft, i % 2 == 1)};
      expectSameNodes(f);
      expectSameNodes(m, &takenBack);
      broken.push_back(File{f.name, std::string(m.text)});
    }
    EXPECT_EQ(GraphAnswer(broken), GraphAnswer(broken, BlockWalk::FromTree));
  }
  EXPECT_GT(native, 1000u);
  EXPECT_GT(takenBack, 500u);
}

// An answer whose nodes were encoded into several pieces (nodes lying
// across a piece's end), read in another order than they are answered, a
// file taken back after earlier ones filled pieces, and a reference to a
// for_each node of a later file: the streamed answer is the records'.
TEST(GraphWalk, LargeAnswerFromManyPieces) {
  std::vector<File> files;
  for (int f = 0; f < 6; ++f) {
    std::string t;
    if (f == 0) t += "resource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n";
    if (f == 1) t += "output \"each\" {\n  value = aws_instance.each[\"a\"].id\n}\n";
    if (f == 4) t += "resource \"aws_instance\" \"each\" {\n  for_each = toset([\"a\"])\n  ami = each.key\n}\n";
    for (int i = 0; i < 500; ++i) {
      const std::string n = std::to_string(f) + "_" + std::to_string(i);
      t += "resource \"aws_subnet\" \"s" + n + "\" {\n  vpc_id     = aws_vpc.main.id\n"
           "  cidr_block = cidrsubnet(\"10.0.0.0/16\", 8, " + std::to_string(i % 200) + ")\n}\n"
           "resource \"aws_instance\" \"w" + n + "\" {\n  ami           = \"ami-<" + n + ">\"\n"
           "  instance_type = var.type\n  subnet_id     = aws_subnet.s" + n + ".id\n"
           "  tags = { Name = \"web ${" + std::to_string(i) + "}\" }\n"
           "  ebs_block_device {\n    device_name = \"/dev/sdb\"\n  }\n}\n";
    }
    if (f == 3) t += "}\n";  // a stray brace: the file's nodes are taken back and made again
    files.push_back(File{"f" + std::to_string(5 - f) + ".tf", std::move(t)});
  }
  const std::string answer = GraphAnswer(files);
  EXPECT_GT(answer.size(), 3 * JsonWriter::kPiece);
  EXPECT_EQ(answer, graphJson(BuildGraph(files)));
  EXPECT_EQ(answer, GraphAnswer(files, BlockWalk::FromTree));
}

}  // namespace
}  // namespace tfh
