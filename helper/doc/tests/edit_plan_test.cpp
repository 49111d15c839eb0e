// The planning API: edits planned over one parse, their splices applied
// together, and the re-parse guard that checks only the edited block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/doc/plan.h"
#include "tests/support/files.h"

namespace tfh {
namespace {

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

BlockAddr res(std::string type, std::string name) {
  BlockAddr a;
  a.type = "resource";
  a.labels = {std::move(type), std::move(name)};
  return a;
}

std::string outcome(const Result<std::string>& r) {
  if (r.ok()) return *r;
  return std::string(errCode(r.error())) + ": " + r.error().message;
}

void add(Splices& to, Result<Splices> s) {
  ASSERT_TRUE(s.ok()) << s.error().message;
  to.insert(to.end(), s->begin(), s->end());
}

const std::string kFile =
    "resource \"aws_vpc\" \"main\" {\n"
    "  cidr_block = \"10.0.0.0/16\" # the range\n"
    "  tags = {\n"
    "    Name = \"main\"\n"
    "    Env  = \"dev\" # to go\n"
    "  }\n"
    "}\n"
    "\n"
    "resource \"aws_subnet\" \"a\" {\n"
    "  vpc_id     = aws_vpc.main.id\n"
    "  zones      = [\"a\", \"b\"]\n"
    "  monitoring = true\n"
    "\n"
    "  ingress {\n"
    "    port = 80\n"
    "  }\n"
    "}\n";

TEST(EditPlan, SeveralEditsOfOneFileAppliedTogether) {
  hcl::File f = hcl::parseConfig(kFile, "");
  ASSERT_FALSE(f.diags.hasErrors());
  auto vpc = locate(f, res("aws_vpc", "main"));
  auto subnet = locate(f, res("aws_subnet", "a"));
  BlockAddr nested = res("aws_subnet", "a");
  nested.block = NestedAddr{"ingress", 0};
  auto ingress = locate(f, nested);
  ASSERT_TRUE(vpc.ok() && subnet.ok() && ingress.ok());

  Splices all;
  add(all, planSetAttribute(kFile, *vpc, "cidr_block", str("10.1.0.0/16")));
  add(all, planSetAttribute(kFile, *vpc, "tags", JsonValue::makeMap({{"Name", str("main")}})));
  add(all, planSetAttribute(kFile, *subnet, "zones", JsonValue::makeList({str("a"), str("b"), str("c")})));
  add(all, planRemoveAttribute(kFile, *subnet, "monitoring", false));
  add(all, planSetExpr(kFile, *subnet, "vpc_id", "aws_vpc.other.id"));
  add(all, planSetAttribute(kFile, *ingress, "protocol", str("tcp")));
  auto block = planAppendBlock(kFile, "output", {"id"}, {{"value", AttrValue(Expr{"aws_vpc.main.id"})}});
  ASSERT_TRUE(block.ok());
  all.push_back(*block);
  // Given in reverse, the plans come out the same: apply orders them.
  std::reverse(all.begin(), all.end());

  // Splices in two blocks and at the end: the whole file is parsed again.
  EXPECT_EQ(outcome(applyClean(kFile, all, f.body)), outcome(applyClean(kFile, all)));
  EXPECT_EQ(outcome(applyClean(kFile, all)),
            "resource \"aws_vpc\" \"main\" {\n"
            "  cidr_block = \"10.1.0.0/16\" # the range\n"
            "  tags = {\n"
            "    Name = \"main\"\n"
            "  }\n"
            "}\n"
            "\n"
            "resource \"aws_subnet\" \"a\" {\n"
            "  vpc_id     = aws_vpc.other.id\n"
            "  zones      = [\"a\", \"b\", \"c\"]\n"
            "\n"
            "  ingress {\n"
            "    port = 80\n"
            "    protocol = \"tcp\"\n"
            "  }\n"
            "}\n"
            "\n"
            "output \"id\" {\n"
            "  value = aws_vpc.main.id\n"
            "}\n");
}

TEST(EditPlan, LocateGivesTreeNodes) {
  hcl::File f = hcl::parseConfig(kFile, "");
  BlockAddr nested = res("aws_subnet", "a");
  nested.block = NestedAddr{"ingress", 0};
  auto in = locate(f, nested);
  ASSERT_TRUE(in.ok());
  ASSERT_TRUE(in->block && in->top);
  EXPECT_EQ(in->block->type, "ingress");
  EXPECT_EQ(in->body, &in->block->body);
  EXPECT_EQ(in->top, &f.body.blocks[1]);

  auto top = locate(f, res("aws_vpc", "main"));
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->block, &f.body.blocks[0]);
  EXPECT_EQ(top->top, top->block);

  BlockAddr root;
  root.Root = true;
  auto r = locate(f, root);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->block, nullptr);
  EXPECT_EQ(r->top, nullptr);
  EXPECT_EQ(r->body, &f.body);

  EXPECT_EQ(errCode(locate(f, res("aws_vpc", "other")).error()), "not_found");
  // A plan that fails leaves nothing to apply.
  EXPECT_EQ(errCode(planRemoveAttribute(kFile, *top, "nothing", false).error()), "not_found");
  EXPECT_EQ(errCode(planSetAttribute(kFile, *top, "1bad", str("x")).error()), "bad_name");
  EXPECT_EQ(errCode(planSetExpr(kFile, *top, "x", "a b").error()), "bad_value");
  // The map already holds what is asked: no splices.
  auto same = planSetAttribute(kFile, *top, "tags", JsonValue::makeMap({{"Name", str("main")}, {"Env", str("dev")}}));
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(same->empty());
}

