// The environment report over small file sets: each record field and when it
// is left out, literals against code, masking, backends and providers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper/core/json_writer.h"
#include "helper/env/environment.h"

namespace tfh {
namespace {

using Files = std::vector<File>;

// Turns one list of the report into a JSON array by calling write on each item between beginArray
// and endArray, so an empty vector gives []. Write is deduced from the function passed, so one
// template serves the different record types; a writer only has to accept the JsonWriter and one
// item.
template <class T, class Write>
std::string listJson(const std::vector<T>& items, Write write) {
  JsonWriter w;
  w.beginArray();
  // Nothing is sorted here. The order in an expected string is therefore the order Environment
  // itself put the records in, and a case that lists two records pins that order too.
  for (const T& item : items) write(w, item);
  w.endArray();
  return w.take();
}

// The list belongs to the result of Environment, which lives until the whole return expression has
// been evaluated. listJson can therefore take it by reference, but must hand back a string of its
// own. These helpers run the full report and keep one section, so files of other kinds in the set
// still influence the outcome, as the masking tests rely on.
std::string variablesJson(const Files& files) { return listJson(Environment(files).variables, writeEnvVar); }
std::string varFilesJson(const Files& files) { return listJson(Environment(files).varFiles, writeVarFile); }
std::string providersJson(const Files& files) { return listJson(Environment(files).providers, writeProvider); }

// Writes the backend section alone. The result is kept in a local because the backend is first
// tested and then written from the same object.
std::string backendJson(const Files& files) {
  JsonWriter w;
  EnvInfo e = Environment(files);
  // A missing backend becomes JSON null. That is a different answer from a backend that was found
  // but cannot be shown, which is an object with an empty type, an empty file and readOnly true.
  if (e.backend) writeBackend(w, *e.backend);
  else w.null();
  return w.take();
}

// One table row: a file set and the exact JSON that one section must give for it. The name takes
// no part in the check; it is printed only on failure.
struct Case {
  const char* name;
  // The order matters: declared variables and the choice of the backend follow the order of this
  // vector, while variable files and providers come out sorted by name.
  Files files;
  // Compared byte for byte, so the order of the fields counts, and so does whether an optional
  // field is left out. A field added to a writer changes these strings.
  std::string want;
};

// Takes part as a plain function pointer, so any of the section helpers above fits. EXPECT_EQ does
// not stop the test, so the rows after a failing one still run, and the streamed name tells which
// row failed.
void runCases(const std::vector<Case>& cases, std::string (*part)(const Files&)) {
  for (const Case& c : cases) EXPECT_EQ(part(c.files), c.want) << c.name;
}

// The four top-level keys are written even when there is nothing to report: the lists as [] and
// the backend as null. This differs from the optional fields inside records, such as default or
// readOnly, which are left out.
TEST(Environment, EmptySetWritesEveryList) {
  EXPECT_EQ(envJson({}), R"({"variables":[],"varFiles":[],"backend":null,"providers":[]})");
  // A resource block feeds none of the sections, so this set must give the same bytes as no files
  // at all.
  EXPECT_EQ(envJson({{"main.tf", "resource \"aws_vpc\" \"v\" {}\n"}}),
            R"({"variables":[],"varFiles":[],"backend":null,"providers":[]})");
}

// The default field has four forms. It is absent when the block sets none, {} when the default is
// the empty string, a value when there is text to show, and masked when the variable is sensitive.
// A sensitive variable without a default still has no default field, so masked also tells that a
// default exists.
TEST(Environment, DeclaredVariables) {
  // A default that evaluates to a string loses its quotes, and one that does not keeps its source
  // text. So "a${"b"}" gives ab, but "${var.x}-a" cannot be evaluated without variables and keeps
  // its quotes and template. Sensitivity is joined by name over the whole set: "first" in a.tf is
  // withheld because of b.tf, which comes later, so no record can be settled until every file has
  // been read.
  runCases(
      {
          {"type trimmed, string default without quotes",
           {{"v.tf", "variable \"a\" {\n  type = list( string )\n  default = \"x\"\n}\n"}},
           R"x([{"name":"a","type":"list( string )","sensitive":false,"default":{"value":"x"}}])x"},
          {"no type, no default",
           {{"v.tf", "variable \"a\" {}\n"}},
           R"([{"name":"a","type":"","sensitive":false}])"},
          {"defaults other than strings keep their text, without code",
           {{"v.tf",
             "variable \"n\" { default = 5 }\nvariable \"l\" {\n  default = [\"a\", \"b\"]\n}\n"
             "variable \"r\" { default = var.x }\nvariable \"t\" { default = \"${var.x}-a\" }\n"
             "variable \"e\" { default = \"\" }\n"}},
           R"([{"name":"n","type":"","sensitive":false,"default":{"value":"5"}},)"
           R"({"name":"l","type":"","sensitive":false,"default":{"value":"[\"a\", \"b\"]"}},)"
           R"({"name":"r","type":"","sensitive":false,"default":{"value":"var.x"}},)"
           R"({"name":"t","type":"","sensitive":false,"default":{"value":"\"${var.x}-a\""}},)"
           R"({"name":"e","type":"","sensitive":false,"default":{}}])"},
          {"a string built by an expression shows the string",
           {{"v.tf", "variable \"a\" { default = \"a${\"b\"}\" }\n"}},
           R"([{"name":"a","type":"","sensitive":false,"default":{"value":"ab"}}])"},
          {"sensitive only as the literal true",
           {{"v.tf",
             "variable \"p\" {\n  sensitive = true\n  default = \"hunter2\"\n}\n"
             "variable \"q\" {\n  sensitive = var.s\n  default = \"q\"\n}\n"
             "variable \"r\" {\n  sensitive = \"true\"\n}\n"
             "variable \"s\" { sensitive = true }\n"}},
           R"([{"name":"p","type":"","sensitive":true,"default":{"masked":true}},)"
           R"({"name":"q","type":"","sensitive":false,"default":{"value":"q"}},)"
           R"({"name":"r","type":"","sensitive":false},)"
           R"({"name":"s","type":"","sensitive":true}])"},
          {"blocks without one label are no variables",
           {{"v.tf", "variable {}\nvariable \"a\" \"b\" {}\nvariable \"c\" {}\n"}},
           R"([{"name":"c","type":"","sensitive":false}])"},
          {"declared twice: listed twice, in file order",
           {{"b.tf", "variable \"x\" { default = 1 }\n"}, {"a.tf", "variable \"x\" { default = 2 }\n"}},
           R"([{"name":"x","type":"","sensitive":false,"default":{"value":"1"}},)"
           R"({"name":"x","type":"","sensitive":false,"default":{"value":"2"}}])"},
          {"sensitive in one declaration: every declaration withholds its default",
           {{"a.tf", "variable \"pw\" { default = \"first\" }\n"},
            {"b.tf", "variable \"pw\" {\n  sensitive = true\n  default = \"second\"\n}\n"}},
           R"([{"name":"pw","type":"","sensitive":true,"default":{"masked":true}},)"
           R"({"name":"pw","type":"","sensitive":true,"default":{"masked":true}}])"},
          {"only native configuration files declare",
           {{"x.tf.json", R"({"variable":{"j":{}}})"},
            {"build.pkr.hcl", "variable \"k\" {}\n"},
            {"a.tfvars", "variable \"m\" {}\n"},
            {".terraform.lock.hcl", "variable \"n\" {}\n"},
            {"m.tofu", "variable \"t\" {}\n"}},
           R"([{"name":"t","type":"","sensitive":false}])"},
      },
      variablesJson);
}

