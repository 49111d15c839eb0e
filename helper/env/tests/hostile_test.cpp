// Hostile and broken inputs: the report always answers, on a small stack
// too, and never shows a sensitive value even from files that barely parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/env/environment.h"
#include "helper/graph/has_backend.h"
#include "tests/support/small_stack.h"

namespace tfh {
namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

const char* const kDecl = "variable \"pw\" {\n  sensitive = true\n}\n";

TEST(EnvironmentHostile, DeepNestingEverywhere) {
  const size_t n = 100000;
  std::string deepNative = "x = " + repeat("[", n) + repeat("]", n) + "\n";
  std::string deepObject = "x = " + repeat("{a = ", n) + "1" + repeat("}", n) + "\n";
  std::string deepJson = "{\"x\": " + repeat("[", n) + repeat("]", n) + "}";
  std::string deepBlocks = repeat("terraform {\n", n) + repeat("}\n", n);
  std::string deepParens = "x = " + repeat("(", n) + "1" + repeat(")", n) + "\n";
  std::vector<File> files = {
      {"deep.tf", "variable \"v\" {\n  default = " + repeat("[", n) + "\n}\n"},
      {"blocks.tf", deepBlocks},
      {"providers.tf", "terraform {\n  required_providers {\n    aws = " + repeat("{ a = ", n) + "\n  }\n}\n"},
      {"backend.tf", "terraform {\n  backend \"s3\" {\n    b = " + repeat("(", n) + "\n  }\n}\n"},
      {"a.tfvars", deepNative},
      {"b.tfvars", deepObject},
      {"c.tfvars", deepParens},
      {"d.tfvars.json", deepJson},
      {"e.tf.json", deepJson},
      {".terraform.lock.hcl", "provider \"registry.terraform.io/hashicorp/aws\" {\n  version = " +
                                  repeat("[", n) + "\n}\n"},
  };
  std::string json;
  bool backend = false;
  testsupport::onSmallStack([&] {
    json = envJson(files);
    backend = HasBackend(files);
  });
  EXPECT_TRUE(json.starts_with(R"({"variables":[)")) << json.substr(0, 200);
  EXPECT_TRUE(backend);
}

// Values just inside the parsers' nesting bounds are evaluated (they are no
// collection constructors), on a small stack.
TEST(EnvironmentHostile, DeepValuesThatAreEvaluated) {
  const size_t n = 990;
  std::string parens = repeat("(", n) + "\"v\"" + repeat(")", n);
  std::string nots = repeat("!", n) + "true";
  std::string cond = repeat("true ? ", n) + "1" + repeat(" : 0", n);
  std::string tmpl = repeat("\"${", n / 2) + "1" + repeat("}\"", n / 2);
  std::vector<File> files = {
      {"a.tfvars", "p = " + parens + "\nn = " + nots + "\nc = " + cond + "\nt = " + tmpl + "\n"},
      {"b.tfvars.json", "{\"x\": " + repeat("[", 999) + repeat("]", 999) + "}"},
      {"backend.tf", "terraform {\n  backend \"s3\" {\n    p = " + parens + "\n  }\n}\n"},
      {"v.tf", "variable \"p\" { default = " + parens + " }\n"},
      {"providers.tf", "terraform {\n  required_providers {\n    aws = " + parens + "\n  }\n}\n"},
  };
  std::string json;
  testsupport::onSmallStack([&] { json = envJson(files); });
  EXPECT_TRUE(json.starts_with(R"({"variables":[)")) << json.substr(0, 200);
}

TEST(EnvironmentHostile, OddShapesAnswerWithoutErrors) {
  std::vector<File> files = {
      {"v.tf", "variable {}\nvariable \"a\" \"b\" {}\nvariable \"\" {}\nvariable \"pw\" {\n  sensitive = true\n  "
               "default = \"s3cr3t-default\"\n}\n"},
      {"t.tf", "terraform {\n  backend {}\n  required_providers {\n    \"\" = {}\n  }\n}\n"},
      {"bad-utf8.tfvars", "pw = \"\xff\xfe-s3cr3t\"\n\xc3 = 1\n"},
      {"bad-utf8.tfvars.json", "{\"pw\": \"\xff-s3cr3t-json\"}"},
      {"dup.tfvars.json", R"({"pw": "s3cr3t-one", "pw": "s3cr3t-two"})"},
      {"wrong.tfvars.json", R"("just a string")"},
      {"", ""},
      {".tfvars", "pw = \"s3cr3t-bare\"\n"},
      {".terraform.lock.hcl", "provider = 1\nprovider \"a\" { version = {} }\n\xff\n"},
  };
  std::string json;
  testsupport::onSmallStack([&] { json = envJson(files); });
  EXPECT_EQ(json.find("s3cr3t"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"name":"","type":"","sensitive":false})"), std::string::npos) << json;
  // The backend without a label is a backend of type "backend", read-only.
  EXPECT_NE(json.find(R"("backend":{"type":"backend","file":"t.tf","readOnly":true,"attrs":{}})"),
            std::string::npos)
      << json;
}

// Provider sources of every segment count from 1 to 1,500 and lock entries
// whose addresses have as many segments: matching them must not cost a pass
// over every address per segment count. The longest source matches.
TEST(EnvironmentHostile, ManySegmentedSourcesAndAddresses) {
  const int n = 1500;
  std::string providers = "terraform {\n  required_providers {\n";
  std::string lock;
  std::string source = "a";
  for (int i = 1; i <= n; ++i) {
    std::string k = std::to_string(i);
    providers.append("    p").append(k).append(" = { source = \"").append(source).append("\" }\n");
    lock.append("provider \"h/").append(source).append("\" {\n  version = \"").append(k).append("\"\n}\n");
    source.append("/a");
  }
  providers += "  }\n}\n";
  EnvInfo env = Environment({{"versions.tf", providers}, {".terraform.lock.hcl", lock}});
  ASSERT_EQ(env.providers.size(), size_t(n));
  // p1's source "a" ends the first address ("h/a"); every source with i
  // segments first ends the address of entry i.
  for (const ProviderInfo& p : env.providers) EXPECT_EQ("p" + p.locked, p.name);
}

TEST(EnvironmentHostile, HugeValuesAndManyFiles) {
  // One value of 8 MB, one file with 100,000 settings of a sensitive name
  // set again and again (a parse error: nothing is read), and 2,000 files.
  std::vector<File> files = {{"v.tf", kDecl}};
  files.push_back({"big.tfvars", "big = \"" + std::string(8 << 20, 'x') + "\"\n"});
  files.push_back({"many.tfvars", repeat("pw = \"s3cr3t\"\n", 100000)});
  for (int i = 0; i < 2000; ++i) {
    // Built by appending: GCC 12 warns falsely on a literal plus a temporary string.
    std::string n = std::to_string(i), name = "f", text = "variable \"v";
    name.append(n).append(".tf");
    text.append(n).append("\" {}\n");
    files.push_back({std::move(name), std::move(text)});
  }
  EnvInfo env = Environment(files);
  ASSERT_EQ(env.variables.size(), 2002u);
  ASSERT_EQ(env.varFiles.size(), 2u);
  EXPECT_EQ(env.varFiles[0].values.at(0).second.value.size(), size_t(8 << 20));
  EXPECT_TRUE(env.varFiles[1].values.empty());
}

}  // namespace
}  // namespace tfh
