/*
 * Walks the sorted repository table from the folder's prefix onwards, passing over keys with
 * another suffix, until the prefix no longer matches.
 */
#include "io/repository_iterator.h"

namespace IO::Repository {

eIterator::eIterator(const eResourceName& folder, std::string_view suffix)
    : prefix_(folder.GetRepositoryKey()), suffix_(eResourceName(std::string(suffix))) {
  // The viewer lists whatever lies on disk: mount the folder first.
  if (IsViewerMode()) MountOnDemand(eResourceName::GetPartOf(folder.ToFileName(), eResourceName::PartFolder));
  position_ = GetTable().lower_bound(prefix_);
  Check();
  empty_ = !valid_;
}

bool eIterator::Next() {
  if (position_ == GetTable().end()) return false;
  ++position_;
  Check();
  return valid_;
}

const std::string& eIterator::GetKey() const {
  static const std::string none;
  return valid_ ? position_->first : none;
}

// Accepts the entry at position_ itself if it matches, so Next has to step first.
void eIterator::Check() {
  const eTable& table = GetTable();
  for (; position_ != table.end(); ++position_) {
    const std::string& key = position_->first;
    // Sorted keys with one prefix lie together: "/interface/" ends at the first key outside
    // "resource/interface/".
    if (!prefix_.empty() && !key.starts_with(prefix_)) break;
    if (suffix_.empty() || (key.size() > suffix_.size() && key.ends_with(suffix_))) {
      valid_ = true;
      name_ = eResourceName::FromFileName(key);
      return;
    }
  }
  valid_ = false;
  name_.Assign("");
  // Parked at the end, a further Next returns false without incrementing.
  position_ = table.end();
}

}  // namespace IO::Repository
