// partOf over every expression attribute of the shared sample
// configurations: exactly one of tree or reason (the same with the file's
// tokens handed in); a tree prints to the source's tokens, reads back from
// its printed text as the same tree, and prints the same again. Prints the
// faithful share and the reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/doc/document.h"
#include "helper/part/printer.h"
#include "helper/part/reader.h"
#include "helper/part/text.h"
#include "tests/support/files.h"

namespace tfh::part {
namespace {

namespace fs = std::filesystem;

// One sample file: its display name, its bytes and the parse of those bytes. Expression ranges in
// `file` are offsets into `text`, so the two must stay paired and `text` must not change after
// parsing.
struct Source {
  std::string name;
  std::string text;
  hcl::File file;
};

// Matches the last extension exactly, case included, so a name ending in ".tf.json" has the
// extension ".json" and is left out.
bool nativeName(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".tf" || ext == ".tofu" || ext == ".tfvars" || ext == ".hcl";
}

// The resources and data sources of a module declared with for_each.
void collectForEach(const hcl::Body& body, std::set<std::string>& out) {
  // Looks at top-level blocks only. A resource labelled "a" and "b" that has for_each is recorded
  // as "a.b", and a data source with the same labels as "data.a.b", so the two cannot be confused.
  for (const hcl::Block& b : body.blocks) {
    if (b.labels.size() != 2 || !b.body.attribute("for_each")) continue;
    const std::string addr = std::string(b.labels[0].value) + "." + std::string(b.labels[1].value);
    if (b.type == "resource") out.insert(addr);
    if (b.type == "data") out.insert("data." + addr);
  }
}

// Visits a body's own attributes before going down into its nested blocks, at any depth.
void eachAttribute(const hcl::Body& body, const std::function<void(const hcl::Attribute&)>& f) {
  for (const hcl::Attribute& a : body.attributes) f(a);
  for (const hcl::Block& b : body.blocks) eachAttribute(b.body, f);
}

// One line per token, type name then bytes, for failure messages.
std::string tokenText(const std::vector<Tok>& toks) {
  std::string s;
  for (const Tok& t : toks) {
    s += hcl::tokenTypeName(t.type);
    s += ' ';
    s += t.bytes;
    s += '\n';
  }
  return s;
}

TEST(PartCorpus, EveryExpressionAttribute) {
  const fs::path root = testsupport::sharedDir() / "corpus";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample configurations at " << root;

  // Files by module directory: for_each is a property of the module.
  std::map<fs::path, std::vector<fs::path>> modules;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && nativeName(entry.path())) modules[entry.path().parent_path()].push_back(entry.path());

  size_t expressions = 0, faithful = 0, failures = 0;
  std::map<std::string, size_t> reasons;
  for (auto& [dir, paths] : modules) {
    // Directory iteration has no specified order; sorting keeps the order of failures the same
    // between runs.
    std::sort(paths.begin(), paths.end());
    std::vector<Source> sources;
    // With the room reserved, adding a file never moves earlier sources, so each text stays at the
    // address it was parsed from.
    sources.reserve(paths.size());
    std::set<std::string> multi;
    for (const fs::path& p : paths) {
      Source& s = sources.emplace_back();
      s.name = fs::relative(p, root).string();
      s.text = testsupport::readFile(p);
      s.file = hcl::parseConfig(s.text, s.name);
      if (!s.file.diags.hasErrors()) collectForEach(s.file.body, multi);
    }
    // Built only after every file of the directory has been read, since an expression in one file
    // may refer to a for_each resource declared in another.
    const ForEach forEach = [&multi](std::string_view addr) { return multi.count(std::string(addr)) > 0; };

    for (const Source& s : sources) {
      if (s.file.diags.hasErrors()) continue;
      // A return, or a failed ASSERT, inside this lambda ends the current attribute only; the walk
      // goes on with the next one.
      eachAttribute(s.file.body, [&](const hcl::Attribute& a) {
        // Plain literals are left out of the count, so the faithful share printed at the end
        // covers the other expressions only.
        if (literalValue(*a.expr)) return;
        ++expressions;
        const PartOf r = partOf(*a.expr, s.text, forEach);
        const std::string where = s.name + " attribute " + std::string(a.name);
        // The file's own tokens give the same answer as lexing the expression.
        const PartOf withTokens = partOf(*a.expr, s.text, forEach, &s.file.tokens);
        EXPECT_EQ(withTokens.reason, r.reason) << where;
        EXPECT_EQ(withTokens.part ? partJson(*withTokens.part) : "", r.part ? partJson(*r.part) : "") << where;
        // True when both are set or both are missing: a tree with an empty reason compares true
        // with false and passes.
        if ((r.part != nullptr) == !r.reason.empty()) {
          ADD_FAILURE() << where << ": tree and reason both or neither";
          ++failures;
          return;
        }
        if (!r.part) {
          ++reasons[std::string(r.reason)];
          return;
        }
        ++faithful;
        Result<std::string> printed = printPart(*r.part, forEach);
        ASSERT_TRUE(printed.ok()) << where << ": " << printed.error().message;
        const std::string_view src = hcl::rangeSource(s.text, a.expr->range);
        // Compares tokens rather than bytes, so the printer may space the expression differently
        // from the source.
        const std::vector<Tok> want = tokens(src), got = tokens(*printed);
        if (want != got) {
          ADD_FAILURE() << where << ": printed\n" << *printed << "\nfrom\n" << src << "\n" << tokenText(got);
          ++failures;
          return;
        }
        hcl::ParsedExpr again = hcl::parseExpression(*printed, "");
        ASSERT_FALSE(again.diags.hasErrors()) << where << ": " << *printed;
        // The second parse has offsets into the printed text, so that text is passed here, not the
        // file's. `printed` must also outlive `back`, whose tree views it.
        const PartOf back = partOf(*again.expr, *printed, forEach);
        ASSERT_TRUE(back.part) << where << ": " << back.reason << " reading back\n" << *printed;
        EXPECT_EQ(partJson(*back.part), partJson(*r.part)) << where;
        Result<std::string> twice = printPart(*back.part, forEach);
        ASSERT_TRUE(twice.ok());
        EXPECT_EQ(*twice, *printed) << where;
      });
      // Checked once per file, so one file can report more than 20. Only failures counted by hand
      // raise the number; EXPECT and ASSERT failures do not.
      if (failures > 20) FAIL() << "stopping after 20 failures";
    }
  }

