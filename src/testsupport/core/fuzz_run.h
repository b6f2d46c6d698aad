// Set-up shared by the libFuzzer targets whose readers touch files: errors
// come by the thousand, so no message boxes and no log file; and the run
// works in a folder of its own, removed when the run ends, so whatever a
// reader is made to write stays there.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/console.h"
#include "platform/message_box.h"

namespace CoreTests {

// Makes a new folder "/tmp/kestrand-<name>-fuzz-XXXXXX" the working folder
// and returns its path with a trailing '/'.
inline const std::string& PrepareFuzzRun(const char* name) {
  static std::string folder;
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  std::string pattern = std::string("/tmp/kestrand-") + name + "-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  folder = pattern + "/";
  if (chdir(folder.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  });
  return folder;
}

}  // namespace CoreTests
