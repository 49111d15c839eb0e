#include "helper/main/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "helper/core/wide_bytes.h"
#include "helper/main/dispatch.h"
#include "helper/main/serve.h"
#include "tests/support/small_stack.h"

namespace tfh {
namespace {

// The request stays alive to the end of the tests: its texts view its line.
const Request& decodeOk(std::string_view line) {
  static std::deque<Request> kept;
  auto r = decodeRequest(line);
  EXPECT_TRUE(r.ok()) << line << ": " << (r.ok() ? "" : r.error().message);
  kept.push_back(r.ok() ? std::move(r).value() : Request{});
  return kept.back();
}

// A copy of the line's record for method P (P::method must be the line's
// method).
template <class P>
P paramsOf(const Request& r) {
  const P* p = std::get_if<P>(&r.params);
  EXPECT_NE(p, nullptr) << "params of " << r.method << " not decoded as " << P::method;
  return p != nullptr ? *p : P{};
}

// The line with "method":"<method>" put first.
std::string withMethod(std::string_view method, std::string_view line) {
  return "{\"method\":\"" + std::string(method) + "\"," + std::string(line.substr(1));
}

// Each method's record gets the parameters it reads out of the same params.
TEST(DecodeRequest, EveryParam) {
  const std::string line = R"({"id":[1, {"a" : 2}],"params":{
    "text":"a = 1\n","files":[{"name":"main.tf","text":"x"},{"name":"b.tf"}],"filename":"f.tf",
    "addr":{"type":"resource","labels":["aws_instance","web"],"index":2,"block":{"name":"ebs","index":1}},
    "name":"ami","value":{"k":[1.5,true,null,"s"]},"type":"t","parent":"p","from":"f","to":"aws_instance.web",
    "labels":["l1","l2"],"attrs":{"b":1,"a":"x"},"id":"i-123",
    "op":{"op":"connect","addr":"aws_instance.web","block":{"name":"ingress"},"name":"n","value":3,
          "to":"aws_subnet.a","mode":"delete","type":"aws_vpc","file":"main.tf","parent":"aws_vpc.main",
          "kind":"data","version":"1.0","inputs":["a","b"],"create":true,"text":"pasted","after":true,
          "from":"aws_instance.web","attr":"subnet_id","toIndex":-2,"attrs":{"bucket":"b"},
          "state":["aws_instance.web"],"stateUnknown":true}}})";
  const Request& r = decodeOk(withMethod("edit", line));
  EXPECT_EQ(r.id, R"([1,{"a":2}])");
  EXPECT_EQ(r.method, "edit");
  const EditParams& e = paramsOf<EditParams>(r);
  ASSERT_EQ(e.files.size(), 2u);
  EXPECT_EQ(e.files[0], (File{"main.tf", "x"}));
  EXPECT_EQ(e.files[1], (File{"b.tf", ""}));
  const Op& o = e.op;
  EXPECT_EQ(o.op, "connect");
  EXPECT_EQ(o.addr, "aws_instance.web");
  ASSERT_TRUE(o.block.has_value());
  EXPECT_EQ(o.block->name, "ingress");
  EXPECT_EQ(o.block->index, 0);
  EXPECT_EQ(o.name, "n");
  ASSERT_TRUE(o.value.has_value());
  EXPECT_EQ(o.value->asNumber(), 3);
  EXPECT_EQ(o.to, "aws_subnet.a");
  EXPECT_EQ(o.mode, "delete");
  EXPECT_EQ(o.type, "aws_vpc");
  EXPECT_EQ(o.file, "main.tf");
  EXPECT_EQ(o.parent, "aws_vpc.main");
  EXPECT_EQ(o.kind, "data");
  EXPECT_EQ(o.version, "1.0");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(o.create);
  EXPECT_EQ(o.text, "pasted");
  EXPECT_TRUE(o.after);
  EXPECT_EQ(o.from, "aws_instance.web");
  EXPECT_EQ(o.attr, "subnet_id");
  EXPECT_EQ(o.toIndex, -2);
  ASSERT_TRUE(o.attrs.has_value());
  EXPECT_EQ(o.attrs->toJson(), R"({"bucket":"b"})");
  EXPECT_EQ(o.state, (std::vector<std::string>{"aws_instance.web"}));
  EXPECT_TRUE(o.stateUnknown);
  EXPECT_EQ(e.opRaw.rfind(R"({"op":"connect","addr":"aws_instance.web","block":{"name":"ingress"},)", 0), 0u);

  const ParseParams& parse = paramsOf<ParseParams>(decodeOk(withMethod("parse", line)));
  EXPECT_EQ(parse.text, "a = 1\n");
  EXPECT_EQ(parse.filename, "f.tf");
  const SetAttributeParams& p = paramsOf<SetAttributeParams>(decodeOk(withMethod("setAttribute", line)));
  EXPECT_EQ(p.text, "a = 1\n");
  EXPECT_EQ(p.addr.type, "resource");
  EXPECT_EQ(p.addr.labels, (std::vector<std::string>{"aws_instance", "web"}));
  EXPECT_EQ(p.addr.index, 2);
  ASSERT_TRUE(p.addr.block.has_value());
  EXPECT_EQ(p.addr.block->name, "ebs");
  EXPECT_EQ(p.addr.block->index, 1);
  EXPECT_EQ(p.name, "ami");
  ASSERT_TRUE(p.value.has_value());
  EXPECT_EQ(p.value->toJson(), R"({"k":[1.5,true,null,"s"]})");
  const AppendBlockParams& b = paramsOf<AppendBlockParams>(decodeOk(withMethod("appendBlock", line)));
  EXPECT_EQ(b.type, "t");
  EXPECT_EQ(b.labels, (std::vector<std::string>{"l1", "l2"}));
  ASSERT_TRUE(b.attrs.has_value());
  EXPECT_EQ(b.attrs->toJson(), R"({"a":"x","b":1})");
  const PlaceParams& place = paramsOf<PlaceParams>(decodeOk(withMethod("place", line)));
  EXPECT_EQ(place.type, "t");
  EXPECT_EQ(place.parent, "p");
  const LinksParams& links = paramsOf<LinksParams>(decodeOk(withMethod("links", line)));
  EXPECT_EQ(links.from, "f");
  EXPECT_EQ(links.to, "aws_instance.web");
  const AppendImportParams& imp = paramsOf<AppendImportParams>(decodeOk(withMethod("appendImport", line)));
  EXPECT_EQ(imp.to, "aws_instance.web");
  EXPECT_EQ(imp.id, "i-123");
}

