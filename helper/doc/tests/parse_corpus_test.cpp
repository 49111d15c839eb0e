// Every native file of the shared sample configurations, sent through Parse
// and the Doc writer, must give the reference answer byte for byte.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helper/core/error.h"
#include "helper/core/json_writer.h"
#include "helper/doc/document.h"
#include "tests/support/files.h"

namespace tfh {
namespace {

namespace fs = std::filesystem;

struct Expected {
  std::string file;
  bool hasParse = false;       // "parse" holds a result
  std::string parseJson;       // its text, strings escaped as the service escapes them
  std::string parseError;      // the error code when it failed
  bool note = false;           // must parse; no reference answer
};

// Re-encodes a JSON value with the service's writer. The reference lines
// spell strings with their own escaping (raw "<", ">", "&"); the service
// escapes those, so strings are compared by content and written our way.
// Number tokens are copied as written, so their spelling is compared exactly.
bool reencode(simdjson::ondemand::value v, JsonWriter& w) {
  simdjson::ondemand::json_type t;
  if (v.type().get(t)) return false;
  switch (t) {
    case simdjson::ondemand::json_type::object: {
      simdjson::ondemand::object o;
      if (v.get_object().get(o)) return false;
      w.beginObject();
      for (auto field : o) {
        std::string_view k;
        if (field.unescaped_key().get(k)) return false;
        w.key(k);
        simdjson::ondemand::value fv;
        if (field.value().get(fv) || !reencode(fv, w)) return false;
      }
      w.endObject();
      return true;
    }
    case simdjson::ondemand::json_type::array: {
      simdjson::ondemand::array a;
      if (v.get_array().get(a)) return false;
      w.beginArray();
      for (auto el : a) {
        simdjson::ondemand::value ev;
        if (el.get(ev) || !reencode(ev, w)) return false;
      }
      w.endArray();
      return true;
    }
    case simdjson::ondemand::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) return false;
      w.string(s);
      return true;
    }
    case simdjson::ondemand::json_type::number: {
      std::string_view raw = v.raw_json_token();
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == ',' || raw.back() == '}' || raw.back() == ']'))
        raw.remove_suffix(1);
      w.raw(raw);
      return true;
    }
    case simdjson::ondemand::json_type::boolean: {
      bool b;
      if (v.get_bool().get(b)) return false;
      w.boolean(b);
      return true;
    }
    case simdjson::ondemand::json_type::null:
      w.null();
      return true;
  }
  return false;
}

bool readExpected(std::string_view line, Expected& e, std::string& why) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(line);
  simdjson::ondemand::document doc;
  if (parser.iterate(padded).get(doc)) {
    why = "not JSON";
    return false;
  }
  simdjson::ondemand::object obj;
  if (doc.get_object().get(obj)) {
    why = "not an object";
    return false;
  }
  for (auto field : obj) {
    std::string_view key;
    if (field.unescaped_key().get(key)) {
      why = "bad key";
      return false;
    }
    simdjson::ondemand::value v = field.value();
    if (key == "file") {
      std::string_view s;
      if (v.get_string().get(s)) return why = "bad file", false;
      e.file = std::string(s);
    } else if (key == "parse") {
      if (v.is_null()) continue;
      JsonWriter w;
      if (!reencode(v, w)) return why = "bad parse", false;
      e.hasParse = true;
      e.parseJson = w.take();
    } else if (key == "parseError") {
      if (v.is_null()) continue;
      std::string_view s;
      if (v.get_string().get(s)) return why = "bad parseError", false;
      e.parseError = std::string(s);
    } else if (key == "note") {
      e.note = true;
    }
  }
  return true;
}

// The first byte where a and b differ, with some text around it.
std::string firstDifference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  size_t from = i > 120 ? i - 120 : 0;
  return "first difference at byte " + std::to_string(i) + "\n  got:  ..." + got.substr(from, 240) +
         "\n  want: ..." + want.substr(from, 240);
}

TEST(ParseCorpus, MatchesReferenceAnswers) {
  fs::path shared = TFH_SHARED_DIR;
  fs::path expectedDir = shared / "corpus-expected";
  fs::path corpusDir = shared / "corpus";
  if (!fs::is_directory(expectedDir) || !fs::is_directory(corpusDir))
    GTEST_SKIP() << "shared sample configurations not found at " << shared.string();

  std::vector<fs::path> lists;
  for (const auto& ent : fs::directory_iterator(expectedDir))
    if (ent.path().extension() == ".jsonl") lists.push_back(ent.path());
  std::sort(lists.begin(), lists.end());
  ASSERT_FALSE(lists.empty());

  size_t checked = 0, notes = 0, errors = 0;
  for (const auto& list : lists) {
    std::istringstream lines(testsupport::readFile(list));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      Expected e;
      std::string why;
      ASSERT_TRUE(readExpected(line, e, why)) << list.string() << ": " << why;
      ASSERT_FALSE(e.file.empty()) << list.string();
      fs::path src = corpusDir / e.file;
      ASSERT_TRUE(fs::exists(src)) << src.string();
      std::string text = testsupport::readFile(src);
      auto r = Parse(text, e.file);
      ++checked;
      if (e.note) {
        ++notes;
        EXPECT_TRUE(r.ok()) << e.file << ": " << (r.ok() ? "" : r.error().message);
      } else if (e.hasParse) {
        if (!r.ok()) {
          ADD_FAILURE() << e.file << ": unexpected error: " << r.error().message;
          continue;
        }
        std::string got = docJson(*r);
        if (got != e.parseJson) ADD_FAILURE() << e.file << ": " << firstDifference(got, e.parseJson);
      } else {
        ++errors;
        ASSERT_FALSE(e.parseError.empty()) << e.file << ": neither a result nor an error";
        if (r.ok()) {
          ADD_FAILURE() << e.file << ": parsed, but the reference fails with " << e.parseError;
          continue;
        }
        EXPECT_EQ(errCode(r.error()), e.parseError) << e.file;
        // The message names the file it was given.
        EXPECT_EQ(r.error().message.rfind(e.file + ":", 0), 0u) << r.error().message;
      }
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(notes, 4u) << "the reference lists four files it cannot answer";
  EXPECT_GT(errors, 0u);
}

// The `parse` answer is written straight from the syntax tree; it must be
// the JSON of the converted records byte for byte, on every sample file
// (those that fail too: the same message).
TEST(ParseCorpus, AnswerFromTheTreeIsTheRecordsJson) {
  fs::path corpusDir = fs::path(TFH_SHARED_DIR) / "corpus";
  if (!fs::is_directory(corpusDir)) GTEST_SKIP() << "shared sample configurations not found at " << corpusDir.string();
  size_t files = 0;
  for (const auto& ent : fs::recursive_directory_iterator(corpusDir)) {
    const std::string ext = ent.path().extension().string();
    if (!ent.is_regular_file() || (ext != ".tf" && ext != ".tfvars" && ext != ".tofu")) continue;
    const std::string text = testsupport::readFile(ent.path());
    const std::string name = ent.path().filename().string();
    auto records = Parse(text, name);
    auto answer = parseMethod(text, name);
    ++files;
    ASSERT_EQ(records.ok(), answer.ok()) << ent.path().string();
    if (!records.ok()) {
      EXPECT_EQ(records.error().message, answer.error().message) << ent.path().string();
      continue;
    }
    const std::string want = docJson(*records);
    if (*answer != want) ADD_FAILURE() << ent.path().string() << ": " << firstDifference(*answer, want);
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace tfh
