// The index of a graph's nodes by address: one flat table of slots, each
// holding the address's hash and the value, whose address `KeyOf` tells. A
// lookup reads one slot (and its neighbours on a collision) instead of
// following the bucket and node pointers of a node-based map, each a likely
// cache miss once the table has grown beyond the caches; the hash held in
// the slot spares reading the address itself unless it is the one looked
// for. Two words a slot: the table is held for the whole build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "helper/core/hash.h"
#include "helper/core/prefetch.h"

namespace tfh {

template <class V, class KeyOf>
class AddressIndex {
 public:
  // Adds value under its key unless the key is there; true when added.
  bool emplace(V value) { return emplace(value, hashOf(KeyOf{}(value))); }
  // The same with the key's addressHash.
  bool emplace(V value, uint64_t h) {
    const std::string_view key = KeyOf{}(value);
    if ((size_ + 1) * 4 > slots_.size() * 3) grow(slots_.empty() ? 16 : slots_.size() * 2);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.value) {
        s = Slot{h, value};
        ++size_;
        return true;
      }
      if (s.hash == h && KeyOf{}(s.value) == key) return false;
    }
  }

  // The value of key, or nullptr.
  const V* find(std::string_view key) const { return size_ == 0 ? nullptr : find(key, hashOf(key)); }
  // The same for a key whose addressHash the caller has, and may use again.
  const V* find(std::string_view key, uint64_t h) const {
    if (size_ == 0) return nullptr;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.value) return nullptr;
      if (s.hash == h && KeyOf{}(s.value) == key) return &s.value;
    }
  }

  // Takes out the slot holding value, if one does. The slots after it in
  // its run move back to where a lookup still finds them, so no marker of a
  // removed slot is ever left to probe past.
  bool erase(V value) {
    if (size_ == 0) return false;
    const uint64_t h = hashOf(KeyOf{}(value));
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      if (!slots_[i].value) return false;
      if (slots_[i].value == value) break;
    }
    for (size_t j = (i + 1) & mask_; slots_[j].value; j = (j + 1) & mask_) {
      // Slot j stays unless the hole at i lies between its home and j
      // (going round the table's end).
      const size_t home = slots_[j].hash & mask_;
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    --size_;
    return true;
  }

  // Room for n keys without growing.
  void reserve(size_t n) {
    size_t want = 16;
    while (want * 3 < n * 4) want *= 2;
    if (want > slots_.size()) grow(want);
  }

  size_t size() const { return size_; }

  // Whether the table is larger than a core's own cache. Only then does
  // asking for slots ahead pay: a smaller one is mostly in the caches
  // already, and the ask would cost the key's hash for nothing.
  bool outgrown() const { return slots_.size() * sizeof(Slot) > kCachedBytes; }

  // Asks for the slot a lookup of key reads first, for a caller that knows
  // an address some time before it adds or looks it up: the table is read
  // at random, and once it has outgrown the caches each lookup waits on
  // memory.
  void prefetch(std::string_view key) const {
    if (outgrown()) prefetchRead(&slots_[hashOf(key) & mask_]);
  }

 private:
  // An empty slot holds a null value.
  struct Slot {
    uint64_t hash = 0;
    V value{};
  };

  static constexpr size_t kCachedBytes = size_t{1} << 20;

  static uint64_t hashOf(std::string_view key) { return addressHash(key); }

  // Rebuilds the table with `count` slots (a power of two).
  void grow(size_t count) {
    std::vector<Slot> old(count);
    old.swap(slots_);
    mask_ = count - 1;
    for (const Slot& s : old) {
      if (!s.value) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].value) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace tfh
