/*
 * Ties a request's lifetime to the thread's context stack and matches its paths against
 * declarations and listing entries.
 */
#include "dda/request.h"

#include <exception>
#include <string_view>

#include "dda/operation_record.h"

namespace DDA {

eRequest::eRequest(bool push) : uncaught_(std::uncaught_exceptions()) {
  if (push) eContexts::Push(this);
}

eRequest::~eRequest() { eContexts::PopAll(this); }

bool eRequest::TargetsDeclaration(const char* name) const {
  const size_t depth = position.Size();
  const size_t length = target.Size();
  if (name[0] == '\0') return length == depth;
  // The length test comes first, so Back() is never called on an empty target. Position "video"
  // with target "video/full_screen" has lengths 1 and 2, and only "full_screen" is compared.
  return length == depth + 1 && target.Back().Name() == std::string_view(name);
}

eListEntry* FindListEntry(eListing& listing, const ePath& path) {
  for (eListEntry& entry : listing) {
    // Entry "video/full_screen" agrees with path "video", since one component is compared.
    const size_t common = std::min(entry.path.Size(), path.Size());
    bool agrees = true;
    for (size_t i = 0; i < common && agrees; ++i) {
      const ePathItem& a = entry.path[i];
      const ePathItem& b = path[i];
      agrees = a.Name() == b.Name() && (!a.HasIndex() || !b.HasIndex() || a.index == b.index);
    }
    if (agrees) return &entry;
  }
  return nullptr;
}

}  // namespace DDA
