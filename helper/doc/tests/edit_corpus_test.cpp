// Edits over real configurations: for attributes of many files, set a new
// literal, set an expression, remove the attribute, add one, and edit map
// keys and list items. Every result must parse, the text outside the edited
// attribute's lines must stay byte for byte, and CRLF files must stay CRLF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/clean.h"
#include "tests/support/files.h"

namespace tfh {
namespace {

namespace fs = std::filesystem;

// Every edit re-parses its whole file; the sanitizer build, many times
// slower, samples fewer files and attributes.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFileStep = 8, kAttrs = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The condition is nested because a compiler without __has_feature could not parse the call if it
// stood in the same line as the defined test.
constexpr size_t kFileStep = 8, kAttrs = 4;
#else
constexpr size_t kFileStep = 2, kAttrs = 8;
#endif
#else
constexpr size_t kFileStep = 2, kAttrs = 8;
#endif

// Collects the .tf and .tofu files below the corpus directory. A missing directory gives an empty
// list, which makes the tests skip, and an error during the walk ends it with the files found so
// far.
std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> out;
  fs::path root = fs::path(TFH_SHARED_DIR) / "corpus";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    auto ends = [&](const std::string& suf) {
      // The size test must come first: for a name shorter than the suffix the subtraction would
      // wrap and compare would throw.
      return name.size() >= suf.size() && name.compare(name.size() - suf.size(), suf.size(), suf) == 0;
    };
    if (ends(".tf") || ends(".tofu")) out.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the sampling by index pick the same files on
  // every run over the same corpus.
  std::sort(out.begin(), out.end());
  return out;
}

// Adds a carriage return only where a line feed lacks one, so "a\r\nb\n" becomes "a\r\nb\r\n" and
// existing pairs are not doubled.
std::string toCrlf(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// Every "\n" of a CRLF text belongs to a "\r\n".
bool allCrlf(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

// Pairs the address handed to the edits with the parsed block whose ranges say what an edit may
// touch; both must come from the same text.
struct Target {
  BlockAddr addr;
  Block block;
};

// The blocks to edit in a file: top-level blocks (with an index when their
// address repeats) and their first nested block of each type, unless a
// dynamic block generates that type.
std::vector<Target> targets(const Doc& blocks) {
  std::vector<Target> out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    int64_t index = 0, count = 0;
    for (size_t j = 0; j < blocks.size(); ++j) {
      if (blocks[j].type == b.type && std::equal(blocks[j].labels.begin(), blocks[j].labels.end(), b.labels.begin(), b.labels.end())) {
        if (j < i) ++index;
        ++count;
      }
    }
    BlockAddr a;
    a.type = b.type;
    a.labels.assign(b.labels.begin(), b.labels.end());
    // Of two blocks with equal type and labels the first gets index 0 and the second 1; a block
    // that occurs once keeps its index unset.
    if (count > 1) a.index = index;
    out.push_back(Target{a, b});
    for (size_t k = 0; k < b.blocks.size(); ++k) {
      const Block& n = b.blocks[k];
      bool first = true, dynamic = false;
      for (size_t m = 0; m < b.blocks.size(); ++m) {
        if (m < k && b.blocks[m].type == n.type) first = false;
        if (b.blocks[m].type == "dynamic" && b.blocks[m].labels.size() == 1 && b.blocks[m].labels[0] == n.type)
          dynamic = true;
      }
      if (!first || dynamic) continue;
      // Copying the parent's address keeps its index, so the nested address leads into the right
      // one of several equal blocks.
      BlockAddr na = a;
      na.block = NestedAddr{std::string(n.type), 0};
      out.push_back(Target{na, n});
    }
  }
  return out;
}

// Runs all edits for one file. Each edit starts from the unchanged text and not from an earlier
// result, so the ranges from the single parse in run stay valid throughout. Set file, text and
// crlf before calling run, and read the two counters afterwards.
struct Checker {
  std::string file;
  std::string text;
  bool crlf = false;
  int edits = 0;
  int refusedSingleLine = 0;
  // Set while editing an attribute of a block written on one line, which
  // cannot hold a heredoc: such an edit must fail with "not_clean".
  bool heredocInOneLine = false;

  // The result parses, keeps the bytes before `keepTo` and from `keepFrom`
  // on, and keeps the line-end style.
  void check(const Result<std::string>& r, size_t keepTo, size_t keepFrom, const std::string& what) {
    ++edits;
    if (!r.ok()) {
      // Two refusals are expected and counted apart: adding to a single-line block, recognised by
      // its message, and setting a heredoc in such a block. Any other error is a test failure.
      if (r.error().message == "cannot add attribute to single-line block" ||
          (heredocInOneLine && errCode(r.error()) == "not_clean")) {
        ++refusedSingleLine;
        return;
      }
      ADD_FAILURE() << file << ": " << what << ": " << errCode(r.error()) << ": " << r.error().message;
      return;
    }
    const std::string& out = *r;
    EXPECT_TRUE(clean(out).ok()) << file << ": " << what;
    EXPECT_EQ(out.compare(0, keepTo, text, 0, keepTo), 0) << file << ": " << what << ": text before changed";
    // The tail is measured from the end because the edit changes the length before it. The size
    // assertion must precede the comparison, or out.size() - tail could wrap.
    size_t tail = text.size() - keepFrom;
    ASSERT_GE(out.size(), tail) << file << ": " << what;
    EXPECT_EQ(out.compare(out.size() - tail, tail, text, keepFrom, tail), 0)
        << file << ": " << what << ": text after changed";
    if (crlf) {
      EXPECT_TRUE(allCrlf(out)) << file << ": " << what << ": line ends changed";
    }
  }

  void expectCode(const Result<std::string>& r, std::string_view code, const std::string& what) {
    ++edits;
    if (r.ok()) {
      ADD_FAILURE() << file << ": " << what << ": expected " << code;
      return;
    }
    EXPECT_EQ(errCode(r.error()), code) << file << ": " << what << ": " << r.error().message;
  }

  // Edits up to maxAttrs attributes spread over the file, and adds an
  // attribute to up to maxAdds blocks: every edit re-parses the whole file,
  // so the work per file stays bounded.
  void run(size_t maxAttrs, size_t maxAdds) {
    auto parsed = Parse(text, "");
    // A file that does not parse is left out without a failure and adds nothing to the edit count.
    if (!parsed.ok()) return;
    std::vector<Target> ts = targets(*parsed);
    std::vector<std::pair<size_t, size_t>> attrs;  // (target, attribute)
    for (size_t i = 0; i < ts.size(); ++i) {
      for (size_t j = 0; j < ts[i].block.attrs.size(); ++j) attrs.emplace_back(i, j);
    }
    // The inner max prevents a division by zero, the outer one a step of 0 that would never end
    // the loop. The division rounds down, so 20 attributes with maxAttrs 8 give step 2 and ten
    // edited attributes, while 15 give step 1 and all 15.
    size_t step = std::max<size_t>(1, attrs.size() / std::max<size_t>(1, maxAttrs));
    for (size_t k = 0; k < attrs.size(); k += step) {
      editAttr(ts[attrs[k].first], ts[attrs[k].first].block.attrs[attrs[k].second]);
    }
    size_t addStep = std::max<size_t>(1, ts.size() / std::max<size_t>(1, maxAdds));
    for (size_t i = 0; i < ts.size(); i += addStep) addAttr(ts[i]);
  }

  void editAttr(const Target& t, const Attr& a) {
    // An edit may rewrite the attribute's whole lines, since a heredoc can push a trailing comment
    // onto a new one; the bytes outside these two offsets must survive.
    const size_t ls = lineStart(text, static_cast<size_t>(a.range.start));
    const size_t le = lineEnd(text, static_cast<size_t>(a.range.end));
    const std::string what = std::string(a.name) + " in " + std::string(t.block.type);

    // Combines interpolation and directive openers, a quote, a backslash, control characters, a
    // zero-width space and a heredoc marker. The accented letter is already composed, so NFC
    // leaves it alone and the value read back below can equal the input.
    JsonValue tricky = JsonValue::makeString("v${x}%{y}\"\\\n\t\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\x8B<<EOT");
    auto lit = SetAttribute(text, a.name, tricky, t.addr);
    // A string is accepted only over a literal. Over any other kind, plain maps included, it must
    // be refused as an expression.
    if (a.kind == "literal") {
      check(lit, ls, le, "set literal " + what);
      if (lit.ok()) {
        auto again = locate(*lit, t.addr);
        ASSERT_TRUE(again.ok()) << file;
        bool found = false;
        for (const Attr& b : (*again)[0].attrs) {
          if (b.name != a.name) continue;
          found = true;
          ASSERT_TRUE(b.value.has_value()) << file << ": " << what;
          EXPECT_EQ(std::get<std::string_view>(*b.value), "v${x}%{y}\"\\\n\t\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\x8B<<EOT")
              << file << ": " << what;
        }
        EXPECT_TRUE(found) << file << ": " << what;
      }
    } else {
      expectCode(lit, "expression", "set literal on expression " + what);
    }

    check(SetExpr(text, a.name, "merge(var.base, {\n  edited = true\n})", t.addr), ls, le, "set expr " + what);
    const size_t bs = static_cast<size_t>(t.block.range.start), be = static_cast<size_t>(t.block.range.end);
    heredocInOneLine = text.substr(bs, be - bs).find('\n') == std::string::npos;
    check(SetExpr(text, a.name, "<<-EOT\n  body ${var.x}\n  EOT", t.addr), ls, le, "set heredoc " + what);
    // Reset at once, so that a not_clean from the edits below counts as a failure again.
    heredocInOneLine = false;
    check(removeAttribute(text, a.name, true, t.addr), ls, le, "remove " + what);
    if (a.kind == "expression") expectCode(removeAttribute(text, a.name, false, t.addr), "expression", "remove " + what);

    // One edit covers dropped, changed, kept and added keys: from keys a, b and c it passes b with
    // a changed value, c as it was, and two new ones. "added key" contains a blank and cannot be
    // written as a bare identifier, while added_key can.
    if (a.map) {
      std::vector<JsonValue::Member> m;
      for (size_t i = 0; i < a.map->keys.size(); ++i) {
        if (i == 0) continue;  // dropped
        std::string v(a.map->values[i]);
        if (i == 1) v += " changed";
        m.emplace_back(a.map->keys[i], JsonValue::makeString(v));
      }
      m.emplace_back("added key", JsonValue::makeString("new ${value}"));
      m.emplace_back("added_key", JsonValue::makeString("x"));
      check(SetAttribute(text, a.name, JsonValue::makeMap(std::move(m)), t.addr), ls, le, "map edit " + what);
    }
    if (a.list) {
      JsonValue::List fewer;
      // Starting at 1 drops the first item, so a list of one item or none is replaced by an empty
      // list.
      for (size_t i = 1; i < a.list->size(); ++i) fewer.push_back(JsonValue::makeString(std::string((*a.list)[i])));
      check(SetAttribute(text, a.name, JsonValue::makeList(std::move(fewer)), t.addr), ls, le, "list remove " + what);
      JsonValue::List more;
      for (const auto& s : *a.list) more.push_back(JsonValue::makeString(std::string(s)));
      more.push_back(JsonValue::makeString("added \"item\""));
      more.push_back(JsonValue::makeString("second"));
      check(SetAttribute(text, a.name, JsonValue::makeList(std::move(more)), t.addr), ls, le, "list add " + what);
    }
  }

  void addAttr(const Target& t) {
    // The new line goes at the start of the closing brace's line.
    const size_t brace = static_cast<size_t>(t.block.range.end) - 1;
    const size_t at = lineStart(text, brace);
    std::string name = "tfh_added";
    for (const Attr& a : t.block.attrs) {
      // With the name already present, the calls below would replace a value instead of adding a
      // line.
      if (a.name == name) return;
    }
    auto obj = JsonValue::makeMap({{"Name", JsonValue::makeString("x")}, {"long key", JsonValue::makeString("y")}});
    // The same offset serves as keepTo and keepFrom, so all of the old text must survive around
    // the insertion. Blocks written on one line end up in the refused count.
    check(SetAttribute(text, name, obj, t.addr), at, at, "add to " + std::string(t.block.type));
    check(SetExpr(text, name, "[\n  1,\n  2,\n]", t.addr), at, at, "add expr to " + std::string(t.block.type));
  }
};

TEST(EditCorpus, EditsKeepEverythingElse) {
  auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus under " << TFH_SHARED_DIR << "/corpus";
  int edits = 0, refused = 0, filesDone = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // A sample of the files, to keep the run short; every fifth of those
    // also in CRLF form.
    if (i % kFileStep != 0) continue;
    Checker c;
    c.file = files[i].string();
    c.text = testsupport::readFile(files[i]);
    if (c.text.size() > 200000) continue;
    c.crlf = c.text.find("\r\n") != std::string::npos;
    c.run(kAttrs, 3);
    edits += c.edits;
    refused += c.refusedSingleLine;
    ++filesDone;
    // With a file step of 2 the sampled indexes are 0, 2, 4 and so on, so every tenth index is
    // every fifth sampled file. Files that already contain CRLF were covered by the run above.
    if (i % (5 * kFileStep) == 0 && !c.crlf) {
      Checker w;
      w.file = c.file + " (crlf)";
      w.text = toCrlf(c.text);
      w.crlf = true;
      w.run(kAttrs, 3);
      edits += w.edits;
      refused += w.refusedSingleLine;
    }
    if (HasFailure()) break;
  }
  // Keeps the test from passing when it has checked next to nothing, for instance because few
  // files parse. Refused edits count too.
  EXPECT_GT(edits, 500);
  RecordProperty("edits", edits);
  RecordProperty("refusedSingleLine", refused);
  RecordProperty("files", filesDone);
}

TEST(EditCorpus, AppendsKeepEverythingElse) {
  auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus under " << TFH_SHARED_DIR << "/corpus";
  for (size_t i = 0; i < files.size(); i += 5) {
    std::string text = testsupport::readFile(files[i]);
    // Appending to a text that does not parse is refused, so such files cannot show whether the
    // old bytes are kept.
    if (!clean(text).ok()) continue;
    for (const std::string& t : {text, toCrlf(text)}) {
      BlockAttrs attrs;
      attrs.emplace_back("name", AttrValue(JsonValue::makeString("n ${x}")));
      attrs.emplace_back("tags", AttrValue(JsonValue::makeMap({{"a", JsonValue::makeString("1")}})));
      auto r = AppendBlock(t, "resource", {"aws_s3_bucket", "added"}, attrs);
      ASSERT_TRUE(r.ok()) << files[i] << ": " << r.error().message;
      EXPECT_EQ(r->compare(0, t.size(), t), 0) << files[i];
      if (t.find("\r\n") != std::string::npos) {
        EXPECT_TRUE(allCrlf(*r)) << files[i];
      }
      auto imp = AppendImport(t, "aws_s3_bucket.added", "bucket-id");
      ASSERT_TRUE(imp.ok()) << files[i] << ": " << imp.error().message;
      EXPECT_EQ(imp->compare(0, t.size(), t), 0) << files[i];
      // The id differs from the first import's, so the refusal comes from the address alone. Both
      // imports build on t and not on r, which shows that the appended resource block need not be
      // in the text.
      auto twice = AppendImport(*imp, "aws_s3_bucket.added", "other");
      ASSERT_FALSE(twice.ok()) << files[i];
      EXPECT_EQ(errCode(twice.error()), "exists");
    }
  }
}

}  // namespace
}  // namespace tfh