TEST(EditPlan, LocalGuardAgreesWithWholeParse) {
  // Splices inside one top-level block: the guard parses only that block,
  // and must answer as the whole re-parse does.
  const std::string text =
      "locals {\n  a = 1\n}\n\nresource \"r\" \"x\" {\n  b = 2\n}\n\n"
      "output \"o\" {\n  value = <<EOT\n  hi\nEOT\n}\n";
  hcl::File f = hcl::parseConfig(text, "");
  ASSERT_FALSE(f.diags.hasErrors());
  const TopBlock mid = topBlockOf(f.body.blocks[1]);
  const size_t at = text.find("  b = 2");
  const std::string inserts[] = {
      "  c = 3\n",           // clean
      "  c = \"open\n",      // unterminated string
      "  c = <<EOT\n",       // a heredoc that the next blocks would close
      "  /* open\n",         // a comment that would run into the next blocks
      "}\n",                 // the block closes early: a stray brace after it
      "}\nresource \"s\" \"y\" {\n",  // two clean blocks: left to the whole parse
      "  c = \xff\n",        // not UTF-8
      "  b = 3\n",           // a duplicate argument
      "  c = [\n",           // unclosed bracket
      "}\n#",                // the old closing brace left inside a comment
  };
  for (const auto& ins : inserts) {
    Splices s{splice{at, at, ins}};
    std::string whole = outcome(clean(tfh::apply(text, s)));
    EXPECT_EQ(outcome(applyClean(text, s, mid)), whole) << ins;
    EXPECT_EQ(outcome(applyClean(text, s, f.body)), whole) << ins;
  }
}

TEST(EditPlan, LocalGuardOverCorpus) {
  // For blocks of real files, text that breaks or keeps the block is put
  // before its closing brace's line, and a block is appended to the file;
  // the guards must answer as the whole re-parse does, diagnostics
  // included.
  namespace fs = std::filesystem;
  const fs::path root = testsupport::sharedDir() / "corpus";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "no corpus under " << root;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file() && it->path().extension() == ".tf") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  const std::string inserts[] = {"x = 1\n", "x = \"\n", "x = <<EOT\n", "/*\n", "}\n", "EOT\n", "{\n", "x = [\n"};
  int checked = 0;
  for (size_t i = 0; i < files.size(); i += 7) {
    const std::string text = testsupport::readFile(files[i]);
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) continue;
    // A block appended to the file as it is, without its final line break,
    // and ending in a comment.
    const std::string bare(trimSpace(text));
    for (const std::string& t : {text, bare, bare + " # end", bare + "\n// end"}) {
      hcl::File ft = hcl::parseConfig(t, "");
      if (ft.diags.hasErrors()) continue;  // a heredoc's marker followed by the comment
      const splice s = appendTo(t, "import {\n  id = \"x\"\n  to = a.b\n}");
      const std::string whole = outcome(clean(tfh::apply(t, {s})));
      ASSERT_EQ(outcome(applyCleanAppended(t, s)), whole) << files[i];
      ASSERT_EQ(outcome(applyClean(t, {s}, ft.body)), whole) << files[i];
    }
    for (size_t b = 0; b < f.body.blocks.size() && b < 4; ++b) {
      const TopBlock top = topBlockOf(f.body.blocks[b]);
      const size_t at = lineStart(text, top.inside.end);
      if (at < top.inside.start) continue;
      for (const auto& ins : inserts) {
        Splices s{splice{at, at, ins}};
        const std::string whole = outcome(clean(tfh::apply(text, s)));
        ASSERT_EQ(outcome(applyClean(text, s, top)), whole) << files[i] << " block " << b << " insert " << ins;
        ASSERT_EQ(outcome(applyClean(text, s, f.body)), whole) << files[i] << " block " << b << " insert " << ins;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(EditPlan, AppendedGuardAgreesWithWholeParse) {
  // How a text ends decides how the appended block's first line break is
  // read (a line comment takes it); every ending must answer as the whole
  // re-parse does.
  const std::string endings[] = {
      "",          "a = 1",          "a = 1\n",      "a = 1 # c",  "a = 1 // c", "# c",     "/* c */",
      "a = 1\r",   "a = 1\r\n# c\r", "x = <<EOT\nhi\nEOT", "r {\n}",     "a = 1\n\n\n", "\xEF\xBB\xBF",
  };
  const std::string blocks[] = {"import {\n  id = \"x\"\n  to = a.b\n}", "b {\n  x = <<EOT\nEOT\n}", "b {\n  x = 1\n}\nc {\n}",
                                "b {\n  x = \"\n}", "b {\n}\n#"};
  for (const auto& text : endings) {
    hcl::File f = hcl::parseConfig(text, "");
    if (f.diags.hasErrors()) continue;
    for (const auto& block : blocks) {
      const splice s = appendTo(text, block);
      EXPECT_EQ(outcome(applyCleanAppended(text, s)), outcome(clean(tfh::apply(text, {s})))) << text << " + " << block;
    }
  }
}

}  // namespace
}  // namespace tfh