TEST(DecodeRequest, AbsentAndNullLeaveFieldsEmpty) {
  const std::string line = R"({"params":{"text":null,"value":null,"attrs":null,
    "labels":null,"files":null,"addr":{"index":null,"block":null},"op":null}})";
  const Request& r = decodeOk(withMethod("setAttribute", line));
  EXPECT_EQ(r.id, "");
  const SetAttributeParams& p = paramsOf<SetAttributeParams>(r);
  EXPECT_EQ(p.text, "");
  EXPECT_FALSE(p.value.has_value());
  EXPECT_FALSE(p.addr.index.has_value());
  EXPECT_FALSE(p.addr.block.has_value());
  const AppendBlockParams& b = paramsOf<AppendBlockParams>(decodeOk(withMethod("appendBlock", line)));
  EXPECT_FALSE(b.attrs.has_value());
  EXPECT_TRUE(b.labels.empty());
  const EditParams& e = paramsOf<EditParams>(decodeOk(withMethod("edit", line)));
  EXPECT_TRUE(e.files.empty());
  EXPECT_EQ(e.op.op, "");

  // No method: no record; a method without parameters: its empty record.
  const Request& empty = decodeOk(R"({})");
  EXPECT_EQ(empty.method, "");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.params));
  EXPECT_TRUE(std::holds_alternative<TypesParams>(decodeOk(R"({"method":"types"})").params));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(decodeOk(R"({"method":"Parse","params":{}})").params));
}

