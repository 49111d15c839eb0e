// End-to-end answers of env and hasBackend through the real binary.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// The report joins several files by variable name. Declared variables come first, then names found
// only in a variable file, such as count and ids, which have an empty type. Because db_password is
// declared sensitive, its value is masked in the default and in both variable files; the backend's
// secret_key is masked too.
TEST(EnvService, Env) {
  // The JSON variable file is sent before dev.tfvars, but the report lists dev.tfvars first, so
  // the order of varFiles is not the order sent. The lock file supplies the locked version 5.31.0
  // next to the constraint from required_providers.
  const std::string files =
      R"([{"name":"variables.tf","text":"variable \"region\" {\n  type = string\n  default = \"eu-west-1\"\n}\n)"
      R"(variable \"db_password\" {\n  type = string\n  sensitive = true\n  default = \"hunter2\"\n}\n"},)"
      R"({"name":"terraform.tf","text":"terraform {\n  required_providers {\n    aws = {\n      source = \"hashicorp/aws\"\n)"
      R"(      version = \"~> 5.0\"\n      configuration_aliases = [aws.west]\n    }\n  }\n  backend \"s3\" {\n)"
      R"(    bucket = \"state\"\n    secret_key = \"AKIA-secret\"\n  }\n}\n"},)"
      R"({"name":"prod.tfvars.json","text":"{\"region\": \"us-east-1\", \"db_password\": \"prod-pw\"}"},)"
      R"({"name":"dev.tfvars","text":"region = \"eu-central-1\"\ndb_password = \"dev-pw\"\ncount = 2\nids = [var.a]\n"},)"
      R"({"name":".terraform.lock.hcl","text":"provider \"registry.terraform.io/hashicorp/aws\" {\n  version = \"5.31.0\"\n}\n"}])";
  expectExchanges({
      {"the whole report",
       R"({"id":1,"method":"env","params":{"files":)" + files + "}}",
       R"({"id":1,"result":{"variables":[)"
       R"({"name":"region","type":"string","sensitive":false,"default":{"value":"eu-west-1"}},)"
       R"({"name":"db_password","type":"string","sensitive":true,"default":{"masked":true}},)"
       R"({"name":"count","type":"","sensitive":false},{"name":"ids","type":"","sensitive":false}],)"
       R"("varFiles":[{"name":"dev.tfvars","values":{"count":{"value":"2"},"db_password":{"masked":true},)"
       R"("ids":{"value":"[var.a]","code":true},"region":{"value":"eu-central-1"}}},)"
       R"({"name":"prod.tfvars.json","readOnly":true,"values":{"db_password":{"masked":true},)"
       R"("region":{"value":"us-east-1"}}}],)"
       R"("backend":{"type":"s3","file":"terraform.tf","attrs":{"bucket":{"value":"state"},"secret_key":{"masked":true}}},)"
       R"("providers":[{"name":"aws","source":"hashicorp/aws","constraint":"~\u003e 5.0","locked":"5.31.0"}]}})"},
      {"no files", R"({"id":2,"method":"env"})",
       R"({"id":2,"result":{"variables":[],"varFiles":[],"backend":null,"providers":[]}})"},
      {"a backend only in JSON syntax",
       R"({"id":3,"method":"env","params":{"files":[{"name":"main.tf.json","text":"{\"terraform\":{\"backend\":{\"gcs\":{}}}}"}]}})",
       R"({"id":3,"result":{"variables":[],"varFiles":[],"backend":{"type":"","file":"","readOnly":true,"attrs":{}},"providers":[]}})"},
      {"broken files still answer",
       R"({"id":4,"method":"env","params":{"files":[{"name":"a.tf","text":"variable \"x\" {}\nresource {"},)"
       R"({"name":"b.tfvars","text":"x = "},{"name":".terraform.lock.hcl","text":"\u0000\u00ff"}]}})",
       R"({"id":4,"result":{"variables":[{"name":"x","type":"","sensitive":false}],)"
       R"("varFiles":[{"name":"b.tfvars","values":{}}],"backend":null,"providers":[]}})"},
  });
}

// The answer is a bare true or false, and a cloud block counts as well as a backend block.
TEST(EnvService, HasBackend) {
  // The two syntaxes differ on errors. In the first case the terraform block is complete before
  // the unclosed resource, so it counts; the JSON in the third case lacks one closing brace and
  // counts as having no backend.
  expectExchanges({
      {"backend in a file with a syntax error",
       R"({"id":1,"method":"hasBackend","params":{"files":[{"name":"main.tf","text":"terraform {\n  backend \"s3\" {}\n}\nresource \"x\" {\n"}]}})",
       R"({"id":1,"result":true})"},
      {"only required_version",
       R"({"id":2,"method":"hasBackend","params":{"files":[{"name":"main.tf","text":"terraform {\n  required_version = \">= 1.5\"\n}\n"}]}})",
       R"({"id":2,"result":false})"},
      {"JSON with an error never counts",
       R"({"id":3,"method":"hasBackend","params":{"files":[{"name":"main.tf.json","text":"{\"terraform\":{\"backend\":{}}"}]}})",
       R"({"id":3,"result":false})"},
      {"JSON backend",
       R"({"id":4,"method":"hasBackend","params":{"files":[{"name":"main.tf.json","text":"{\"terraform\":{\"cloud\":{}}}"}]}})",
       R"({"id":4,"result":true})"},
      {"no files", R"({"id":5,"method":"hasBackend"})", R"({"id":5,"result":false})"},
  });
}

}  // namespace
}  // namespace tfh::e2e
