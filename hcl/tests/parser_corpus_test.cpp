// The parser over the sample configurations: which files parse, and the
// ranges of every block, attribute and value against the reference answers.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hcl/parser.h"
#include "hcl/references.h"
#include "tests/support/files.h"

namespace hcl {
namespace {

namespace fs = std::filesystem;

// TFH_SHARED_DIR has to be defined by the build as a path; both the samples and the reference
// answers are looked up below it.
fs::path sharedDir() { return fs::path(TFH_SHARED_DIR); }

// Compares the end of the name with each suffix. The length test comes first because the
// subtraction is unsigned: for "a.tf" and ".tofu", 4 - 5 would wrap to a huge position and compare
// would throw.
bool isNative(const std::string& name) {
  auto ends = [&](const char* s) {
    std::string suf(s);
    return name.size() >= suf.size() && name.compare(name.size() - suf.size(), suf.size(), suf) == 0;
  };
  return ends(".tf") || ends(".tofu") || ends(".tfvars") || ends(".hcl");
}

// Files under corpus/ relative to it, native syntax only.
std::vector<std::string> corpusFiles() {
  std::vector<std::string> out;
  fs::path root = sharedDir() / "corpus";
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // generic_string writes forward slashes on every platform, so the result can be looked up in
    // brokenFiles, whose entries are spelled that way.
    std::string rel = fs::relative(e.path(), root).generic_string();
    if (isNative(rel)) out.push_back(rel);
  }
  // Directory iteration has no specified order; sorting makes the order of failures the same from
  // run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// Paths relative to corpus/, in the spelling corpusFiles returns. An entry here is a demand as
// well as an exemption: the file must be present and must fail to parse, or
// AcceptsEveryFileExceptTheBrokenOnes fails.
const std::set<std::string>& brokenFiles() {
  static const std::set<std::string> s = {
      "hashicorp__terraform-provider-kubernetes/examples/data-sources/service_v1/example_2.tf",
      "cloudflare__terraform-provider-cloudflare/examples/resources/cloudflare_workers_script/resource.tf",
      "cloudflare__terraform-provider-cloudflare/examples/resources/cloudflare_page_shield_policy/resource.tf",
      "cloudflare__terraform-provider-cloudflare/examples/resources/"
      "cloudflare_magic_network_monitoring_configuration/resource.tf",
      "cloudflare__terraform-provider-cloudflare/examples/resources/cloudflare_zero_trust_access_application/"
      "resource.tf",
  };
  return s;
}

// GTEST_SKIP returns from the enclosing function, so this has to be expanded directly in a test
// body and before any use of the corpus. In a helper it would leave the helper alone, and the test
// would go on.
#define REQUIRE_CORPUS()                                                          \
  if (!fs::is_directory(sharedDir() / "corpus"))                                  \
  GTEST_SKIP() << "sample configurations not found at " << (sharedDir() / "corpus")

TEST(ParserCorpus, AcceptsEveryFileExceptTheBrokenOnes) {
  REQUIRE_CORPUS();
  auto files = corpusFiles();
  // With no files the loop below would check nothing and still pass.
  ASSERT_FALSE(files.empty());
  std::set<std::string> seenBroken;
  for (const auto& rel : files) {
    std::string text = testsupport::readFile(sharedDir() / "corpus" / rel);
    File f = parseConfig(text, rel);
    if (brokenFiles().count(rel)) {
      seenBroken.insert(rel);
      EXPECT_TRUE(f.diags.hasErrors()) << rel << " should fail to parse";
    } else {
      EXPECT_FALSE(f.diags.hasErrors()) << rel << ": " << diagnosticsText(f.diags);
    }
  }
  // The loop judges files that exist; this also catches a listed file that has gone from the
  // corpus or been renamed.
  EXPECT_EQ(seenBroken.size(), brokenFiles().size());
}

TEST(ParserCorpus, ProviderFunctionCallsParse) {
  REQUIRE_CORPUS();
  const char* files[] = {
      "hashicorp__terraform-provider-kubernetes/examples/functions/manifest_decode/example_1.tf",
      "hashicorp__terraform-provider-kubernetes/examples/functions/manifest_decode_multi/example_1.tf",
      "hashicorp__terraform-provider-kubernetes/examples/functions/manifest_encode/example_1.tf",
      "Azure__alz-terraform-accelerator/templates/platform_landing_zone/variables.connectivity.virtual.wan.tf",
  };
  for (const char* rel : files) {
    std::string text = testsupport::readFile(sharedDir() / "corpus" / rel);
    ASSERT_FALSE(text.empty()) << rel;
    File f = parseConfig(text, rel);
    EXPECT_FALSE(f.diags.hasErrors()) << rel << ": " << diagnosticsText(f.diags);
    // Guards the sample itself: if its text no longer held a provider function call, a clean parse
    // would prove nothing about them.
    EXPECT_NE(text.find("provider::"), std::string::npos) << rel;
  }
}

// Recurses through nested blocks, checking ranges against the source text they cover rather than
// against stored numbers. The ASSERT inside returns from the current call, so one bad attribute
// ends the checks of its own body while the callers carry on with theirs.
void checkBodyShape(const std::string& rel, std::string_view text, const Body& b) {
  for (const auto& a : b.attributes) {
    std::string_view src = rangeSource(text, a.range);
    // substr clamps its length, so a range shorter than the name shows up as a mismatch and not as
    // an out-of-range read.
    ASSERT_TRUE(src.substr(0, a.name.size()) == a.name) << rel << ": attribute " << a.name;
    EXPECT_EQ(a.range.end.byte, a.expr->range.end.byte) << rel << ": attribute " << a.name;
    EXPECT_EQ(rangeSource(text, a.nameRange), a.name) << rel;
  }
  for (const auto& blk : b.blocks) {
    std::string_view src = rangeSource(text, blk.range);
    EXPECT_TRUE(src.substr(0, blk.type.size()) == blk.type) << rel << ": block " << blk.type;
    // The emptiness test must stay first, since back() on an empty view is undefined.
    EXPECT_TRUE(!src.empty() && src.back() == '}') << rel << ": block " << blk.type;
    checkBodyShape(rel, text, blk.body);
  }
}

TEST(ParserCorpus, BlockAndAttributeRangesHaveTheirShape) {
  REQUIRE_CORPUS();
  for (const auto& rel : corpusFiles()) {
    // Error recovery can leave a block that covers just its type keyword, which would not end in a
    // closing brace, so the files expected to fail are left out.
    if (brokenFiles().count(rel)) continue;
    std::string text = testsupport::readFile(sharedDir() / "corpus" / rel);
    File f = parseConfig(text, rel);
    checkBodyShape(rel, text, f.body);
  }
}

// Compares one parsed block with the reference JSON block.
void compareBlock(const std::string& rel, const Block& b, simdjson::dom::element jb, std::string path) {
  // The path is taken by value, so each level extends its own copy and siblings don't see each
  // other's names. A block "b" inside "a" reports as "/a/b".
  path += "/" + std::string(b.type);
  EXPECT_EQ(std::string_view(jb["type"].get_string().value()), b.type) << rel << path;
  auto labels = jb["labels"].get_array().value();
  // The sizes must agree before the loop, because labels is indexed by the position in the
  // reference array. On a mismatch the ASSERT leaves this block, nested ones included, and the
  // caller goes on to the next.
  ASSERT_EQ(labels.size(), b.labels.size()) << rel << path;
  size_t li = 0;
  for (auto l : labels) {
    EXPECT_EQ(std::string_view(l.get_string().value()), b.labels[li].value) << rel << path;
    ++li;
  }
  EXPECT_EQ(int64_t(jb["range"]["start"].get_int64().value()), b.range.start.byte) << rel << path;
  EXPECT_EQ(int64_t(jb["range"]["end"].get_int64().value()), b.range.end.byte) << rel << path;

  // Attributes: the reference lists them by start offset.
  std::vector<const Attribute*> attrs;
  // Sorting pointers gives the reference's order without touching the parsed body. They point into
  // b.body.attributes, which must not change while they are in use.
  for (const auto& a : b.body.attributes) attrs.push_back(&a);
  std::sort(attrs.begin(), attrs.end(),
            [](const Attribute* x, const Attribute* y) { return x->range.start.byte < y->range.start.byte; });
  auto jattrs = jb["attrs"].get_array().value();
  ASSERT_EQ(jattrs.size(), attrs.size()) << rel << path;
  size_t ai = 0;
  for (auto ja : jattrs) {
    const Attribute& a = *attrs[ai++];
    std::string where = rel + path + "." + std::string(a.name);
    EXPECT_EQ(std::string_view(ja["name"].get_string().value()), a.name) << where;
    EXPECT_EQ(int64_t(ja["range"]["start"].get_int64().value()), a.range.start.byte) << where;
    EXPECT_EQ(int64_t(ja["range"]["end"].get_int64().value()), a.range.end.byte) << where;
    // The value's range is compared apart from the attribute's, so an expression that starts or
    // ends at the wrong byte is caught even when the whole attribute is right.
    EXPECT_EQ(int64_t(ja["valueRange"]["start"].get_int64().value()), a.expr->range.start.byte) << where;
    EXPECT_EQ(int64_t(ja["valueRange"]["end"].get_int64().value()), a.expr->range.end.byte) << where;
  }
  auto jblocks = jb["blocks"].get_array().value();
  ASSERT_EQ(jblocks.size(), b.body.blocks.size()) << rel << path;
  size_t bi = 0;
  // Blocks are paired by index, so the parser must keep them in the order of the reference; the
  // size check above keeps the index in range.
  for (auto jc : jblocks) compareBlock(rel, b.body.blocks[bi++], jc, path);
}

TEST(ParserCorpus, RangesMatchTheReferenceAnswers) {
  REQUIRE_CORPUS();
  fs::path exp = sharedDir() / "corpus-expected";
  if (!fs::is_directory(exp)) GTEST_SKIP() << "reference answers not found at " << exp;
  // One parser serves all lines. Elements it returns refer to storage that the next parse call
  // reuses, so each line has to be compared completely before the next one is parsed.
  simdjson::dom::parser json;
  size_t compared = 0;
  for (auto& e : fs::directory_iterator(exp)) {
    if (e.path().extension() != ".jsonl") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      simdjson::dom::element doc;
      ASSERT_EQ(json.parse(line).get(doc), simdjson::SUCCESS) << e.path();
      std::string rel(doc["file"].get_string().value());
      simdjson::dom::element parse;
      // A record with no parse result, or a null one, has nothing to compare and isn't counted in
      // compared.
      if (doc["parse"].get(parse) != simdjson::SUCCESS || parse.is_null()) continue;
      std::string text = testsupport::readFile(sharedDir() / "corpus" / rel);
      File f = parseConfig(text, rel);
      ASSERT_FALSE(f.diags.hasErrors()) << rel;
      auto jblocks = parse["blocks"].get_array().value();
      ASSERT_EQ(jblocks.size(), f.body.blocks.size()) << rel;
      size_t bi = 0;
      for (auto jb : jblocks) compareBlock(rel, f.body.blocks[bi++], jb, "");
      ++compared;
    }
  }
  // Fails when the directory exists but yields no comparison at all, for instance because it holds
  // no .jsonl file.
  EXPECT_GT(compared, 0u);
}

// The references as the plainest walk finds them: every child in source
// order, recursively (the corpus nests shallowly), with the variables of
// the enclosing for expressions passed down.
void plainReferences(const Expr* e, std::vector<std::string_view>& scope,
                     std::vector<const ScopeTraversalExpr*>& out) {
  // Optional children may be null, such as the key or condition of a for expression, so callers
  // pass them on unchecked.
  if (!e) return;
  auto all = [&](const Span<const Expr*>& s) {
    for (const Expr* c : s) plainReferences(c, scope, out);
  };
  // There is no default case: a kind that isn't listed would contribute no references, so a new
  // kind with children needs its own case here.
  switch (e->kind) {
    case ExprKind::Literal:
    case ExprKind::AnonSymbol:
    case ExprKind::SyntaxError:
      return;
    case ExprKind::ScopeTraversal: {
      const auto& t = e->cast<ScopeTraversalExpr>();
      // A root that names a variable of an enclosing for is local and not a reference. The whole
      // stack is searched, so variables of outer loops count at any depth.
      if (std::find(scope.begin(), scope.end(), t.root) == scope.end()) out.push_back(&t);
      return;
    }
    case ExprKind::Template: return all(e->cast<TemplateExpr>().parts);
    case ExprKind::TemplateWrap: return plainReferences(e->cast<TemplateWrapExpr>().wrapped, scope, out);
    case ExprKind::TemplateJoin: return plainReferences(e->cast<TemplateJoinExpr>().tuple, scope, out);
    case ExprKind::Parentheses: return plainReferences(e->cast<ParenthesesExpr>().inner, scope, out);
    case ExprKind::RelativeTraversal: return plainReferences(e->cast<RelativeTraversalExpr>().source, scope, out);
    case ExprKind::Index:
      plainReferences(e->cast<IndexExpr>().collection, scope, out);
      return plainReferences(e->cast<IndexExpr>().key, scope, out);
    case ExprKind::Splat:
      plainReferences(e->cast<SplatExpr>().source, scope, out);
      return plainReferences(e->cast<SplatExpr>().each, scope, out);
    case ExprKind::FunctionCall: return all(e->cast<FunctionCallExpr>().args);
    case ExprKind::UnaryOp: return plainReferences(e->cast<UnaryOpExpr>().operand, scope, out);
    case ExprKind::BinaryOp:
      plainReferences(e->cast<BinaryOpExpr>().lhs, scope, out);
      return plainReferences(e->cast<BinaryOpExpr>().rhs, scope, out);
    case ExprKind::Conditional:
      plainReferences(e->cast<ConditionalExpr>().condition, scope, out);
      plainReferences(e->cast<ConditionalExpr>().trueResult, scope, out);
      return plainReferences(e->cast<ConditionalExpr>().falseResult, scope, out);
    case ExprKind::TupleCons: return all(e->cast<TupleConsExpr>().elements);
    case ExprKind::ObjectCons:
      for (const ObjectItem& item : e->cast<ObjectConsExpr>().items) {
        plainReferences(item.key, scope, out);
        plainReferences(item.value, scope, out);
      }
      return;
    case ExprKind::ObjectConsKey:
      // A bare name used as a key is a literal key and not a reference: {(k) = v, c = d} gives k,
      // v and d, but not c.
      if (!keywordOf(e)) plainReferences(e->cast<ObjectConsKeyExpr>().wrapped, scope, out);
      return;
    case ExprKind::For: {
      const auto& f = e->cast<ForExpr>();
      // The collection is walked before the loop variables come into scope. In [for v in v : v]
      // the first v after "in" is therefore a reference, while the result v is not.
      plainReferences(f.collection, scope, out);
      const size_t outer = scope.size();
      // keyVar is empty when the loop names a single variable; pushing an empty name would serve
      // no purpose.
      if (!f.keyVar.empty()) scope.push_back(f.keyVar);
      if (!f.valVar.empty()) scope.push_back(f.valVar);
      plainReferences(f.keyExpr, scope, out);
      plainReferences(f.valExpr, scope, out);
      plainReferences(f.condExpr, scope, out);
      // Cutting back to the recorded size drops exactly the names this loop added, whether one or
      // two, so they can't hide a root in a later sibling.
      scope.resize(outer);
      return;
    }
  }
}

// Checks the reused finder and the free function against the same plain walk. The vectors hold
// node pointers, so equality asks for the same nodes in the same order, not just for equal text.
// Each attribute starts with an empty scope; found adds up over the whole corpus.
void expectPlainReferences(const std::string& rel, const Body& b, ReferenceFinder& finder, size_t& found) {
  for (const Attribute& a : b.attributes) {
    std::vector<std::string_view> scope;
    std::vector<const ScopeTraversalExpr*> want;
    plainReferences(a.expr, scope, want);
    EXPECT_EQ(finder.of(a.expr), want) << rel << ": " << a.name;
    EXPECT_EQ(references(a.expr), want) << rel << ": " << a.name;
    found += want.size();
  }
  for (const Block& blk : b.blocks) expectPlainReferences(rel, blk.body, finder, found);
}

// The finder's walk takes shortcuts (leading traversals with their parent,
// one-child chains without its stack): it must find what the plain walk
// finds, in its order, over every attribute of the corpus.
TEST(ParserCorpus, ReferencesAreThoseOfThePlainWalk) {
  REQUIRE_CORPUS();
  ReferenceFinder finder;
  size_t found = 0;
  for (const auto& rel : corpusFiles()) {
    std::string text = testsupport::readFile(sharedDir() / "corpus" / rel);
    // Errors aren't checked and the broken files stay in: both walks must agree on the trees left
    // by error recovery as well.
    File f = parseConfig(text, rel);
    expectPlainReferences(rel, f.body, finder, found);
  }
  // A floor on the total, so that agreement on nearly empty results can't pass for success.
  EXPECT_GT(found, 10000u);
}

}  // namespace
}  // namespace hcl