TEST(DecodeRequest, KeyMatching) {
  struct Case {
    const char* line;
    const char* wantName;
  };
  const Case cases[] = {
      {R"({"params":{"NAME":"a"}})", "a"},
      {R"({"params":{"Name":"a","name":"b"}})", "b"},
      {R"({"params":{"name":"b","NaMe":"a"}})", "a"},
      {R"({"PARAMS":{"name":"a"}})", "a"},
      {R"({"params":{"n\u0061me":"esc"}})", "esc"},
      {R"({"params":{"names":"x"}})", ""},
      {"{\"params\":{\"nam\xc3\xa9\":\"x\"}}", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paramsOf<SetAttributeParams>(decodeOk(withMethod("setAttribute", c.line))).name, c.wantName) << c.line;
  }

  // Kelvin sign and long s fold onto k and s, as for any field name.
  EXPECT_TRUE(paramsOf<EditParams>(decodeOk(withMethod("edit", "{\"params\":{\"op\":{\"\xc5\xbftateUn\xe2\x84\xaanown\":true}}}")))
                  .op.stateUnknown);
  // "toIndex" in any case; an exact "id" in params is the import ID.
  EXPECT_EQ(paramsOf<EditParams>(decodeOk(withMethod("edit", R"({"params":{"op":{"TOINDEX":4}}})"))).op.toIndex, 4);
  EXPECT_EQ(paramsOf<AppendImportParams>(decodeOk(withMethod("appendImport", R"({"id":1,"params":{"ID":"x"}})"))).id,
            "x");
  // So is the method's key.
  EXPECT_TRUE(std::holds_alternative<PlaceParams>(decodeOk(R"({"METHOD":"place","params":{}})").params));
}

TEST(DecodeRequest, RepeatedKeys) {
  const std::string params = R"("params":{"labels":["x","y"],"labels":["z"],
     "attrs":{"a":1,"b":2},"attrs":{"b":3},"value":[1],"value":"s","text":"t","text":null})";
  const Request& r = decodeOk(R"({"method":"a","method":"appendBlock",)" + params + "}");
  EXPECT_EQ(r.method, "appendBlock");
  const AppendBlockParams& b = paramsOf<AppendBlockParams>(r);
  EXPECT_EQ(b.labels, (std::vector<std::string>{"z"}));
  // A repeated map adds to the one before, the later member winning.
  EXPECT_EQ(b.attrs->toJson(), R"({"a":1,"b":3})");
  // null leaves a string as it was.
  EXPECT_EQ(b.text, "t");
  EXPECT_EQ(paramsOf<SetAttributeParams>(decodeOk(R"({"method":"setAttribute",)" + params + "}")).value->toJson(),
            R"("s")");
  // Objects in a value keep their last repeated member.
  EXPECT_EQ(paramsOf<SetAttributeParams>(decodeOk(R"({"method":"setAttribute","params":{"value":{"a":1,"a":2}}})"))
                .value->toJson(),
            R"({"a":2})");
}

// "method" may stand after "params", or change between two "params"
// objects (which add up, the later members winning): the params are read
// into the record of the method that is last named.
TEST(DecodeRequest, MethodAfterParams) {
  struct Case {
    const char* line;
    const char* wantText;
    const char* wantName;
  };
  const Case cases[] = {
      {R"({"params":{"text":"t","name":"n"},"method":"setAttribute"})", "t", "n"},
      {R"({"method":"parse","params":{"text":"t","name":"n"},"method":"setAttribute"})", "t", "n"},
      {R"({"method":"x","params":{"text":"t"},"method":"setAttribute","params":{"name":"n"}})", "t", "n"},
      {R"({"params":{"text":"t","name":"a"},"params":{"NAME":"n"},"method":"setAttribute"})", "t", "n"},
      {R"({"params":{"text":"t"},"method":"setAttribute","params":null,"method":"setAttribute"})", "t", ""},
  };
  for (const auto& c : cases) {
    const SetAttributeParams& p = paramsOf<SetAttributeParams>(decodeOk(c.line));
    EXPECT_EQ(p.text, c.wantText) << c.line;
    EXPECT_EQ(p.name, c.wantName) << c.line;
  }
  // However often the method changes, each params object is read at most
  // twice (a line of 20,000 changes would take minutes to read otherwise).
  std::string line = "{";
  for (int i = 0; i < 20000; ++i) line += R"("method":"parse","params":{"text":"t"},"method":"roundTrip",)";
  line += R"("params":{"TEXT":"u"}})";
  EXPECT_EQ(paramsOf<RoundTripParams>(decodeOk(line)).text, "u");

  // The method named last, even when it has no parameters or is unknown.
  EXPECT_TRUE(std::holds_alternative<TypesParams>(decodeOk(R"({"params":{"text":"t"},"method":"types"})").params));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      decodeOk(R"({"method":"parse","params":{"text":"t"},"method":"nothing"})").params));
}

