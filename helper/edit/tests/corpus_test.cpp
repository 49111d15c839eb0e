// Properties of the value and nested-block edits over the sample
// configurations: every directory of ../shared/corpus is one file set (its
// .tf, .tf.json and .tofu files, named by their path in the corpus). For a
// sample of the addressable blocks of each set: setAttr, setExpr (the
// attribute's own tree, and a new text), removeAttr, useVariable, and
// addBlock / removeBlock / moveBlock on nested blocks. Each answer must
// change only the target's file (and the new variable's), parse, keep every
// byte outside the edited block, keep CRLF line ends, and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "hcl/parser.h"
#include "tests/support/corpus.h"
#include "helper/core/json_reader.h"
#include "helper/doc/clean.h"
#include "helper/doc/layout.h"
#include "helper/edit/edit.h"
#include "helper/edit/lookup.h"
#include "helper/graph/parts.h"
#include "helper/part/reader.h"

namespace tfh {
namespace {

namespace fs = std::filesystem;

// Every edit parses its whole file set again: a set gets fewer target
// blocks the bigger it is, and the sanitizer build, many times slower,
// takes fewer blocks and attributes (every set is still edited).
#if defined(__SANITIZE_ADDRESS__)
#define TFH_EDIT_CORPUS_SMALL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TFH_EDIT_CORPUS_SMALL 1
#endif
#endif
#ifdef TFH_EDIT_CORPUS_SMALL
constexpr size_t kSetBytes = 60000, kMaxBlocks = 2, kAttrs = 1;
#else
constexpr size_t kSetBytes = 2000000, kMaxBlocks = 16, kAttrs = 2;
#endif

bool allCrlf(std::string_view s) {
  if (s.find("\r\n") == std::string_view::npos) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  return true;
}

JsonValue jsonOf(std::string_view text) {
  JsonReader r(text);
  JsonValue v;
  EXPECT_TRUE(r.value(v)) << text;
  return v;
}

// One file set with its index of graph nodes (the for_each test of trees).
struct SetUnderTest {
  const std::vector<File>& files;
  NodeSet nodes;
  Graph scratch;
  part::ForEach forEach;
  size_t edits = 0;
  bool broken = false;

