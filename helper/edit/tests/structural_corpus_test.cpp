// Properties of rename, delete and paste over the sample configurations:
// every folder of ../shared/corpus taken as one file set, as the host sends
// a folder. Large folders are sampled evenly so that every folder is
// covered and the run stays short.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hcl/parser.h"
#include "hcl/references.h"
#include "helper/edit/add_block.h"
#include "helper/edit/edit.h"
#include "helper/edit/lookup.h"
#include "helper/edit/target_file.h"
#include "helper/graph/graph.h"
#include "helper/graph/references.h"
#include "tests/support/corpus.h"

namespace tfh {
namespace {

struct Folder {
  std::string dir;
  std::vector<File> files;
};

// Built once, on the first call, and shared by the tests after that. Without TFH_SHARED_DIR the
// loop is compiled out and the list is empty, which NEED_CORPUS turns into a skip.
const std::vector<Folder>& folders() {
  static const std::vector<Folder> all = [] {
    std::vector<Folder> out;
#ifdef TFH_SHARED_DIR
    for (auto& [dir, files] : testsupport::corpusSets()) out.push_back({dir, std::move(files)});
#endif
    return out;
  }();
  return all;
}

// A macro rather than a function because GTEST_SKIP returns from the function it is expanded in;
// inside a helper it would leave only the helper and the test would run on.
#define NEED_CORPUS()                                                          \
  if (folders().empty()) GTEST_SKIP() << "no ../shared/corpus beside the project"

// A block an operation can take: its address unique in the set and not
// mentioned by a JSON-syntax file (those are refused before the operation).
struct Pick {
  std::string addr;
  std::string type;  // "resource" or "data"
  // Set when the block has a repeat attribute. The delete test leaves such blocks out; rename
  // takes them.
  bool repeated = false;
};

// The sanitizer build runs some thirty times slower: it samples less.
#if defined(__SANITIZE_ADDRESS__)
#define TFH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call on the same line as the defined() check.
#define TFH_SANITIZED 1
#endif
#endif
#ifdef TFH_SANITIZED
constexpr size_t kMost = 2, kFolderBytes = 30000;
#else
constexpr size_t kMost = 6, kFolderBytes = 120000;
#endif

// How many blocks of a folder to take: a few in a small folder, fewer in a
// large one (each takes a few passes over the whole folder), never none.
size_t budget(const Folder& f) {
  size_t bytes = 0;
  for (const File& file : f.files) bytes += file.text.size();
  // With the normal limits, 1,000 bytes give 119, cut to 6; 30,000 bytes give 3; 200,000 bytes
  // give 0, raised to 1. The + 1 keeps a folder of empty files from dividing by zero.
  return std::clamp<size_t>(kFolderBytes / (bytes + 1), 1, kMost);
}

// Takes elements at even steps in their original order: 10 elements with a limit of 4 give indices
// 0, 2, 5 and 7. The list is longer than the limit here, so no index comes up twice, and the
// result is the same on each run.
template <class T>
std::vector<T> sample(std::vector<T> all, size_t most) {
  if (all.size() <= most) return all;
  std::vector<T> out;
  for (size_t k = 0; k < most; ++k) out.push_back(all[k * all.size() / most]);
  return out;
}

std::vector<Pick> picks(const Folder& f, const FileSet& set, size_t most) {
  std::vector<Pick> out;
  for (size_t i = 0; i < set.size(); ++i) {
    for (const hcl::Block& b : set.body(i).blocks) {
      // The label count is tested before the next line indexes both labels.
      if ((b.type != "resource" && b.type != "data") || b.labels.size() != 2) continue;
      std::string addr = blockAddr(b.type, {std::string(b.labels[0].value), std::string(b.labels[1].value)});
      if (!lookup(set, addr) || !jsonHolding(f.files, addr, false).empty()) continue;
      out.push_back({addr, std::string(b.type), !repeatAttr(b).empty()});
    }
  }
  // Sampling comes after the filter, so blocks that cannot be used do not eat into the budget.
  return sample(std::move(out), most);
}

// The files with the answer's changes put in.
std::vector<File> merged(std::vector<File> files, const std::vector<File>& changed) {
  // An answer carries whole file texts, matched by name. Existing files keep their place and a new
  // one goes to the end, so the result can be compared with the original list by plain equality.
  for (const File& c : changed) {
    auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.name == c.name; });
    if (it == files.end()) files.push_back(c);
    else it->text = c.text;
  }
  return files;
}

