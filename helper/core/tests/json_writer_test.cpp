#include "helper/core/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "helper/core/json_value.h"
#include "helper/core/wide_bytes.h"

namespace tfh {
namespace {

std::string enc(std::string_view s) {
  std::string out;
  JsonWriter::appendString(out, s);
  return out;
}

std::string num(double d) {
  std::string out;
  JsonWriter::appendNumber(out, d);
  return out;
}

TEST(JsonWriterString, Escapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"x\u2028y\u2029z", R"("x\u2028y\u2029z")"},
      {"\u2027\u202a", "\"\u2027\u202a\""},  // neighbours pass through
      {"é€😀", "\"é€😀\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(enc(c.in), c.want) << c.in;
}

TEST(JsonWriterString, InvalidUtf8BytePerByte) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::string R = "\\ufffd";
  const Case cases[] = {
      {"stray continuation", "a\x80" "b", "\"a" + R + "b\""},
      {"two stray continuations", "\x80\xbf", "\"" + R + R + "\""},
      {"lone lead at end", "a\xc3", "\"a" + R + "\""},
      {"C0 overlong", "\xc0\xaf", "\"" + R + R + "\""},
      {"C1 overlong", "\xc1\xbf", "\"" + R + R + "\""},
      {"E0 overlong", "\xe0\x80\xaf", "\"" + R + R + R + "\""},
      {"surrogate", "\xed\xa0\x80", "\"" + R + R + R + "\""},
      {"truncated three-byte", "\xe2\x82" "a", "\"" + R + R + "a\""},
      {"truncated at end", "\xe2\x82", "\"" + R + R + "\""},
      {"F0 overlong", "\xf0\x80\x80\x80", "\"" + R + R + R + R + "\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"" + R + R + R + R + "\""},
      {"F5 lead", "\xf5\x80", "\"" + R + R + "\""},
      {"FF", "\xff", "\"" + R + "\""},
      {"valid after invalid", "\xff\xc3\xa9", "\"" + R + "\xc3\xa9\""},
      {"largest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      {"truncated before separator", "\xe2\xe2\x80\xa8", "\"" + R + "\\u2028\""},
  };
  for (const auto& c : cases) EXPECT_EQ(enc(c.in), c.want) << c.name;
}

// The escaping as the header states it, one code point at a time: the
// oracle for the block-at-a-time escaper.
std::string oracle(std::string_view in) {
  std::string out = "\"";
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    if (c < 0x80) {
      const char* esc = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r"
                      : c == '\t' ? "\\t" : c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : c == '&' ? "\\u0026"
                      : nullptr;
      if (esc != nullptr) {
        out += esc;
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // Decode one sequence and check it against the code point ranges.
    size_t len = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    uint32_t cp = len == 4 ? c & 7 : len == 3 ? c & 15 : c & 31;
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (s[i + k] & 0xC0) == 0x80;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= least[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      out += "\\ufffd";
      ++i;
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
      i += len;
    } else {
      out.append(in.substr(i, len));
      i += len;
    }
  }
  return out + "\"";
}

void blocksMatchTheOracle();

TEST(JsonWriterString, BlocksMatchTheOracle) {
  // With the processor's 64-byte registers and without them (the same on a
  // processor that has none).
  const bool wide = setWideBytes(false);
  blocksMatchTheOracle();
  setWideBytes(wide);
  blocksMatchTheOracle();
}

void blocksMatchTheOracle() {
  // Every special byte or sequence at every position of plain texts around
  // the block sizes, alone and in pairs, then random bytes.
  const std::string specials[] = {"\"", "\\", "<", ">", "&", "\n", "\x01", "\x1f", "\x7f", "\xc3\xa9",
                                  "\xe2\x80\xa8", "\xe2\x80\xa9", "\xf0\x9f\x98\x80", "\xff", "\x80",
                                  "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  auto check = [](const std::string& in) {
    // Through the static encoder and through a writer with text before.
    ASSERT_EQ(enc(in), oracle(in)) << testing::PrintToString(in);
    JsonWriter w;
    w.beginArray();
    w.integer(1);
    w.string(in);
    w.endArray();
    ASSERT_EQ(w.take(), "[1," + oracle(in) + "]") << testing::PrintToString(in);
  };
  for (size_t len : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 127, 128, 129, 191, 192}) {
    for (size_t at = 0; at <= len; ++at) {
      for (const auto& sp : specials) {
        std::string t(len, 'a');
        check(t.substr(0, at) + sp + t.substr(at));
        check(t.substr(0, at) + sp + sp + t.substr(at));
      }
    }
  }
  std::mt19937 rng(17);
  const char alphabet[] = "ab \"\\<>&\n\t\x01\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string t(rng() % 600, 'x');
    const bool sparse = round % 2 == 0;
    for (char& c : t) {
      if (sparse && rng() % 8 != 0) continue;
      c = round % 3 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)];
    }
    check(t);
  }
}

