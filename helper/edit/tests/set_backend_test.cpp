// setBackend through Edit: the backend block edited in place, a new one
// written into backend.tf in that file's own line breaks, and the refusals.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"
#include "helper/edit/set_backend.h"
#include "helper/edit/tests/edit_expect.h"

namespace tfh {
namespace {

JsonValue str(std::string s) { return JsonValue::makeString(std::move(s)); }

// A member with a null value asks for the setting to be removed. Leaving a setting out is
// different: what the file has for it stays.
Op backendOp(std::string name, std::vector<JsonValue::Member> attrs) {
  Op o;
  o.op = "setBackend";
  o.name = std::move(name);
  o.attrs = JsonValue::makeMap(std::move(attrs));
  return o;
}

// The backend sits in the second terraform block, so a search that stops at the first one would
// miss it. The aligned equals signs and the trailing comment show whether an edit leaves the rest
// of a line alone.
const std::string kNetwork =
    "terraform {\n"
    "  required_version = \">= 1.5\"\n"
    "}\n"
    "\n"
    "terraform {\n"
    "  backend \"s3\" {\n"
    "    bucket         = \"state\" # shared\n"
    "    dynamodb_table = \"locks\"\n"
    "  }\n"
    "}\n";

// The operation names no file, so the file that Edit chooses is part of what a case checks, next
// to its full new text.
struct Case {
  std::string name;
  std::vector<File> files;
  Op op;
  File want;
};

void expectFiles(const std::vector<Case>& cases) {
  for (const Case& c : cases) edittest::expectOneFile(c.name, Edit(c.files, c.op), c.want.name, c.want.text);
}

// With no backend in the set, the block goes to backend.tf even though main.tf in the first case
// does not parse.
TEST(EditSetBackend, NewBlock) {
  // The members are deliberately not in the order of the expected text, where bucket comes before
  // region. The null member must leave no line behind in a new block.
  Op s3 = backendOp("s3", {{"region", str("eu-west-1")}, {"bucket", str("b")}, {"encrypt", JsonValue::makeBool(true)},
                           {"gone", JsonValue()}});
  const std::string block =
      "terraform {\n  backend \"s3\" {\n    bucket = \"b\"\n    region = \"eu-west-1\"\n    encrypt = true\n  }\n}\n";
  std::string crlf = block;
  // Steps over both characters of the new line break. The first one, at position 11, becomes a
  // pair at 11 and 12, and the search resumes at 13; a step of one would find the same break
  // forever.
  for (size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2) crlf.replace(p, 1, "\r\n");
  // An object is written as an argument with an equals sign, not as a nested block, and its items
  // sit two spaces deeper than the setting.
  Op nested = backendOp("s3", {{"assume_role", JsonValue::makeMap({{"role_arn", str("arn:x")}})}});
  // The separator depends on the old text: a missing final line break is added first, then one
  // empty line. A file of nothing but line breaks already separates the block and gets no more.
  expectFiles({
      {"no backend, no backend.tf: a new file", {{"main.tf", "resource {"}}, s3, {"backend.tf", block}},
      {"after the old text, one empty line between", {{"backend.tf", "# state\n"}}, s3,
       {"backend.tf", "# state\n\n" + block}},
      {"a CRLF file without a final line break", {{"backend.tf", "# state\r\n# more"}}, s3,
       {"backend.tf", "# state\r\n# more\r\n\r\n" + crlf}},
      {"a blank file stays as it is before the block", {{"backend.tf", "\n\n"}}, s3, {"backend.tf", "\n\n" + block}},
      {"an object is indented as a setting of the block, in the file's line breaks",
       {{"backend.tf", "# state\r\n"}}, nested,
       {"backend.tf",
        "# state\r\n\r\nterraform {\r\n  backend \"s3\" {\r\n    assume_role = {\r\n      role_arn = \"arn:x\"\r\n    }\r\n"
        "  }\r\n}\r\n"}},
  });
}

TEST(EditSetBackend, InPlace) {
  // main.tf comes first and also has a terraform block, but the edit must go to the file that
  // holds the backend.
  std::vector<File> files = {{"main.tf", "terraform {\n}\n"}, {"network.tf", kNetwork}};
  // Mixes the possible outcomes: dynamodb_table loses its line, nope is not there and causes no
  // error, bucket changes its value in place with spacing and comment kept, and key and
  // use_lockfile are appended unaligned.
  Op edit = backendOp("s3", {{"dynamodb_table", JsonValue()}, {"nope", JsonValue()}, {"key", str("k")},
                             {"bucket", str("other")}, {"use_lockfile", JsonValue::makeBool(true)}});
  // An edit that changes nothing still returns the file with its old text, so a caller cannot take
  // a returned file as a sign of a change.
  expectFiles({
      {"the second terraform block of network.tf; null removes, a missing one is skipped", files, edit,
       {"network.tf",
        "terraform {\n  required_version = \">= 1.5\"\n}\n\nterraform {\n  backend \"s3\" {\n"
        "    bucket         = \"other\" # shared\n    key = \"k\"\n    use_lockfile = true\n  }\n}\n"}},
      {"nothing to change: the file comes back as it was", files, backendOp("s3", {{"bucket", str("state")}}),
       {"network.tf", kNetwork}},
  });
}

TEST(EditSetBackend, Errors) {
  // The code and the message are checked apart. The message starts with the fixed text of the
  // code, usually followed by the detail.
  struct Failure {
    std::string name;
    std::vector<File> files;
    Op op;
    std::string code;
    std::string message;
  };
  // Used twice: asking for s3 is refused because the type differs, while asking for gcs passes
  // that check and so reaches the check of the value.
  const std::vector<File> gcs = {{"main.tf", "terraform {\n  backend \"gcs\" {\n  }\n}\n"}};
  // The rows with bad names start from an empty set, so the refusal can come from nothing but the
  // operation itself. A number inside a list or an object is refused both for a new block and in
  // place.
  std::vector<Failure> cases = {
      {"another type", gcs, backendOp("s3", {}), "not_clean",
       "edit would produce invalid HCL: the unit has a backend gcs backend; edit it in code"},
      {"a cloud block", {{"main.tf", "terraform {\n  cloud {\n  }\n}\n"}}, backendOp("s3", {}), "not_clean",
       "edit would produce invalid HCL: the unit has a cloud backend; edit it in code"},
      {"a backend with two labels", {{"main.tf", "terraform {\n  backend \"s3\" \"x\" {\n  }\n}\n"}},
       backendOp("s3", {}), "not_clean", "edit would produce invalid HCL: the unit has a backend s3 x backend; edit it in code"},
      {"a backend in JSON syntax", {{"main.tf.json", R"({"terraform": {"backend": {"s3": {}}}})"}},
       backendOp("s3", {}), "read_only",
       "a .tf.json file is read-only on the canvas; edit it in code: the backend is in a .tf.json file; edit it in code"},
      {"a bad label", {}, backendOp("s\"3", {}), "bad_name", "invalid identifier or label: label \"s\\\"3\""},
      {"a bad setting name", {}, backendOp("s3", {{"a b", str("x")}}), "bad_name",
       "invalid identifier or label: \"a b\""},
      {"a setting of an unsupported shape", {}, backendOp("s3", {{"x", JsonValue::makeList({JsonValue::makeNumber(1)})}}),
       "bad_value", "value must be a string, bool or number"},
      {"the same in place", gcs, backendOp("gcs", {{"x", JsonValue::makeMap({{"a", JsonValue::makeNumber(1)}})}}),
       "bad_value", "value must be a string, bool or number"},
  };
  for (const Failure& c : cases) edittest::expectError(c.name, Edit(c.files, c.op), c.code, c.message);
}

}  // namespace
}  // namespace tfh