TEST(Environment, BrokenConfigurationGivesWhatWasRead) {
  // How much of the unclosed last block the parser recovers is its own
  // business; what stands before the error must be there.
  std::string vars = variablesJson({{"v.tf",
                                     "variable \"a\" {}\nvariable \"b\" { default = 1 }\n"
                                     "variable \"c\" {\n  default = [\n"}});
  // The expected prefix stops right after b's closing brace, without a comma or bracket. It holds
  // both when the list ends there and when a record for c follows.
  EXPECT_TRUE(vars.starts_with(R"([{"name":"a","type":"","sensitive":false},)"
                               R"({"name":"b","type":"","sensitive":false,"default":{"value":"1"}})"))
      << vars;
}

// Settings are sorted by name within a file: region is written first in terraform.tfvars but comes
// after count, h, neg and on. A string, number or bool has no code field, while anything else is
// marked as code. The same characters can differ by syntax: a template with a variable is code in
// a native file but plain text in JSON, and a JSON null is code.
TEST(Environment, VariableFiles) {
  // Variable files are stricter than configuration files: in bad.tfvars the sound line a = 1 is
  // dropped along with the broken one. Repeated names also differ by syntax, as dup.tfvars loses
  // all its values while the JSON file keeps "first". arr.tfvars.json is well-formed JSON, but its
  // root is an array, and it too is listed without values. File names are matched with regard to
  // case, so A.TFVARS is not listed.
  runCases(
      {
          {"literals as the user sees them, everything else as code",
           {{"terraform.tfvars",
             "region = \"eu-west-1\"\ncount = 3\non = true\ntags = { a = \"b\" }\nx = var.y\n"
             "t = \"${var.r}a\"\nneg = -1\nh = <<EOT\nline\nEOT\n"}},
           R"([{"name":"terraform.tfvars","values":{"count":{"value":"3"},"h":{"value":"line\n"},)"
           R"("neg":{"value":"-1"},"on":{"value":"true"},"region":{"value":"eu-west-1"},)"
           R"("t":{"value":"\"${var.r}a\"","code":true},"tags":{"value":"{ a = \"b\" }","code":true},)"
           R"("x":{"value":"var.y","code":true}}}])"},
          {"JSON syntax: read-only, strings are not templates",
           {{"prod.tfvars.json",
             R"({"region": "eu-west-1", "n": 3, "on": false, "l": ["a"], "t": "${var.x}", "z": null})"}},
           R"([{"name":"prod.tfvars.json","readOnly":true,"values":{"l":{"value":"[\"a\"]","code":true},)"
           R"("n":{"value":"3"},"on":{"value":"false"},"region":{"value":"eu-west-1"},)"
           R"("t":{"value":"${var.x}"},"z":{"value":"null","code":true}}}])"},
          {"sorted by name whatever the request order; other files are no variable files",
           {{"z.tfvars", ""}, {"b.tfvars.json", "{}"}, {"a.tfvars", ""}, {"a.tfvars.txt", ""},
            {"A.TFVARS", ""}},
           R"([{"name":"a.tfvars","values":{}},{"name":"b.tfvars.json","readOnly":true,"values":{}},)"
           R"({"name":"z.tfvars","values":{}}])"},
          {"files that do not parse are listed without values",
           {{"bad.tfvars", "a = 1\nb = \n"}, {"bad.tfvars.json", R"({"a": 1,})"},
            {"dup.tfvars", "a = 1\na = 2\n"}, {"arr.tfvars.json", R"([{"a": 1}])"}},
           R"([{"name":"arr.tfvars.json","readOnly":true,"values":{}},)"
           R"({"name":"bad.tfvars","values":{}},{"name":"bad.tfvars.json","readOnly":true,"values":{}},)"
           R"({"name":"dup.tfvars","values":{}}])"},
          {"blocks in a native variable file are ignored; a repeated JSON key keeps the first",
           {{"a.tfvars", "x = 1\nblk {\n  y = 2\n}\n"}, {"b.tfvars.json", R"({"k": "first", "k": "second"})"}},
           R"([{"name":"a.tfvars","values":{"x":{"value":"1"}}},)"
           R"({"name":"b.tfvars.json","readOnly":true,"values":{"k":{"value":"first"}}}])"},
      },
      varFilesJson);
}

