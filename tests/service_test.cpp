// End-to-end tests of the request loop: whole response lines from the real
// binary.
#include <gtest/gtest.h>

#include <string>

#include "helper/core/json_writer.h"
#include "helper/main/dispatch.h"
#include "helper/main/serve.h"
#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// Feeds request lines to the service binary and compares what comes back, byte for byte in the
// tables, together with standard error and exit status. The table tests go through runCases, which
// starts a new process for each row, so rows share no state; a row with several lines checks that
// one process carries on after a blank or failing line. The other tests call runService directly
// because they need huge input, a closed output pipe or command-line arguments. Error offsets in
// the expected answers count bytes from 0 at the start of the request line, not of the whole
// input.
struct Case {
  const char* name;
  std::string input;
  std::string want;  // the whole standard output
  // Rows that leave this out expect a normal exit, even when the answers are errors: a bad request
  // does not end the process with a failure status.
  int status = 0;
};

// The checks are EXPECT and not ASSERT, so a failing row does not stop the rows after it; the
// trace adds the row's name to each failure message.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runService(c.input);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// The id is null because the requests that use this answer carry none. The line end belongs to the
// constant, since runCases compares the whole output.
const std::string kPlaceSubnet =
    R"({"id":null,"result":{"attr":"vpc_id","form":"single","suffix":"id"}})"
    "\n";

// Lines holding nothing but line-end characters get no answer at all, while a line with a space or
// tab counts as a request and fails. Input that stops without a line end still has its last line
// answered.
TEST(Service, Framing) {
  // The offsets show that the line end is part of what the parser reads: three spaces and the line
  // feed are 4 bytes, and a tab, carriage return and line feed are 3, so the end of input is
  // reported at 4 and 3.
  runCases({
      {"empty input", "", ""},
      {"only line ends", "\n\r\n\n\r\r\n", ""},
      {"blank lines between requests",
       "\n" R"({"method":"place","params":{"type":"aws_subnet","parent":"aws_vpc"}})" "\r\n\r\n",
       kPlaceSubnet},
      {"final line without line end",
       R"({"id":1,"method":"hasNothing"})" "\n" R"({"id":2,"method":"place","params":{"type":"x","parent":"y"}})",
       R"({"id":1,"error":{"code":"bad_request","message":"unknown method: hasNothing"}})" "\n"
       R"({"id":2,"result":null})" "\n"},
      {"carriage return alone does not split lines",
       "{\"id\":1,\r\"method\":\"place\"}\n",
       R"({"id":1,"result":null})" "\n"},
      {"line of spaces", "   \n",
       R"({"id":null,"error":{"code":"bad_request","message":"unexpected end of input at offset 4"}})" "\n"},
      {"tab only", "\t\r\n",
       R"({"id":null,"error":{"code":"bad_request","message":"unexpected end of input at offset 3"}})" "\n"},
  });
}

TEST(Service, RequestIds) {
  // A line that fails to decode is answered with a null id even when its id was read first. In the
  // last row the id 5 sits at offset 6, but the number 1 given as the method, at offset 17, fails
  // the whole line.
  runCases({
      {"number id", R"({"id":7,"method":"place"})" "\n", R"({"id":7,"result":null})" "\n"},
      {"number id keeps its spelling", R"({"id":1.50E+3,"method":"place"})" "\n",
       R"({"id":1.50E+3,"result":null})" "\n"},
      {"string id with markup", R"({"id":"a<b>&c","method":"place"})" "\n",
       R"({"id":"a\u003cb\u003e\u0026c","result":null})" "\n"},
      {"string id keeps escapes and spaces", R"({"id":"a \"b\" \u0041\/ c","method":"place"})" "\n",
       R"({"id":"a \"b\" \u0041\/ c","result":null})" "\n"},
      {"line separator in id", "{\"id\":\"x\u2028y\",\"method\":\"place\"}\n",
       R"({"id":"x\u2028y","result":null})" "\n"},
      {"object id compacted", "{ \"id\" : { \"a\" : [ 1 , \"x y\" ] , \"b\" : null } , \"method\" : \"place\" }\n",
       R"({"id":{"a":[1,"x y"],"b":null},"result":null})" "\n"},
      {"null id", R"({"id":null,"method":"place"})" "\n", R"({"id":null,"result":null})" "\n"},
      {"no id", R"({"method":"place"})" "\n", R"({"id":null,"result":null})" "\n"},
      {"last id wins, any letter case", R"({"id":1,"ID":2,"method":"place"})" "\n",
       R"({"id":2,"result":null})" "\n"},
      {"id dropped when the line fails", R"({"id":5,"method":1})" "\n",
       R"({"id":null,"error":{"code":"bad_request","message":"cannot decode a number into method (want a string) at offset 17"}})" "\n"},
  });
}

