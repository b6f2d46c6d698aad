#include "editor/browser/name_set.h"

#include <algorithm>
#include <cstring>

#include "editor/browser/same_bytes.h"

namespace SceneEditor {

namespace {

// The set's own hash, eight bytes at a time, each word's high bits folded
// down at once, as the slots are chosen by the low bits: listed names are
// short, and a general byte hash costs more than the look-up.
size_t HashOf(std::string_view name) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = name.size() * kMultiplier;
  const char* bytes = name.data();
  size_t left = name.size();
  const auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 32;
  };
  for (; left >= 8; left -= 8, bytes += 8) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    mix(word);
  }
  // The last one to seven bytes: four and four that may overlap, or the
  // first, middle and last of up to three (the length tells them apart).
  if (left >= 4) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + left - 4, 4);
    mix(low | uint64_t{high} << 32);
  } else if (left > 0) {
    const auto byte = [bytes](size_t i) { return uint64_t{static_cast<unsigned char>(bytes[i])}; };
    mix(byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16);
  }
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 32;
  return static_cast<size_t>(hash);
}

// A slot's parts: the index plus one, and the high half of the hash.
constexpr uint64_t kIndexBits = 0xFFFFFFFFull;
uint64_t TagOf(size_t hash) { return static_cast<uint64_t>(hash) & ~kIndexBits; }
uint64_t SlotFor(size_t index, size_t hash) { return TagOf(hash) | (static_cast<uint64_t>(index) + 1); }

}  // namespace

std::string_view eNameSet::NameAt(size_t index) const {
  const size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}

size_t eNameSet::SlotOf(std::string_view name, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = TagOf(hash);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if ((held & ~kIndexBits) != tag) continue;
    const size_t index = static_cast<size_t>(held & kIndexBits) - 1;
    if (hashes_[index] == hash && SameBytes(NameAt(index), name)) return slot;
  }
}

bool eNameSet::Contains(std::string_view name) const {
  if (count_ == 0) return false;
  return slots_[SlotOf(name, HashOf(name))] != 0;
}

bool eNameSet::Insert(std::string_view name) {
  // At most half the slots are used, so a probe always meets an empty one.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const size_t hash = HashOf(name);
  const size_t slot = SlotOf(name, hash);
  if (slots_[slot] != 0) return false;
  bytes_.append(name);
  ends_.push_back(bytes_.size());
  hashes_.push_back(hash);
  slots_[slot] = SlotFor(count_++, hash);
  return true;
}

size_t eNameSet::IndexOf(std::string_view name) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const size_t hash = HashOf(name);
  const size_t slot = SlotOf(name, hash);
  if (slots_[slot] != 0) return static_cast<size_t>(slots_[slot] & kIndexBits) - 1;
  bytes_.append(name);
  ends_.push_back(bytes_.size());
  hashes_.push_back(hash);
  slots_[slot] = SlotFor(count_++, hash);
  return count_ - 1;
}

void eNameSet::Clear() {
  std::fill(slots_.begin(), slots_.end(), uint64_t{0});
  bytes_.clear();
  ends_.clear();
  hashes_.clear();
  count_ = 0;
}

void eNameSet::Grow() {
  slots_.assign(std::max<size_t>(16, slots_.size() * 2), uint64_t{0});
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < count_; ++i) {
    size_t slot = hashes_[i] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = SlotFor(i, hashes_[i]);
  }
}

}  // namespace SceneEditor