TEST(Environment, SensitiveValuesMaskedInEveryVariableFile) {
  // token is declared twice and only vars.tf marks it sensitive, so the plain declaration in b.tf
  // must not lift the masking. Each secret has its own text, so a failure below shows which file
  // or default it came from.
  Files files = {
      {"vars.tf", "variable \"password\" {\n  sensitive = true\n  default = \"hunter2\"\n}\n"
                  "variable \"token\" { sensitive = true }\n"},
      {"b.tf", "variable \"token\" {}\n"},
      {"dev.tfvars", "password = \"dev-secret\"\ntoken = { a = \"tok-secret\" }\nplain = \"shown\"\n"},
      {"prod.tfvars.json", R"({"password": "prod-secret", "token": ["tok-json"]})"},
  };
  // Searches the whole report and not one section, because the default "hunter2" belongs to the
  // variables and the other secrets to the variable files.
  std::string json = envJson(files);
  for (const char* secret : {"hunter2", "dev-secret", "tok-secret", "prod-secret", "tok-json"})
    EXPECT_EQ(json.find(secret), std::string::npos) << secret << " in " << json;
  // Masking hides the text but keeps the shape: token is an object in one file and an array in the
  // other, and both stay marked as code, while the string password has no code field. The unmasked
  // plain shows that masking goes by name and does not cover the whole file.
  EXPECT_EQ(varFilesJson(files),
            R"([{"name":"dev.tfvars","values":{"password":{"masked":true},"plain":{"value":"shown"},)"
            R"("token":{"masked":true,"code":true}}},)"
            R"({"name":"prod.tfvars.json","readOnly":true,"values":{"password":{"masked":true},)"
            R"("token":{"masked":true,"code":true}}}])");
}