// Keys match in any letter case, but the method's value must match exactly. A missing method, a
// null method and a top-level null all end up as the empty name, which is reported as unknown
// instead of as a decoding error; since decoding succeeded, the request's id is kept.
TEST(Service, MethodNames) {
  runCases({
      {"unknown method", R"({"id":7,"method":"frobnicate"})" "\n",
       R"({"id":7,"error":{"code":"bad_request","message":"unknown method: frobnicate"}})" "\n"},
      {"no method", R"({"id":7})" "\n",
       R"({"id":7,"error":{"code":"bad_request","message":"unknown method: "}})" "\n"},
      {"null method", R"({"method":null})" "\n",
       R"({"id":null,"error":{"code":"bad_request","message":"unknown method: "}})" "\n"},
      {"method names are case-sensitive", R"({"method":"Parse","params":{"text":""}})" "\n",
       R"({"id":null,"error":{"code":"bad_request","message":"unknown method: Parse"}})" "\n"},
      {"method key is not", R"({"METHOD":"place"})" "\n", R"({"id":null,"result":null})" "\n"},
      {"method name with markup", R"({"method":"<x>"})" "\n",
       R"({"id":null,"error":{"code":"bad_request","message":"unknown method: \u003cx\u003e"}})" "\n"},
      {"top-level null is an empty request", "null\n",
       R"({"id":null,"error":{"code":"bad_request","message":"unknown method: "}})" "\n"},
  });
}

// A lookup that finds nothing is a normal result, not an error: place and blockAttrs give null,
// and links gives an empty list. The pair has a direction, so aws_subnet in aws_vpc has an entry
// while aws_vpc in aws_subnet has none.
TEST(Service, CatalogLookups) {
  runCases({
      {"place without entry", R"({"id":1,"method":"place","params":{"type":"aws_vpc","parent":"aws_subnet"}})" "\n",
       R"({"id":1,"result":null})" "\n"},
      {"place with entry", R"({"method":"place","params":{"type":"aws_subnet","parent":"aws_vpc"}})" "\n",
       kPlaceSubnet},
      {"param keys in any letter case", R"({"method":"place","params":{"TYPE":"aws_subnet","Parent":"aws_vpc"}})" "\n",
       kPlaceSubnet},
      {"blockAttrs without entry", R"({"id":1,"method":"blockAttrs","params":{"type":"nope"}})" "\n",
       R"({"id":1,"result":null})" "\n"},
      {"links without any", R"({"id":1,"method":"links","params":{"from":"a","to":"b"}})" "\n",
       R"({"id":1,"result":[]})" "\n"},
      {"links", R"({"id":1,"method":"links","params":{"from":"aws_subnet","to":"aws_vpc"}})" "\n",
       R"({"id":1,"result":[{"attr":"vpc_id","form":"single","suffix":"id"}]})" "\n"},
      {"unknown keys ignored", R"({"x":[{"y":{}}],"method":"links","params":{"q":1,"from":"a","to":"b"},"z":true})" "\n",
       R"({"id":null,"result":[]})" "\n"},
  });
}