  // Without this, a corpus with no usable expression would pass, and the share below would divide
  // by zero.
  ASSERT_GT(expressions, 0u);
  std::vector<std::pair<size_t, std::string>> byCount;
  for (const auto& [why, n] : reasons) byCount.emplace_back(n, why);
  // Sorting through reverse iterators puts the most frequent reason first.
  std::sort(byCount.rbegin(), byCount.rend());
  std::cout << "expression attributes: " << expressions << ", faithful: " << faithful << " ("
            << (100.0 * static_cast<double>(faithful) / static_cast<double>(expressions)) << " %)\n";
  for (const auto& [n, why] : byCount) std::cout << "  " << why << ": " << n << "\n";
}

// The byte comparison that spares the lexer must never call two texts alike
// whose tokens differ: every expression of the samples against copies of
// itself with spacing taken out, put in, turned into line ends, or bytes
// changed, each pair it calls alike checked against the lexer.
TEST(PartCorpus, SpacingComparisonAgreesWithTheLexer) {
  const fs::path root = testsupport::sharedDir() / "corpus";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample configurations at " << root;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && nativeName(entry.path())) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  // A fixed seed makes the same edits on each run over the same samples, so a failure can be
  // repeated.
  uint64_t seed = 12345;
  // A linear congruential generator that relies on unsigned wraparound. The shift drops the low
  // bits, which repeat in short cycles. `n` must not be zero.
  const auto next = [&seed](size_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((seed >> 33) % n);
  };
  size_t pairs = 0, alike = 0, failures = 0;
  for (const fs::path& p : paths) {
    const std::string text = testsupport::readFile(p);
    const hcl::File f = hcl::parseConfig(text, p.string());
    if (f.diags.hasErrors()) continue;
    eachAttribute(f.body, [&](const hcl::Attribute& a) {
      const std::string src(hcl::rangeSource(text, a.expr->range));
      if (src.size() > 400 || failures > 20) return;
      const std::vector<Tok> want = tokens(src);
      // Eight rounds apply each of the four edits twice, each time to a fresh copy at a new
      // position.
      for (int round = 0; round < 8; ++round) {
        std::string v = src;
        // The extra one allows a position just past the last byte: valid for an insert, while the
        // erase and the overwrite check for it first.
        const size_t at = next(v.size() + 1);
        switch (round % 4) {
          case 0: v.insert(at, 1, ' '); break;
          case 1: v.insert(at, "\n  "); break;
          case 2:
            if (at < v.size() && (v[at] == ' ' || v[at] == '\n')) v.erase(at, 1);
            else v.insert(at, "\t");
            break;
          default:
            // The literal has seven characters, so next(7) picks index 0 to 6 and never the
            // terminating zero. The byte picked may equal the old one, which leaves the copy
            // unchanged.
            if (at < v.size()) v[at] = "a.,( \"$"[next(7)];
            break;
        }
        ++pairs;
        // The check runs one way only: a pair judged different is skipped even if its tokens
        // agree.
        if (!sameBarSpacing(v, src)) continue;
        ++alike;
        if (tokens(v) != want) {
          ADD_FAILURE() << p << ": alike but not the same tokens:\n" << v << "\nfrom\n" << src;
          ++failures;
        }
      }
    });
  }
  // If no pair were judged alike, the token comparison above would never have run.
  ASSERT_GT(alike, 0u);
  std::cout << "spacing pairs: " << pairs << ", judged alike: " << alike << "\n";
}

}  // namespace
}  // namespace tfh::part