TEST(JsonWriterString, LongTextsGrowTheBuffer) {
  // Longer than the writer's growth window, escapes dense and sparse, and
  // many strings in one answer.
  std::string dense, plain(300000, 'q');
  for (int i = 0; i < 40000; ++i) dense += "k = \"v<\xe2\x80\xa8>\"\n\x02\xff";
  EXPECT_EQ(enc(dense), oracle(dense));
  EXPECT_EQ(enc(plain), oracle(plain));
  JsonWriter w;
  std::string want = "[";
  w.beginArray();
  for (int i = 0; i < 5000; ++i) {
    const std::string t = std::to_string(i) + "\"&" + std::string(static_cast<size_t>(i % 40), 'z');
    w.string(t);
    want += (i ? "," : "") + oracle(t);
  }
  w.endArray();
  EXPECT_EQ(w.take(), want + "]");
}

TEST(JsonWriter, ContinuesAfterTextAndRewinds) {
  JsonWriter w = JsonWriter::after("head:");
  w.beginObject();
  w.key("id");
  w.integer(7);
  const JsonWriter::Mark m = w.mark();
  w.key("result");
  w.beginArray();
  w.string(std::string(5000, 'x'));
  w.rewind(m);  // a failed answer is dropped, growth and all
  w.key(std::string("a<b"));  // a key known at run time is escaped
  w.boolean(false);
  w.endObject();
  w.bytes("\n");
  JsonWriter moved = std::move(w);
  moved.null();  // a value after the bytes gets no comma either
  EXPECT_EQ(moved.take(), "head:{\"id\":7,\"a\\u003cb\":false}\nnull");
  JsonWriter reused(moved.take());
  reused.integer(-9223372036854775807 - 1);
  EXPECT_EQ(reused.take(), "-9223372036854775808");
}

TEST(JsonWriter, LargeAnswersInPieces) {
  // An answer past a piece's size is kept in several pieces; joined they
  // are what one string would hold, and a rewind into an earlier piece
  // drops the later ones.
  const std::string chunk(100000, 'y');
  JsonWriter w;
  std::string want = "[";
  w.beginArray();
  JsonWriter::Mark early{};
  size_t earlyBytes = 0;
  for (int i = 0; i < 40; ++i) {
    if (i == 5) {
      early = w.mark();
      earlyBytes = want.size();
    }
    w.string(chunk);
    w.integer(i);
    want += (i ? "," : "") + oracle(chunk) + "," + std::to_string(i);
  }
  const auto pieces = w.pieces();
  EXPECT_GT(pieces.size(), 2u);
  std::string joined;
  for (std::string_view p : pieces) joined += p;
  EXPECT_EQ(joined + "]", want + "]");
  EXPECT_EQ(w.size(), joined.size());
  // The text so far as one string; the writer goes on after it.
  EXPECT_EQ(w.out(), joined);
  w.rewind(early);
  w.null();
  w.endArray();
  EXPECT_EQ(w.pieces().size(), 1u);
  EXPECT_EQ(w.take(), want.substr(0, earlyBytes) + ",null]");
}

