// A hash index over the repository's ordered table. The table keeps its keys
// in byte order for walks; finding one key there costs a dozen string
// comparisons over long shared prefixes ("resource/..."). The index finds it
// with one hash and, nearly always, one comparison.
//
// Open addressing with linear probing in a power-of-two array kept at most
// half full. An entry leaves by shifting the entries after it back, so there
// are no tombstones and probes stay short however often names come and go.
// The index holds pointers to the table's entries (std::map nodes do not
// move) and compares against their keys; the repository removes an entry
// from the index before it erases it from the table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace IO {

// A fast hash of a byte string, eight bytes at a time, each folded in by a
// 64x64->128-bit multiply.
inline uint64_t HashKey(std::string_view key) {
  constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t kMul = 0xBF58476D1CE4E5B9ull;
  auto mix = [](uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  };
  const char* bytes = key.data();
  size_t left = key.size();
  uint64_t hash = kSeed ^ key.size();
  while (left > 8) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    hash = mix(hash ^ word, kMul);
    bytes += 8;
    left -= 8;
  }
  // The last one to eight bytes: a word that ends at the end of the key when
  // the key is that long, else the bytes themselves.
  uint64_t last = 0;
  if (key.size() >= 8) {
    std::memcpy(&last, key.data() + key.size() - 8, 8);
  } else if (left >= 4) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + left - 4, 4);
    last = (static_cast<uint64_t>(high) << 32) | low;
  } else if (left > 0) {
    last = (static_cast<uint64_t>(static_cast<unsigned char>(bytes[0])) << 16) |
           (static_cast<uint64_t>(static_cast<unsigned char>(bytes[left / 2])) << 8) |
           static_cast<unsigned char>(bytes[left - 1]);
  }
  return mix(hash ^ last, kMul ^ kSeed);
}

// Entry: a table entry whose `first` is its key (a std::string).
template <class Entry>
class tKeyIndex {
 public:
  Entry* Find(std::string_view key) const { return size_ == 0 ? nullptr : Find(key, HashKey(key)); }

  // With the key's HashKey already at hand.
  Entry* Find(std::string_view key, uint64_t hash) const {
    if (size_ == 0) return nullptr;
    for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const eSlot& probe = slots_[slot];
      if (!probe.entry) return nullptr;
      if (probe.hash == hash && std::string_view(probe.entry->first) == key) return probe.entry;
    }
  }

  // The entry's key must not be in the index yet.
  void Insert(Entry* entry) { Insert(entry, HashKey(entry->first)); }
  void Insert(Entry* entry, uint64_t hash) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    Place(eSlot{hash, entry});
    ++size_;
  }

  void Erase(std::string_view key) {
    if (size_ == 0) return;
    const uint64_t hash = HashKey(key);
    size_t hole = hash & mask_;
    for (;; hole = (hole + 1) & mask_) {
      const eSlot& probe = slots_[hole];
      if (!probe.entry) return;
      if (probe.hash == hash && std::string_view(probe.entry->first) == key) break;
    }
    // Shift back every following entry of the run whose home slot does not
    // lie cyclically between the hole and its own slot.
    for (size_t next = (hole + 1) & mask_; slots_[next].entry; next = (next + 1) & mask_) {
      const size_t home = slots_[next].hash & mask_;
      const bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (!staysPut) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = eSlot{};
    --size_;
  }

  // Forgets every entry; the slots are kept for the next fill.
  void Clear() {
    if (size_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), eSlot{});
    size_ = 0;
  }

  size_t size() const { return size_; }

 private:
  struct eSlot {
    uint64_t hash = 0;
    Entry* entry = nullptr;
  };

  void Place(const eSlot& item) {
    size_t slot = item.hash & mask_;
    while (slots_[slot].entry) slot = (slot + 1) & mask_;
    slots_[slot] = item;
  }

  void Grow() {
    std::vector<eSlot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const eSlot& item : old) {
      if (item.entry) Place(item);
    }
  }

  std::vector<eSlot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace IO
