// Properties of connect / disconnect, setVar and setBackend over the sample
// configurations: every folder of ../shared/corpus is one file set.
// - connect then disconnect, for pairs of resources the type links allow:
//   every byte outside the edited attribute (or, for a new one, the source
//   block) is kept; the graph shows the edge after connect and not after
//   disconnect;
// - setVar of the declared variables in a variable file: env shows each
//   value (masked when sensitive);
// - setBackend: env shows the backend and its settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "hcl/parser.h"
#include "helper/catalog/links.h"
#include "helper/doc/layout.h"
#include "helper/edit/edit.h"
#include "helper/edit/set_var.h"
#include "helper/env/config.h"
#include "helper/env/environment.h"
#include "helper/env/file_class.h"
#include "helper/graph/graph.h"
#include "tests/support/corpus.h"

namespace tfh {
namespace {

// At most this many of the items of one folder are tried, spread evenly
// over all of them, so that the big folders stay quick.
constexpr size_t kSample = 6;

// Every type that some type links to.
constexpr std::string_view kTargetTypes[] = {
    "aws_subnet", "aws_vpc", "aws_db_subnet_group", "aws_security_group", "aws_iam_instance_profile",
    "aws_iam_role", "aws_lb_target_group", "aws_instance", "aws_lambda_function", "aws_kms_key",
};

template <class T>
std::vector<T> spread(const std::vector<T>& all, size_t n) {
  if (all.size() <= n) return all;
  std::vector<T> out;
  for (size_t i = 0; i < n; ++i) out.push_back(all[i * all.size() / n]);
  return out;
}

std::vector<File> withChanges(std::vector<File> files, const std::vector<File>& changed) {
  for (const File& c : changed) {
    auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.name == c.name; });
    if (it == files.end()) files.push_back(c);
    else *it = c;  // shares the changed text's bytes
  }
  return files;
}

