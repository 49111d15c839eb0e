#include "helper/core/file.h"

#include <gtest/gtest.h>

#include <string>

namespace tfh {
namespace {

const std::string kText = "variable \"region\" {}\n";  // longer than a string keeps inline

// A temporary's bytes outlive the statement that made the file; a string
// that lives on is viewed, not copied.
TEST(File, TemporariesAreOwnedLastingStringsViewed) {
  const bool marked = kText.size() > 1;
  const File fromConst{"main.tf", marked ? kText + "#" : kText};  // a const std::string prvalue
  const File fromPlain{"main.tf", std::string("b = 2\n")};
  const File viewing{"main.tf", kText};
  std::string scribble(64, 'x');  // reuses whatever the temporaries freed
  EXPECT_EQ(fromConst.text, "variable \"region\" {}\n#");
  EXPECT_EQ(fromConst.name, "main.tf");
  EXPECT_EQ(fromPlain.text, "b = 2\n");
  EXPECT_EQ(viewing.text.data(), kText.data());
  const File copy = fromConst;
  EXPECT_EQ(copy.text.data(), fromConst.text.data());  // copies share the owned bytes
}

}  // namespace
}  // namespace tfh
