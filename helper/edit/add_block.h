// New top-level blocks: a resource of a given type (optionally placed inside
// a parent such as a subnet) and the data, local, module, output, provider
// and variable blocks of the canvas, each under a free name, composed in
// canonical layout and appended to a file. The answer's "addr" names the
// new block so that the canvas can select it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "helper/core/result.h"
#include "helper/edit/edit.h"
#include "helper/edit/fileset.h"
#include "helper/edit/op.h"
#include "helper/edit/target_file.h"

namespace tfh {

// The addresses (type and labels) of every top-level block of a set and of
// the blocks of its JSON-syntax files, looked up by hashing: choosing a free
// name costs one probe per candidate, not a walk over the set.
class TakenNames {
 public:
  TakenNames(const FileSet& set, const std::vector<StubBlock>& json);
  void add(std::string_view type, const std::vector<std::string>& labels);
  bool has(std::string_view type, const std::vector<std::string>& labels) const;

 private:
  std::unordered_set<std::string> keys_;
};

// The last label made unique: the label itself when free, else its base
// (the label without a trailing "_<digits>") with "_2", "_3", ... the first
// that is free.
std::string freeName(const TakenNames& taken, std::string_view type, std::vector<std::string> labels);

// The label without a trailing "_" and digits.
std::string_view nameBase(std::string_view label);

// The handlers of "addResource" and of "addBlock" with a kind.
Result<EditResult> addResource(const FileSet& set, const Op& op);
Result<EditResult> addTopBlock(const FileSet& set, const Op& op);

}  // namespace tfh