// The writer's pieces joined.
std::string joinedPieces(const JsonWriter& w) {
  std::string all;
  for (std::string_view p : w.pieces()) all += p;
  return all;
}

// Whether some piece is `run` where it lies (handed on, not copied).
bool handedOnInPlace(const JsonWriter& w, std::string_view run) {
  for (std::string_view p : w.pieces())
    if (p.data() == run.data() && p.size() == run.size()) return true;
  return false;
}

TEST(JsonWriter, FirstPieceGivenOrAllocated) {
  // A writer given a string writes into its room and hands it back; one
  // given none allocates its first piece. Either way a rewind into the first
  // piece from later ones, a clear and the next answer read the same.
  std::string given;
  given.reserve(4096);
  for (const bool withString : {true, false}) {
    SCOPED_TRACE(withString);
    JsonWriter w = withString ? JsonWriter(std::move(given)) : JsonWriter();
    w.beginArray();
    w.integer(1);
    const JsonWriter::Mark m = w.mark();
    for (int i = 0; i < 30; ++i) w.string(std::string(100000, 'z'));
    EXPECT_GT(w.pieces().size(), 1u);
    w.rewind(m);
    w.boolean(true);
    w.endArray();
    EXPECT_EQ(joinedPieces(w), "[1,true]");
    w.clear(size_t(1) << 21);
    w.string(std::string(300, 'q'));
    EXPECT_EQ(w.take(), '"' + std::string(300, 'q') + '"');
  }
  std::string reused;
  reused.reserve(4096);
  const char* room = reused.data();
  JsonWriter w(std::move(reused));
  w.integer(42);
  const std::string out = w.take();
  EXPECT_EQ(out, "42");
  EXPECT_EQ(out.data(), room);  // handed over whole, not copied
}

TEST(JsonWriterBorrowed, RunsOfAHeldWriterComeOutInPlaceAndInOrder) {
  // Text encoded by another writer (in pieces of its own) goes into the
  // answer without being copied: the runs are handed on where they lie,
  // the writer's own bytes between them; a short run is copied.
  JsonWriter encoded;
  for (int i = 0; i < 3000; ++i) encoded.bytes(std::string(1000, static_cast<char>('a' + i % 26)));
  JsonWriter w;
  const JsonWriter& text = w.hold(std::move(encoded));
  const std::vector<std::string_view> held = text.pieces();
  ASSERT_GT(held.size(), 3u);
  const std::string_view first = held[0].substr(900, 200), second = held[1].substr(0, 300);
  const std::string_view shortRun = held[1].substr(300, 10), last = held[2].substr(100, 5000);
  w.beginArray();
  w.rawBorrowed(first);
  w.rawBorrowed(second);  // a value after a value: its comma is the writer's own
  w.integer(1);
  w.bytes(":");
  w.bytesBorrowed(shortRun);
  w.rawBorrowed(last);  // after bytes, no comma is owed
  w.endArray();
  const std::string want =
      "[" + std::string(first) + "," + std::string(second) + ",1:" + std::string(shortRun) + std::string(last) + "]";
  EXPECT_EQ(w.size(), want.size());
  EXPECT_EQ(joinedPieces(w), want);
  EXPECT_TRUE(handedOnInPlace(w, first));
  EXPECT_TRUE(handedOnInPlace(w, second));
  EXPECT_TRUE(handedOnInPlace(w, last));
  EXPECT_FALSE(handedOnInPlace(w, shortRun));
  EXPECT_EQ(w.pieces().size(), 7u);  // [ first , second ,1:... , last ]
  EXPECT_EQ(w.out(), want);  // joined into the writer's own string, which goes on after it
  w.bytes("\n");
  EXPECT_EQ(w.take(), want + "\n");
  // Cleared, the writer lets the held text go and starts plain again.
  const std::string big(JsonWriter::kPiece, 'b');
  w.bytesBorrowed(w.hold(JsonWriter::after(big)).pieces().front());
  w.clear(0);
  w.null();
  EXPECT_EQ(w.pieces().size(), 1u);
  EXPECT_EQ(w.take(), "null");
}

