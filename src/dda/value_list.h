// Value lists: the choices of a list-bound property. A property's hints name
// where its choices come from (a callback, a table of texts, a named list
// function of the property editor); GetValueList empties the calling thread's
// list and fills it from there. The list is per thread and reused: it stays
// valid until the next GetValueList on the same thread.
//
// The named list functions belong to the property editor, which registers
// them here by name when it starts (names compare without regard to case);
// until then the registry holds what was registered. A name that nobody
// registered is a configuration error in the declaring code: it is reported
// as a warning and gives an empty list.
#pragma once

#include <cstddef>
#include <vector>

#include "dda/param_hints.h"
#include "dda/value_buffer.h"

namespace DDA {

// Entries of up to 26 characters live in place, so building a list of the
// usual short words allocates nothing per entry.
class eBrowseItems {
 public:
  void Clear() { items_.clear(); }
  // Appends one entry holding the text (null counts as empty).
  void Add(const char* text);
  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const char* Text(size_t index) const;

  // Sorts the entries by text in byte order.
  void Sort();

 private:
  std::vector<eValueBuffer> items_;
};

// The calling thread's value list, emptied and filled from the hints' source:
// kind 1 the callback (list, argument, extra), kind 2 one entry per text of
// the table, kind 4 the named list function (list, argument, extra); any
// other kind an empty list.
eBrowseItems& GetValueList(const eParamHints& hints, int extra);
// The index of the first entry whose text equals `text` byte for byte; -1
// when none.
int FindValueListEntry(const eBrowseItems& list, const char* text);
// Sorts the entries by text in byte order.
void SortValueList(eBrowseItems& list);

// The registry of named list functions. A later registration of a name
// replaces the earlier one.
void RegisterListFunction(const char* name, eListCallback function);
// The function registered under the name (without regard to case), or null.
eListCallback FindListFunction(const char* name);

}  // namespace DDA
