/*
 * Wraps POSIX file and folder calls: a movable owner of one descriptor with positioned reads and
 * writes, and free functions that work on paths. Failures come back as false, -1 or an empty
 * string, usually with the reason in errno. Steps that change the disk mostly pass through
 * StepFails first, so a test can make a chosen one fail before the system is touched. Stat
 * underlies the existence checks, which the folder, copy and case-insensitive lookup functions
 * build on.
 */
#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include "platform/char_table.h"

namespace Platform {

namespace {

std::atomic<eFileStepHook> g_fileStepHook{nullptr};

// Whether a test fails the step.
bool StepFails(eFileStep step, const std::string& path = std::string()) {
  // Read once, so the null check and the call use the same hook even if another thread replaces it
  // in between.
  const eFileStepHook hook = g_fileStepHook.load(std::memory_order_relaxed);
  if (!hook || !hook(step, path)) return false;
  // Gives the made-up failure the errno of a real I/O error, for callers that report it.
  errno = EIO;
  return true;
}

}  // namespace

void SetFileStepHookForTests(eFileStepHook hook) { g_fileStepHook.store(hook, std::memory_order_relaxed); }

eFile::~eFile() { Close(); }

// -1 means no descriptor; without it both objects would close the same number.
eFile::eFile(eFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

eFile& eFile::operator=(eFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Whatever was open is closed first, even if the new open then fails. With neither Read nor Write
// in the mode the file is opened for reading. The test hook is asked only for opens that write.
bool eFile::Open(const std::string& path, unsigned mode) {
  Close();
  if ((mode & Write) && StepFails(eFileStep::Open, path)) return false;
  int flags = O_CLOEXEC;
  if ((mode & Read) && (mode & Write)) {
    flags |= O_RDWR;
  } else if (mode & Write) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (mode & Create) flags |= O_CREAT;
  if (mode & Truncate) flags |= O_TRUNC;
  if (mode & NoFollow) flags |= O_NOFOLLOW;
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ >= 0) {
    struct stat info {};
    // Opening a folder read-only succeeds on POSIX, so it is turned into a failure here. errno is
    // set after Close, which could overwrite it.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
      Close();
      errno = EISDIR;
    }
  }
  return fd_ >= 0;
}

bool eFile::SetPermissions(uint32_t permissions) {
  return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(permissions & 07777)) == 0;
}

