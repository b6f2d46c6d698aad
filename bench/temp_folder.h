// A game folder of a benchmark run's own: a fresh temporary folder made the
// current directory, removed with everything written into it when the
// program ends, so that runs leave nothing behind.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace Bench {

// Once a run: the folder is "<temporary folder>/<prefix>-XXXXXX".
inline void EnterTempFolder(const std::string& prefix) {
  static std::string made;
  std::string folder = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!made.empty() || !mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) std::abort();
  made = folder;
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(made, error);
  });
}

}  // namespace Bench