TEST(JsonWriterBorrowed, PiecesInBatchesAreThePiecesInOrder) {
  // Own pieces past kPiece with borrowed runs between them, and an empty
  // writer (one empty piece): handed on in batches of any size, the pieces
  // are those of the whole list, and a refused batch stops the rest.
  JsonWriter encoded;
  for (int i = 0; i < 400; ++i) encoded.bytes(std::string(1000, static_cast<char>('a' + i % 26)));
  JsonWriter w;
  const std::string_view text = w.hold(std::move(encoded)).pieces().front();
  w.beginArray();
  for (int i = 0; i < 3000; ++i) {
    w.string(std::string(500, 'x'));
    if (i % 7 == 0) w.rawBorrowed(text.substr(static_cast<size_t>(i) % 200, 100));
  }
  w.endArray();
  JsonWriter empty;
  for (const JsonWriter* writer : {static_cast<const JsonWriter*>(&w), static_cast<const JsonWriter*>(&empty)}) {
    const std::vector<std::string_view> whole = writer->pieces();
    for (size_t batch : {size_t(0), size_t(1), size_t(7), whole.size(), size_t(1) << 20}) {
      std::vector<std::string_view> got, room;
      size_t calls = 0;
      EXPECT_TRUE(writer->pieces(room, batch, [&](const std::vector<std::string_view>& b) {
        ++calls;
        EXPECT_LE(b.size(), std::max<size_t>(batch, 1));
        got.insert(got.end(), b.begin(), b.end());
        return true;
      }));
      EXPECT_EQ(got, whole) << "batches of " << batch;
      EXPECT_EQ(calls, (whole.size() + std::max<size_t>(batch, 1) - 1) / std::max<size_t>(batch, 1));
    }
    size_t calls = 0;
    std::vector<std::string_view> room;
    EXPECT_FALSE(writer->pieces(room, 2, [&](const std::vector<std::string_view>&) { return ++calls > 1; }));
    EXPECT_EQ(calls, 1u);
  }
  EXPECT_GT(w.pieces().size(), 800u);
}

TEST(JsonWriterBorrowed, RewindsAroundBorrowedRunsInLargeAnswers) {
  // Own bytes past several pieces, borrowed runs among them, and rewinds
  // to marks before a run, inside one and in an earlier own piece: the
  // pieces always join to what a plain string would hold.
  JsonWriter src;
  std::mt19937 rng(12);
  std::string source;
  for (int i = 0; i < 200000; ++i) source += static_cast<char>('a' + rng() % 26);
  src.bytes(source);
  JsonWriter w;
  const std::string_view text = w.hold(std::move(src)).pieces().front();
  ASSERT_EQ(text, source);
  std::string want;
  std::vector<std::pair<JsonWriter::Mark, size_t>> marks;  // with the length of `want` there
  for (int step = 0; step < 6000; ++step) {
    const unsigned what = rng() % 16;
    if (what < 6) {
      const std::string own(rng() % 4000, static_cast<char>('A' + step % 26));
      w.bytes(own);
      want += own;
    } else if (what < 12) {
      const size_t at = rng() % source.size();
      const std::string_view run = text.substr(at, rng() % 400);
      w.bytesBorrowed(run);
      want += run;
    } else if (what < 14) {
      marks.emplace_back(w.mark(), want.size());
    } else if (!marks.empty() && rng() % 4 == 0) {
      // Back to one of the last marks, or into the middle of what came
      // after it (a borrowed run or the own bytes alike).
      auto [m, at] = marks[marks.size() - 1 - rng() % std::min<size_t>(marks.size(), 3)];
      if (what == 15 && want.size() > at) {
        const size_t into = rng() % (want.size() - at);
        m.at += into;
        at += into;
      }
      w.rewind(m);
      want.resize(at);
      std::erase_if(marks, [&](const auto& k) { return k.second > at; });
    }
    if (step % 500 == 0) {
      ASSERT_EQ(w.size(), want.size()) << step;
      ASSERT_EQ(joinedPieces(w), want) << step;
    }
  }
  ASSERT_GT(w.size(), 2 * JsonWriter::kPiece);
  EXPECT_EQ(joinedPieces(w), want);
  // Back into the first own piece, past the later ones and their runs.
  const auto early = std::find_if(marks.begin(), marks.end(), [](const auto& k) { return k.second > 1000; });
  ASSERT_NE(early, marks.end());
  ASSERT_LT(early->second, JsonWriter::kPiece / 2);
  w.rewind(JsonWriter::Mark{early->first.at, true});  // as if a value ended there
  want.resize(early->second);
  w.rawBorrowed(text.substr(0, 1000));
  want += "," + source.substr(0, 1000);
  EXPECT_EQ(w.size(), want.size());
  EXPECT_EQ(joinedPieces(w), want);
  EXPECT_EQ(w.take(), want);
}

