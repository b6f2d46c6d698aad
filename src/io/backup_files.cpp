#include "io/backup_files.h"

#include <algorithm>
#include <mutex>

#include "core/error.h"
#include "core/format.h"
#include "io/file_stream.h"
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

// The copy is made beside the backup and renamed over it once whole, so a
// copy that fails (a full disk) leaves neither a partial backup nor a lost
// older one. It keeps a protected original's permissions; a backup that
// stays read-only would be in the way of a later copy. A link in the
// backup's or the copy's place is not written through: it could point
// anywhere.
void CopyToBackup(const std::string& path, const std::string& backup) {
  const std::string copy = backup + eFileStream::TemporarySuffix;
  if (Platform::Stat(backup).isSymlink) {
    ERROR_WARNING_FMT(eFormat("Can't make the backup %1%") << backup);
    return;
  }
  static_cast<void>(Platform::DeleteFile(copy));
  if (!Platform::CopyFile(path, copy, false, false)) {
    static_cast<void>(Platform::DeleteFile(copy));
    ERROR_WARNING_FMT(eFormat("Can't make the backup %1%") << backup);
    return;
  }
  const bool writable = Platform::SetReadOnly(copy, false);
  if (!Platform::RenameFile(copy, backup)) {
    static_cast<void>(Platform::DeleteFile(copy));
    ERROR_WARNING_FMT(eFormat("Can't make the backup %1%") << backup);
  } else if (!writable) {
    ERROR_WARNING_FMT(eFormat("Can't make the backup %1% writable") << backup);
  }
}

}  // namespace

void MakeBackupCopy(const std::string& path) {
  const std::string backup = path + ".backup";
  const Platform::eFileInfo info = Platform::Stat(path);
  if (info.exists && !info.isDirectory) CopyToBackup(path, backup);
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
