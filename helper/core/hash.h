// The string hash of the service's hot tables (the graph's node index, the
// catalog's lookups by type), inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

}  // namespace tfh
