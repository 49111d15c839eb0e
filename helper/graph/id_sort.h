// Sorting ids and names by their bytes: the graph's answer lists its edges
// in order of id and its names sorted, tens of thousands of each in a large
// configuration.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tfh {

// A string's sort key: its first kIdWords * 8 bytes as big-endian words,
// zero-padded, which compare as the bytes do (a string shorter than the
// words orders before any longer one it begins), and the position of what
// it keys. Sorting by the words moves and compares no strings; only
// strings that share all of those bytes are compared whole. Ids and names
// are mostly shorter than the words.
constexpr size_t kIdWords = 4;
struct IdKey {
  uint64_t word[kIdWords];
  size_t node;
};

inline void idWords(std::string_view id, uint64_t (&out)[kIdWords]) {
  unsigned char bytes[kIdWords * 8] = {};
  std::memcpy(bytes, id.data(), std::min(id.size(), sizeof bytes));
  for (size_t w = 0; w < kIdWords; ++w) {
    uint64_t v = 0;
    for (size_t b = 0; b < 8; ++b) v = (v << 8) | bytes[w * 8 + b];
    out[w] = v;
  }
}

inline bool sameWords(const IdKey& a, const IdKey& b) {
  for (size_t w = 0; w < kIdWords; ++w)
    if (a.word[w] != b.word[w]) return false;
  return true;
}

namespace id_sort {

// Runs this short are sorted by insertion: a byte's 256 counts would cost
// more than the comparisons.
constexpr size_t kShort = 32;

template <class Less>
void insertion(IdKey* a, size_t n, const Less& less) {
  for (size_t i = 1; i < n; ++i) {
    if (!less(a[i], a[i - 1])) continue;
    const IdKey k = a[i];
    size_t j = i;
    do {
      a[j] = a[j - 1];
      --j;
    } while (j > 0 && less(k, a[j - 1]));
    a[j] = k;
  }
}

// Sorts the n keys at `from`, which share their bytes before `byte`, a byte
// of the words at a time from the first one they do not all share: each
// pass reads the keys in order and writes them into 256 runs at `other`
// (room for n keys), where the next level goes on, the two rooms taking
// turns; the sorted keys end in whichever of the two is `home` (from when
// fromIsHome), so only runs that end up short in the other room are copied
// back. Each level starts at a later byte, so the depth is at most the
// words' bytes.
template <class Less>
void byBytes(IdKey* from, IdKey* other, size_t n, size_t byte, bool fromIsHome, const Less& less) {
  const auto finish = [&] {
    if (!fromIsHome) std::copy(from, from + n, other);
  };
  if (n <= kShort) {
    insertion(from, n, less);
    finish();
    return;
  }
  // The bytes all keys share are stepped over a word at a time.
  size_t w = byte / 8;
  uint64_t differ = 0;
  for (; w < kIdWords; ++w) {
    const uint64_t first = from[0].word[w];
    for (size_t i = 1; i < n; ++i) differ |= from[i].word[w] ^ first;
    if (differ != 0) break;
  }
  if (w == kIdWords) {  // every key has the same words: only the strings tell
    std::sort(from, from + n, less);
    finish();
    return;
  }
  byte = std::max(byte, w * 8 + static_cast<size_t>(std::countl_zero(differ)) / 8);
  const unsigned shift = 56 - 8 * static_cast<unsigned>(byte % 8);
  size_t at[257] = {};
  for (size_t i = 0; i < n; ++i) ++at[1 + ((from[i].word[w] >> shift) & 0xff)];
  for (size_t d = 1; d < 257; ++d) at[d] += at[d - 1];
  // at[d] is where digit d's run starts; the scatter moves it to the end.
  for (size_t i = 0; i < n; ++i) other[at[(from[i].word[w] >> shift) & 0xff]++] = from[i];
  size_t start = 0;
  for (size_t d = 0; d < 256; ++d) {
    const size_t end = at[d];
    if (end - start > 1) {
      byBytes(other + start, from + start, end - start, byte + 1, !fromIsHome, less);
    } else if (end - start == 1 && fromIsHome) {
      from[start] = other[start];
    }
    start = end;
  }
}

}  // namespace id_sort

// Sorts keys in the order of the strings they key; `text(node)` is the
// whole string, read only when the words are equal. Keys of equal strings
// come out next to each other in any order among themselves.
//
// A byte at a time (most significant first) rather than by comparisons: the
// passes cost the same for each key however many there are, where a
// comparison sort's grow with their logarithm and mispredict half their
// branches; short runs are sorted by insertion.
template <class Text>
void sortByIdKey(std::vector<IdKey>& keys, const Text& text) {
  const auto less = [&text](const IdKey& a, const IdKey& b) {
    for (size_t w = 0; w < kIdWords; ++w)
      if (a.word[w] != b.word[w]) return a.word[w] < b.word[w];
    return text(a.node) < text(b.node);
  };
  if (keys.size() <= id_sort::kShort) {
    id_sort::insertion(keys.data(), keys.size(), less);
    return;
  }
  std::vector<IdKey> room(keys.size());
  id_sort::byBytes(keys.data(), room.data(), keys.size(), 0, true, less);
}

}  // namespace tfh
