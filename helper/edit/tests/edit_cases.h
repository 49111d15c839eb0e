// A table of edits through Edit and what each must answer: the changed
// files and extra keys, or the error's code and message.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "helper/core/error.h"
#include "helper/edit/edit.h"

namespace tfh::testing {

struct EditCase {
  EditCase(std::string name, std::vector<File> files, Op op, std::vector<File> want = {},
           std::map<std::string, std::string> extra = {}, std::string error = {})
      : name(std::move(name)),
        files(std::move(files)),
        op(std::move(op)),
        want(std::move(want)),
        extra(std::move(extra)),
        error(std::move(error)) {}

  std::string name;
  std::vector<File> files;
  Op op;
  std::vector<File> want;                    // the changed files, in request order
  std::map<std::string, std::string> extra;  // key -> JSON text
  std::string error;                         // "code: message" when the edit must fail
};

inline void expectEdit(const EditCase& c) {
  SCOPED_TRACE(c.name);
  auto r = Edit(c.files, c.op);
  if (!c.error.empty()) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(std::string(errCode(r.error())) + ": " + r.error().message, c.error);
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_EQ(r->files.size(), c.want.size());
  for (size_t i = 0; i < c.want.size(); ++i) {
    EXPECT_EQ(r->files[i].name, c.want[i].name);
    EXPECT_EQ(r->files[i].text, c.want[i].text);
  }
  std::map<std::string, std::string> extra(r->extra.begin(), r->extra.end());
  EXPECT_EQ(extra, c.extra);
}

inline void expectEdits(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) expectEdit(c);
}

// s with the first occurrence of from replaced by to (which must be there).
inline std::string edited(std::string s, std::string_view from, std::string_view to) {
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

}  // namespace tfh::testing
