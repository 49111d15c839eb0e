// HasBackend over both syntaxes, broken files included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/graph/has_backend.h"

namespace tfh {
namespace {

// Each row runs through HasBackend once. EXPECT_EQ only records a failure, so the rows after a
// failing one still run. The file name decides the syntax: the terraform text that gives true as
// main.tf gives false as main.tf.json.
TEST(HasBackend, Cases) {
  struct Case {
    // Streamed into the failure message, where it tells which row failed.
    const char* name;
    // One request's whole file set. A single matching file is enough: in the last row only c.tf,
    // third of three, has a backend block.
    std::vector<File> files;
    bool want;
  };
  // The two syntaxes differ on broken input: a native file with an unfinished resource still
  // counts its backend, while one trailing comma makes a JSON file count for nothing.
  const Case cases[] = {
      {"no files", {}, false},
      {"backend block", {{"main.tf", "terraform {\n  backend \"s3\" {}\n}\n"}}, true},
      {"cloud block", {{"main.tf", "terraform {\n  cloud {\n    organization = \"o\"\n  }\n}\n"}}, true},
      {"a backend with two labels still counts", {{"main.tf", "terraform {\n  backend \"a\" \"b\" {}\n}\n"}}, true},
      {"syntax errors elsewhere in the file",
       {{"main.tf", "terraform {\n  backend \"s3\" {}\n}\nresource \"x\" \"y\" {\n  a = \n"}},
       true},
      {"only required_version", {{"main.tf", "terraform {\n  required_version = \">= 1.5\"\n}\n"}}, false},
      {"an argument named backend is no block", {{"main.tf", "terraform {\n  backend = \"s3\"\n}\n"}}, false},
      {"nested deeper than terraform's own blocks",
       {{"main.tf", "terraform {\n  x {\n    backend \"s3\" {}\n  }\n}\n"}},
       false},
      {"outside a terraform block", {{"main.tf", "backend \"s3\" {}\n"}}, false},
      {"JSON backend", {{"main.tf.json", R"({"terraform": {"backend": {"s3": {}}}})"}}, true},
      {"JSON cloud, even null", {{"main.tf.json", R"({"terraform": {"cloud": null}})"}}, true},
      {"JSON array of terraform bodies", {{"main.tf.json", R"({"terraform": [{}, {"backend": {"s3": {}}}]})"}}, true},
      {"JSON with a syntax error never counts",
       {{"main.tf.json", R"({"terraform": {"backend": {"s3": {}}}, })"}},
       false},
      {"JSON terraform of the wrong shape", {{"main.tf.json", R"({"terraform": "backend"})"}}, false},
      {"JSON backend not under terraform", {{"main.tf.json", R"({"backend": {"s3": {}}})"}}, false},
      {"a native text in a .json file is read as JSON",
       {{"main.tf.json", "terraform {\n  backend \"s3\" {}\n}\n"}},
       false},
      {"any file counts, in request order",
       {{"a.tf", "variable \"x\" {}\n"}, {"b.tf.json", "{}"}, {"c.tf", "terraform {\n  backend \"gcs\" {}\n}\n"}},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(HasBackend(c.files), c.want) << c.name;
  // The JSON form answers with the literal as text, not a bool.
  EXPECT_EQ(hasBackendJson({}), "false");
}

}  // namespace
}  // namespace tfh
