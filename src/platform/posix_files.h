// Files and folders over POSIX. Paths are plain byte strings with '/'
// separators. Every call reports failure through its result and leaves errno
// as the system set it; none of them throws, so the engine decides what a
// failure means.
//
// The read-only attribute is read from the permission bits, never from
// access(W_OK): root passes that test on any file, so it would hide a file
// the user explicitly protected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// An open file descriptor, closed when the object dies.
class eFile {
 public:
  enum : unsigned {
    Read = 0x1,
    Write = 0x2,
    Create = 0x4,     // create when missing
    Truncate = 0x8,   // cut to length 0 on open
    NoFollow = 0x10,  // fail rather than open through a symbolic link
  };

  eFile() = default;
  ~eFile();
  eFile(const eFile&) = delete;
  eFile& operator=(const eFile&) = delete;
  eFile(eFile&& other) noexcept;
  eFile& operator=(eFile&& other) noexcept;

  [[nodiscard]] bool Open(const std::string& path, unsigned mode);
  // False when the system reports an error at the close (a write it could
  // not complete, as a network disk past its quota reports it); the
  // descriptor is gone either way. Closing a closed file is true.
  bool Close();
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

  // Positioned transfers; they loop over short reads and writes. Read returns
  // the byte count (less than asked at the end of the file), -1 on error;
  // Write returns false unless every byte was written.
  int64_t ReadAt(int64_t offset, void* data, int64_t size);
  [[nodiscard]] bool WriteAt(int64_t offset, const void* data, int64_t size);
  [[nodiscard]] bool SetLength(int64_t length);
  int64_t Length() const;  // -1 on error
  [[nodiscard]] bool Sync();
  // Sets the permission bits (the low twelve bits of a POSIX mode).
  [[nodiscard]] bool SetPermissions(uint32_t permissions);

 private:
  int fd_ = -1;
};

struct eFileInfo {
  bool exists = false;
  bool isDirectory = false;
  bool isSymlink = false;    // the path itself is a symbolic link
  bool readOnly = false;     // no write permission bit is set
  uint32_t permissions = 0;  // the permission bits (the low twelve bits of a POSIX mode)
  uint64_t device = 0;       // with the inode, what the file or folder is, by whatever path
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // seconds since the epoch
};

eFileInfo Stat(const std::string& path);
[[nodiscard]] bool FileExists(const std::string& path);  // a file or folder exists there
[[nodiscard]] bool DirectoryExists(const std::string& path);
// Whether the system lets this process write the file, or make files in the
// folder (its permissions and ownership, read-only mounts); see the note at
// the top on why this is not the read-only attribute.
[[nodiscard]] bool CanWrite(const std::string& path);
// The path a chain of symbolic links ends at (the path itself when it is no
// link); empty when a link cannot be read or the chain does not end. A
// relative link is taken from the folder the link lies in.
std::string FollowLinks(const std::string& path);
// The absolute path with every link, "." and ".." in it resolved; empty when
// some part of it does not exist.
std::string RealPath(const std::string& path);

[[nodiscard]] bool MakeDirectory(const std::string& path);  // one level; true when it exists afterwards
// Creates every missing folder along the path (a trailing '/' is allowed);
// true when the whole path exists afterwards.
[[nodiscard]] bool MakeDirectories(const std::string& path);
[[nodiscard]] bool RemoveDirectory(const std::string& path);  // an empty folder
[[nodiscard]] bool DeleteFile(const std::string& path);
// The copy keeps the source's permission bits. With followTarget false a
// symbolic link at `to` is not written through: the copy fails instead.
[[nodiscard]] bool CopyFile(const std::string& from, const std::string& to, bool failIfExists,
                            bool followTarget = true);
[[nodiscard]] bool RenameFile(const std::string& from, const std::string& to);  // replaces the target
// Swaps two existing files or folders in one step: no moment sees either
// name missing or both holding the same one. False when the file system
// cannot (then nothing moved) or either is missing.
[[nodiscard]] bool ExchangePaths(const std::string& first, const std::string& second);
[[nodiscard]] bool SetReadOnly(const std::string& path, bool readOnly);

struct eDirectoryEntry {
  std::string name;
  bool isDirectory = false;
  bool isSymlink = false;
};

// The entries of a folder without "." and "..", sorted by name so that walks
// are the same on every file system; false when the folder cannot be read.
[[nodiscard]] bool ListDirectory(const std::string& path, std::vector<eDirectoryEntry>& entries);

// The path as the disk spells it, for a path whose case may differ from the
// disk's (names are kept in lower case, files keep whatever case they were
// given): each part of it that does not exist as it is spelled is looked up
// in its folder regardless of case (the first such entry in name order
// when there are several). A part found neither way ends the search: the
// rest stays as given. A trailing '/' is kept.
std::string FindPathIgnoringCase(const std::string& path);

// The steps that change the disk, for tests of what a failure or the end of
// the process at any of them leaves behind.
enum class eFileStep : uint8_t {
  Open,          // a file opened for writing
  Write,         // a write into an open file
  Resize,        // a change of an open file's length
  Sync,          // an open file flushed to the disk
  Rename,        // a rename, or an exchange of two paths
  Delete,        // a file deleted
  MakeFolder,    // one folder made
  RemoveFolder,  // an empty folder removed
};
// Asked before each such step, with the path where the step knows it (empty
// for the steps of an open file); when it answers true the step fails as on
// a broken disk (errno EIO) and changes nothing. Null, the default, asks
// nothing; only tests set it. Any thread.
using eFileStepHook = bool (*)(eFileStep step, const std::string& path);
void SetFileStepHookForTests(eFileStepHook hook);

// The process's current folder, with no trailing slash.
std::string GetCurrentDirectory();
[[nodiscard]] bool SetCurrentDirectory(const std::string& path);

}  // namespace Platform
