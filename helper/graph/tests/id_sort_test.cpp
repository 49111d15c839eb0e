// The byte-wise sort of ids and names against a plain sort of the strings:
// long shared prefixes, strings past the key's words, zero and high bytes,
// repeats, and sizes around the insertion sort's threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "helper/graph/id_sort.h"

namespace tfh {
namespace {

std::vector<std::string> sortedByKeys(const std::vector<std::string>& list) {
  std::vector<IdKey> keys(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    keys[i].node = i;
    idWords(list[i], keys[i].word);
  }
  sortByIdKey(keys, [&list](size_t i) -> std::string_view { return list[i]; });
  std::vector<std::string> out;
  for (const IdKey& k : keys) out.push_back(list[k.node]);
  return out;
}

// Strings made of a few prefixes (some longer than the key's words), a
// number and a tail, so that many share most of their bytes.
std::vector<std::string> madeUp(size_t n, std::mt19937& rng) {
  const std::string prefixes[] = {
      "",
      "aws_subnet.subnet_",
      "aws_security_group.sg_",
      "module.network.module.subnets.aws_subnet.private_",  // past the words
      std::string("a\0b", 3),
      "\xff\xfe",
      "local.",
  };
  std::vector<std::string> list;
  for (size_t i = 0; i < n; ++i) {
    std::string s = prefixes[rng() % std::size(prefixes)];
    switch (rng() % 4) {
      case 0: s += std::to_string(rng() % 1000); break;
      case 1: s += std::to_string(rng() % 50) + std::string(rng() % 3, '\0'); break;
      case 2: s += static_cast<char>(rng() % 256); break;
      default: break;
    }
    list.push_back(s);
  }
  return list;
}

TEST(IdSort, OrdersAsTheBytesDo) {
  std::mt19937 rng(12);
  for (size_t n : {0u, 1u, 2u, 31u, 32u, 33u, 100u, 1000u, 20000u}) {
    for (int round = 0; round < 3; ++round) {
      const std::vector<std::string> list = madeUp(n, rng);
      std::vector<std::string> expected = list;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sortedByKeys(list), expected) << n;
    }
  }
}

// Every key alike but for bytes past the words, and keys already in order
// or in reverse: the passes find no byte to split on or one bucket each.
TEST(IdSort, SharedWordsAndOrderedInput) {
  std::vector<std::string> past;
  for (int i = 0; i < 500; ++i) past.push_back(std::string(40, 'x') + std::to_string((i * 7919) % 500));
  std::vector<std::string> expected = past;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedByKeys(past), expected);
  EXPECT_EQ(sortedByKeys(expected), expected);
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  EXPECT_EQ(sortedByKeys(reversed), expected);
}

}  // namespace
}  // namespace tfh