// JSON-syntax configuration files declare no listed variables, but one that
// they declare sensitive is withheld wherever it is set.
TEST(Environment, SensitiveDeclaredInJsonSyntax) {
  // region is declared only in JSON syntax and other only in a JSON file that does not parse
  // because of its trailing comma. The first is thus listed only because a.tfvars sets it, and the
  // second declaration has no effect, so other is reported as not sensitive.
  Files files = {
      {"vars.tf.json", R"({"variable": {"api_key": {"sensitive": true}, "region": {"default": "x"}}})"},
      {"main.tf", "variable \"api_key\" { default = \"d\" }\n"},
      {"a.tfvars", "api_key = \"k-secret\"\nregion = \"r\"\n"},
      {"b.tfvars", "other = 1\n"},
      {"c.tfvars.json", R"({"api_key": "j-secret"})"},
      {"broken.tf.json", R"({"variable": {"other": {"sensitive": true}}},)"},
  };
  // Declared variables come first, then those that are only set. region is listed without a
  // default, since the "x" from the JSON declaration is not carried over, and api_key gets no
  // second record although two variable files set it.
  EXPECT_EQ(variablesJson(files),
            R"([{"name":"api_key","type":"","sensitive":true,"default":{"masked":true}},)"
            R"({"name":"region","type":"","sensitive":false},{"name":"other","type":"","sensitive":false}])");
  EXPECT_EQ(varFilesJson(files),
            R"([{"name":"a.tfvars","values":{"api_key":{"masked":true},"region":{"value":"r"}}},)"
            R"({"name":"b.tfvars","values":{"other":{"value":"1"}}},)"
            R"({"name":"c.tfvars.json","readOnly":true,"values":{"api_key":{"masked":true}}}])");
  // Set only, declared sensitive in JSON syntax: listed as sensitive.
  EXPECT_EQ(variablesJson({{"v.tf.json", R"({"variable": [{"pw": {"sensitive": true}}]})"},
                           {"a.tfvars", "pw = \"p\"\n"}}),
            R"([{"name":"pw","type":"","sensitive":true}])");
}