// Closing an unopened file counts as success, so the destructor and Open can call this freely.
bool eFile::Close() {
  if (fd_ < 0) return true;
  // Never retried: Linux releases the descriptor even when it reports an
  // error, and the number may already belong to another file.
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

// Returns the bytes read, fewer than `size` only when the file ends first, or -1 on an error even
// if some bytes had already arrived. pread leaves the descriptor's own position alone.
int64_t eFile::ReadAt(int64_t offset, void* data, int64_t size) {
  if (fd_ < 0 || offset < 0 || size < 0) return -1;
  auto* out = static_cast<char*>(data);
  int64_t done = 0;
  while (done < size) {
    // One call may return less than asked, and a request is capped at INT_MAX, so a 3 GiB read
    // takes at least two rounds.
    const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(std::min<int64_t>(size - done, INT_MAX)),
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// All or nothing in its answer, not on disk: after a failure the earlier part may already be
// written. The hook is asked once per call, not per round.
bool eFile::WriteAt(int64_t offset, const void* data, int64_t size) {
  if (fd_ < 0 || offset < 0 || size < 0 || StepFails(eFileStep::Write)) return false;
  const auto* in = static_cast<const char*>(data);
  int64_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd_, in + done, static_cast<size_t>(std::min<int64_t>(size - done, INT_MAX)),
                                 static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress and no error would otherwise loop for ever.
    if (put == 0) return false;
    done += put;
  }
  return true;
}

// Can grow a file as well as cut it; the added part reads as zeros.
bool eFile::SetLength(int64_t length) {
  if (fd_ < 0 || length < 0 || StepFails(eFileStep::Resize)) return false;
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

int64_t eFile::Length() const {
  if (fd_ < 0) return -1;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool eFile::Sync() { return fd_ >= 0 && !StepFails(eFileStep::Sync) && ::fsync(fd_) == 0; }

eFileInfo Stat(const std::string& path) {
  eFileInfo result;
  struct stat info {};
  // lstat looks at the name itself, so a link is noticed before the second call replaces `info`
  // with its target's data. From then on the fields describe the target.
  if (::lstat(path.c_str(), &info) != 0) return result;
  result.isSymlink = S_ISLNK(info.st_mode);
  if (result.isSymlink && ::stat(path.c_str(), &info) != 0) {
    result.exists = true;  // a dangling link still occupies the name
    return result;
  }
  result.exists = true;
  result.isDirectory = S_ISDIR(info.st_mode);
  // Read-only means that no write bit is set for anyone: 0444 is, 0464 is not.
  result.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  result.permissions = static_cast<uint32_t>(info.st_mode & 07777);
  result.device = static_cast<uint64_t>(info.st_dev);
  result.inode = static_cast<uint64_t>(info.st_ino);
  result.size = static_cast<int64_t>(info.st_size);
  result.modified = static_cast<int64_t>(info.st_mtime);
  return result;
}

bool FileExists(const std::string& path) { return Stat(path).exists; }

bool DirectoryExists(const std::string& path) { return Stat(path).isDirectory; }

bool CanWrite(const std::string& path) {
  // A folder takes new files only when it can be searched as well.
  const int mode = DirectoryExists(path) ? (W_OK | X_OK) : W_OK;
  return ::access(path.c_str(), mode) == 0;
}

// Follows links in the last part of the path only, and returns the first name that is not a link,
// even if nothing exists there. A dangling link thus yields the name it points to. Empty means an
// unreadable link or too long a chain.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  // The system's own bound on a chain of links.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // is taken as cut off.
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::string();
    target.resize(static_cast<size_t>(length));
    if (target.front() != '/') {
      // A relative target counts from the link's own folder: "/a/b/link" pointing to "../c"
      // becomes "/a/b/../c".
      const size_t slash = current.rfind('/');
      if (slash != std::string::npos) target.insert(0, current, 0, slash + 1);
    }
    current = std::move(target);
  }
  errno = ELOOP;
  return std::string();
}

// A folder that is already there is success, including one another process made just before.
bool MakeDirectory(const std::string& path) {
  if (StepFails(eFileStep::MakeFolder, path)) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  if (DirectoryExists(path)) return true;
  errno = ENOTDIR;  // something else is in the way, which "exists" would not tell
  return false;
}

bool MakeDirectories(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return true;
  // Starts at 1 to skip a leading slash. For "/a/b/c" the loop makes "/a" and "/a/b", and the last
  // call makes the whole path. Folders made before a failure stay.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!DirectoryExists(prefix) && !MakeDirectory(prefix)) return false;
  }
  return MakeDirectory(path);
}

bool RemoveDirectory(const std::string& path) {
  return !StepFails(eFileStep::RemoveFolder, path) && ::rmdir(path.c_str()) == 0;
}

bool DeleteFile(const std::string& path) { return !StepFails(eFileStep::Delete, path) && ::unlink(path.c_str()) == 0; }

std::string RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which must be freed here. Every part of the
  // path has to exist, or the answer is empty.
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The source is opened first, so a missing one leaves the target untouched. With failIfExists even
// a dangling link at `to` counts as existing. Without followTarget a link in the last part of `to`
// makes the open fail.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists, bool followTarget) {
  eFile source;
  if (!source.Open(from, eFile::Read)) return false;
  if (failIfExists && FileExists(to)) {
    errno = EEXIST;
    return false;
  }
  eFile target;
  if (!target.Open(to, eFile::Write | eFile::Create | eFile::Truncate | (followTarget ? 0u : eFile::NoFollow)))
    return false;
  char buffer[65536];
  int64_t offset = 0;
  for (;;) {
    const int64_t got = source.ReadAt(offset, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) break;
    if (!target.WriteAt(offset, buffer, got)) return false;
    offset += got;
  }
  struct stat info {};
  // The mode is carried over as a best effort: the copy succeeds even if this does not.
  if (::stat(from.c_str(), &info) == 0) static_cast<void>(target.SetPermissions(info.st_mode & 07777));
  return true;
}

