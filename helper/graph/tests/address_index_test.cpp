// The node index's flat table: adding and taking out keys in any order,
// across growth and long runs of neighbouring slots, leaves every key that
// is in the table found and every other one not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "helper/graph/address_index.h"

namespace tfh {
namespace {

struct KeyOfString {
  std::string_view operator()(const std::string* s) const { return *s; }
};

TEST(AddressIndex, EraseKeepsEveryOtherKeyFound) {
  std::mt19937 rng(7);
  // A full small table (runs that wrap round its end), a larger one that
  // grows, and one made with room from the start.
  struct Case {
    int keys;
    size_t reserve;
  };
  for (const Case c : {Case{12, 0}, Case{600, 0}, Case{600, 2000}}) {
    std::vector<std::string> keys;
    for (int i = 0; i < c.keys; ++i) keys.push_back("aws_instance.n" + std::to_string(i));
    AddressIndex<const std::string*, KeyOfString> index;
    index.reserve(c.reserve);
    std::set<size_t> in;
    for (int step = 0; step < 3000; ++step) {
      const size_t k = rng() % keys.size();
      if (rng() % 3 != 0) {
        EXPECT_EQ(index.emplace(&keys[k]), in.insert(k).second);
      } else {
        EXPECT_EQ(index.erase(&keys[k]), in.erase(k) == 1);
      }
      ASSERT_EQ(index.size(), in.size());
      if (c.keys > 100 && step % 50 != 0) continue;
      for (size_t i = 0; i < keys.size(); ++i) {
        const std::string* const* found = index.find(keys[i]);
        ASSERT_EQ(found != nullptr, in.count(i) == 1) << keys[i] << " at step " << step;
        if (found) {
          EXPECT_EQ(*found, &keys[i]);
        }
      }
    }
    // Another value under a key that is there is not what the table holds.
    ASSERT_FALSE(in.empty());
    const std::string copy = keys[*in.begin()];
    EXPECT_FALSE(index.erase(&copy));
    for (size_t i : in) EXPECT_TRUE(index.erase(&keys[i]));
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find(keys[0]), nullptr);
  }
}

// Addresses share long beginnings and differ in a few bytes, often the
// last: the low bits that pick a slot must still spread them about as
// evenly as random numbers would (10,000 keys fill about 7,470 of 16,384
// slots), or the runs of neighbouring slots grow long.
TEST(AddressIndex, HashSpreadsAddressesThatDifferInAFewBytes) {
  const char* const prefixes[] = {"", "a", "var.v_", "aws_instance.web_", "data.aws_iam_policy_document.policy_"};
  for (const char* prefix : prefixes) {
    for (const char* suffix : {"", ".id"}) {
      std::set<uint64_t> slots;
      for (int i = 0; i < 10000; ++i)
        slots.insert(addressHash(std::string(prefix) + std::to_string(i) + suffix) & 16383);
      EXPECT_GT(slots.size(), 7000u) << prefix << "N" << suffix;
    }
  }
  // Keys of every length up to three words, each differing from the one
  // before in its last byte only.
  std::set<uint64_t> hashes;
  std::string key;
  for (int n = 0; n < 24; ++n) {
    for (char c : {'a', 'b'}) hashes.insert(addressHash(key + c));
    key += 'x';
  }
  EXPECT_EQ(hashes.size(), 48u);
}

}  // namespace
}  // namespace tfh