// A parameter's value is checked against its kind whatever the method, so
// a line fails the same way under every method name, known or not.
TEST(DecodeRequest, WrongKindsFailUnderEveryMethod) {
  const char* const params[] = {
      R"({"text":1})",
      R"({"filename":[]})",
      R"({"files":{}})",
      R"({"files":[{"name":"a","text":true}]})",
      R"({"addr":{"labels":[1]}})",
      R"({"addr":{"block":{"index":"x"}}})",
      R"({"name":1,"text":2})",
      R"({"value":[1,}})",
      R"({"attrs":[]})",
      R"({"labels":"x"})",
      R"({"op":{"create":1}})",
      R"({"op":{"block":{"name":2}}})",
      R"({"op":{"toIndex":1.5}})",
      R"({"op":{"attrs":"x"}})",
      R"({"id":false,"to":1})",
      R"({"parent":{},"from":1})",
      R"({"unknown":1,"type":0})",
  };
  const char* const methods[] = {"parse",      "roundTrip", "setAttribute", "removeAttribute", "appendBlock",
                                 "appendImport", "graph",   "hasBackend",   "types",           "links",
                                 "place",      "blockAttrs", "env",         "edit",            "",
                                 "nothing"};
  for (const char* p : params) {
    std::string want;
    for (const char* m : methods) {
      for (bool after : {false, true}) {
        std::string line = after ? std::string(R"({"params":)") + p + R"(,"method":")" + m + "\"}"
                                 : std::string(R"({"method":")") + m + R"(","params":)" + p + "}";
        auto r = decodeRequest(line);
        ASSERT_FALSE(r.ok()) << line;
        // The offsets differ with the method's length and place; the rest must not.
        std::string msg = r.error().message.substr(0, r.error().message.rfind(" at offset "));
        if (want.empty()) want = msg;
        EXPECT_EQ(msg, want) << line;
      }
    }
  }
  auto r = decodeRequest(R"({"method":"types","params":{"op":{"block":{"index":"x"}}}})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "cannot decode a string into index (want an integer) at offset 51");
  r = decodeRequest(R"({"method":"graph","params":{"files":[{"name":1}]}})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "cannot decode a number into params.files[].name (want a string) at offset 45");
}

TEST(DecodeRequest, StringsAndNumbers) {
  struct Case {
    const char* value;
    const char* want;  // re-encoded
  };
  const Case cases[] = {
      {R"("\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\")", "\"é😀/\\u0008\\u000c\\n\\r\\t\\\"\\\\\""},
      {R"("\ud800x")", "\"\xef\xbf\xbdx\""},           // lone high surrogate
      {R"("\udc00")", "\"\xef\xbf\xbd\""},             // lone low surrogate
      {R"("\ud800\u0041")", "\"\xef\xbf\xbd" "A\""},   // high surrogate, no pair
      {"-0", "-0"},
      {"1E2", "100"},
      {"1.25e-3", "0.00125"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"0.0000000000000000000000000000000000001e-300", "0"},
  };
  for (const auto& c : cases) {
    std::string line = std::string(R"({"method":"setAttribute","params":{"value":)") + c.value + "}}";
    const SetAttributeParams& p = paramsOf<SetAttributeParams>(decodeOk(line));
    ASSERT_TRUE(p.value.has_value()) << c.value;
    EXPECT_EQ(p.value->toJson(), c.want) << c.value;
  }
  const char* bad[] = {"1.", ".5", "+1", "1e", "01", "-", "NaN", "Infinity", "1e309", "-1e400x", "tru", "nul"};
  for (const char* b : bad) {
    std::string line = std::string(R"({"params":{"value":)") + b + "}}";
    auto r = decodeRequest(line);
    ASSERT_FALSE(r.ok()) << b;
    EXPECT_EQ(errCode(r.error()), "bad_request");
  }
}

// Random string texts and their JSON encodings, using every way of writing
// a character: as is, as a one-letter escape, as a \u escape in either
// case (a surrogate pair past the BMP), plus lone surrogates and runs of
// backslashes. Long enough to cross the decoder's 64-byte blocks anywhere.
class TextGen {
 public:
  explicit TextGen(unsigned seed) : rng_(seed) {}

  // {encoded JSON string with quotes, decoded text}
  std::pair<std::string, std::string> make(size_t approxLen) {
    std::string enc = "\"", dec;
    while (dec.size() < approxLen) piece(enc, dec);
    enc += '"';
    return {enc, dec};
  }

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  void hex4(std::string& enc, unsigned v) {
    const char* digits = below(2) ? "0123456789abcdef" : "0123456789ABCDEF";
    enc += "\\u";
    for (int s = 12; s >= 0; s -= 4) enc += digits[(v >> s) & 15];
  }

  void piece(std::string& enc, std::string& dec) {
    static const char* const kWords[] = {"resource", " ", "= ", "aws_vpc", "${var.x}", "{", "}", "#", "a"};
    switch (below(12)) {
      case 0:
      case 1:
      case 2: {  // plain words, several times as likely as the rest
        std::string w = kWords[below(std::size(kWords))];
        enc += w;
        dec += w;
        break;
      }
      case 3: {  // characters that have a one-letter escape
        static const char kChars[] = {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'};
        static const char kLetters[] = {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'};
        size_t i = below(8);
        if (i == 2 && below(2)) {
          enc += '/';
        } else {
          enc += '\\';
          enc += kLetters[i];
        }
        dec += kChars[i];
        break;
      }
      case 4: {  // a run of backslashes, sometimes before a quote
        size_t n = 1 + below(5);
        for (size_t i = 0; i < n; ++i) enc += "\\\\";
        dec.append(n, '\\');
        if (below(2)) {
          enc += "\\\"";
          dec += '"';
        }
        break;
      }
      case 5: {  // any ASCII character as a \u escape, controls included
        unsigned c = static_cast<unsigned>(below(0x80));
        hex4(enc, c);
        dec += static_cast<char>(c);
        break;
      }
      case 6: {  // two- and three-byte characters, as is or escaped
        static const std::pair<unsigned, const char*> kChars[] = {
            {0xE9, "\xc3\xa9"}, {0x20AC, "\xe2\x82\xac"}, {0x2028, "\xe2\x80\xa8"}, {0x3C, "<"}};
        const auto& c = kChars[below(std::size(kChars))];
        if (below(2)) hex4(enc, c.first);
        else enc += c.second;
        dec += c.second;
        break;
      }
      case 7: {  // past the BMP: as is or as a surrogate pair
        if (below(2)) {
          hex4(enc, 0xD83D);
          hex4(enc, 0xDE00);
        } else {
          enc += "\xf0\x9f\x98\x80";
        }
        dec += "\xf0\x9f\x98\x80";
        break;
      }
      case 8: {  // lone surrogates read as U+FFFD (never just before a low one)
        static const char* const kLone[] = {"\\ud800-", "\\udc00", "\\uDBFF\\u0041", "\\ud800\\ud800-"};
        static const char* const kDec[] = {"\xef\xbf\xbd-", "\xef\xbf\xbd", "\xef\xbf\xbd" "A",
                                           "\xef\xbf\xbd\xef\xbf\xbd-"};
        size_t i = below(4);
        enc += kLone[i];
        dec += kDec[i];
        break;
      }
      default: {  // a longer plain stretch, so some blocks have no escape
        std::string w(below(90), 'x');
        enc += w;
        dec += w;
        break;
      }
    }
  }

  std::mt19937 rng_;
};

void decodesExactly(uint32_t seed) {
  TextGen gen(seed);
  for (int round = 0; round < 400; ++round) {
    auto [enc, dec] = gen.make(gen.below(700));
    // Padding before the string moves it against the block boundaries.
    std::string pad(gen.below(70), 'p');
    std::string line = R"({"method":"setAttribute","params":{"pad":")" + pad + R"(","text":)" + enc + R"(,"name":"n"}})";
    const SetAttributeParams& p = paramsOf<SetAttributeParams>(decodeOk(line));
    ASSERT_EQ(p.text, dec) << line;
    EXPECT_EQ(p.name, "n");
    // A string that ends the line, as a file text and as a free-form value.
    auto [enc2, dec2] = gen.make(gen.below(300));
    const GraphParams& f = paramsOf<GraphParams>(decodeOk(R"({"method":"graph","params":{"files":[{"name":"a.tf","text":)" +
                                                          enc + R"(},{"text":)" + enc2 + "}]}}"));
    ASSERT_EQ(f.files.size(), 2u);
    EXPECT_EQ(f.files[0].text, dec);
    EXPECT_EQ(f.files[1].text, dec2);
    // A text read twice (params before the method that reads them) is, the
    // second time, the one decoded in place the first time; of repeated
    // texts the last wins.
    const RoundTripParams& t = paramsOf<RoundTripParams>(
        decodeOk(R"({"params":{"text":)" + enc + R"(,"Text":)" + enc2 + R"(,"pad":)" + enc + R"(},"method":"roundTrip"})"));
    EXPECT_EQ(t.text, dec2);
    const ParseParams& t2 = paramsOf<ParseParams>(decodeOk(R"({"method":"roundTrip","params":{"text":)" + enc2 +
                                                          R"(,"text":)" + enc + R"(,"text":null},"method":"parse"})"));
    EXPECT_EQ(t2.text, dec);
    auto v = decodeJson("[" + enc + "," + enc2 + "]");
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(v->asList().size(), 2u);
    EXPECT_EQ(v->asList()[0].asString(), dec);
    EXPECT_EQ(v->asList()[1].asString(), dec2);
  }
}

TEST(DecodeRequest, LongStringsDecodeExactly) {
  // With the processor's 64-byte registers and without them (the same on a
  // processor that has none).
  const bool wide = setWideBytes(false);
  decodesExactly(20240611);
  setWideBytes(wide);
  decodesExactly(20240612);
  TextGen gen(20240613);
  // Keys with escapes beside long values, the last repeat winning.
  auto [enc, dec] = gen.make(500);
  const SetAttributeParams& p = paramsOf<SetAttributeParams>(decodeOk(
      R"({"method":"setAttribute","params":{"t\u0065xt":)" + enc + R"(,"n\u0061me":)" + enc + R"(,"TEXT":"last"}})"));
  EXPECT_EQ(p.text, "last");
  EXPECT_EQ(p.name, dec);
}

TEST(DecodeRequest, FileTextsLieInTheLine) {
  // The files of every file-set method are decoded where they stand in the
  // line (escapes replaced over their own bytes), not copied out of it.
  for (std::string_view method : {"graph", "env", "hasBackend", "edit"}) {
    std::string line = "{\"method\":\"" + std::string(method) +
                       R"(","params":{"files":[{"name":"a\u002etf","text":"x = \"1\"\n"},{"name":"b.tf","text":"y"}]}})";
    auto r = decodeRequestInPlace(std::span<char>(line.data(), line.size()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    const std::vector<File>& files = std::visit(
        [](const auto& p) -> const std::vector<File>& {
          static const std::vector<File> none;
          if constexpr (requires { p.files; }) return p.files;
          else return none;
        },
        r->params);
    ASSERT_EQ(files.size(), 2u) << method;
    EXPECT_EQ(files[0], (File{"a.tf", "x = \"1\"\n"})) << method;
    EXPECT_EQ(files[1], (File{"b.tf", "y"})) << method;
    for (const File& f : files) {
      for (std::string_view v : {f.name, f.text}) {
        EXPECT_TRUE(v.data() >= line.data() && v.data() + v.size() <= line.data() + line.size()) << method << ": " << v;
      }
    }
  }
}

TEST(DecodeRequest, FaultsInLongStringsPointAtTheFault) {
  struct Case {
    const char* bad;      // written into the string after the prefix
    size_t at;            // offset of the fault within bad
    const char* message;  // before " at offset N"
  };
  const Case cases[] = {
      {"\x01", 0, "invalid character byte 0x01 in string literal"},
      {"\x1f", 0, "invalid character byte 0x1f in string literal"},
      {"\\x", 1, "invalid character 'x' in string escape code"},
      {"\\\n", 1, "invalid character byte 0x0a in string escape code"},
      {"\\\xc3\xa9", 1, "invalid character byte 0xc3 in string escape code"},
      {"\\\xee\x80\x80", 1, "invalid character byte 0xee in string escape code"},
      {"\\u12G4", 4, "invalid character 'G' in \\u hexadecimal character escape"},
      {"\\u12\"", 4, "invalid character '\"' in \\u hexadecimal character escape"},
      {"\\ud800\\u12", 10, "invalid character '\"' in \\u hexadecimal character escape"},
  };
  // With the processor's 64-byte registers and without them.
  const bool wide = setWideBytes(false);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) setWideBytes(wide);
    // Prefixes of every length across two blocks, escapes included.
    const std::string unit = R"(ab\"c\\d\n)";
    for (size_t len = 0; len < 140; ++len) {
      std::string prefix;
      while (prefix.size() < len) prefix += unit;
      prefix.resize(len);
      // Do not cut an escape in two.
      size_t slashes = 0;
      while (slashes < prefix.size() && prefix[prefix.size() - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 1) prefix.pop_back();
      const std::string head = R"({"params":{"text":")" + prefix;
      for (const auto& c : cases) {
        std::string line = head + c.bad + "\"" + std::string(200, 'z') + "\"}}";
        auto r = decodeRequest(line);
        ASSERT_FALSE(r.ok()) << line;
        EXPECT_EQ(r.error().message, std::string(c.message) + " at offset " + std::to_string(head.size() + c.at))
            << line;
      }
      // Cut off inside the string, or just after a backslash.
      for (const char* tail : {"", "\\"}) {
        std::string line = head + std::string(len, 'y') + tail;
        auto r = decodeRequest(line);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "unexpected end of input in string at offset " + std::to_string(line.size()));
      }
    }
  }
  // Invalid UTF-8 anywhere in a long line is reported as such.
  std::string line = R"({"params":{"text":")" + std::string(300, 'a') + "\xc3(" + std::string(300, 'b') + "\"}}";
  auto r = decodeRequest(line);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "invalid UTF-8 in request line");
}