TEST(JsonWriterBorrowed, HeldTextsPiecesStaySmall) {
  // A text held whole (a graph's encoded nodes) keeps its pieces, and
  // their unused room, to kPiece; a long single write still gets its own.
  JsonWriter limited, plain;
  limited.limitPieces(JsonWriter::kPiece);
  const std::string chunk(1000, 'c'), long_(3 * JsonWriter::kPiece, 'l');
  for (int i = 0; i < 14000; ++i) {
    limited.bytes(chunk);
    plain.bytes(chunk);
  }
  limited.bytes(long_);
  size_t largest = 0, largestPlain = 0;
  for (std::string_view p : limited.pieces())
    if (p != long_) largest = std::max(largest, p.size());
  for (std::string_view p : plain.pieces()) largestPlain = std::max(largestPlain, p.size());
  EXPECT_LE(largest, JsonWriter::kPiece);
  EXPECT_GT(largestPlain, JsonWriter::kPiece);
  EXPECT_EQ(limited.take(), std::string(joinedPieces(plain)) + long_);
}

TEST(JsonWriterNumber, ShortestForm) {
  struct Case {
    double in;
    const char* want;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1, "-1"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100, "100"},
      {123456789, "123456789"},
      {1e6, "1000000"},
      {1e20, "100000000000000000000"},
      {123456789012345678901.0, "123456789012345680000"},
      {9007199254740993.0, "9007199254740992"},
      {1.5e17, "150000000000000000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-7, "-2.5e-7"},
      {5e-324, "5e-324"},
      {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(num(c.in), c.want) << c.want;
}

TEST(JsonWriterPieces, DigitsIntegersAndCopies) {
  // Digits eight at a time against the general conversion: every number
  // below 10^6, each power of ten and its neighbours, random magnitudes;
  // nothing is written past the promised room.
  std::mt19937_64 rng(5);
  std::vector<uint64_t> values = {UINT64_MAX, uint64_t{INT64_MAX}};
  for (uint64_t v = 0; v < 1000000; ++v) values.push_back(v);
  for (uint64_t p = 10; p <= 1000000000000000000ull; p *= 10)
    for (uint64_t v : {p - 1, p, p + 1}) values.push_back(v);
  for (int i = 0; i < 200000; ++i) values.push_back(rng() >> (rng() % 64));
  for (uint64_t v : values) {
    char got[JsonWriter::kDigitsRoom + 8], want[24];
    std::memset(got, '#', sizeof got);
    const char* end = JsonWriter::digits(got, v);
    const char* wantEnd = std::to_chars(want, want + sizeof want, v).ptr;
    ASSERT_EQ(std::string_view(got, static_cast<size_t>(end - got)),
              std::string_view(want, static_cast<size_t>(wantEnd - want)));
    ASSERT_EQ(std::string_view(got + JsonWriter::kDigitsRoom, 8), "########") << v;
  }
  for (int64_t i : {int64_t{0}, int64_t{-1}, int64_t{99999999}, int64_t{-100000000}, INT64_MAX, INT64_MIN}) {
    JsonWriter w;
    w.integer(i);
    EXPECT_EQ(w.take(), std::to_string(i));
  }
  // Short copies write exactly their bytes and read none past the source
  // (which ends where its allocation does, for the sanitizer to see).
  for (size_t n = 0; n <= 100; ++n) {
    auto from = std::make_unique<char[]>(n + 1);
    for (size_t i = 0; i < n; ++i) from[i] = static_cast<char>('a' + i % 26);
    std::string to(n + 2, '#');
    char* end = JsonWriter::put(to.data() + 1, std::string_view(from.get(), n));
    EXPECT_EQ(end, to.data() + 1 + n);
    EXPECT_EQ(to, "#" + std::string(from.get(), n) + "#");
  }
}

TEST(JsonWriterPieces, PlainMatchesTheEscaper) {
  // A string is plain exactly when it is ASCII that escaping leaves as it
  // is: every special byte at every place of short strings (the lengths
  // where the check gathers its words differently) and of longer ones.
  const std::string specials[] = {"\"", "\\", "<", ">", "&", "\n", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xff", "\x80"};
  for (size_t len = 0; len <= 150; ++len) {
    const std::string t(len, 'a');
    EXPECT_TRUE(JsonWriter::plain(t)) << len;
    EXPECT_EQ(enc(t), oracle(t));
    for (size_t at = 0; at <= len; ++at)
      for (const std::string& sp : specials) {
        const std::string in = t.substr(0, at) + sp + t.substr(at);
        const bool ascii = std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        ASSERT_EQ(JsonWriter::plain(in), ascii && oracle(in) == "\"" + in + "\"") << testing::PrintToString(in);
        ASSERT_EQ(enc(in), oracle(in)) << testing::PrintToString(in);
        // Copied when plain: read as one block inside a larger readable
        // text, and on its own (its end where its allocation ends).
        const std::string around = "<<" + in + std::string(40, '>');
        auto alone = std::make_unique<char[]>(in.size() + 1);
        std::memcpy(alone.get(), in.data(), in.size());
        for (std::string_view src : {std::string_view(around).substr(2, in.size()), std::string_view(alone.get(), in.size())}) {
          std::string out(in.size() + JsonWriter::kPlainRoom, '#');
          char* end = JsonWriter::putPlain(out.data(), src, around);
          if (!JsonWriter::plain(in)) {
            ASSERT_EQ(end, nullptr) << testing::PrintToString(in);
          } else {
            ASSERT_EQ(end, out.data() + in.size());
            ASSERT_EQ(out.substr(0, in.size()), in);
          }
        }
      }
  }
}

TEST(JsonWriterPieces, RunsMatchTheMemberWriter) {
  // A run of hand-written members gives the bytes of the writer's own
  // calls: plain strings copied (read as blocks within a readable text or
  // on their own), others escaped wherever they stand (one whose escapes
  // take the writer far past the run's room, moving its text), and the run
  // going on after each.
  const std::string text = "name plain_value \"quoted\" x";
  const std::string_view readable(text);
  const std::string_view inText = readable.substr(5, 11);
  const std::string big(100000, 'z');
  const std::vector<std::string> odd = {"", "a\"b", "<tag>", "caf\xc3\xa9", std::string(70, 'q') + "&", "\xff",
                                        std::string(50000, '<') + "x"};
  for (const std::string& s : odd) {
    for (size_t at = 0; at < 3; ++at) {
      std::vector<std::string_view> values = {inText, "id", std::string_view(big).substr(0, 40)};
      values[at] = s;
      JsonWriter want;
      want.beginArray();
      want.integer(1);
      want.beginObject();
      want.key("a");
      want.string(values[0]);
      want.key("n");
      want.integer(-42);
      want.key("b");
      want.string(values[1]);
      want.key("c");
      want.string(values[2]);
      want.key("d");
      want.beginArray();
      want.endArray();
      want.endObject();
      want.endArray();

      JsonWriter got;
      got.beginArray();
      got.integer(1);
      size_t room = 40 + JsonWriter::kDigitsRoom + JsonWriter::kPlainRoom;
      for (std::string_view v : values) room += v.size() + 2;
      JsonRun run(got, room);
      run.put("{\"a\":");
      run.string(values[0], readable);
      run.put(",\"n\":");
      run.integer(-42);
      run.put(",\"b\":");
      run.string(values[1], readable);
      run.put(",\"c\":");
      run.string(values[2]);
      run.put(",\"d\":");
      run.end(false);
      got.beginArray();
      got.endArray();
      got.endObject();
      got.endArray();
      ASSERT_EQ(got.take(), want.take()) << testing::PrintToString(s) << " at " << at;
    }
  }
}

TEST(JsonWriter, CommasAndNesting) {
  JsonWriter w;
  w.beginObject();
  w.key("a");
  w.integer(-7);
  w.key("b");
  w.beginArray();
  w.boolean(true);
  w.null();
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.string("x");
  w.number(2.5);
  w.endArray();
  w.key("c");
  w.raw(R"({"k":[1,2]})");
  w.key("d");
  w.boolean(false);
  w.endObject();
  EXPECT_EQ(w.take(), R"({"a":-7,"b":[true,null,{},[],"x",2.5],"c":{"k":[1,2]},"d":false})");
}

TEST(JsonValue, MapsSortedLastKeyWins) {
  auto m = JsonValue::makeMap({{"b", JsonValue::makeNumber(1)},
                               {"a", JsonValue::makeString("x")},
                               {"b", JsonValue::makeNumber(2)},
                               {"B", JsonValue()}});
  EXPECT_EQ(m.toJson(), R"({"B":null,"a":"x","b":2})");
  ASSERT_NE(m.find("b"), nullptr);
  EXPECT_EQ(m.find("b")->asNumber(), 2);
  EXPECT_EQ(m.find("c"), nullptr);
  // An exact key wins over a case-insensitive one.
  EXPECT_TRUE(m.findField("B")->isNull());
  EXPECT_TRUE(m.findField("A")->isString());
  m.set("c", JsonValue::makeList({JsonValue::makeBool(true)}));
  m.set("a", JsonValue::makeNumber(1e21));
  EXPECT_EQ(m.toJson(), R"({"B":null,"a":1e+21,"b":2,"c":[true]})");
}

TEST(JsonValue, DeepValueWritesWithoutRecursion) {
  JsonValue v;
  for (int i = 0; i < 200000; ++i) {
    JsonValue::List items;
    items.push_back(std::move(v));
    v = JsonValue::makeList(std::move(items));
  }
  std::string s = v.toJson();
  EXPECT_EQ(s.size(), 200000u * 2 + 4);
  EXPECT_EQ(s.substr(0, 3), "[[[");
  // Destroying a deep value must not overflow the stack either.
}

TEST(FoldEqual, CaseInsensitiveNames) {
  EXPECT_TRUE(foldEqual("method", "METHOD"));
  EXPECT_TRUE(foldEqual("toIndex", "toindex"));
  EXPECT_TRUE(foldEqual("\u017Fta\u212Aeunknown", "stakeunknown"));
  EXPECT_FALSE(foldEqual("method", "methods"));
  EXPECT_FALSE(foldEqual("é", "É"));
  EXPECT_TRUE(foldEqual("é", "é"));
}

}  // namespace
}  // namespace tfh