const File* named(const std::vector<File>& files, std::string_view name) {
  for (const File& f : files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// True when `after` is `before` with at most the bytes of `span` replaced:
// everything before and after the span is kept.
bool keptOutside(std::string_view before, std::string_view after, Span span) {
  const size_t tail = before.size() - span.end;
  return after.size() >= span.start + tail && after.substr(0, span.start) == before.substr(0, span.start) &&
         after.substr(after.size() - tail) == before.substr(span.end);
}

// Where the edit of attribute `attr` of the resource `type.name` may touch
// the text: the attribute's lines, or, when it is missing, the block.
Span allowedSpan(std::string_view text, std::string_view type, std::string_view name, std::string_view attr) {
  hcl::File f = hcl::parseConfig(text, "");
  for (const hcl::Block& b : f.body.blocks) {
    if (b.type != "resource" || b.labels.size() != 2 || b.labels[0].value != type || b.labels[1].value != name) continue;
    if (const hcl::Attribute* a = b.body.attribute(attr)) {
      return Span{lineStart(text, a->range.start.byte), lineEnd(text, a->range.end.byte)};
    }
    return spanOf(b.range);
  }
  ADD_FAILURE() << "no block " << type << "." << name;
  return Span{};
}

bool shows(const Graph& g, const std::string& from, const std::string& to, const std::string& attr) {
  for (const GraphEdge& e : g.edges) {
    if (e.from == from && e.to == to && e.attr == attr) return true;
  }
  for (const GraphNode& n : g.nodes) {
    if (n.id == from) return n.parent == to;
  }
  return false;
}

struct Pair {
  const GraphNode* from;
  const GraphNode* to;
  Link link;
};

// Checks one edit of a native file: the answer names that file alone, and
// its changed bytes lie in the attribute's lines (or the source block).
const File* checkOneEdit(const std::vector<File>& files, const EditResult& r, const Pair& p) {
  EXPECT_EQ(r.files.size(), 1u);
  if (r.files.size() != 1) return nullptr;
  const File* old = named(files, p.from->file);
  EXPECT_NE(old, nullptr);
  if (old == nullptr) return nullptr;
  EXPECT_EQ(r.files[0].name, old->name);
  Span allowed = allowedSpan(old->text, p.from->type, p.from->name, p.link.attr);
  EXPECT_TRUE(keptOutside(old->text, r.files[0].text, allowed)) << "bytes outside the attribute changed";
  return &r.files[0];
}

TEST(EditCorpus, ConnectThenDisconnect) {
  const auto sets = testsupport::corpusSets();
  if (sets.empty()) GTEST_SKIP() << "no sample configurations beside the project";
  size_t connected = 0, disconnected = 0;
  for (const auto& [dir, original] : sets) {
    SCOPED_TRACE(dir);
    // Few folders hold both ends of a link without count or for_each; a
    // target type that a folder lacks is added in a file of its own, so that
    // every plain resource of a linking type is edited in its real text.
    std::vector<File> files = original;
    std::string extra;
    for (std::string_view t : kTargetTypes) {
      extra += "resource \"" + std::string(t) + "\" \"corpus_target\" {\n}\n\n";
    }
    files.push_back(File{"corpus_targets.tf", extra});
    const Graph g = BuildGraph(files);
    std::vector<const GraphNode*> plain;
    for (const GraphNode& n : g.nodes) {
      if (n.kind == "resource" && n.multi.empty() && !isJsonName(n.file)) plain.push_back(&n);
    }
    std::vector<Pair> pairs;
    for (const GraphNode* a : plain) {
      if (a->file == "corpus_targets.tf") continue;
      for (const GraphNode* b : plain) {
        if (a == b) continue;
        for (const Link& l : linksBetween(a->type, b->type)) pairs.push_back(Pair{a, b, l});
      }
    }
    for (const Pair& p : spread(pairs, 4 * kSample)) {
      SCOPED_TRACE(p.from->id + " -> " + p.to->id + " by " + p.link.attr);
      Op op;
      op.op = "connect";
      op.from = p.from->id;
      op.to = p.to->id;
      op.attr = p.link.attr;
      auto c = Edit(files, op);
      if (!c) {
        // Values the canvas does not rewrite, and blocks written on one line.
        std::string_view code = errCode(c.error());
        // (and an address that two files of a folder declare).
        EXPECT_TRUE(code == "expression" || code == "parse" || code == "ambiguous") << c.error().message;
        continue;
      }
      std::vector<File> after = files;
      if (!c->files.empty()) {
        const File* changed = checkOneEdit(files, *c, p);
        if (changed == nullptr) continue;
        after = withChanges(files, c->files);
      }
      ++connected;
      EXPECT_TRUE(shows(BuildGraph(after), p.from->id, p.to->id, p.link.attr)) << "no edge after connect";

      op.op = "disconnect";
      auto d = Edit(after, op);
      if (!d) {
        // A list that held other references to the same block before.
        EXPECT_EQ(errCode(d.error()), "expression") << d.error().message;
        continue;
      }
      const File* changed = checkOneEdit(after, *d, p);
      if (changed == nullptr) continue;
      ++disconnected;
      EXPECT_FALSE(shows(BuildGraph(withChanges(after, d->files)), p.from->id, p.to->id, p.link.attr))
          << "edge left after disconnect";
    }
  }
  EXPECT_GT(connected, 5u);
  EXPECT_GT(disconnected, 5u);
}

// The text to type for a variable, and what env then shows for it.
struct Typed {
  std::string text;
  VarValue shown;
};

Typed typedFor(std::string_view kind) {
  if (kind == "string") return {"corpus \"value\"", {"corpus \"value\"", false, false}};
  if (kind == "number") return {"7", {"7", false, false}};
  if (kind == "bool") return {"true", {"true", false, false}};
  return {"[\"a\", 1]", {"[\"a\", 1]", false, true}};
}

const VarValue* shownValue(const EnvInfo& env, std::string_view file, std::string_view name) {
  for (const VarFile& f : env.varFiles) {
    if (f.name != file) continue;
    for (const auto& [k, v] : f.values) {
      if (k == name) return &v;
    }
  }
  return nullptr;
}

TEST(EditCorpus, SetVarShowsInEnv) {
  const auto sets = testsupport::corpusSets();
  if (sets.empty()) GTEST_SKIP() << "no sample configurations beside the project";
  size_t set = 0;
  for (const auto& [dir, original] : sets) {
    SCOPED_TRACE(dir);
    std::vector<EnvVar> declared = declaredVars(original);
    if (declared.empty()) continue;
    // The folder's first native variable file, or a new empty one.
    std::vector<File> files = original;
    std::string target;
    for (const File& f : files) {
      if (isVarFile(f.name) && !isJsonName(f.name)) {
        target = f.name;
        break;
      }
    }
    if (target.empty()) {
      target = "corpus.tfvars";
      files.push_back(File{target, ""});
    }
    hcl::File parsedTarget = hcl::parseConfig(named(files, target)->text, "");
    if (parsedTarget.diags.hasErrors()) continue;

    std::map<std::string, VarValue> want;
    for (const EnvVar& v : spread(declared, 3 * kSample)) {
      if (want.count(v.name)) continue;
      const File& vf = *named(files, target);
      hcl::File p = hcl::parseConfig(vf.text, "");
      const hcl::Attribute* existing = p.body.attribute(v.name);
      std::string_view kind = existing ? valueKind(*existing->expr) : newKind(v.type, "");
      if (kind == "code" && existing) continue;  // expressions are edited in code
      Typed t = typedFor(kind);
      Op op;
      op.op = "setVar";
      op.file = target;
      op.name = v.name;
      op.value = JsonValue::makeString(t.text);
      auto r = Edit(files, op);
      ASSERT_TRUE(r.ok()) << v.name << ": " << r.error().message;
      ASSERT_EQ(r->files.size(), 1u);
      files = withChanges(files, r->files);
      want[v.name] = t.shown;
    }
    EnvInfo env = Environment(files);
    NameSet sensitive;
    for (const EnvVar& v : env.variables) {
      if (v.sensitive) sensitive.insert(v.name);
    }
    for (const auto& [name, shown] : want) {
      const VarValue* got = shownValue(env, target, name);
      ASSERT_NE(got, nullptr) << name;
      if (sensitive.count(name)) {
        EXPECT_TRUE(got->masked) << name;
        EXPECT_EQ(got->value, "") << name;
      } else {
        EXPECT_EQ(*got, shown) << name << ": " << got->value;
      }
      ++set;
    }
  }
  EXPECT_GT(set, 50u);
}

TEST(EditCorpus, SetBackendShowsInEnv) {
  const auto sets = testsupport::corpusSets();
  if (sets.empty()) GTEST_SKIP() << "no sample configurations beside the project";
  size_t shown = 0;
  for (const auto& [dir, files] : sets) {
    SCOPED_TRACE(dir);
    std::optional<BackendInfo> before = Environment(files).backend;
    Op op;
    op.op = "setBackend";
    op.name = "s3";
    op.attrs = JsonValue::makeMap({{"bucket", JsonValue::makeString("corpus-state")},
                                   {"key", JsonValue::makeString("a/b.tfstate")},
                                   {"encrypt", JsonValue::makeBool(true)}});
    auto r = Edit(files, op);
    if (before && before->type != "s3") {
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(errCode(r.error()) == "not_clean" || errCode(r.error()) == "read_only") << r.error().message;
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->files.size(), 1u);
    if (before) {
      EXPECT_EQ(r->files[0].name, before->file);
    }
    std::optional<BackendInfo> after = Environment(withChanges(files, r->files)).backend;
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->type, "s3");
    EXPECT_EQ(after->file, r->files[0].name);
    ValueMap want = {{"bucket", {"corpus-state", false, false}},
                     {"encrypt", {"true", false, false}},
                     {"key", {"a/b.tfstate", false, false}}};
    for (const auto& [k, v] : want) {
      auto it = std::find_if(after->attrs.begin(), after->attrs.end(), [&](const auto& m) { return m.first == k; });
      ASSERT_NE(it, after->attrs.end()) << k;
      EXPECT_EQ(it->second, v) << k;
    }
    ++shown;
  }
  EXPECT_GT(shown, 100u);
}

}  // namespace
}  // namespace tfh
