// What the table tests of the edit operations check of one answer of Edit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "helper/edit/edit.h"

namespace tfh::edittest {

// The answer changed exactly the file `file` to `text`, with no extra keys;
// an empty `file`: no file changed.
inline void expectOneFile(const std::string& name, const Result<EditResult>& r, std::string_view file,
                          std::string_view text) {
  ASSERT_TRUE(r.ok()) << name << ": " << r.error().message;
  EXPECT_TRUE(r->extra.empty()) << name;
  if (file.empty()) {
    EXPECT_TRUE(r->files.empty()) << name;
    return;
  }
  ASSERT_EQ(r->files.size(), 1u) << name;
  EXPECT_EQ(r->files[0].name, file) << name;
  EXPECT_EQ(r->files[0].text, text) << name;
}

// The answer is the error of that wire code and message.
inline void expectError(const std::string& name, const Result<EditResult>& r, const std::string& code,
                        const std::string& message) {
  ASSERT_FALSE(r.ok()) << name;
  EXPECT_EQ(errCode(r.error()), code) << name;
  EXPECT_EQ(r.error().message, message) << name;
}

}  // namespace tfh::edittest