// Each reference to the address: (file, 1-based line), outside moved
// blocks, whose "from" is history rather than a use.
std::multiset<std::pair<std::string, int64_t>> refsOutsideMoved(const std::vector<File>& files, std::string_view addr) {
  FileSet set(files);
  // A multiset, because one line can mention the address twice and both mentions must count.
  std::multiset<std::pair<std::string, int64_t>> out;
  for (size_t i = 0; i < set.size(); ++i) {
    const std::string_view text = set.file(i).text;
    for (const hcl::Block& b : set.body(i).blocks) {
      if (b.type == "moved") continue;
      eachAttr(b.body, [&](const hcl::Attribute& a) {
        for (const auto* r : refsTo(a.expr, addr)) {
          // The parser gives a byte offset, so the line is one more than the number of newlines
          // before it; a reference on the first line gives 1.
          int64_t line = 1 + std::count(text.begin(), text.begin() + r->range.start.byte, '\n');
          out.insert({std::string(set.file(i).name), line});
        }
      });
    }
  }
  return out;
}

// The graph's edges as a set, so their order does not matter. Given from and to, each end equal to
// from is replaced by to, which turns the graph before a rename into the one expected after it.
std::set<std::tuple<std::string, std::string, std::string>> edges(const Graph& g, std::string_view from = {},
                                                                  std::string_view to = {}) {
  std::set<std::tuple<std::string, std::string, std::string>> out;
  // Whole ids are compared, so an address that merely begins with the old one is left alone. An
  // empty from switches the replacement off.
  auto swap = [&](const std::string& id) { return !from.empty() && id == from ? std::string(to) : id; };
  for (const GraphEdge& e : g.edges) out.insert({swap(e.from), swap(e.to), e.attr});
  return out;
}

// Finds a new name for the picked block, starting from its own name plus the suffix. The address
// is split at its last dot: data.aws_ami.ubuntu with _rn gives the name ubuntu_rn and the type
// data.aws_ami.
std::string freeFor(const FileSet& set, const Pick& p, std::string_view suffix) {
  std::string name = p.addr.substr(p.addr.rfind('.') + 1) + std::string(suffix);
  std::string type = p.addr.substr(0, p.addr.rfind('.'));
  // Drops the five characters of "data.", since the label is the bare type, aws_ami in the example
  // above.
  if (p.type == "data") type = type.substr(5);
  return freeName(TakenNames(set, withJSON(set)), p.type, {type, name});
}

// With unknown set, the rename is expected to answer with a moved block; without it, with no extra
// keys at all.
Op renameOp(std::string addr, std::string to, bool unknown = false) {
  Op o;
  o.op = "rename";
  o.addr = std::move(addr);
  o.to = std::move(to);
  o.stateUnknown = unknown;
  return o;
}