TEST(Environment, VariablesOnlySetAreAppendedOnce) {
  // b.tfvars stands before a.tfvars on purpose, so that request order and name order give
  // different results.
  Files files = {
      {"v.tf", "variable \"region\" { type = string }\n"},
      {"b.tfvars", "zeta = 1\nregion = \"x\"\nalpha = 2\n"},
      {"a.tfvars", "alpha = 3\nbeta = 4\n"},
  };
  // The appended names follow the request and then the order within each file: zeta and alpha from
  // b.tfvars, then beta from a.tfvars. The second alpha and the declared region add nothing. The
  // variable file list, in contrast, is sorted by file name. The values set are not defaults, so
  // these records have no default field.
  EXPECT_EQ(variablesJson(files),
            R"([{"name":"region","type":"string","sensitive":false},)"
            R"({"name":"zeta","type":"","sensitive":false},{"name":"alpha","type":"","sensitive":false},)"
            R"({"name":"beta","type":"","sensitive":false}])");
}

// Only attributes reach attrs; nested blocks such as assume_role or workspaces are left out. Names
// sort by byte, which puts Access_Key and DB_PASSWORD before bucket. There is no code field here,
// so region shows var.region as plain value text. The readOnly field is absent for s3 and true for
// the other types.
TEST(Environment, Backend) {
  // A setting is withheld as a whole: web_identity_token inside the object hides role_arn beside
  // it, while assume_role, with no credential in it, is shown as written. The backend is picked in
  // request order among the blocks that can be shown: a.tf has two labels and b.tf.json is JSON,
  // so c.tf wins over d.tf. If only such unusable blocks exist, the placeholder object is given
  // instead of null.
  runCases(
      {
          {"s3: editable, secret settings withheld whatever their case",
           {{"backend.tf",
             "terraform {\n  backend \"s3\" {\n    bucket = \"b\"\n    key = \"k\"\n    secret_key = \"S\"\n"
             "    Access_Key = \"A\"\n    token = \"T\"\n    DB_PASSWORD = \"P\"\n"
             "    sse_customer_key = \"C\"\n    encrypt = true\n    region = var.region\n"
             "    assume_role { role_arn = \"r\" }\n  }\n}\n"}},
           R"({"type":"s3","file":"backend.tf","attrs":{"Access_Key":{"masked":true},)"
           R"("DB_PASSWORD":{"masked":true},"bucket":{"value":"b"},"encrypt":{"value":"true"},)"
           R"("key":{"value":"k"},"region":{"value":"var.region"},"secret_key":{"masked":true},)"
           R"("sse_customer_key":{"masked":true},"token":{"masked":true}}})"},
          {"a credential one level down is withheld with its setting",
           {{"backend.tf",
             "terraform {\n  backend \"s3\" {\n    assume_role_with_web_identity = {\n"
             "      role_arn = \"arn\"\n      web_identity_token = \"eyJ-secret\"\n    }\n"
             "    assume_role = { role_arn = \"arn:role\" }\n  }\n}\n"}},
           R"({"type":"s3","file":"backend.tf","attrs":{"assume_role":{"value":"{ role_arn = \"arn:role\" }"},)"
           R"("assume_role_with_web_identity":{"masked":true}}})"},
          {"other backends are read-only; cloud has its block type",
           {{"a.tf", "terraform {\n  backend \"gcs\" { bucket = \"g\" }\n}\n"}},
           R"({"type":"gcs","file":"a.tf","readOnly":true,"attrs":{"bucket":{"value":"g"}}})"},
          {"cloud",
           {{"a.tf", "terraform {\n  cloud {\n    organization = \"o\"\n    workspaces { name = \"w\" }\n  }\n}\n"}},
           R"({"type":"cloud","file":"a.tf","readOnly":true,"attrs":{"organization":{"value":"o"}}})"},
          {"the first of several terraform blocks and files; two-label backends skipped",
           {{"a.tf", "terraform { required_version = \">= 1\" }\nterraform {\n  backend \"x\" \"y\" {}\n}\n"},
            {"b.tf.json", R"({"terraform": {"backend": {"gcs": {}}}})"},
            {"c.tf", "terraform {\n  backend \"local\" { path = \"p\" }\n}\n"},
            {"d.tf", "terraform {\n  backend \"s3\" {}\n}\n"}},
           R"({"type":"local","file":"c.tf","readOnly":true,"attrs":{"path":{"value":"p"}}})"},
          {"only in JSON syntax: a backend that cannot be shown",
           {{"main.tf.json", R"({"terraform": {"backend": {"s3": {"bucket": "b"}}}})"}},
           R"({"type":"","file":"","readOnly":true,"attrs":{}})"},
          {"only a backend with two labels", {{"main.tf", "terraform {\n  backend \"a\" \"b\" {}\n}\n"}},
           R"({"type":"","file":"","readOnly":true,"attrs":{}})"},
          {"none: null", {{"main.tf", "terraform { required_version = \">= 1\" }\n"}}, "null"},
          {"a backend outside terraform blocks does not count", {{"main.tf", "backend \"s3\" {}\n"}}, "null"},
          {"a broken file still shows its backend",
           {{"main.tf", "terraform {\n  backend \"s3\" { bucket = \"b\" }\n}\nresource \"x\" {\n"}},
           R"({"type":"s3","file":"main.tf","attrs":{"bucket":{"value":"b"}}})"},
      },
      backendJson);
}

