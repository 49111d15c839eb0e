// Bad and extreme input: deep nesting (on a 1 MB stack), many files, odd
// file names, huge attributes, bytes that are not text. The graph answers
// with its nodes or an error, never a crash or a hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/graph/graph.h"
#include "helper/graph/tests/graph_support.h"
#include "tests/support/small_stack.h"

namespace tfh {
namespace {

using testing::edgesOf;
using testing::errorsOf;
using testing::idsOf;
using testing::nodeOf;

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Nesting just within the parsers' limits. Instrumented frames are several
// times larger: sanitizer builds go a quarter as deep, and run the inputs
// the parsers refuse at their limit on the thread's own stack (the JSON
// reader recurses to its limit before it refuses).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kNearLimit = 240;
template <class F>
void onSmallStack(F fn) {
  fn();
}
#else
constexpr size_t kNearLimit = 990;
using testsupport::onSmallStack;
#endif

TEST(GraphInput, DeepNestingOnASmallStack) {
  struct Case {
    const char* what;
    File file;
    size_t errors;
    std::string edges = "";
  };
  const size_t deep = 100000;
  std::vector<Case> cases;
  cases.push_back({"100,000 nested blocks", {"a.tf", "resource \"a\" \"b\" {\n" + repeat("x {\n", deep)}, 1});
  cases.push_back({"100,000 nested brackets",
                   {"a.tf", "resource \"a\" \"b\" {\n  v = " + repeat("[", deep) + repeat("]", deep) + "\n}\n"},
                   1});
  cases.push_back({"100,000 nested JSON objects", {"a.tf.json", repeat("{\"a\":", deep) + "1" + repeat("}", deep)}, 1});
  cases.push_back({"nested blocks at the limit",
                   {"a.tf", "variable \"x\" {}\nresource \"a\" \"b\" {\n" + repeat("n {\n", kNearLimit) + "v = var.x\n" +
                                repeat("}\n", kNearLimit + 1)},
                   0, "a.b>var.x:n"});
  cases.push_back({"nested brackets at the limit",
                   {"a.tf", "variable \"x\" {}\nresource \"a\" \"b\" {\n  v = " + repeat("[", kNearLimit) + "var.x" +
                                repeat("]", kNearLimit) + "\n}\n"},
                   0, "a.b>var.x:v"});
  cases.push_back({"nested JSON at the limit",
                   {"a.tf.json", "{\"variable\":{\"x\":{}},\"resource\":{\"a\":{\"b\":{\"v\":" + repeat("[", kNearLimit) +
                                     "\"${var.x}\"" + repeat("]", kNearLimit) + "}}}}"},
                   0, "a.b>var.x:v"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph g;
    onSmallStack([&] { g = BuildGraph({c.file}); });
    EXPECT_EQ(g.errors.size(), c.errors) << errorsOf(g);
    EXPECT_EQ(edgesOf(g), c.edges);
    onSmallStack([&] { (void)graphJson(g); });
  }
}

TEST(GraphInput, ThousandsOfFiles) {
  std::vector<File> files;
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    std::string text = "resource \"aws_s3_bucket\" \"b" + std::to_string(i) + "\" {\n";
    if (i > 0) text += "  policy = aws_s3_bucket.b" + std::to_string(i - 1) + ".arn\n";
    text += "}\n";
    files.push_back(File{"f" + std::to_string(i) + ".tf", std::move(text)});
  }
  Graph g = BuildGraph(files);
  EXPECT_EQ(g.nodes.size(), static_cast<size_t>(n));
  EXPECT_EQ(g.edges.size(), static_cast<size_t>(n - 1));
  EXPECT_TRUE(g.errors.empty());
}

TEST(GraphInput, OddFileNames) {
  Graph g = BuildGraph({
      File{"", "variable \"empty_name\" {}\n"},
      File{"x.json", R"({"variable": {"from_json": {}}})"},
      File{".json", R"({"variable": {"bare_json": {}}})"},
      File{"dir/a b.tf", "terraform {}\n"},
      File{"main.tf", "terraform {}\nvariable \"first\" {}\n"},
      File{"main.tf", "terraform {}\nvariable \"second\" {\n  default = upper(\"x\")\n}\n"},
      File{"not-config.txt", "variable \"txt\" {}\n"},
  });
  EXPECT_EQ(idsOf(g), (std::vector<std::string>{"var.empty_name", "var.bare_json",
                                                "terraform.dir/a b.tf", "terraform.main.tf", "var.first",
                                                "var.second", "var.txt", "var.from_json"}));
  EXPECT_EQ(errorsOf(g), "main.tf:1: duplicate address terraform.main.tf");
  // A node of the second file of a name keeps its own file's text.
  const GraphNode* second = nodeOf(g, "var.second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->range.start, 13);
}

TEST(GraphInput, HugeAttributes) {
  // One load balancer over 20,000 subnets of one VPC, and a 16 MB string.
  std::string text = "resource \"aws_vpc\" \"v\" {}\n";
  std::string list;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    text += "resource \"aws_subnet\" \"s" + std::to_string(i) + "\" {\n  vpc_id = aws_vpc.v.id\n}\n";
    list += "aws_subnet.s" + std::to_string(i) + ".id, ";
  }
  text += "resource \"aws_lb\" \"lb\" {\n  subnets = [" + list + "]\n  name = \"" + std::string(16 << 20, 'x') + "\"\n}\n";
  Graph g = BuildGraph({File{"main.tf", text}});
  const GraphNode* lb = nodeOf(g, "aws_lb.lb");
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(lb->parent, "aws_vpc.v");
  EXPECT_EQ(g.edges.size(), static_cast<size_t>(n));
  ASSERT_EQ(lb->attrs.size(), 2u);
  EXPECT_EQ(std::get<std::string_view>(*lb->attrs[1].value).size(), size_t{16} << 20);
}

TEST(GraphInput, BytesThatAreNotText) {
  const std::string bad = "variable \"\xff\xfe\" {}\nresource \"aws_\xc3\" \"n\\u0000\" {\n  x = \"\xed\xa0\x80\"\n}\n";
  const std::string nul("resource \"a\" \"b\" {}\n\0\0\0", 23);
  Graph g = BuildGraph({File{"bad.tf", bad}, File{"nul.tf", nul}, File{"bad.tf.json", "{\"variable\": {\"\xff\": {}}}"}});
  std::string json = graphJson(g);
  EXPECT_EQ(json.find('\xff'), std::string::npos);
  EXPECT_FALSE(g.errors.empty());
}

}  // namespace
}  // namespace tfh
