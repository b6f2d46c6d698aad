/*
 * Refuses names that could leave or split the profiles folder, either as a plain answer or as a
 * raised error.
 */
#include "user/profile_names.h"

#include "core/error.h"
#include "core/format.h"

namespace User {

bool IsValidProfileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (const char c : name) {
    // Without the cast, UTF-8 bytes above 127 would be negative where char is signed and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 32 || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

void CheckProfileName(const std::string& name) {
  if (!IsValidProfileName(name)) ERROR_RAISE(eFormat("Invalid profile name \"%1%\"") << name);
}

}  // namespace User