// Renames each sampled block and back again. The graph may differ only in the renamed id, and the
// way back must restore the files byte for byte.
TEST(EditCorpus, RenameEveryResourceAndDataSource) {
  NEED_CORPUS();
  size_t renamed = 0;
  for (const Folder& f : folders()) {
    FileSet set(f.files);
    // Folders that do not parse are passed over, so a syntax error found after an edit can be
    // blamed on the edit.
    if (set.syntaxError()) continue;
    // Computed once per folder: each pick starts again from f.files, and the edited files go into
    // separate lists.
    const Graph before = BuildGraph(f.files);
    bool first = true;
    for (const Pick& p : picks(f, set, budget(f))) {
      SCOPED_TRACE(f.dir + " " + p.addr);
      std::string to = freeFor(set, p, "_rn");
      // Keeps all up to and including the last dot, so aws_s3_bucket.logs becomes
      // aws_s3_bucket.logs_rn, and a data source keeps its data. prefix.
      std::string newAddr = p.addr.substr(0, p.addr.rfind('.') + 1) + to;
      auto r = Edit(f.files, renameOp(p.addr, to));
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_TRUE(r->extra.empty());
      std::vector<File> after = merged(f.files, r->files);
      EXPECT_FALSE(FileSet(after).syntaxError());
      EXPECT_EQ(edges(BuildGraph(after)), edges(before, p.addr, newAddr));
      EXPECT_TRUE(refsOutsideMoved(after, p.addr).empty());

      // Runs on the edited files, not the originals, and asks for the bare old name, the part
      // after the last dot.
      auto back = Edit(after, renameOp(newAddr, p.addr.substr(p.addr.rfind('.') + 1)));
      ASSERT_TRUE(back.ok()) << back.error().message;
      EXPECT_EQ(merged(after, back->files), f.files);
      ++renamed;

      // The deployed variant runs for one resource in each folder, the first sampled, to keep the
      // run short. Data sources do not use up that turn.
      if (!first || p.type != "resource") continue;
      // Deployed: a moved block, which the rename back takes away again.
      first = false;
      // Starts from the original files again, since the round trip above has its own lists.
      auto moved = Edit(f.files, renameOp(p.addr, to, true));
      ASSERT_TRUE(moved.ok()) << moved.error().message;
      ASSERT_EQ(moved->extra.size(), 1u);
      EXPECT_EQ(moved->extra[0].first, "moved");
      std::vector<File> movedFiles = merged(f.files, moved->files);
      auto undo = Edit(movedFiles, renameOp(newAddr, p.addr.substr(p.addr.rfind('.') + 1), true));
      ASSERT_TRUE(undo.ok()) << undo.error().message;
      EXPECT_TRUE(undo->extra.empty());
      // Only leftover references to the temporary address are checked here, not equality with the
      // original text as in the plain round trip.
      EXPECT_EQ(refsOutsideMoved(merged(movedFiles, undo->files), newAddr).size(), 0u);
    }
  }
  EXPECT_GT(renamed, 100u);  // most folders hold a resource
}

// Deletes sampled resources and compares the reported leftovers with those found by parsing the
// result, and the reported outputs with the graph from before the deletion.
TEST(EditCorpus, DeleteEveryResource) {
  NEED_CORPUS();
  size_t deleted = 0;
  for (const Folder& f : folders()) {
    FileSet set(f.files);
    if (set.syntaxError()) continue;
    const Graph before = BuildGraph(f.files);
    // The limit is high enough to take practically all picks, so that data sources and repeated
    // blocks are removed before sampling. Sampling first could spend a folder's whole budget on
    // them.
    std::vector<Pick> all = picks(f, set, 1000000);
    all.erase(std::remove_if(all.begin(), all.end(), [](const Pick& p) { return p.type != "resource" || p.repeated; }),
              all.end());
    for (const Pick& p : sample(all, budget(f))) {
      SCOPED_TRACE(f.dir + " " + p.addr);
      Op op;
      op.op = "delete";
      op.addr = p.addr;
      op.mode = "delete";
      auto r = Edit(f.files, op);
      ASSERT_TRUE(r.ok()) << r.error().message;
      std::vector<File> after = merged(f.files, r->files);
      EXPECT_FALSE(FileSet(after).syntaxError());

      std::map<std::string, std::string> extra(r->extra.begin(), r->extra.end());
      // Each reference left is reported on the line where it stood.
      auto leftNow = refsOutsideMoved(after, p.addr);
      auto stoodBefore = refsOutsideMoved(f.files, p.addr);
      std::multiset<std::pair<std::string, int64_t>> reported;
      if (extra.count("unresolved")) {
        const std::string& u = extra["unresolved"];
        // Reads the JSON by plain search: 9 is the length of the opening up to the file name, 7
        // that of the line key with its colon. This relies on file coming before line in each
        // entry and on names without escaped quotes; stoll stops at the first character after the
        // digits.
        for (size_t at = 0; (at = u.find("{\"file\":\"", at)) != std::string::npos;) {
          at += 9;
          size_t q = u.find('"', at);
          std::string file = u.substr(at, q - at);
          size_t l = u.find("\"line\":", q) + 7;
          reported.insert({file, std::stoll(u.substr(l))});
        }
      }
      EXPECT_EQ(reported.size(), leftNow.size());
      // Reported lines refer to the text before the deletion, while leftNow has lines of the
      // shortened text. The two cannot be matched line by line, so the counts are compared per
      // file and each reported line is looked up in the old text.
      std::map<std::string, size_t> perFileNow, perFileReported;
      for (const auto& [file, line] : leftNow) ++perFileNow[file];
      for (const auto& [file, line] : reported) {
        ++perFileReported[file];
        EXPECT_TRUE(stoodBefore.count({file, line})) << file << ":" << line;
      }
      EXPECT_EQ(perFileReported, perFileNow);

      // "outputs": exactly the outputs that the graph shows using it.
      std::set<std::string> want;
      for (const GraphEdge& e : before.edges) {
        // The prefix "output." is 7 characters long, so output.url gives url. The set counts an
        // output once, however many of its edges lead to the resource.
        if (e.to == p.addr && e.from.rfind("output.", 0) == 0) want.insert(e.from.substr(7));
      }
      std::set<std::string> got;
      if (extra.count("outputs")) {
        const std::string& o = extra["outputs"];
        // Takes the text between each pair of quotes: in ["a","b"] the first pair is at 1 and 3
        // and gives a, and the search goes on at 4.
        for (size_t at = 0; (at = o.find('"', at)) != std::string::npos;) {
          size_t q = o.find('"', at + 1);
          got.insert(o.substr(at + 1, q - at - 1));
          at = q + 1;
        }
      }
      EXPECT_EQ(got, want);
      ++deleted;
    }
  }
  EXPECT_GT(deleted, 100u);
}

