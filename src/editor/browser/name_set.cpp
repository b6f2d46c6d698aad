#include "editor/browser/name_set.h"

#include <algorithm>
#include <functional>

namespace SceneEditor {

namespace {

size_t HashOf(std::string_view name) { return std::hash<std::string_view>()(name); }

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
