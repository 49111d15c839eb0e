// The parts of a configuration the environment report reads: declared
// variables and `terraform` blocks. Shared with the variable and backend
// edits.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "hcl/body_view.h"
#include "helper/catalog/string_table.h"
#include "helper/core/file.h"
#include "helper/env/records.h"

namespace tfh {

// A file's text parsed in the syntax its name implies: JSON syntax for a
// name ending in ".json", native otherwise, under the file's own name from
// byte 0, line 1, column 1. It read without errors when !hasErrors(); after
// errors whatever the parser could still read is there. The text must
// outlive the result.
hcl::Source bodyOf(std::string_view name, std::string_view text);

// The parses of a file set (bodyOf of each file), each made at most once,
// on first use. The files must outlive this object.
class FileParses {
 public:
  explicit FileParses(const std::vector<File>& files);
  FileParses(const FileParses&) = delete;
  FileParses& operator=(const FileParses&) = delete;

  const std::vector<File>& files() const { return files_; }
  const hcl::Source& source(size_t i);

 private:
  const std::vector<File>& files_;
  std::vector<std::optional<hcl::Source>> sources_;
};

// A set of names that can be searched with a string_view.
using NameSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Every top-level `terraform` block of every configuration file that is not
// in JSON syntax (neither a variable file nor the lock file), in file order
// and then source order, with the text and the name of its file (three
// parallel lists). The blocks are native-syntax views.
struct TerraformBlocks {
  std::vector<hcl::BlockView> blocks;
  std::vector<std::string_view> texts;
  std::vector<std::string_view> names;
  // Keeps the trees alive when this list made its own parses.
  std::unique_ptr<FileParses> owned;
};

TerraformBlocks terraformBlocks(const std::vector<File>& files);
TerraformBlocks terraformBlocks(FileParses& parses);

// The top-level `variable` blocks with exactly one label of every native
// configuration file (not a variable file, nor a name ending in ".json" or
// ".hcl"), in file order and source order; a variable declared twice is
// listed twice. A variable is sensitive when any of its declarations says
// `sensitive = true`, a declaration in a JSON-syntax configuration file
// included (those are not listed themselves): then every declaration of it
// is listed as sensitive, its default masked. `sensitive`, when given,
// receives the names of all sensitive variables.
std::vector<EnvVar> declaredVars(const std::vector<File>& files);
std::vector<EnvVar> declaredVars(FileParses& parses, NameSet* sensitive = nullptr);

}  // namespace tfh