// Shared by several cases below, so a changed version here changes their expected strings. The
// entry for null has no version on purpose, and github sits under a different registry host than
// the others.
const char* const kLock =
    "# This file is maintained automatically.\n"
    "provider \"registry.terraform.io/hashicorp/aws\" {\n  version     = \"5.31.0\"\n"
    "  constraints = \"~> 5.0\"\n  hashes = [\"h1:abc\"]\n}\n"
    "provider \"registry.terraform.io/hashicorp/random\" {\n  version = \"3.6.0\"\n}\n"
    "provider \"registry.opentofu.org/integrations/github\" {\n  version = \"6.0.1\"\n}\n"
    "provider \"registry.terraform.io/hashicorp/null\" {}\n";

// A source that is missing or not a string becomes hashicorp/ plus the provider's name. It is
// matched against the lock address after the host, so integrations/github finds its entry whatever
// the registry, while a source that already includes the host finds none. The writer escapes the
// greater-than sign, and the raw strings hold that escape as six literal characters.
TEST(Environment, Providers) {
  // With two lock files in a set, the last replaces the first instead of adding to it, so random
  // has no locked version although the first file gives 1.0.0. Among entries for one source, those
  // without a version are passed over before the first is taken: the bare h.io entry is skipped,
  // 1.0 wins, and 2.0 from other.io is not used. A quoted provider name such as "d" gives no
  // record.
  runCases(
      {
          {"object and string forms, locked versions from the lock file",
           {{"versions.tf",
             "terraform {\n  required_providers {\n"
             "    random = \"~> 3.0\"\n"
             "    aws = {\n      source  = \"hashicorp/aws\"\n      version = \"~> 5.0\"\n    }\n"
             "    github = { source = \"integrations/github\" }\n"
             "    null = { version = \">= 3\" }\n  }\n}\n"},
            {".terraform.lock.hcl", kLock}},
           R"([{"name":"aws","source":"hashicorp/aws","constraint":"~\u003e 5.0","locked":"5.31.0"},)"
           R"({"name":"github","source":"integrations/github","constraint":"","locked":"6.0.1"},)"
           R"({"name":"null","source":"hashicorp/null","constraint":"\u003e= 3","locked":""},)"
           R"({"name":"random","source":"hashicorp/random","constraint":"~\u003e 3.0","locked":"3.6.0"}])"},
          {"configuration aliases do not hide source and version",
           {{"versions.tf",
             "terraform {\n  required_providers {\n    aws = {\n      source = \"hashicorp/aws\"\n"
             "      version = \"~> 5.0\"\n      configuration_aliases = [aws.west, aws.east]\n    }\n  }\n}\n"},
            {".terraform.lock.hcl", kLock}},
           R"([{"name":"aws","source":"hashicorp/aws","constraint":"~\u003e 5.0","locked":"5.31.0"}])"},
          {"values that are not strings are left empty",
           {{"versions.tf",
             "terraform {\n  required_providers {\n    aws = { source = var.src, version = var.v }\n"
             "    b = var.x\n    c = 5\n    \"d\" = { \"source\" = \"x/d\", version = 2 }\n  }\n}\n"}},
           R"([{"name":"aws","source":"hashicorp/aws","constraint":"","locked":""},)"
           R"({"name":"b","source":"hashicorp/b","constraint":"","locked":""},)"
           R"({"name":"c","source":"hashicorp/c","constraint":"","locked":""}])"},
          {"a source with its registry host matches no lock entry",
           {{"v.tf",
             "terraform {\n  required_providers {\n"
             "    aws = { source = \"registry.terraform.io/hashicorp/aws\" }\n  }\n}\n"},
            {".terraform.lock.hcl", kLock}},
           R"([{"name":"aws","source":"registry.terraform.io/hashicorp/aws","constraint":"","locked":""}])"},
          {"several terraform blocks and files, sorted by name; no lock file",
           {{"b.tf", "terraform {\n  required_providers {\n    zz = \"1\"\n  }\n}\n"},
            {"a.tf",
             "terraform {\n  required_providers {\n    mm = \"2\"\n  }\n}\n"
             "terraform {\n  required_providers {\n    aa = \"3\"\n  }\n}\n"}},
           R"([{"name":"aa","source":"hashicorp/aa","constraint":"3","locked":""},)"
           R"({"name":"mm","source":"hashicorp/mm","constraint":"2","locked":""},)"
           R"({"name":"zz","source":"hashicorp/zz","constraint":"1","locked":""}])"},
          {"a broken lock file gives what was read; the last lock file counts",
           {{"v.tf", "terraform {\n  required_providers {\n    aws = \"~> 5\"\n    random = \"~> 3\"\n  }\n}\n"},
            {".terraform.lock.hcl", "provider \"registry.terraform.io/hashicorp/random\" { version = \"1.0.0\" }\n"},
            {".terraform.lock.hcl",
             "provider \"registry.terraform.io/hashicorp/aws\" {\n  version = \"5.1.0\"\n}\nprovider \"x\" {\n"}},
           R"([{"name":"aws","source":"hashicorp/aws","constraint":"~\u003e 5","locked":"5.1.0"},)"
           R"({"name":"random","source":"hashicorp/random","constraint":"~\u003e 3","locked":""}])"},
          {"lock entries without one label or a version are skipped; the first of an address wins",
           {{"v.tf", "terraform {\n  required_providers {\n    aws = {}\n  }\n}\n"},
            {".terraform.lock.hcl",
             "provider \"a\" \"b/hashicorp/aws\" { version = \"0.1\" }\n"
             "provider \"h.io/hashicorp/aws\" {}\n"
             "provider \"h.io/hashicorp/aws\" { version = \"1.0\" }\n"
             "provider \"other.io/hashicorp/aws\" { version = \"2.0\" }\n"}},
           R"([{"name":"aws","source":"hashicorp/aws","constraint":"","locked":"1.0"}])"},
          {"required_providers outside a terraform block, or in JSON, do not count",
           {{"a.tf", "required_providers { aws = \"1\" }\n"},
            {"b.tf.json", R"({"terraform": {"required_providers": {"aws": "1"}}})"}},
           "[]"},
      },
      providersJson);
}

}  // namespace
}  // namespace tfh