// Each failing line gets one bad_request answer. Syntax is checked everywhere, even under keys the
// service ignores, while the kind of a value matters only under keys it knows: {"text":5} inside
// an unknown key passes, but [1,] there fails.
TEST(Service, BadInput) {
  // The message is left open here; each row that uses this prefix adds its own text and the
  // closing quote, braces and line end.
  const std::string bad = R"({"id":null,"error":{"code":"bad_request","message":")";
  // An offset names the first byte that cannot be accepted. In {"id":01 the 0 at offset 6 is
  // already a complete number, so the 1 at offset 7 is reported as a stray character after the
  // pair. Invalid UTF-8 has no offset, and it is reported ahead of the trailing bytes that would
  // otherwise be an error of their own, as the last row shows.
  runCases({
      {"invalid JSON", "{\"id\":1,\n", bad + "unexpected end of input at offset 9\"}}\n"},
      {"trailing garbage", R"({"method":"place"} x)" "\n",
       bad + "invalid character 'x' after top-level value at offset 19\"}}\n"},
      {"two objects", R"({"method":"place"}{"method":"place"})" "\n",
       bad + "invalid character '{' after top-level value at offset 18\"}}\n"},
      {"array instead of object", "[1,2]\n", bad + "cannot decode an array into request (want an object) at offset 0\"}}\n"},
      {"number instead of object", " 42\n", bad + "cannot decode a number into request (want an object) at offset 1\"}}\n"},
      {"string instead of object", "\"hi\"\n", bad + "cannot decode a string into request (want an object) at offset 0\"}}\n"},
      {"params of wrong kind", R"({"method":"place","params":[]})" "\n",
       bad + "cannot decode an array into params (want an object) at offset 27\"}}\n"},
      {"param of wrong kind", R"({"method":"parse","params":{"text":5}})" "\n",
       bad + "cannot decode a number into params.text (want a string) at offset 35\"}}\n"},
      {"files of wrong kind", R"({"method":"graph","params":{"files":{"name":"a"}}})" "\n",
       bad + "cannot decode an object into params.files (want a list of files) at offset 36\"}}\n"},
      {"labels element of wrong kind", R"({"method":"appendBlock","params":{"labels":["a",1]}})" "\n",
       bad + "cannot decode a number into params.labels (want a string) at offset 48\"}}\n"},
      {"addr index not an integer", R"({"method":"setAttribute","params":{"addr":{"index":1.5}}})" "\n",
       bad + "cannot decode number 1.5 into params.addr.index (want an integer) at offset 51\"}}\n"},
      {"attrs of wrong kind", R"({"method":"appendBlock","params":{"attrs":[1]}})" "\n",
       bad + "cannot decode an array into params.attrs (want an object) at offset 42\"}}\n"},
      {"op of wrong kind", R"({"method":"edit","params":{"op":"delete"}})" "\n",
       bad + "cannot decode a string into params.op (want an object) at offset 32\"}}\n"},
      {"wrong kind inside an ignored key is fine", R"({"method":"place","params":{"extra":{"text":5}}})" "\n",
       R"({"id":null,"result":null})" "\n"},
      {"malformed ignored value", R"({"method":"place","zz":[1,]})" "\n",
       bad + "invalid character ']' looking for beginning of value at offset 26\"}}\n"},
      {"bad escape", R"({"method":"pl\ace"})" "\n", bad + "invalid character 'a' in string escape code at offset 14\"}}\n"},
      {"raw control character in string", "{\"method\":\"a\tb\"}\n",
       bad + "invalid character byte 0x09 in string literal at offset 12\"}}\n"},
      {"number out of range", R"({"method":"place","params":{"value":1e400}})" "\n",
       bad + "number 1e400 is out of range at offset 41\"}}\n"},
      {"leading zero", R"({"id":01,"method":"place"})" "\n",
       bad + "invalid character '1' after object key:value pair at offset 7\"}}\n"},
      {"invalid UTF-8", "{\"method\":\"place\",\"params\":{\"type\":\"\xff\"}}\n",
       bad + "invalid UTF-8 in request line\"}}\n"},
      {"overlong UTF-8 outside strings", "{\"method\":\"place\"}\xc0\xaf\n",
       bad + "invalid UTF-8 in request line\"}}\n"},
  });
}

// The depth limit must stop the parser long before the 100000 levels are reached, whether the
// nesting is the line itself, an id, a parameter or the value of an unknown key. The first row
// also checks that the next line is still answered.
TEST(Service, DeepNesting) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string bad = R"({"id":null,"error":{"code":"bad_request","message":"nesting deeper than 1000 levels at offset )";
  // Objects around the brackets count as levels too. A bare array fails at its 1001st bracket,
  // offset 1000. After {"id": the brackets start at offset 6 with one level used, so the 1000th
  // fails, at 6 + 999 = 1005. Inside params two levels are used and the brackets start at 43, so
  // the 999th fails, at 43 + 998 = 1041. The unterminated row gives the depth error, not the
  // missing end, because the limit is hit first.
  runCases({
      {"deep array as the line", deep + "\n" + R"({"method":"place"})" "\n",
       bad + "1000\"}}\n" R"({"id":null,"result":null})" "\n"},
      {"deep id", R"({"id":)" + deep + R"(,"method":"place"})" "\n", bad + "1005\"}}\n"},
      {"deep value", R"({"method":"setAttribute","params":{"value":)" + deep + "}}\n", bad + "1041\"}}\n"},
      {"deep unterminated", R"({"x":)" + std::string(100000, '[') + "\n", bad + "1004\"}}\n"},
  });
}

