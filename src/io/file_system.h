// File-system helpers of the resource layer. Paths are byte strings with '/'
// separators. The helpers report failure through their results and raise
// nothing.
#pragma once

#include <string>

namespace IO {

// Makes sure the folder `path` exists (a trailing '/' is allowed): creates
// every missing folder along it, outermost first. True when it is empty or
// exists afterwards; false when a folder cannot be created (something other
// than a folder is in the way, no permission, ...).
bool CreateDirectories(const std::string& path);

}  // namespace IO