TEST(DecodeJson, FreeFormDocuments) {
  auto v = decodeJson(R"( {"b":[1,{"c":null}],"a":false} )");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->toJson(), R"({"a":false,"b":[1,{"c":null}]})");
  EXPECT_FALSE(decodeJson("").ok());
  EXPECT_FALSE(decodeJson(std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']')).ok());
  EXPECT_TRUE(decodeJson(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')).ok());
}

// Values as deep as allowed, read or skipped, fit in a 1 MB stack.
TEST(DecodeRequest, DeepLinesOnASmallStack) {
  auto line = [](const char* key, int levels) {
    return std::string(R"({"method":"setAttribute","params":{")") + key + "\":" +
           std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']') + "}}";
  };
  testsupport::onSmallStack([&] {
    for (const char* key : {"value", "unknown"}) {
      EXPECT_TRUE(decodeRequest(line(key, kMaxDepth - 2)).ok()) << key;
      auto r = decodeRequest(line(key, kMaxDepth - 1));
      ASSERT_FALSE(r.ok()) << key;
      EXPECT_NE(r.error().message.find("nesting deeper than 1000 levels"), std::string::npos) << key;
    }
    // A value of the wrong kind is checked to its end before it is refused.
    auto r = decodeRequest(line("labels", kMaxDepth - 2));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "cannot decode an array into params.labels (want a string) at offset 45");
  });
}

