#include "io/backup_files.h"

#include <algorithm>
#include <mutex>

#include "platform/file_system.h"

namespace IO {
namespace {

struct eBackupList {
  std::mutex lock;
  std::vector<std::string> names;
};

eBackupList& Backups() {
  static eBackupList list;
  return list;
}

}  // namespace

void MakeBackupCopy(const std::string& path) {
  const std::string backup = path + ".backup";
  const Platform::eFileInfo info = Platform::Stat(path);
  if (info.exists && !info.isDirectory && Platform::CopyFile(path, backup, false)) {
    Platform::SetReadOnly(backup, false);
  }
  eBackupList& list = Backups();
  const std::lock_guard<std::mutex> guard(list.lock);
  // A file saved several times in a run is listed once.
  if (std::find(list.names.begin(), list.names.end(), backup) == list.names.end()) list.names.push_back(backup);
}

void DeleteBackupFiles() {
  std::vector<std::string> names;
  {
    eBackupList& list = Backups();
    const std::lock_guard<std::mutex> guard(list.lock);
    names.swap(list.names);
  }
  for (const std::string& name : names) Platform::DeleteFile(name);
}

std::vector<std::string> GetBackupFiles() {
  eBackupList& list = Backups();
  const std::lock_guard<std::mutex> guard(list.lock);
  return list.names;
}

}  // namespace IO