// Copies a block's own text back into its file. Its name is then already in use, so the edit must
// pick another and report it.
TEST(EditCorpus, PasteEveryBlockBack) {
  NEED_CORPUS();
  size_t pasted = 0;
  for (const Folder& f : folders()) {
    FileSet set(f.files);
    if (set.syntaxError()) continue;
    std::set<std::string> ids;
    for (const GraphNode& n : BuildGraph(f.files).nodes) ids.insert(n.id);
    struct Source {
      size_t file;
      // Points into the parsed set, which is declared before this list in the same loop body and
      // so outlives it.
      const hcl::Block* block;
    };
    std::vector<Source> blocks;
    for (size_t i = 0; i < set.size(); ++i) {
      for (const hcl::Block& b : set.body(i).blocks) {
        bool two = (b.type == "resource" || b.type == "data") && b.labels.size() == 2;
        if (two || (b.type == "module" && b.labels.size() == 1)) blocks.push_back({i, &b});
      }
    }
    for (const Source& s : sample(blocks, budget(f))) {
      const File& file = set.file(s.file);
      Op op;
      op.op = "paste";
      op.file = file.name;
      // The block's exact source bytes, without comments or blank lines outside its range.
      op.text = file.text.substr(s.block->range.start.byte, s.block->range.end.byte - s.block->range.start.byte);
      std::vector<std::string> labels;
      for (const hcl::Label& l : s.block->labels) labels.emplace_back(l.value);
      std::string old = blockAddr(s.block->type, labels);
      SCOPED_TRACE(f.dir + " " + old);
      auto r = Edit(f.files, op);
      ASSERT_TRUE(r.ok()) << r.error().message;
      ASSERT_EQ(r->extra.size(), 1u);
      ASSERT_EQ(r->extra[0].first, "names");
      const std::string& names = r->extra[0].second;
      std::string prefix = "{\"" + old + "\":\"";
      // An ASSERT, because the substr below relies on the prefix being there.
      ASSERT_EQ(names.rfind(prefix, 0), 0u) << names;
      // The answer has the form {"old":"copy"}. Taking off the prefix and the two closing
      // characters leaves the new address; the next check puts the string together again to prove
      // that nothing else was in it.
      std::string copy = names.substr(prefix.size(), names.size() - prefix.size() - 2);
      EXPECT_EQ(names, prefix + copy + "\"}");
      EXPECT_NE(copy, old);
      // The new address must be no node before the paste and a node after it.
      EXPECT_EQ(ids.count(copy), 0u) << copy;
      std::set<std::string> now;
      for (const GraphNode& n : BuildGraph(merged(f.files, r->files)).nodes) now.insert(n.id);
      EXPECT_EQ(now.count(copy), 1u) << copy;
      ++pasted;
    }
  }
  EXPECT_GT(pasted, 100u);
}

}  // namespace
}  // namespace tfh
