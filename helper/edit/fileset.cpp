/*
 * Parses a request's files once and later turns splice lists into changed texts. The constructor
 * fills one slot per file, body and parsed read the slots by index, and both write overloads share
 * writeWith. The set keeps a pointer to the caller's vector, which therefore must outlive it and
 * stay unchanged.
 */
#include "helper/edit/fileset.h"

#include <string>

#include "hcl/parser.h"
#include "helper/doc/clean.h"

namespace tfh {

FileSet::FileSet(const std::vector<File>& files) : files_(&files) {
  parsed_.resize(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const File& f = files[i];
    // The slot of a JSON-syntax file stays empty, so the indexes still match those of the files.
    if (isJsonName(f.name)) continue;
    hcl::File p = hcl::parseConfig(f.text, std::string(f.name));
    if (p.diags.hasErrors()) {
      // Only the first broken file is kept as the error; the files after it are parsed all the
      // same.
      if (!syntaxError_) {
        const hcl::Diagnostic& first = p.diags.items.front();
        int64_t line = first.subject ? first.subject->start.line : 0;
        syntaxError_ = plainError("syntax error in " + std::string(f.name) + " line " + std::to_string(line) +
                                  ": fix it in code first");
      }
      continue;
    }
    parsed_[i].emplace(std::move(p));
  }
}

// A file without a parse yields a shared empty body, so callers can loop over it without a check;
// parsed tells the two cases apart.
const hcl::Body& FileSet::body(size_t i) const {
  static const hcl::Body empty{};
  return parsed_[i] ? parsed_[i]->body : empty;
}

const hcl::File* FileSet::parsed(size_t i) const { return parsed_[i] ? &*parsed_[i] : nullptr; }

namespace {

// The body of file i when its parse is at hand (then the guard can check just
// the edited block), else null (the whole text is parsed again).
template <class BodyOf>
Result<std::vector<File>> writeWith(const std::vector<File>& files, const SpliceLists& lists, BodyOf bodyOf) {
  std::vector<File> changed;
  for (size_t i = 0; i < files.size() && i < lists.size(); ++i) {
    if (lists[i].empty()) continue;
    const hcl::Body* body = bodyOf(i);
    auto text = body ? applyClean(files[i].text, lists[i], *body) : applyClean(files[i].text, lists[i]);
    // One failing file fails the whole write, and texts already changed are discarded.
    if (!text) return std::move(text).error();
    // Splices may reproduce the same text, as when a reference is replaced by itself; such a file
    // is not reported as changed.
    if (*text != files[i].text) changed.push_back(File::owning(files[i].name, std::move(*text)));
  }
  return changed;
}

}  // namespace

Result<std::vector<File>> write(const std::vector<File>& files, const SpliceLists& lists) {
  return writeWith(files, lists, [](size_t) -> const hcl::Body* { return nullptr; });
}

Result<std::vector<File>> write(const FileSet& set, const SpliceLists& lists) {
  return writeWith(set.files(), lists, [&](size_t i) -> const hcl::Body* {
    const hcl::File* f = set.parsed(i);
    return f ? &f->body : nullptr;
  });
}

}  // namespace tfh
