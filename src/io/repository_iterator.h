// A walk over the repository names below a folder that end with a suffix,
// in ascending key order, subfolders included:
//
//   for (IO::Repository::eIterator it("/interface/", ".set"); it.IsValid(); it.Next())
//     Load(it.GetName());
//
// Each name comes once, as a resource name ("/interface/a.set"). The walk
// reads the table as it goes and holds no lock. To remove entries during a
// walk, step the walk first, then remove the entry it left.
#pragma once

#include <string>
#include <string_view>

#include "io/repository.h"
#include "io/resource_name.h"

namespace IO::Repository {

class eIterator {
 public:
  // An empty suffix matches any key; a key must be longer than the suffix.
  eIterator(const eResourceName& folder, std::string_view suffix);

  // Moves to the next match; false when there is none.
  bool Next();

  [[nodiscard]] bool IsValid() const { return valid_; }
  // The walk found nothing at all.
  [[nodiscard]] bool IsEmpty() const { return empty_; }
  // The current entry as a resource name; empty when there is none.
  const eResourceName& GetName() const { return name_; }
  // The current entry's repository key; empty when there is none.
  const std::string& GetKey() const;
  // The current entry's storage; null when there is none.
  const eStorage* GetStorage() const { return valid_ ? position_->second.get() : nullptr; }

 private:
  void Check();

  std::string prefix_;
  std::string suffix_;
  eResourceName name_;
  eTable::const_iterator position_;
  bool valid_ = false;
  bool empty_ = true;
};

}  // namespace IO::Repository
