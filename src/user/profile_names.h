// The check every profile name passes before a path is built from it: a
// profile's folder, and a saved game's, is its name below "@/profiles/", so
// a name must be one plain folder name.
#pragma once

#include <string>

namespace User {

// 1 to 64 bytes, no "/", "\" or ":", not "." or "..", no byte below 32.
bool IsValidProfileName(const std::string& name);
// The recoverable error "Invalid profile name \"<name>\"" for any other.
void CheckProfileName(const std::string& name);

}  // namespace User
