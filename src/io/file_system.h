// File-system helpers of the resource layer, the folder listing, and the
// per-thread stack of current folders against which relative resource names
// are resolved. Paths are byte strings with '/' separators. The helpers
// report failure through their results and raise nothing. Creating folders,
// deleting and copying single files are the platform's own calls
// (Platform::MakeDirectories, Platform::DeleteFile, Platform::CopyFile).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_files.h"

namespace IO {

// Whether the path can be accessed in the mode: 0 exists, 2 writable,
// 4 readable, 6 both.
[[nodiscard]] bool Access(const std::string& path, int mode);
// Removes the folder; with `recursive`, everything in it first. Symbolic
// links inside are removed as links, never followed, and a folder that is
// itself a link is not touched. True when the folder was removed (a
// non-empty folder is not). A top folder (IsTopFolder) is refused.
[[nodiscard]] bool DeleteFolder(const std::string& path, bool recursive);
// Whether the path names no folder of its own: it is empty, or its
// components (empty ones, ".", "..") end at or above the root or the
// working folder ("", "/", "//", "./", "a/..").
[[nodiscard]] bool IsTopFolder(std::string_view path);
// Whether a relative path stays inside the folder it is taken from: it is
// not absolute, holds no NUL byte, and its ".." never climb above where it
// starts. Names read from data files are checked with it before they name
// entries or files.
[[nodiscard]] bool StaysInsideFolder(std::string_view path);
// Whether a save may replace the file, judged by its mode bits: true for a
// missing file, false when no write bit is set. The system's own answer
// (Platform::CanWrite) is yes to the superuser on any file, and the file
// stream would then replace a file the user marked read-only.
[[nodiscard]] bool IsWritable(const std::string& path);
// IsWritable of every path (true for none).
[[nodiscard]] bool AreWritable(const std::vector<std::string>& paths);
// Removes every empty folder below the path, deepest first; files and the
// folder itself stay. Symbolic links are not followed.
void RemoveEmptyFolders(const std::string& path);

namespace System {

// A folder listing in name order: Open, then IsFile/IsFolder/GetName for each
// entry while the finder is valid, Next to move on.
class eFileFinder {
 public:
  // Lists the folder's entries that match the mask ('*' for any run of
  // characters, compared without regard to case; "*.*" lists everything).
  // True when an entry was found.
  [[nodiscard]] bool Open(const std::string& folder, const std::string& mask);
  bool Next();
  void Close();

  [[nodiscard]] bool IsValid() const { return index_ < entries_.size(); }
  [[nodiscard]] bool IsFile() const { return IsValid() && !entries_[index_].isDirectory; }
  // A folder other than "." and "..".
  [[nodiscard]] bool IsFolder() const { return IsValid() && entries_[index_].isDirectory; }
  const std::string& GetName() const;
  // The size of a file (low 32 bits).
  uint32_t GetSize() const;

 private:
  std::string folder_;
  std::vector<Platform::eDirectoryEntry> entries_;
  size_t index_ = 0;
};

// The calling thread's stack of current folders (file-name form, ending in
// '/'), which starts with one empty entry: the working folder. The text data
// reader pushes the folder of each file it starts and pops it at the file's
// end; loaders push and pop around their loads. Pops pair with pushes; the
// first entry is never popped.
void PushPath(const std::string& folder);
void PopPath();
std::string CurrentPath();

}  // namespace System
}  // namespace IO