TEST(Dispatch, GuardTurnsExceptionsIntoInternalErrors) {
  struct Case {
    Handler h;
    const char* want;
  };
  const Case cases[] = {
      {[](const MethodParams&, JsonWriter& w) -> Status {
         w.beginArray();  // a partial answer, dropped with the failure
         throw std::runtime_error("boom");
       },
       "internal error: boom"},
      {[](const MethodParams&, JsonWriter&) -> Status { throw 42; }, "internal error: unknown failure"},
      // The library's own exception, whatever its text.
      {[](const MethodParams&, JsonWriter& w) -> Status {
         w.string(std::string_view("x").substr(5));
         return {};
       },
       nullptr},
  };
  for (const auto& c : cases) {
    JsonWriter w;
    w.beginObject();
    w.key("id");
    w.integer(1);
    Status r = guarded(c.h, MethodParams{}, w);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(errCode(r.error()), "internal");
    if (c.want != nullptr) {
      EXPECT_EQ(r.error().message, c.want);
    } else {
      EXPECT_EQ(r.error().message.rfind("internal error: ", 0), 0u);
      EXPECT_GT(r.error().message.size(), 16u);
    }
    // What the handler wrote is gone, and the writer goes on after the id.
    w.key("x");
    w.null();
    w.endObject();
    EXPECT_EQ(w.take(), R"({"id":1,"x":null})");
  }
  JsonWriter w;
  Status ok = guarded(
      [](const MethodParams&, JsonWriter& w) -> Status {
        w.boolean(true);
        return {};
      },
      MethodParams{}, w);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(w.take(), "true");
}

