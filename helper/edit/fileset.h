// The file set of one edit, parsed once: each file's top-level body as the
// operations see it, and the first syntax error of the set.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "hcl/ast.h"
#include "helper/core/file.h"
#include "helper/core/result.h"
#include "helper/doc/splice.h"
#include "helper/env/file_class.h"  // isJsonName: a .json file is read-only to edits

namespace tfh {

class FileSet {
 public:
  // Parses every file in request order. A ".json" file and a file that does
  // not parse get an empty body; the first broken file gives the pending
  // syntax error "syntax error in <name> line <n>: fix it in code first".
  explicit FileSet(const std::vector<File>& files);
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  const std::vector<File>& files() const { return *files_; }
  size_t size() const { return files_->size(); }
  const File& file(size_t i) const { return (*files_)[i]; }

  // The file's top-level body: empty for a ".json" file and a broken one.
  const hcl::Body& body(size_t i) const;
  // The parse of a native file that parsed without error, else null.
  const hcl::File* parsed(size_t i) const;

  const std::optional<Error>& syntaxError() const { return syntaxError_; }

 private:
  const std::vector<File>* files_;
  std::vector<std::optional<hcl::File>> parsed_;
  std::optional<Error> syntaxError_;
};

// One splice list per file of the set, same order and index.
using SpliceLists = std::vector<Splices>;

// Applies each file's splices, parses every changed text again (the first
// that does not parse fails the whole edit: nothing is returned) and gives
// the files whose text changed, in request order.
Result<std::vector<File>> write(const std::vector<File>& files, const SpliceLists& lists);
// The same over the set's own texts, whose parses let the re-parse guard
// check only the edited block of each file where that is enough.
Result<std::vector<File>> write(const FileSet& set, const SpliceLists& lists);

}  // namespace tfh
