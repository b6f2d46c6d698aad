// A set of names that a listing fills, empties and fills again many times:
// the names and the table that finds them keep their room between fills,
// so that a fill of thousands of names allocates nothing once the set has
// held as many (a node-based set frees and makes one node per name each
// time). Open addressing with linear probing over indices into the names.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SceneEditor {

class eNameSet {
 public:
  // Adds the name; false when it is in the set already.
  bool Insert(std::string_view name);
  // The name's index in the order the names were added (from 0), the name
  // added first when it is not in the set.
  size_t IndexOf(std::string_view name);
  // Empties the set, keeping its room.
  void Clear();
  [[nodiscard]] bool Contains(std::string_view name) const;
  [[nodiscard]] size_t Size() const { return count_; }

 private:
  // The slot holding the name, or the empty slot where it would go.
  size_t SlotOf(std::string_view name, size_t hash) const;
  void Grow();
  // The name of the index.
  std::string_view NameAt(size_t index) const;

  // The names one after another in one buffer, each ending where ends_
  // says: a name added is bytes appended, not a string of its own.
  std::string bytes_;
  std::vector<size_t> ends_;
  // The hash of each name, so that growing places the names without
  // hashing them again and a probe compares only names of the same hash.
  std::vector<size_t> hashes_;
  // 0 empty, else a name's index plus one in the low half and its hash's
  // high half in the high one: a probe passes other names by their slot
  // alone, without reading their hashes or bytes from elsewhere.
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

}  // namespace SceneEditor