TEST(Service, HugeLineAnsweredAndServiceGoesOn) {
  // 200 MB inside one string that the line end cuts off, then a normal
  // request.
  std::string input = R"({"id":1,"method":"parse","params":{"text":")";
  // 200 shifted left by 20 is 209715200 bytes.
  input.append(200u << 20, 'a');
  input += "\n";
  input += R"({"id":2,"method":"place"})" "\n";
  RunResult r = runService(input);
  // The offending byte is the line feed that ends the first line. The second line is 25 characters
  // plus its own line feed, 26 bytes, so the first line feed sits at input.size() - 27. Its offset
  // within the line is the same number because the line starts the input. The id 1 is lost with
  // the failed line, and the second request is answered by the same process.
  EXPECT_EQ(r.out,
            R"({"id":null,"error":{"code":"bad_request","message":"invalid character byte 0x0a in string literal at offset )" +
                std::to_string(input.size() - 27) + "\"}}\n" + R"({"id":2,"result":null})" "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Service, LargeAnswersGoOutWhole) {
  // Answers of several MB are written in pieces with gathering writes
  // through the pipe; the bytes must be those of the answer built in one
  // string, and the next answer must follow on its own line.
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += "resource \"aws_s3_bucket\" \"b" + std::to_string(i) + "\" {\n  bucket = \"<b&>\"\n  tags = { a = \"x\" }\n}\n";
  std::string quoted;
  // The text has to be a JSON string before it goes into a request: its quotes and line feeds
  // would otherwise end the string or the request line. The quotes around it come from
  // appendString, which is why the requests below add none.
  JsonWriter::appendString(quoted, text);
  const std::string lines[] = {
      R"({"id":1,"method":"parse","params":{"text":)" + quoted + "}}\n",
      R"({"id":2,"method":"roundTrip","params":{"text":)" + quoted + "}}\n",
      R"({"id":3,"method":"place","params":{"type":"aws_subnet","parent":"aws_vpc"}})" "\n",
      // A graph's answer borrows its encoded nodes: thousands of pieces,
      // more than one gathering write takes.
      R"({"id":4,"method":"graph","params":{"files":[{"name":"m.tf","text":)" + quoted + "}]}}\n",
  };
  // The expected answers are made in this process by respond, the tables being set up first, as no
  // service process does it here. The test therefore checks how bytes are written out, not whether
  // the answers are right.
  initTables();
  std::string input, want;
  for (const auto& l : lines) {
    input += l;
    // All four calls get the same string, which must gather the answers in request order to match
    // the output of a single process.
    respond(l, want);
  }
  // Without this check, a smaller sample or a larger kPiece could let the test pass without any
  // answer being split into many pieces.
  ASSERT_GT(want.size(), 8u * JsonWriter::kPiece);
  RunResult r = runService(input);
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both strings of
  // several MB.
  EXPECT_TRUE(r.out == want) << "output of " << r.out.size() << " bytes differs from the " << want.size() << " expected";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A write to the closed pipe has to end the service in an orderly way. Status 1 also rules out
// death by a signal such as SIGPIPE, which the harness would report as -1. The failure is silent:
// nothing goes to standard error.
TEST(Service, FailedWriteEndsWithStatusOne) {
  std::string input;
  // With 2000 requests there is output left to write after the reading end has gone, so the result
  // does not hang on a single early write.
  for (int i = 0; i < 2000; ++i) input += R"({"method":"types"})" "\n";
  RunResult r = runService(input, /*closeOutput=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

// The request is on standard input in all three runs. For --version, the lack of any brace in the
// output shows that it was left unanswered, as each answer is a JSON object.
TEST(Service, VersionAndHelpPrintAndExit) {
  const std::string request = R"({"id":1,"method":"types"})" "\n";
  RunResult v = runService(request, false, {"--version"});
  EXPECT_EQ(v.status, 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix without
  // searching the rest of the output.
  EXPECT_EQ(v.out.rfind("tfhelper ", 0), 0u) << v.out;
  EXPECT_EQ(v.out.find('{'), std::string::npos) << "no request may be answered";
  RunResult h = runService(request, false, {"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("usage: tfhelper"), std::string::npos) << h.out;
  // Any other argument is ignored and the service answers as usual.
  RunResult other = runService(request, false, {"--verbose"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out.rfind(R"({"id":1,"result":[)", 0), 0u) << other.out;
  // Joined, the three error streams are empty only if each one is.
  EXPECT_EQ(v.err + h.err + other.err, "");
}

// roundTrip returns the text in canonical layout, with equals signs lined up, so a=1 above bb
// becomes a  = 1. A missing text counts as empty. In the raw strings \n is a JSON escape of two
// characters, so each request stays on one line.
TEST(Service, TextMethodsWrapTheirText) {
  // A fault in the configuration text has the code parse and keeps the request's id, as the
  // request line itself was sound. The text "a = " has four columns, so the missing expression is
  // placed at the empty range 1,5-5, just past its end.
  runCases({
      {"roundTrip", R"({"id":1,"method":"roundTrip","params":{"text":"a=1\nbb = \"<x>\"\n"}})" "\n",
       R"({"id":1,"result":{"text":"a  = 1\nbb = \"\u003cx\u003e\"\n"}})" "\n"},
      {"roundTrip of nothing", R"({"id":1,"method":"roundTrip"})" "\n", R"({"id":1,"result":{"text":""}})" "\n"},
      {"parse error has code parse", R"({"id":1,"method":"parse","params":{"text":"a = ","filename":"main.tf"}})" "\n",
       R"({"id":1,"error":{"code":"parse","message":"main.tf:1,5-5: Missing expression; The input ends where an expression should start."}})" "\n"},
  });
}

}  // namespace
}  // namespace tfh::e2e
