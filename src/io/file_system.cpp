#include "io/file_system.h"

#include "platform/file_system.h"

namespace IO {

bool CreateDirectories(const std::string& path) {
  if (path.empty() || Platform::DirectoryExists(path)) return true;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root of an absolute path always exists
    // MakeDirectory succeeds for a folder that is already there.
    if (!Platform::MakeDirectory(path.substr(0, slash))) return false;
  }
  return Platform::MakeDirectory(path);
}

}  // namespace IO