// An existing file at `to` is replaced in one step. The hook is given the destination's path.
bool RenameFile(const std::string& from, const std::string& to) {
  return !StepFails(eFileStep::Rename, to) && ::rename(from.c_str(), to.c_str()) == 0;
}

// Swaps the two names atomically, so neither is ever missing in between. Both must exist, and the
// file system must support the exchange.
bool ExchangePaths(const std::string& first, const std::string& second) {
  return !StepFails(eFileStep::Rename, second) &&
         ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  mode_t mode = info.st_mode & 07777;
  // Setting clears the write bit for all three classes, but clearing gives it back to the owner
  // alone: 0664 becomes 0444 and then 0644.
  mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
}

bool ListDirectory(const std::string& path, std::vector<eDirectoryEntry>& entries) {
  entries.clear();
  DIR* folder = ::opendir(path.empty() ? "." : path.c_str());
  if (!folder) return false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    eDirectoryEntry item;
    item.name = name;
    const std::string full = (path.empty() ? std::string() : path + "/") + name;
    struct stat info {};
    // An entry that vanishes after being listed stays in the result with its flags unset.
    if (::lstat(full.c_str(), &info) == 0) {
      item.isSymlink = S_ISLNK(info.st_mode);
      item.isDirectory = S_ISDIR(info.st_mode);
      // A link to a folder is marked as both link and folder; a dangling one only as a link.
      if (item.isSymlink && ::stat(full.c_str(), &info) == 0) item.isDirectory = S_ISDIR(info.st_mode);
    }
    entries.push_back(std::move(item));
  }
  ::closedir(folder);
  // readdir promises no order, so sorting by bytes makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const eDirectoryEntry& a, const eDirectoryEntry& b) { return a.name < b.name; });
  return true;
}

// Rebuilds the path part by part, keeping a part that exists as written and otherwise looking for
// a name that differs only in case. With "data/maps" on disk, "Data/Maps" first becomes "data/"
// and then "data/maps". Leading, doubled and trailing slashes are kept.
std::string FindPathIgnoringCase(const std::string& path) {
  std::string found;
  size_t begin = 0;
  bool searching = true;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    const std::string folder = found;
    found += part;
    if (searching && !part.empty() && part != "." && part != ".." && !FileExists(found)) {
      // Only the folder's names are read here: a full listing would stat
      // every entry.
      std::string match;
      if (DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str())) {
        const std::string wanted = ToLowerCopy(part);
        while (const dirent* entry = ::readdir(listing)) {
          const std::string name = entry->d_name;
          // Of several matching names the smallest in byte order wins, so the choice does not
          // depend on the listing's order.
          if (ToLowerCopy(name) == wanted && (match.empty() || name < match)) match = name;
        }
        ::closedir(listing);
      }
      if (match.empty()) {
        // Nothing below a missing part can exist, so the rest is appended as written. The result
        // can therefore name a file still to be created.
        searching = false;
      } else {
        found = folder + match;
      }
    }
    if (end == path.size()) break;
    found += '/';
    begin = end + 1;
  }
  return found;
}

std::string GetCurrentDirectory() {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return std::string();
  return buffer;
}

// Changes the folder for the whole process, and with it the meaning of relative paths in all
// threads.
bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

}  // namespace Platform
