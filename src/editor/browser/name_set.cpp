#include "editor/browser/name_set.h"

#include <algorithm>
#include <cstring>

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
  if (left > 0) {
    uint64_t word = 0;
    for (size_t i = 0; i < left; ++i) word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    mix(word);
  }
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 32;
  return static_cast<size_t>(hash);
}

}  // namespace

size_t eNameSet::SlotOf(std::string_view name, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = slots_[slot];
    if (held == 0 || (hashes_[held - 1] == hash && names_[held - 1] == name)) return slot;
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
  if (count_ < names_.size()) {
    names_[count_].assign(name);
    hashes_[count_] = hash;
  } else {
    names_.emplace_back(name);
    hashes_.push_back(hash);
  }
  slots_[slot] = static_cast<uint32_t>(++count_);
  return true;
}

void eNameSet::Clear() {
  std::fill(slots_.begin(), slots_.end(), 0u);
  count_ = 0;
}

void eNameSet::Grow() {
  slots_.assign(std::max<size_t>(16, slots_.size() * 2), 0u);
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < count_; ++i) {
    size_t slot = hashes_[i] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<uint32_t>(i + 1);
  }
}

}  // namespace SceneEditor
