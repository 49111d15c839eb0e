// A sink without a gathering write gets a response's pieces joined into
// few writes: a graph's answer has a few small pieces for each node.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "helper/core/error.h"
#include "helper/core/json_writer.h"
#include "helper/main/dispatch.h"
#include "helper/main/serve.h"

namespace tfh {
namespace {

// Keeps each write apart; can fail from a given write on.
class WritesKept : public Writer {
 public:
  Status write(std::string_view data) override {
    if (writes.size() == failAt) return plainError("closed");
    writes.emplace_back(data);
    return {};
  }
  std::vector<std::string> writes;
  size_t failAt = static_cast<size_t>(-1);
};

std::string joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& p : parts) all += p;
  return all;
}

TEST(WritePieces, SmallPiecesJoinedLargeOnesAsTheyLie) {
  const std::string large(200000, 'L');
  std::vector<std::string> own;
  for (int i = 0; i < 3000; ++i) own.push_back("{\"n\":" + std::to_string(i) + "}");
  std::vector<std::string_view> pieces;
  for (size_t i = 0; i < own.size(); ++i) {
    pieces.push_back(own[i]);
    if (i == 1000) pieces.push_back(large);
    if (i == 1001) pieces.push_back("");
  }
  std::string want;
  for (std::string_view p : pieces) want += p;
  WritesKept w;
  ASSERT_TRUE(w.writePieces(pieces));
  EXPECT_EQ(joined(w.writes), want);
  EXPECT_LE(w.writes.size(), 4u);
  EXPECT_NE(std::find(w.writes.begin(), w.writes.end(), large), w.writes.end());
  for (const std::string& s : w.writes) {
    if (s != large) {
      EXPECT_LE(s.size(), size_t(64) << 10);
    }
  }
  // A failed write ends the line with its error.
  WritesKept failing;
  failing.failAt = 1;
  EXPECT_FALSE(failing.writePieces(pieces));
}

TEST(WritePieces, GraphAnswerThroughTheLoopIsTheWholeAnswer) {
  // The graph's answer borrows its encoded nodes: through the request loop
  // on a sink without a gathering write it is the answer made in one string.
  initTables();
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "resource \"aws_subnet\" \"s" + std::to_string(i) + "\" {\n  vpc_id = aws_vpc.v.id\n}\n";
  std::string quoted;
  JsonWriter::appendString(quoted, text);
  const std::string line = R"({"id":1,"method":"graph","params":{"files":[{"name":"m.tf","text":)" + quoted + "}]}}\n";
  std::string want;
  respond(line, want);
  StringReader in(line);
  WritesKept w;
  ASSERT_TRUE(serve(in, w));
  EXPECT_EQ(joined(w.writes), want);
  EXPECT_LT(w.writes.size(), 50u);
}

}  // namespace
}  // namespace tfh
