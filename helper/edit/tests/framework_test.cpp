// The edit framework: address forms, guards and the result shape, through
// Edit with operation names that reach the guards.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"
#include "helper/edit/fileset.h"
#include "helper/edit/lookup.h"

namespace tfh {
namespace {

// The tests below share this set and address it by position, main.tf being 0 and net.tf 1, so new
// files belong at the end. Its oddities are deliberate: a variable declared twice in one file, a
// bucket declared in two files, a provider with two labels, a resource with both count and
// for_each, and a JSON file whose "aws_instance.web2" contains the address of a real resource.
// Lookups resolve addresses against it, and the guard cases send it, or copies with one more file,
// through Edit.
const std::vector<File> kSet = {
    {"main.tf",
     "resource \"aws_instance\" \"web\" {\n  ami = \"a\"\n}\n"
     "resource \"aws_instance\" \"many\" {\n  count = 2\n  for_each = {}\n}\n"
     "data \"aws_ami\" \"ubuntu\" {\n}\n"
     "variable \"region\" {\n}\nvariable \"region\" {\n}\n"
     "provider \"aws\" {\n}\nprovider \"aws\" {\n  alias = \"west\"\n}\nprovider \"aws\" \"x\" {\n}\n"
     "locals {\n  tags = {}\n}\n"
     "module \"net\" {\n  source = \"./net\"\n}\n"},
    {"net.tf", "terraform {\n}\noutput \"ip\" {\n  value = 1\n}\n"},
    {"dup_a.tf", "resource \"aws_s3_bucket\" \"b\" {\n}\n"},
    {"dup_b.tf", "resource \"aws_s3_bucket\" \"b\" {\n}\n"},
    {"net.tf.json", R"({"resource": {"aws_vpc": {"main": {"cidr_block": "10.0.0.0/16"}}}, "x": "aws_instance.web2"})"},
};

// Checks both directions: from an address to its file and block, then from each block to its
// address and back.
TEST(EditLookup, AddressForms) {
  FileSet set(kSet);
  struct Case {
    std::string address;
    size_t file;
    std::string type;
    std::optional<int64_t> index;
  };
  // Resources and data sources come back without an index, the other kinds with one. That index
  // counts blocks sharing type and label within the file, so the twice-declared var.region
  // resolves to 0, the first, instead of being ambiguous. A terraform block has no label, so its
  // address carries the full file name.
  for (const Case& c : std::vector<Case>{
           {"aws_instance.web", 0, "resource", std::nullopt},
           {"data.aws_ami.ubuntu", 0, "data", std::nullopt},
           {"var.region", 0, "variable", 0},
           {"provider.aws", 0, "provider", 0},
           {"provider.aws.west", 0, "provider", 1},  // the second block "aws" of its file
           {"local.tags", 0, "locals", 0},
           {"module.net", 0, "module", 0},
           {"output.ip", 1, "output", 0},
           {"terraform.net.tf", 1, "terraform", 0},
       }) {
    auto t = lookupAny(set, c.address);
    ASSERT_TRUE(t.ok()) << c.address << ": " << t.error().message;
    EXPECT_EQ(t->file, c.file) << c.address;
    EXPECT_EQ(t->block->type, c.type) << c.address;
    EXPECT_EQ(t->addr.index, c.index) << c.address;
  }
  // Near misses: a file name without its extension, a data address without a name, a second
  // provider label used as if it were an alias, an undeclared variable, a type alone, and nothing
  // at all. Each must be reported as not found, not matched loosely.
  for (const std::string a : {"terraform.net", "data.aws_ami", "provider.aws.x", "var.nope", "aws_instance", ""}) {
    auto t = lookupAny(set, a);
    ASSERT_FALSE(t.ok()) << a;
    EXPECT_EQ(t.error().sentinel, Sentinel::notFound) << a;
  }
  // One declaration stands in dup_a.tf and one in dup_b.tf. Unlike the repeated variable, a
  // repeated resource must not resolve silently to the first.
  EXPECT_EQ(lookupAny(set, "aws_s3_bucket.b").error().sentinel, Sentinel::ambiguous);
  // Each block's canvas address finds the first block of that address.
  for (size_t i = 0; i < set.size(); ++i) {
    for (const hcl::Block& b : set.body(i).blocks) {
      auto a = canvasAddr(b, set.file(i).name);
      // The provider labelled "aws" "x" fits no address form, so it must get none.
      if (b.type == "provider" && b.labels.size() != 1) {
        EXPECT_FALSE(a);
        continue;
      }
      ASSERT_TRUE(a) << b.type;
      auto t = lookupAny(set, *a);
      if (*a == "aws_s3_bucket.b") continue;  // ambiguous, above
      ASSERT_TRUE(t.ok()) << *a;
      // Compares type and file, not the block itself: the second "region" block yields the same
      // address as the first, and the lookup returns the first.
      EXPECT_EQ(t->block->type, b.type) << *a;
      EXPECT_EQ(t->file, i) << *a;
    }
  }
  // The block has both count and for_each, and the message must name count.
  EXPECT_EQ(lookupPlain(set, "aws_instance.many").error().message,
            "attribute holds an expression; edit it in code: aws_instance.many uses count");
}

TEST(EditLookup, ProviderNameJsonHoldingRefsAndEachAttr) {
  FileSet set(kSet);
  // The alias is appended to the label with a dot. The block belongs to the set, so it remains
  // valid after the temporary lookup result is gone.
  EXPECT_EQ(providerName(*lookupAny(set, "provider.aws.west")->block), "aws.west");
  // With true, the address must be declared, here through the nested keys resource, aws_vpc and
  // main. With false a mere mention is enough, and an empty name means that no file matched.
  EXPECT_EQ(jsonHolding(kSet, "aws_vpc.main", true), "net.tf.json");
  EXPECT_EQ(jsonHolding(kSet, "aws_instance.web", true), "");
  EXPECT_EQ(jsonHolding(kSet, "aws_instance.web", false), "net.tf.json");  // a plain substring test

  std::vector<File> refs = {{"a.tf", "locals {\n  x = [aws_instance.web.id, aws_instance.web[0], var.a, aws_instance.webb]\n  n {\n    y = 1\n  }\n}\n"}};
  FileSet rs(refs);
  // A reference into the parsed set, so rs has to outlive its uses below.
  const hcl::Block& locals = rs.body(0).blocks[0];
  // Of the four elements, the .id and [0] forms count. The name webb only starts with the same
  // letters, so matching has to go by whole path parts, unlike the JSON substring test above.
  EXPECT_EQ(refsTo(locals.body.attribute("x")->expr, "aws_instance.web").size(), 2u);
  std::vector<std::string> names;
  // The walk enters nested blocks, so y inside n is visited after x.
  eachAttr(locals.body, [&](const hcl::Attribute& a) { names.emplace_back(a.name); });
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

// Every guard in the order Edit tests them, with operation names that no
// handler takes, so that each case stops at its guard.
TEST(EditGuards, Table) {
  std::vector<File> broken = kSet;
  broken.push_back({"broken.tf", "resource \"a\" \"b\" {\n\n  x = \n"});
  // The copy repeats the resource too, yet the answer must be about the file name: duplicate names
  // are refused before any address is looked up.
  std::vector<File> twice = kSet;
  twice.push_back(kSet[0]);
  // Rows point at their file sets, so the local vectors must outlive the table and stay unchanged
  // while it runs.
  struct Case {
    std::string name;
    const std::vector<File>* files;
    Op op;
    std::string code;
    std::string message;
  };
  auto op = [](std::string name, std::string addr) {
    Op o;
    o.op = std::move(name);
    o.addr = std::move(addr);
    return o;
  };
  // The address itself is a valid resource; only from is an unsuitable one. The expected message
  // names output.ip, which shows that the guard reads from for this operation.
  Op connect = op("connect", "aws_instance.web");
  connect.from = "output.ip";
  // Several rows would fit two errors, and the expected one fixes the order. Rename stops at the
  // syntax error although its target exists, while setAttr reports it only once its target is
  // missing. An unknown operation with an empty address gives not_found, so the address is checked
  // before the operation name.
  std::vector<Case> cases = {
      {"syntax error stops a whole-set operation", &broken, op("rename", "aws_instance.web"), "parse",
       "syntax error in broken.tf line 3: fix it in code first"},
      {"syntax error when an argument op misses its target", &broken, op("setAttr", "aws_instance.nope"), "parse",
       "syntax error in broken.tf line 3: fix it in code first"},
      {"unknown address form", &kSet, op("setAttr", "nonsense"), "not_found",
       "block or attribute not found: \"nonsense\""},
      {"missing resource", &kSet, op("setAttr", "aws_instance.nope"), "not_found", "block or attribute not found"},
      {"ambiguous resource", &kSet, op("setAttr", "aws_s3_bucket.b"), "ambiguous",
       "more than one block has this address; pass an index"},
      {"declared in a .tf.json file", &kSet, op("setAttr", "aws_vpc.main"), "read_only",
       "a .tf.json file is read-only on the canvas; edit it in code: aws_vpc.main is in net.tf.json"},
      {"mentioned by a .tf.json file", &kSet, op("rename", "aws_instance.web"), "read_only",
       "a .tf.json file is read-only on the canvas; edit it in code: net.tf.json mentions aws_instance.web"},
      {"count before for_each", &kSet, op("delete", "aws_instance.many"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.many uses count"},
      {"connect names its block by from", &kSet, connect, "bad_value",
       "value must be a string, bool or number: output.ip edits only its arguments"},
      {"rename of a variable", &kSet, op("rename", "var.region"), "bad_value",
       "value must be a string, bool or number: var.region edits only its arguments"},
      {"unknown op", &kSet, op("frobnicate", "aws_instance.web"), "bad_value",
       "value must be a string, bool or number: unknown op \"frobnicate\""},
      {"empty address", &kSet, op("frobnicate", ""), "not_found", "block or attribute not found: \"\""},
      {"two files of one name", &twice, op("setAttr", "aws_instance.web"), "exists",
       "name already taken: file \"main.tf\" given twice"},
  };
  // The assertion on a row returns from the whole test, so one edit that wrongly succeeds hides
  // the rows after it.
  for (const Case& c : cases) {
    auto r = Edit(*c.files, c.op);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(errCode(r.error()), c.code) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

// Splices are given per file, the list at position i belonging to file i.
TEST(EditWrite, OnlyChangedFilesAndNeverAnUncleanText) {
  std::vector<File> files = {{"a.tf", "a = 1\n"}, {"b.tf", "b = 2\n"}, {"c.tf", "c = 3\n"}};
  SpliceLists lists(3);
  // Offsets are bytes with the end excluded: in "a = 1" byte 4 is the digit, so 4 to 5 replaces
  // just that one.
  lists[0].push_back(splice{4, 5, "9"});
  lists[1].push_back(splice{4, 5, "2"});  // the same bytes again: no change
  auto w = write(files, lists);
  ASSERT_TRUE(w.ok());
  ASSERT_EQ(w->size(), 1u);
  EXPECT_EQ((*w)[0], (File{"a.tf", "a = 9\n"}));

  // The lists still hold the good edit of a.tf, but an unclosed brace in c.tf must fail the whole
  // write, with no partial result.
  lists[2].push_back(splice{4, 5, "{"});
  auto bad = write(files, lists);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(errCode(bad.error()), "not_clean");

  // An answer without changes still has its "files" key and adds no others.
  EXPECT_EQ(editResultJson(EditResult{}), R"({"files":[]})");
  EXPECT_EQ(locsJson({{"main.tf", 3}}), R"([{"file":"main.tf","line":3}])");
}

}  // namespace
}  // namespace tfh