TEST(Dispatch, EditResultKeysSorted) {
  EditResult r;
  r.files = {{"main.tf", "a <b>\n"}};
  r.extra = {{"unresolved", R"([{"file":"a.tf","line":3}])"}, {"addr", R"("aws_vpc.main")"}, {"moved", "true"}};
  EXPECT_EQ(editResultJson(r),
            R"({"addr":"aws_vpc.main","files":[{"name":"main.tf","text":"a \u003cb\u003e\n"}],)"
            R"("moved":true,"unresolved":[{"file":"a.tf","line":3}]})");
  EXPECT_EQ(editResultJson(EditResult{}), R"({"files":[]})");
}

// Hands its input on in pieces of the sizes given, in turn.
class ChunkedReader : public Reader {
 public:
  ChunkedReader(std::string_view data, std::vector<size_t> sizes) : data_(data), sizes_(std::move(sizes)) {}
  Result<size_t> read(char* buf, size_t n) override {
    size_t k = std::min({n, data_.size() - pos_, sizes_[turn_++ % sizes_.size()]});
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string_view data_;
  std::vector<size_t> sizes_;
  size_t pos_ = 0, turn_ = 0;
};

TEST(Serve, InMemoryLoop) {
  initTables();
  // Lines longer than the read buffer (two in a row longer than the buffer
  // kept between lines), lines with escapes decoded in place, blank lines, CRLF,
  // and a final line without line end; whatever pieces the input comes in,
  // the answers are those of each line alone.
  const std::string text = "a = \"x\"\n# \u00e9\n";
  std::string escaped;
  JsonWriter::appendString(escaped, text);
  // Lines of the huge text: a comment each, escapes in every line.
  std::string note;
  JsonWriter::appendString(note, "# \"x\"\t\u00e9\n");
  std::string big = R"({"id":1,"method":"roundTrip","params":{"text":")" + std::string(10000, '#') + R"("}})";
  std::string huge = R"({"id":3,"method":"roundTrip","params":{"text":)";
  huge += escaped.substr(0, escaped.size() - 1);
  for (int i = 0; i < 120000; ++i) huge += note.substr(1, note.size() - 2);
  huge += R"("}})";
  const std::vector<std::string> lines = {big, "", R"({"id":2,"method":"roundTrip","params":{"text":)" + escaped + "}}\r",
                                          huge, huge, "\r", R"({"id":4,"method":"place"})"};
  std::string input, want;
  for (size_t i = 0; i < lines.size(); ++i) {
    input += lines[i];
    if (i + 1 < lines.size()) input += '\n';
    if (lines[i].find_first_not_of('\r') != std::string::npos) respond(lines[i], want);
  }
  for (const std::vector<size_t>& sizes : std::vector<std::vector<size_t>>{{size_t(1) << 30}, {1, 7, 4096}, {65535, 3}}) {
    ChunkedReader in(input, sizes);
    StringWriter out;
    ASSERT_TRUE(serve(in, out).ok());
    EXPECT_TRUE(out.out == want) << "pieces of " << sizes[0];
  }
  EXPECT_NE(want.find(R"({"id":3,"result":{"text":"a = \"x\"\n# é\n# \"x\"\t)"), std::string::npos);
  EXPECT_NE(want.find(R"({"id":4,"result":null})" "\n"), std::string::npos);
}

class FailingReader : public Reader {
 public:
  Result<size_t> read(char* buf, size_t n) override {
    if (calls_++ == 0) {
      std::string_view s = R"({"id":1,"method":"place"})";
      std::memcpy(buf, s.data(), s.size());
      return s.size();
    }
    return plainError("read failed");
  }

 private:
  int calls_ = 0;
};

TEST(Serve, ReadErrorAnswersPendingLineThenFails) {
  FailingReader in;
  StringWriter out;
  Status s = serve(in, out);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(out.out, R"({"id":1,"result":null})" "\n");
}

}  // namespace
}  // namespace tfh
