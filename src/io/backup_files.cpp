#include "io/backup_files.h"

#include <algorithm>
#include <mutex>

#include "core/error.h"
#include "core/format.h"
#include "platform/posix_files.h"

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
  // The copy keeps a protected original's permissions; a backup that stays
  // read-only would refuse the next copy over it. A link in the backup's
  // place is not written through: it could point anywhere.
  if (info.exists && !info.isDirectory) {
    if (!Platform::CopyFile(path, backup, false, false)) {
      ERROR_WARNING_FMT(eFormat("Can't make the backup %1%") << backup);
    } else if (!Platform::SetReadOnly(backup, false)) {
      ERROR_WARNING_FMT(eFormat("Can't make the backup %1% writable") << backup);
    }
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
  for (const std::string& name : names) {
    // A backup that is gone already is no failure.
    if (!Platform::DeleteFile(name) && Platform::FileExists(name)) {
      ERROR_WARNING_FMT(eFormat("Can't delete the backup %1%") << name);
    }
  }
}

std::vector<std::string> GetBackupFiles() {
  eBackupList& list = Backups();
  const std::lock_guard<std::mutex> guard(list.lock);
  return list.names;
}

}  // namespace IO
