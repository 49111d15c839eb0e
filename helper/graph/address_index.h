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

namespace tfh {

// The hash of an address, inline: the standard string hash is an out-of-line
// call into the library, and an address is hashed for every reference a node
// makes. A word at a time, multiplied and folded; the last word is the one
// ending at the key's last byte (overlapping the word before it), so nothing
// beyond the key is read. The low bits, which pick a slot, are mixed last.
inline uint64_t addressHash(std::string_view key) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* p = key.data();
  size_t n = key.size();
  auto load64 = [](const char* at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  auto load32 = [](const char* at) {
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return static_cast<uint64_t>(w);
  };
  auto mix = [](uint64_t h, uint64_t w) {
    h = (h ^ w) * kMul;
    return h ^ (h >> 32);
  };
  uint64_t h = kMul ^ (static_cast<uint64_t>(n) * 0xC2B2AE3D27D4EB4Full);
  if (n > 8) {
    for (; n > 8; p += 8, n -= 8) h = mix(h, load64(p));
    h = mix(h, load64(p + n - 8));
  } else if (n >= 4) {
    h = mix(h, load32(p) | (load32(p + n - 4) << 32));
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
    h = mix(h, byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

// addressHash for the standard containers keyed by strings.
struct AddressHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return static_cast<size_t>(addressHash(s)); }
};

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

  // Asks for the slot a lookup of key reads first, for a caller that knows
  // an address some time before it adds or looks it up: the table is read
  // at random, and once it has outgrown the caches each lookup waits on
  // memory.
  void prefetch(std::string_view key) const {
    if (slots_.empty()) return;
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&slots_[hashOf(key) & mask_]);
#else
    (void)key;
#endif
  }

 private:
  // An empty slot holds a null value.
  struct Slot {
    uint64_t hash = 0;
    V value{};
  };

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
