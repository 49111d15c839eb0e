/*
 * Checks the parser that turns JSON text into a Document of nodes plus a list of diagnostics. The
 * tests cover the range of each kind of token, the way columns are counted, string decoding, the
 * wording and place of errors, and the bound on nesting. Parsing stops at the first syntax error,
 * adds a second error about the root and leaves an empty object there, so callers find a root in
 * either case. Names and plain strings are views into the source, so tests keep the text in a
 * variable that outlives the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcl/json/parser.h"
#include "tests/support/small_stack.h"

namespace hcl::json {
namespace {

// The end line is printed when it differs from the start, as in ":1,2-2,3"; an empty range repeats
// its column, as in ":1,6-6".
std::string rt(const Range& r) { return rangeText("", r); }

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal plus a
// temporary string.
std::string bytes(const Range& r) {
  std::string s = "[";
  s.append(std::to_string(r.start.byte)).append(",").append(std::to_string(r.end.byte)).append(")");
  return s;
}

TEST(JsonParser, RangesOfValuesAndNames) {
  // The array opens at byte 14 and its closing bracket is byte 30, so its range is [14,31) while
  // openRange covers the one byte [14,15). For the string, raw keeps the quotes and text has them
  // removed.
  std::string text = "{\"a\": 1, \"b\": [true, null, \"x\"], \"c\": {}}";
  ParseResult r = parse(text, "f.tf.json");
  ASSERT_TRUE(r.diags.empty()) << diagnosticsText(r.diags);
  const Node* root = r.doc.root();
  ASSERT_EQ(root->kind, Kind::Object);
  EXPECT_EQ(bytes(root->range), "[0,41)");
  EXPECT_EQ(bytes(root->openRange), "[0,1)");
  EXPECT_EQ(bytes(root->closeRange), "[40,41)");
  ASSERT_EQ(root->members.size(), 3u);
  EXPECT_EQ(root->members[0].name, "a");
  EXPECT_EQ(bytes(root->members[0].nameRange), "[1,4)");
  EXPECT_EQ(rt(root->members[0].nameRange), ":1,2-5");
  EXPECT_EQ(bytes(root->members[0].value->range), "[6,7)");
  const Node* arr = root->members[1].value;
  ASSERT_EQ(arr->kind, Kind::Array);
  EXPECT_EQ(bytes(arr->range), "[14,31)");
  EXPECT_EQ(bytes(arr->openRange), "[14,15)");
  ASSERT_EQ(arr->elements.size(), 3u);
  EXPECT_EQ(arr->elements[0]->kind, Kind::True);
  EXPECT_EQ(arr->elements[1]->kind, Kind::Null);
  EXPECT_EQ(arr->elements[2]->kind, Kind::String);
  EXPECT_EQ(bytes(arr->elements[2]->range), "[27,30)");
  EXPECT_EQ(arr->elements[2]->raw, "\"x\"");
  EXPECT_EQ(arr->elements[2]->text, "x");
  const Node* obj = root->members[2].value;
  EXPECT_EQ(bytes(obj->range), "[38,40)");
  EXPECT_EQ(obj->raw, "{}");
}

TEST(JsonParser, DuplicatePropertiesKeptInOrder) {
  ParseResult r = parse("{\"a\": 1, \"a\": 2, \"b\": 3}", "");
  ASSERT_TRUE(r.diags.empty());
  // Repeats are no syntax error. The parser keeps both members so that later readers can report
  // the second one with the place of the first.
  const auto& m = r.doc.root()->members;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].value->text, "1");
  EXPECT_EQ(m[1].value->text, "2");
  EXPECT_EQ(m[2].name, "b");
}

// Where the value that starts after `prefix` begins, as L:C and byte.
struct PosCase {
  const char* name;
  std::string text;
  int64_t byte;
  int line;
  int column;
};

TEST(JsonParser, ColumnsCountedTheJsonWay) {
  // Bytes count from zero, lines and columns from one. In the tab case the brace is column 1 and
  // the tab takes columns 2 and 3, so the key is at column 4 but byte 2. A carriage return
  // advances the byte alone, so CRLF moves to the next line just once.
  const std::vector<PosCase> cases = {
      {"space is one column", "{ \"k\": 1}", 2, 1, 3},
      {"tab is two columns", "{\t\"k\": 1}", 2, 1, 4},
      {"two tabs", "{\t\t\"k\": 1}", 3, 1, 6},
      {"carriage return counts nothing", "{\r\"k\": 1}", 2, 1, 2},
      {"CRLF starts a line", "{\r\n  \"k\": 1}", 5, 2, 3},
      {"LF starts a line", "{\n\n\"k\": 1}", 3, 3, 1},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.text, "");
    ASSERT_TRUE(r.diags.empty()) << c.name << ": " << diagnosticsText(r.diags);
    const Range& n = r.doc.root()->members.at(0).nameRange;
    EXPECT_EQ(n.start.byte, c.byte) << c.name;
    EXPECT_EQ(n.start.line, c.line) << c.name;
    EXPECT_EQ(n.start.column, c.column) << c.name;
  }
}

TEST(JsonParser, StringsCountGraphemeClustersOtherTokensBytes) {
  // "e" + U+0301 is one cluster; "€" three bytes, one column; the emoji
  // family with joiners is one cluster of 18 bytes.
  struct Case {
    const char* name;
    std::string text;
    int64_t endByte;
    int endColumn;
  };
  const std::vector<Case> cases = {
      {"combining mark", "[\"e\xCC\x81\"]", 6, 5},
      {"three-byte char", "[\"\xE2\x82\xAC\"]", 6, 5},
      {"joined emoji",
       "[\"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\"]", 21, 5},
      {"escape is plain bytes", "[\"\\u00e9\"]", 9, 10},
      {"number bytes", "[12.5e3]", 7, 8},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.text, "");
    ASSERT_TRUE(r.diags.empty()) << c.name << ": " << diagnosticsText(r.diags);
    const Range& v = r.doc.root()->elements.at(0)->range;
    EXPECT_EQ(v.end.byte, c.endByte) << c.name;
    EXPECT_EQ(v.end.column, c.endColumn) << c.name;
    // The closing bracket follows on the same line, one column later.
    EXPECT_EQ(r.doc.root()->closeRange.start.column, c.endColumn) << c.name;
  }
}

TEST(JsonParser, StartPositionShiftsEverything) {
  ParseResult r = parse("{\"a\":\n 1}", "", Pos{100, 7, 3});
  ASSERT_TRUE(r.diags.empty());
  const Node* root = r.doc.root();
  EXPECT_EQ(root->range.start, (Pos{100, 7, 3}));
  EXPECT_EQ(root->members[0].nameRange.start, (Pos{101, 7, 4}));
  EXPECT_EQ(root->members[0].value->range.start, (Pos{107, 8, 2}));
  EXPECT_EQ(root->range.end, (Pos{109, 8, 4}));
}

TEST(JsonParser, StringDecoding) {
  struct Case {
    const char* name;
    std::string json;  // one string token
    std::string want;
  };
  // A surrogate pair joins into one character: d83d and de00 give U+1F600. Half a pair, like an
  // invalid byte, becomes U+FFFD, written here as EF BF BD, without an error. An escape that
  // follows a lone high half is still decoded by itself, hence the "A". That expected text is
  // split in two literals because C++ would read the A as a further digit of the hex escape.
  const std::vector<Case> cases = {
      {"plain", "\"abc\"", "abc"},
      {"empty", "\"\"", ""},
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"unicode escape", R"("\u00e9x")", "\xC3\xA9x"},
      {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {"lone low surrogate", R"("\ude00")", "\xEF\xBF\xBD"},
      {"high then non-low escape", R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
      {"invalid UTF-8 byte", "\"a\xFFz\"", "a\xEF\xBF\xBDz"},
      {"escaped template marker stays", R"("$${x}")", "$${x}"},
      {"not normalised here", "\"e\xCC\x81\"", "e\xCC\x81"},
  };
  for (const auto& c : cases) {
    std::string text = "[" + c.json + "]";
    ParseResult r = parse(text, "");
    ASSERT_TRUE(r.diags.empty()) << c.name << ": " << diagnosticsText(r.diags);
    const Node* s = r.doc.root()->elements.at(0);
    ASSERT_EQ(s->kind, Kind::String) << c.name;
    EXPECT_EQ(s->text, c.want) << c.name;
    EXPECT_EQ(s->raw, c.json) << c.name;
  }
}

TEST(JsonParser, PlainStringsAreViewsOfTheText) {
  std::string text = "{\"name\": \"value\"}";
  ParseResult r = parse(text, "");
  const Member& m = r.doc.root()->members[0];
  // Equal addresses prove that nothing was copied: the name starts at byte 2 and the value at byte
  // 10, just after their quotes. The text must therefore outlive the document.
  EXPECT_EQ(m.name.data(), text.data() + 2);
  EXPECT_EQ(m.value->text.data(), text.data() + 10);
}

TEST(JsonParser, DocumentSurvivesMove) {
  // The decoded "A" doesn't occur in the source, so its storage can't be the text. Moving the
  // document must leave that storage and the nodes where they are, or the views and pointers held
  // by the tree would dangle.
  std::string text = "{\"a\": \"\\u0041\"}";
  ParseResult r = parse(text, "");
  const Node* root = r.doc.root();
  Document moved = std::move(r.doc);
  EXPECT_EQ(moved.root(), root);
  EXPECT_EQ(moved.root()->members[0].value->text, "A");
}

struct DiagCase {
  const char* name;
  std::string text;
  std::string summary;  // of the first diagnostic
  std::string subject;  // range text of its subject
  std::string detailHas = "";
  std::string context = "";  // range text of its context, when it has one
};

TEST(JsonParser, SyntaxErrorsThenRootError) {
  // Where an error points depends on its kind. A trailing comma is marked itself and an unclosed
  // bracket at its opening. Mismatched brackets and missing commas are marked one token further
  // on: in [1 2] the subject is the closing bracket at column 5, and in {"a": [1, 2} it is the
  // empty range at the end of the input, column 13. Errors inside a string mark the bad character,
  // with the string as context. A number takes in extra dots, so 1.5.2 is one bad number, but a
  // letter ends it.
  const std::vector<DiagCase> cases = {
      {"empty input", "", "Unexpected end of JSON data", ":1,1-1"},
      {"only blanks", "  \n ", "Unexpected end of JSON data", ":2,2-2"},
      {"premature end after colon", "{\"a\":", "Unexpected end of JSON data", ":1,6-6"},
      {"brace for a value", "{\"a\": }", "Missing JSON value", ":1,7-8", "brace"},
      {"bracket for a value", "{\"a\": ]}", "Missing array element", ":1,7-8", "bracket"},
      {"byte order mark", "\xEF\xBB\xBF{}", "Invalid start of JSON value", ":1,1-2"},
      {"single quote", "{\"a\": 'x'}", "Invalid start of JSON value", ":1,7-8"},
      {"comment", "# c\n{}", "Invalid start of JSON value", ":1,1-2"},
      {"comma for a value", "[,]", "Invalid start of JSON value", ":1,2-3"},
      {"bad keyword near true", "[tru]", "Invalid JSON keyword", ":1,2-5", "Did you mean \"true\"?"},
      {"bad keyword near null", "[nul]", "Invalid JSON keyword", ":1,2-5", "Did you mean \"null\"?"},
      {"capitalised", "[False]", "Invalid JSON keyword", ":1,2-7", "Did you mean \"false\"?"},
      {"far keyword", "[yes]", "Invalid JSON keyword", ":1,2-5", "\"yes\" is not a JSON keyword."},
      {"NaN", "[NaN]", "Invalid JSON keyword", ":1,2-5", "JavaScript"},
      {"undefined", "[undefined]", "Invalid JSON keyword", ":1,2-11", "JavaScript"},
      {"Infinity", "[Infinity]", "Invalid JSON keyword", ":1,2-10", "JavaScript"},
      {"leading zero", "[01]", "Invalid JSON number", ":1,2-4"},
      {"trailing dot", "[1.]", "Invalid JSON number", ":1,2-4"},
      {"plus sign", "[+1]", "Invalid JSON number", ":1,2-4"},
      {"lone minus", "[-]", "Invalid JSON number", ":1,2-3"},
      {"empty exponent", "[1e]", "Invalid JSON number", ":1,2-4"},
      {"two dots", "[1.5.2]", "Invalid JSON number", ":1,2-7"},
      {"leading dot", "[.5]", "Invalid JSON number", ":1,2-4"},
      {"exponent letter alone is a word", "[e5]", "Invalid JSON keyword", ":1,2-3"},
      {"letters end a number", "[1.5e3x]", "Missing comma between array values", ":1,8-9"},
      {"bad escape", "[\"a\\qb\"]", "Invalid JSON string", ":1,4-5", "\\q", ":1,2-8"},
      {"short unicode escape", "[\"\\u12\"]", "Invalid JSON string", ":1,3-4", "four hexadecimal",
       ":1,2-8"},
      {"raw control character", "[\"a\x01\"]", "Invalid JSON string", ":1,4-5", "control",
       ":1,2-6"},
      {"raw newline", "[\"a\nb\"]", "Invalid JSON string", ":1,4-5", "control", ":1,2-2,3"},
      {"unterminated", "[\"abc", "Invalid JSON string", ":1,2-6", "closing quote", ":1,2-6"},
      {"unterminated after escaped quote", "[\"abc\\\"", "Invalid JSON string", ":1,2-8",
       "closing quote"},
      {"number as key", "{1: 2}", "Invalid property name", ":1,2-3", "must be a string"},
      {"bare word as key", "{a: 2}", "Invalid property name", ":1,2-3"},
      {"comma after key", "{\"a\", \"b\"}", "Missing property value", ":1,5-6"},
      {"brace after key", "{\"a\"}", "Missing property value", ":1,5-6"},
      {"equals after key", "{\"a\" = 1}", "Missing property value colon", ":1,6-7", "equals"},
      {"value after key", "{\"a\" 1}", "Missing property value colon", ":1,6-7"},
      {"object trailing comma", "{\"a\": 1,}", "Trailing comma in object", ":1,8-9"},
      {"array trailing comma", "[1,]", "Trailing comma in array", ":1,3-4"},
      {"unclosed object", "{\"a\": 1", "Unclosed JSON object", ":1,1-2"},
      {"unclosed object after comma", "{\"a\": 1,", "Unclosed JSON object", ":1,1-2"},
      {"unclosed object after key", "{\"a\"", "Unclosed JSON object", ":1,1-2"},
      {"unclosed empty object", "{", "Unclosed JSON object", ":1,1-2"},
      {"unclosed array", "[1", "Unclosed JSON array", ":1,1-2"},
      {"unclosed empty array", "[", "Unclosed JSON array", ":1,1-2"},
      {"unclosed inner array", "{\"a\": [1, 2}", "Mismatched brackets", ":1,13-13"},
      {"bracket closes object", "{\"a\": 1] ", "Mismatched braces", ":1,10-10"},
      {"bracket closes object, more follows", "{\"a\": 1]}", "Mismatched braces", ":1,9-10"},
      {"brace closes array", "[1}]", "Mismatched brackets", ":1,4-5"},
      {"missing comma between properties", "{\"a\": 1 \"b\": 2}", "Missing comma between properties",
       ":1,12-13"},
      {"missing comma between values", "[1 2]", "Missing comma between array values", ":1,5-6"},
      {"colon in array", "[1: 2]", "Invalid array value", ":1,5-6"},
      {"extra data", "{} []", "Extra characters after JSON value", ":1,4-5"},
      {"extra junk", "[]x", "Extra characters after JSON value", ":1,3-4"},
      {"second line", "{\n  \"a\": 1,\n}", "Trailing comma in object", ":2,9-10"},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.text, "");
    // The ASSERT protects the indexing below from a short list; the EXPECT after it reports
    // surplus errors and lets the remaining checks run.
    ASSERT_GE(r.diags.items.size(), 2u) << c.name << ": " << diagnosticsText(r.diags);
    EXPECT_EQ(r.diags.items.size(), 2u) << c.name << ": " << diagnosticsText(r.diags);
    const Diagnostic& d = r.diags.items[0];
    EXPECT_EQ(d.severity, Severity::error) << c.name;
    EXPECT_EQ(d.summary, c.summary) << c.name << ": " << d.detail;
    ASSERT_TRUE(d.subject) << c.name;
    EXPECT_EQ(rt(*d.subject), c.subject) << c.name;
    EXPECT_NE(d.detail.find(c.detailHas), std::string::npos) << c.name << ": " << d.detail;
    // Cases that give no context text leave open whether the diagnostic has one.
    if (!c.context.empty()) {
      ASSERT_TRUE(d.context) << c.name;
      EXPECT_EQ(rt(*d.context), c.context) << c.name;
    }
    EXPECT_EQ(r.diags.items.back().summary, "Root value must be an object") << c.name;
    // The root is an empty object after any syntax error.
    ASSERT_NE(r.doc.root(), nullptr) << c.name;
    EXPECT_EQ(r.doc.root()->kind, Kind::Object) << c.name;
    EXPECT_TRUE(r.doc.root()->members.empty()) << c.name;
  }
}

TEST(JsonParser, RootMustBeObjectOrArray) {
  struct Case {
    const char* name;
    std::string text;
    std::string subject;
  };
  // A scalar root is well-formed JSON, so there is one error instead of two, and it marks the
  // scalar's own range.
  const std::vector<Case> cases = {
      {"string", " \"x\"", ":1,2-5"},
      {"number", "12", ":1,1-3"},
      {"null", "null", ":1,1-5"},
      {"true", "\ntrue", ":2,1-5"},
  };
  for (const auto& c : cases) {
    ParseResult r = parse(c.text, "");
    ASSERT_EQ(r.diags.items.size(), 1u) << c.name << ": " << diagnosticsText(r.diags);
    EXPECT_EQ(r.diags.items[0].summary, "Root value must be an object") << c.name;
    EXPECT_EQ(rt(*r.diags.items[0].subject), c.subject) << c.name;
  }
  // The parser looks at the kind of the root alone. [1, "a"] passes here, and its elements are
  // refused later, when the body is read.
  for (std::string ok : {"{}", "[]", "[1, \"a\"]", " \r\n\t{\"a\": {\"b\": [{}]}} \n"}) {
    ParseResult r = parse(ok, "");
    EXPECT_TRUE(r.diags.empty()) << ok << ": " << diagnosticsText(r.diags);
  }
}

TEST(JsonParser, DiagnosticsTextMatchesNativeForm) {
  ParseResult r = parse("{\"a\": 1,}", "main.tf.json");
  // With two diagnostics, the text shows the first and counts the other. The odd "., and" is the
  // full stop of the detail followed by the joining comma.
  EXPECT_EQ(diagnosticsText(r.diags),
            "main.tf.json:1,8-9: Trailing comma in object; JSON does not allow a comma after the "
            "last property of an object., and 1 other diagnostic(s)");
  EXPECT_EQ(diagnosticText(r.diags.filename, r.diags.items[1]),
            "main.tf.json:1,1-1: Root value must be an object; The root of a JSON configuration "
            "must be an object or an array of objects.");
}

TEST(JsonParser, NumbersKeepTheirText) {
  // Nothing is converted at this stage: the sign of -0, the last zero of 1.50 and the capital E
  // survive, and long integers lose no digits.
  ParseResult r = parse("[0, -0, 1.50, -12.5e+3, 1E-7, 123456789012345678901234567890]", "");
  ASSERT_TRUE(r.diags.empty()) << diagnosticsText(r.diags);
  std::vector<std::string> got;
  for (const Node* e : r.doc.root()->elements) {
    EXPECT_EQ(e->kind, Kind::Number);
    got.emplace_back(e->text);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"0", "-0", "1.50", "-12.5e+3", "1E-7",
                                           "123456789012345678901234567890"}));
}

TEST(JsonParser, NestingIsBounded) {
  // At the limit it parses.
  std::string ok(kMaxDepth, '[');
  ok += std::string(kMaxDepth, ']');
  ParseResult a = parse(ok, "");
  EXPECT_TRUE(a.diags.empty()) << diagnosticsText(a.diags);

  // Far beyond it, arrays and objects stop with one error and no crash.
  for (std::string open : {"[", "{\"a\":"}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += open;
    ParseResult r = parse(deep, "");
    ASSERT_EQ(r.diags.items.size(), 2u) << diagnosticsText(r.diags);
    EXPECT_EQ(r.diags.items[0].summary, "JSON nested too deeply");
    // Offsets count from zero, so this is the opening bracket just past the limit. With the
    // five-byte opening {"a": the error starts at 5 * kMaxDepth. The brackets left open add no
    // errors of their own, because parsing stops there.
    EXPECT_EQ(r.diags.items[0].subject->start.byte,
              static_cast<int64_t>(kMaxDepth * open.size()));
  }
}

// Full-depth arrays and objects, and text far beyond the bound, on a 1 MB
// stack: the recursion's frames must stay small in every build, unoptimised
// and sanitizer builds included.
TEST(JsonParser, NestingFitsASmallStack) {
  for (std::string open : {"[", "{\"a\":"}) {
    std::string full, deep;
    for (int i = 0; i < kMaxDepth; ++i) full += open;
    // The innermost object needs a value after its colon, so both shapes get a scalar at the
    // centre.
    full += "1";
    for (int i = 0; i < kMaxDepth; ++i) full += open == "[" ? "]" : "}";
    for (int i = 0; i < 100000; ++i) deep += open;
    // The starting values differ from the expected 0 and 2, so the test fails if the lambda
    // doesn't run. Both are read straight after the call, which has to finish the lambda before it
    // returns.
    size_t fullErrors = 99, deepErrors = 0;
    testsupport::onSmallStack([&] {
      fullErrors = parse(full, "").diags.items.size();
      deepErrors = parse(deep, "").diags.items.size();
    });
    EXPECT_EQ(fullErrors, 0u) << open;
    EXPECT_EQ(deepErrors, 2u) << open;
  }
}

TEST(JsonParser, HostileBytesDoNotCrash) {
  // The first two entries pass a length because a string built from a bare literal would end at
  // the zero byte. No particular error is expected from these inputs: a root must exist and the
  // diagnostics must be printable.
  std::vector<std::string> inputs = {
      std::string("{\"a\":\0}", 7),
      std::string("[\"\0\"]", 5),
      "[\"\xC0\xAF\"]",                       // overlong form
      "[\"\xED\xA0\x80\"]",                   // encoded surrogate
      "[\"\xF4\x90\x80\x80\"]",               // beyond U+10FFFF
      "[\"\xE2\x82\"]",                       // cut-off sequence
      "[\"\\",                                 // ends inside an escape
      "[\"\\u",                                // ends inside \u
      "\xFF\xFE",
      std::string(100000, '"'),
      std::string(100000, '1'),
      std::string(100000, 'a'),
  };
  for (const auto& in : inputs) {
    ParseResult r = parse(in, "");
    ASSERT_NE(r.doc.root(), nullptr);
    (void)diagnosticsText(r.diags);
  }
  // A long bad keyword is shortened in the message.
  std::string longKeyword = "[";
  // The detail quotes the keyword, so without a cut it would exceed 5000 characters.
  longKeyword.append(5000, 'x').append("]");
  ParseResult r = parse(longKeyword, "");
  ASSERT_FALSE(r.diags.empty());
  EXPECT_LT(r.diags.items[0].detail.size(), 200u);
}

}  // namespace
}  // namespace hcl::json