  explicit SetUnderTest(const std::vector<File>& f) : files(f) {
    nodes = readNodes(files, scratch);
    forEach = forEachIn(nodes);
    broken = FileSet(files).syntaxError().has_value();
  }
};

// The block as the edited text holds it, located by the same address.
// The Doc holds that one block and points into `text`.
std::optional<Doc> located(std::string_view text, const BlockAddr& addr) {
  auto b = locate(text, addr);
  EXPECT_TRUE(b.ok()) << b.error().message;
  if (!b) return std::nullopt;
  return std::move(*b);
}

const Attr* attrNamed(const Block& b, std::string_view name) {
  for (const Attr& a : b.attrs)
    if (a.name == name) return &a;
  return nullptr;
}

size_t nestedCount(const Block& b, std::string_view type) {
  return static_cast<size_t>(std::count_if(b.blocks.begin(), b.blocks.end(), [&](const Block& n) { return n.type == type; }));
}

// Runs the op on the target block (file index, block) and checks what every
// answer must hold; the edited text of the target's file, or none when the
// edit failed or changed nothing.
std::optional<std::string> run(SetUnderTest& s, size_t fi, const hcl::Block& block, const Op& op, bool mustSucceed) {
  ++s.edits;
  const File& file = s.files[fi];
  SCOPED_TRACE(op.op + " " + op.addr + " " + op.name + " in " + std::string(file.name));
  auto r = Edit(s.files, op);
  if (!r) {
    EXPECT_FALSE(mustSucceed) << r.error().message;
    EXPECT_NE(errCode(r.error()), "not_clean") << r.error().message;
    return std::nullopt;
  }
  std::optional<std::string> edited;
  for (const File& f : r->files) {
    EXPECT_TRUE(clean(std::string(f.text)).ok()) << f.name;
    if (f.name == file.name) {
      edited = std::string(f.text);
    } else {
      EXPECT_EQ(f.name, "tfh_probe_vars.tf") << "a file the edit had no business with";
    }
  }
  if (!edited) return std::nullopt;
  const size_t from = lineStart(file.text, block.range.start.byte);
  const size_t to = lineEnd(file.text, block.range.end.byte);
  const size_t tail = file.text.size() - to;
  EXPECT_TRUE(edited->size() >= from + tail && edited->compare(0, from, file.text, 0, from) == 0 &&
              edited->compare(edited->size() - tail, tail, file.text, to, tail) == 0)
      << "bytes outside the edited block changed";
  if (allCrlf(file.text)) {
    EXPECT_TRUE(allCrlf(*edited)) << "CRLF lost";
  }
  return edited;
}

void attributeEdits(SetUnderTest& s, const Target& t, std::string_view address, const hcl::Body& body,
                    std::optional<NestedAddr> nested) {
  const std::string_view text = s.files[t.file].text;
  BlockAddr addr = t.addr;
  addr.block = nested;
  size_t n = 0;
  for (const hcl::Attribute& a : body.attributes) {
    if (n++ == kAttrs) break;
    Op op;
    op.addr = std::string(address);
    op.block = nested;
    op.name = std::string(a.name);

    op.op = "setAttr";
    op.mode = "replace";
    op.value = JsonValue::makeString("tfh-probe");
    if (auto e = run(s, t.file, *t.block, op, true)) {
      if (auto b = located(*e, addr)) {
        const Attr* got = attrNamed((*b)[0], a.name);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->value, LiteralView(std::string_view("tfh-probe")));
      }
    }

    op.op = "setExpr";
    op.mode.clear();
    op.value = JsonValue::makeString("var.tfh_probe");
    if (auto e = run(s, t.file, *t.block, op, true)) {
      if (auto b = located(*e, addr)) {
        const Attr* got = attrNamed((*b)[0], a.name);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(e->substr(static_cast<size_t>(got->valueRange.start),
                            static_cast<size_t>(got->valueRange.end - got->valueRange.start)),
                  "var.tfh_probe");
      }
    }

    part::PartOf own = part::partOf(*a.expr, text, s.forEach);
    if (own.part) {
      const std::string json = part::partJson(*own.part);
      op.value = jsonOf(json);
      // Its own tree, printed, is the same tree (an unchanged text is no answer).
      auto e = run(s, t.file, *t.block, op, true);
      hcl::File f = hcl::parseConfig(e ? *e : text, "");
      auto at = locate(f, addr);
      ASSERT_TRUE(at.ok());
      const hcl::Attribute* back = at->body->attribute(a.name);
      ASSERT_NE(back, nullptr);
      part::PartOf again = part::partOf(*back->expr, e ? *e : text, s.forEach);
      ASSERT_TRUE(again.part) << again.reason;
      EXPECT_EQ(part::partJson(*again.part), json);
    }

    op.op = "removeAttr";
    op.mode = "replace";
    op.value.reset();
    if (auto e = run(s, t.file, *t.block, op, true)) {
      if (auto b = located(*e, addr)) {
        EXPECT_EQ(attrNamed((*b)[0], a.name), nullptr);
      }
    }

    if (literalValue(*a.expr)) {
      op.op = "useVariable";
      op.mode.clear();
      op.to = "tfh_probe";
      op.create = true;
      op.file = "tfh_probe_vars.tf";
      // Unlike the others it refuses to work beside a broken file.
      if (auto e = run(s, t.file, *t.block, op, !s.broken)) {
        if (auto b = located(*e, addr)) {
          const Attr* got = attrNamed((*b)[0], a.name);
          ASSERT_NE(got, nullptr);
          EXPECT_EQ(e->substr(static_cast<size_t>(got->valueRange.start), 13), "var.tfh_probe");
        }
      }
      op.create = false;
      op.to.clear();
      op.file.clear();
    }
  }
}

void blockEdits(SetUnderTest& s, const Target& t, std::string_view address) {
  Op op;
  op.addr = std::string(address);
  op.op = "addBlock";
  op.name = "tfh_probe";
  if (auto e = run(s, t.file, *t.block, op, false)) {
    if (auto b = located(*e, t.addr)) {
      EXPECT_EQ(nestedCount((*b)[0], "tfh_probe"), 1u);
    }
  }
  const hcl::Body& body = t.block->body;
  if (body.blocks.empty()) return;
  const std::string type(body.blocks[0].type);
  std::vector<const hcl::Block*> same;
  for (const hcl::Block& n : body.blocks)
    if (n.type == type) same.push_back(&n);

  op.op = "removeBlock";
  op.name.clear();
  op.block = NestedAddr{type, 0};
  if (auto e = run(s, t.file, *t.block, op, true)) {
    if (auto b = located(*e, t.addr)) {
      EXPECT_EQ(nestedCount((*b)[0], type), same.size() - 1);
    }
  }
  if (same.size() < 2) return;
  op.op = "moveBlock";
  op.block = NestedAddr{type, static_cast<int64_t>(same.size() - 1)};
  op.toIndex = 0;
  const std::string_view text = s.files[t.file].text;
  const std::string last(text.substr(same.back()->range.start.byte,
                                       same.back()->range.end.byte - same.back()->range.start.byte));
  if (auto e = run(s, t.file, *t.block, op, true)) {
    if (auto b = located(*e, t.addr)) {
      auto first = std::find_if((*b)[0].blocks.begin(), (*b)[0].blocks.end(), [&](const Block& n) { return n.type == type; });
      ASSERT_NE(first, (*b)[0].blocks.end());
      EXPECT_EQ(e->substr(static_cast<size_t>(first->range.start),
                          static_cast<size_t>(first->range.end - first->range.start)),
                last);
      EXPECT_EQ(nestedCount((*b)[0], type), same.size());
    }
  }
}

TEST(EditCorpus, ValueAndNestedBlockEdits) {
  const fs::path root = fs::path(TFH_SHARED_DIR) / "corpus";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample configurations at " << root;
  const auto sets = testsupport::corpusFileSets(root);
  ASSERT_FALSE(sets.empty());
  size_t edits = 0;
  for (const auto& [dir, files] : sets) {
    SCOPED_TRACE(dir);
    SetUnderTest s(files);
    FileSet set(files);
    // A few blocks of each set, spread over it.
    std::vector<std::pair<std::string, Target>> targets;
    for (size_t i = 0; i < set.size(); ++i) {
      for (const hcl::Block& b : set.body(i).blocks) {
        auto address = canvasAddr(b, files[i].name);
        if (!address) continue;
        auto t = lookupAny(set, *address);
        if (t && t->block == &b) targets.emplace_back(*address, *t);
      }
    }
    size_t bytes = 0;
    for (const File& f : files) bytes += f.text.size();
    const size_t want = std::clamp<size_t>(kSetBytes / (bytes + 1), 1, kMaxBlocks);
    const size_t step = std::max<size_t>(1, targets.size() / want);
    for (size_t k = 0; k < targets.size(); k += step) {
      const auto& [address, t] = targets[k];
      attributeEdits(s, t, address, t.block->body, std::nullopt);
      for (const hcl::Block& n : t.block->body.blocks) {
        // A nested type that a dynamic block also makes is not addressed.
        auto dynamicToo = [&](const hcl::Block& m) {
          return m.type == "dynamic" && m.labels.size() == 1 && m.labels[0].value == n.type;
        };
        if (n.type == "dynamic" ||
            std::any_of(t.block->body.blocks.begin(), t.block->body.blocks.end(), dynamicToo)) {
          continue;
        }
        // Only the first of its type: the index counts blocks of one type.
        if (&n == &*std::find_if(t.block->body.blocks.begin(), t.block->body.blocks.end(),
                                 [&](const hcl::Block& m) { return m.type == n.type; })) {
          attributeEdits(s, t, address, n.body, NestedAddr{std::string(n.type), 0});
          break;
        }
      }
      blockEdits(s, t, address);
    }
    edits += s.edits;
  }
  EXPECT_GT(edits, sets.size());
}

}  // namespace
}  // namespace tfh
