// The `edit` method: one operation over the whole file set, answered with
// the new texts of the files it changed and a few extra keys.
//
//   Result<EditResult> r = Edit(files, op);
//   // r->files: only the files whose text changed, in request order
//   // r->extra: key -> JSON text ("addr", "moved", "outputs", ...)
//
// Every change is a list of splices against a file's text as it came in the
// request; `write` applies them and parses each changed text again before
// anything is returned, so an edit never hands back a text that does not
// parse and never touches a byte outside its splices.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "helper/core/file.h"
#include "helper/core/json_writer.h"
#include "helper/core/result.h"
#include "helper/edit/op.h"

namespace tfh {

// Where a reference stands that an operation left in place.
struct Loc {
  std::string file;
  int64_t line = 0;  // 1-based line of the reference's first character
  bool operator==(const Loc&) const = default;
};

// The changed files and the operation's extra keys, each with its value as
// JSON text. An operation with nothing to add leaves `extra` empty.
struct EditResult {
  std::vector<File> files;
  std::vector<std::pair<std::string, std::string>> extra;
};

// Runs one operation over the file set. On error nothing is returned.
Result<EditResult> Edit(const std::vector<File>& files, const Op& op);

// The answer object of `edit`: "files" and every extra key, keys in
// ascending byte order (a repeated extra key: the last one wins).
std::string editResultJson(const EditResult& r);
// The same written into w.
void writeEditResult(JsonWriter& w, const EditResult& r);

// The JSON text of a list of Locs, as the "unresolved" key holds it.
std::string locsJson(const std::vector<Loc>& locs);

}  // namespace tfh
