/*
 * Scans one shared list linearly, so an index is the place where the name was first appended.
 */
#include "script/tagged_flags.h"

#include "core/error.h"
#include "core/format.h"

constinit eTags eTaggedFlags::Names;

int eTaggedFlags::Find(const eTag& name) {
  for (size_t i = 0; i < Names.Size(); ++i) {
    if (Names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

int eTaggedFlags::FindOrAdd(const eTag& name) {
  const int index = Find(name);
  if (index >= 0) return index;
  // Concerns new names only; known ones still resolve in a full list.
  if (Names.Size() >= static_cast<size_t>(kMaxFlags)) {
    ERROR_RAISE(eFormat("Number of tagged flags overflow (%d is maximum)") << kMaxFlags);
  }
  Names.Add(name);
  return static_cast<int>(Names.Size()) - 1;
}
