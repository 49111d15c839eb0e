// Where new blocks go: the file that receives one, appending it there, and
// the blocks that exist only in JSON-syntax files, which new names must not
// collide with either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/result.h"
#include "helper/edit/fileset.h"
#include "helper/edit/lookup.h"

namespace tfh {

// The file that receives a new block. A request for "app.tf" goes to an
// existing "app.tofu". When no file of the name exists, `created` is set,
// `index` is files.size() (the new file would be appended) and its text is
// empty; the name must then end in ".tf" or ".tofu" and hold no "/" or "\"
// (else errBadName "file \"...\"").
struct OpenedFile {
  size_t index = 0;
  std::string name;
  bool created = false;
};
Result<OpenedFile> openFile(const std::vector<File>& files, std::string_view name);

// Appends the block text (line breaks "\n"; written in the file's own) at the
// end of the file that openFile chooses, after an empty line, and returns
// the changed files: that one file, or none when nothing changed. The new
// text is parsed again before it is returned.
Result<std::vector<File>> appendBlockText(const std::vector<File>& files, std::string_view name,
                                          std::string_view blockText);

// A block known only from a JSON-syntax file: a resource or data source with
// (type, name), anything else with its kind as type and the name as label.
struct StubBlock {
  std::string type;
  std::vector<std::string> labels;
};

// The stubs of every node of the set's ".json" files, in file order.
std::vector<StubBlock> withJSON(const FileSet& set);

// find over the set's blocks and the stubs: the file index of the one match
// (set.size() for a stub), errNotFound or errAmbiguous. For the checks of
// new names, which must see JSON-syntax blocks too.
Result<size_t> find(const FileSet& set, const std::vector<StubBlock>& json, std::string_view type,
                    const std::vector<std::string_view>& labels);

// True when any block of the set or any stub has the type and labels,
// however many do: the test of a free name.
bool taken(const FileSet& set, const std::vector<StubBlock>& json, std::string_view type,
           const std::vector<std::string_view>& labels);

// The address text of a block: "aws_s3_bucket.logs" for a resource,
// "data.aws_ami.ubuntu", "module.vpc" for the others.
std::string blockAddr(std::string_view type, const std::vector<std::string>& labels);

}  // namespace tfh
