/*
 * Edits a list of names in place, so that a walk can pop back to the shared prefix and then push
 * the target's remaining names one at a time.
 */
#include "core/name_path.h"

#include <algorithm>

#include "core/tokenizer.h"

void eNamePath::Assign(const std::string& text) {
  names_.clear();
  Core::ForEachToken(text, "/", [this](std::string_view name) { names_.emplace_back(name); });
  if (text.empty() || text.back() == '/') {
    flags_ |= kFolder;
  } else {
    flags_ &= static_cast<uint8_t>(~kFolder);
  }
}

int eNamePath::Compare(const eNamePath& other) const { return names_ == other.names_ ? 0 : 1; }

bool eNamePath::IsPrefixOfTarget(const eNamePath& target) const {
  // The length check must come first, because std::equal reads as many target names as this path
  // holds.
  if (names_.size() > target.names_.size()) return false;
  return std::equal(names_.begin(), names_.end(), target.names_.begin());
}

std::string eNamePath::PushNext(const eNamePath& target) {
  if (names_.size() >= target.names_.size()) return std::string();
  names_.push_back(target.names_[names_.size()]);
  flags_ |= kFolder;
  return names_.back();
}

bool eNamePath::Pop() {
  if (names_.empty()) return false;
  names_.pop_back();
  flags_ |= kFolder;
  return true;
}
