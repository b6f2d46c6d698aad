// Lookup in the small constant tables of {name, value} pairs that end with an
// entry whose name is null.
#pragma once

#include "platform/char_table.h"

namespace Core {

template <class Value = int>
struct eNamedEntry {
  const char* name;
  Value value;
};

// Case-insensitive comparison by the program's single-byte letter rules.
inline bool NamesEqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char ca = Platform::ToLowerChar(static_cast<unsigned char>(*a));
    const unsigned char cb = Platform::ToLowerChar(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The entry whose name matches without regard to case, or null. Works for any
// entry type with a `name` member.
template <class Entry>
const Entry* FindNamedEntry(const Entry* table, const char* name) {
  if (table == nullptr || name == nullptr) return nullptr;
  for (; table->name != nullptr; ++table) {
    if (NamesEqualNoCase(table->name, name)) return table;
  }
  return nullptr;
}

}  // namespace Core
