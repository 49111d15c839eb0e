// Target files of new blocks, appending, JSON-syntax stubs and addresses.
#include <gtest/gtest.h>

#include "helper/edit/target_file.h"

namespace tfh {
namespace {

// A wanted app.tf settles on the existing app.tofu, the same name with the other extension. A file
// to be created gets index 2, one past the two that exist.
TEST(EditTargetFile, OpenFileChoosesOrCreates) {
  std::vector<File> files = {{"app.tofu", "a = 1\n"}, {"main.tf", ""}};
  struct Case {
    std::string name;
    size_t index;
    std::string chosen;
    bool created;
  };
  for (const Case& c : std::vector<Case>{{"app.tf", 0, "app.tofu", false},
                                         {"main.tf", 1, "main.tf", false},
                                         {"new.tf", 2, "new.tf", true},
                                         {"new.tofu", 2, "new.tofu", true}}) {
    auto o = openFile(files, c.name);
    ASSERT_TRUE(o.ok()) << c.name;
    EXPECT_EQ(o->index, c.index) << c.name;
    EXPECT_EQ(o->name, c.chosen) << c.name;
    EXPECT_EQ(o->created, c.created) << c.name;
  }
  // Folder separators of either kind, other extensions, an empty name and the JSON syntax are all
  // refused, with the name quoted in the message.
  for (const std::string bad : {"dir/x.tf", "dir\\x.tf", "notes.txt", "", "x.tf.json"}) {
    auto o = openFile(files, bad);
    ASSERT_FALSE(o.ok()) << bad;
    EXPECT_EQ(o.error().message, "invalid identifier or label: file " + quote(bad));
  }
}

// The app.tofu text lacks its final newline, so one is added before the blank line. The block
// takes on CRLF when the file uses it, and a new file starts with the block, without a blank line.
TEST(EditTargetFile, AppendBlockText) {
  const std::string block = "variable \"a\" {\n  type = string\n}";
  std::vector<File> files = {{"app.tofu", "a = 1"}, {"win.tf", "b = 2\r\n"}, {"bad.tf", "x = 1\n"}};
  struct Case {
    std::string name;
    File want;
  };
  for (const Case& c : std::vector<Case>{
           {"app.tf", {"app.tofu", "a = 1\n\n" + block + "\n"}},
           {"win.tf", {"win.tf", "b = 2\r\n\r\nvariable \"a\" {\r\n  type = string\r\n}\r\n"}},
           {"new.tf", {"new.tf", block + "\n"}},
       }) {
    auto r = appendBlockText(files, c.name, block);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    ASSERT_EQ(r->size(), 1u) << c.name;
    EXPECT_EQ((*r)[0], c.want) << c.name;
  }
  // An unclosed block must not be written: the result would no longer parse.
  EXPECT_EQ(errCode(appendBlockText(files, "bad.tf", "x {").error()), "not_clean");
  EXPECT_EQ(errCode(appendBlockText(files, "x.txt", block).error()), "bad_name");
}

// Names declared in JSON-syntax files count as well. The two native blocks come first in the
// numbering, so the JSON resource is found at 2.
TEST(EditTargetFile, JsonStubsTakeNames) {
  std::vector<File> files = {
      {"main.tf", "resource \"aws_s3_bucket\" \"data\" {\n}\nvariable \"v\" {\n}\n"},
      {"x.tf.json", R"({"resource": {"aws_s3_bucket": {"logs": {}}}, "variable": {"v": {}, "w": {}}})"},
  };
  FileSet set(files);
  auto json = withJSON(set);
  EXPECT_EQ(find(set, json, "resource", {"aws_s3_bucket", "logs"}).value(), 2u);
  EXPECT_EQ(find(set, json, "resource", {"aws_s3_bucket", "data"}).value(), 0u);
  // Declared once natively and once in JSON, so find cannot choose one, while taken below still
  // answers yes.
  EXPECT_EQ(find(set, json, "variable", {"v"}).error().sentinel, Sentinel::ambiguous);
  EXPECT_EQ(find(set, json, "variable", {"u"}).error().sentinel, Sentinel::notFound);
  EXPECT_TRUE(taken(set, json, "variable", {"v"}));  // twice over: still taken
  EXPECT_TRUE(taken(set, json, "variable", {"w"}));
  EXPECT_FALSE(taken(set, json, "variable", {"u"}));
}

// Only a resource address leaves out the block type; data and module keep it as a prefix.
TEST(EditTargetFile, BlockAddr) {
  EXPECT_EQ(blockAddr("resource", {"aws_s3_bucket", "logs"}), "aws_s3_bucket.logs");
  EXPECT_EQ(blockAddr("data", {"aws_ami", "ubuntu"}), "data.aws_ami.ubuntu");
  EXPECT_EQ(blockAddr("module", {"vpc"}), "module.vpc");
}

}  // namespace
}  // namespace tfh
