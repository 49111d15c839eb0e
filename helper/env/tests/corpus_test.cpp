// Properties of the environment report over the sample configurations: every
// folder of ../shared/corpus taken as one file set, the way the host
// application sends a folder (with its variable files and lock file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "helper/env/config.h"
#include "helper/env/environment.h"
#include "helper/env/file_class.h"
#include "helper/env/secret.h"
#include "tests/support/files.h"

namespace tfh {
namespace {

namespace fs = std::filesystem;

struct FileSet {
  std::string dir;
  std::vector<File> files;
};

std::vector<FileSet> corpusSets() {
  std::map<std::string, std::vector<File>> byDir;
  fs::path root = testsupport::sharedDir() / "corpus";
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    if (e.path().parent_path() == root) continue;  // the corpus's own README and manifest
    byDir[e.path().parent_path().string()].push_back({name, testsupport::readFile(e.path())});
  }
  std::vector<FileSet> out;
  for (auto& [dir, files] : byDir) {
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
    out.push_back({dir, std::move(files)});
  }
  return out;
}

template <class T, class Key>
bool sortedBy(const std::vector<T>& v, Key key) {
  return std::is_sorted(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

bool strictlySorted(const ValueMap& m) {
  return std::adjacent_find(m.begin(), m.end(), [](const auto& a, const auto& b) { return !(a.first < b.first); }) ==
         m.end();
}

bool withheld(const VarValue& v) { return v.masked && v.value.empty(); }

// The properties that hold for every answer.
void checkAnswer(const FileSet& set, const EnvInfo& env) {
  SCOPED_TRACE(set.dir);
  EXPECT_TRUE(sortedBy(env.varFiles, [](const VarFile& f) { return f.name; }));
  EXPECT_TRUE(sortedBy(env.providers, [](const ProviderInfo& p) { return p.name; }));
  size_t varFiles = 0;
  for (const File& f : set.files) varFiles += isVarFile(f.name);
  EXPECT_EQ(env.varFiles.size(), varFiles);

  std::set<std::string> sensitive;
  for (const EnvVar& v : env.variables) {
    if (!v.sensitive) continue;
    sensitive.insert(v.name);
    if (v.defaultValue) {
      EXPECT_TRUE(withheld(*v.defaultValue)) << v.name;
    }
  }
  // Every declaration of a sensitive variable says so, and every value set
  // for it is withheld, in every variable file.
  for (const EnvVar& v : env.variables) EXPECT_EQ(v.sensitive, sensitive.count(v.name) == 1) << v.name;
  for (const VarFile& f : env.varFiles) {
    EXPECT_TRUE(strictlySorted(f.values)) << f.name;
    EXPECT_EQ(f.readOnly, isJsonName(f.name)) << f.name;
    for (const auto& [name, value] : f.values) {
      if (sensitive.count(name)) {
        EXPECT_TRUE(withheld(value)) << f.name << ": " << name;
      } else {
        EXPECT_FALSE(value.masked) << f.name << ": " << name;
      }
    }
  }
  if (env.backend) {
    EXPECT_TRUE(strictlySorted(env.backend->attrs));
    EXPECT_EQ(env.backend->readOnly, env.backend->type != "s3");
    for (const auto& [name, value] : env.backend->attrs) {
      if (matchesSecret(name)) {
        EXPECT_TRUE(withheld(value)) << name;
      }
    }
  }
  // Declared variables come first, as declaredVars lists them; the rest are
  // set only, once each, without type or default.
  std::vector<EnvVar> declared = declaredVars(set.files);
  ASSERT_GE(env.variables.size(), declared.size());
  EXPECT_TRUE(std::equal(declared.begin(), declared.end(), env.variables.begin()));
  std::set<std::string> declaredNames, extra;
  for (const EnvVar& v : declared) declaredNames.insert(v.name);
  for (size_t i = declared.size(); i < env.variables.size(); ++i) {
    const EnvVar& v = env.variables[i];
    EXPECT_FALSE(declaredNames.count(v.name)) << v.name;
    EXPECT_TRUE(extra.insert(v.name).second) << v.name;
    EXPECT_TRUE(v.type.empty() && !v.defaultValue) << v.name;
  }
  // A locked version comes from the lock file's text.
  const File* lock = nullptr;
  for (const File& f : set.files)
    if (isLockFile(f.name)) lock = &f;
  for (const ProviderInfo& p : env.providers) {
    EXPECT_FALSE(p.name.empty());
    if (!p.locked.empty()) {
      ASSERT_NE(lock, nullptr) << p.name;
      EXPECT_NE(lock->text.find("\"" + p.locked + "\""), std::string::npos) << p.name;
    }
  }
}

TEST(EnvironmentCorpus, EveryFolderAnswers) {
  if (!fs::exists(testsupport::sharedDir() / "corpus")) GTEST_SKIP() << "../shared/corpus is absent";
  std::vector<FileSet> sets = corpusSets();
  ASSERT_FALSE(sets.empty());
  size_t withVarFiles = 0, withLocked = 0, withBackend = 0;
  for (const FileSet& set : sets) {
    EnvInfo env = Environment(set.files);
    checkAnswer(set, env);
    withVarFiles += !env.varFiles.empty();
    withBackend += env.backend.has_value();
    for (const ProviderInfo& p : env.providers) withLocked += !p.locked.empty();
  }
  // The corpus has variable files, lock files and backends: the report must
  // find them (a reader that finds nothing would pass every check above).
  EXPECT_GT(withVarFiles, 10u);
  EXPECT_GT(withLocked, 3u);
  EXPECT_GT(withBackend, 0u);
}

// The same folders with every variable that any file declares or sets made
// sensitive by one more declaration: no value of a variable file and no
// default may then show.
TEST(EnvironmentCorpus, NothingShowsOnceEverythingIsSensitive) {
  if (!fs::exists(testsupport::sharedDir() / "corpus")) GTEST_SKIP() << "../shared/corpus is absent";
  size_t masked = 0;
  for (FileSet set : corpusSets()) {
    EnvInfo plain = Environment(set.files);
    std::string decls;
    for (const EnvVar& v : plain.variables) decls += "variable \"" + v.name + "\" {\n  sensitive = true\n}\n";
    set.files.push_back({"zz_all_sensitive.tf", decls});
    EnvInfo env = Environment(set.files);
    checkAnswer(set, env);
    SCOPED_TRACE(set.dir);
    for (const EnvVar& v : env.variables) {
      EXPECT_TRUE(v.sensitive) << v.name;
      if (v.defaultValue) {
        EXPECT_TRUE(withheld(*v.defaultValue)) << v.name;
      }
    }
    for (const VarFile& f : env.varFiles) {
      for (const auto& [name, value] : f.values) {
        EXPECT_TRUE(withheld(value)) << f.name << ": " << name;
        ++masked;
      }
    }
  }
  EXPECT_GT(masked, 100u);
}

}  // namespace
}  // namespace tfh
