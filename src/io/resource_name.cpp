#include "io/resource_name.h"

#include "io/file_system.h"
#include "platform/user_folder.h"

std::string eResourceName::GetUserRoot() {
  static const std::string folder = Platform::GetUserFolder();
  if (!folder.empty()) IO::CreateDirectories(folder);
  return folder;
}
