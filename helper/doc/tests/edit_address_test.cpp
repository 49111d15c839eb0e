#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/doc/address.h"

namespace tfh {
namespace {

TEST(EditAddress, ValidIdent) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"web", true},        {"my-key", true},      {"_x", true},          {"x_1-", true},
      {"a-1", true},        {"\xC3\xA9" "1", true}, {"Name", true},        {"", false},
      {"1abc", false},      {"-x", false},         {"a b", false},        {"a.b", false},
      {"a\"b", false},      {"a\nb", false},       {"\xFF" "a", false},   {"a\xC3", false},
      {"${x}", false},      {"\xE2\x80\x8B", false},  // zero width space
  };
  for (const auto& c : cases) {
    Status s = validIdent({c.name});
    EXPECT_EQ(s.ok(), c.ok) << quote(c.name);
    if (!s.ok()) {
      EXPECT_EQ(s.error().sentinel, Sentinel::badName);
      EXPECT_EQ(s.error().message, "invalid identifier or label: " + quote(c.name));
    }
  }
  // The first failing name is the one named.
  Status s = validIdent({"good", "9bad", "also bad"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "invalid identifier or label: \"9bad\"");
  EXPECT_TRUE(validIdent({}).ok());
}

TEST(EditAddress, ValidLabels) {
  struct Case {
    std::string label;
    bool ok;
  } cases[] = {
      {"web", true},
      {"with blanks in it", true},
      {"\xC3\xA9t\xC3\xA9", true},         // non-ASCII letters
      {"${var.x}", true},                   // written with "$${" later
      {"\xF0\x9F\x98\x80", true},           // emoji
      {"a'b", true},
      {"", false},
      {"a\tb", false},
      {"a\"b", false},
      {"a\\b", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\xC2\x85", false},                 // U+0085, a C1 control
      {"\xFF", false},                      // not UTF-8
      {"\xED\xA0\x80", false},              // encoded surrogate
      {"\xC0\xAF", false},                  // overlong
  };
  for (const auto& c : cases) {
    Status s = validLabels({c.label});
    EXPECT_EQ(s.ok(), c.ok) << quote(c.label);
    if (!s.ok()) {
      EXPECT_EQ(s.error().sentinel, Sentinel::badName);
      EXPECT_EQ(s.error().message, "invalid identifier or label: label " + quote(c.label));
    }
  }
  Status s = validLabels({"ok", "", "a\"b"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "invalid identifier or label: label \"\"");
}

}  // namespace
}  // namespace tfh
