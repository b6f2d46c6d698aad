#include "io/file_system.h"

#include <algorithm>

#include "core/thread_storage.h"
#include "io/resource_name.h"
#include "platform/char_table.h"

namespace IO {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

bool Access(const std::string& path, int mode) {
  const Platform::eFileInfo info = Platform::Stat(path);
  if (!info.exists) return false;
  if ((mode & 2) && info.readOnly) return false;
  if (mode & 4) {
    std::vector<Platform::eDirectoryEntry> entries;
    if (info.isDirectory) return Platform::ListDirectory(path, entries);
    Platform::eFile file;
    if (!file.Open(path, Platform::eFile::Read)) return false;
  }
  return true;
}

namespace {

// The depth a path ends at, counting its folders from where it starts; the
// lowest depth it reaches on the way goes to `lowest`.
int Depth(std::string_view path, int& lowest) {
  int depth = 0;
  lowest = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      lowest = std::min(lowest, --depth);
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth;
}

}  // namespace

bool IsTopFolder(std::string_view path) {
  int lowest = 0;
  return Depth(path, lowest) <= 0;
}

bool StaysInsideFolder(std::string_view path) {
  if (!path.empty() && path.front() == '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  int lowest = 0;
  static_cast<void>(Depth(path, lowest));
  return lowest >= 0;
}

bool IsWritable(const std::string& path) {
  const Platform::eFileInfo info = Platform::Stat(path);
  return !info.exists || !info.readOnly;
}

bool AreWritable(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!IsWritable(path)) return false;
  }
  return true;
}

bool DeleteFolder(const std::string& path, bool recursive) {
  // An empty path would become "/" below, and the working folder is the
  // game's: neither is ever deleted.
  if (IsTopFolder(path)) return false;
  const std::string folder = WithTrailingSlash(path);
  const std::string self = WithoutTrailingSlash(folder);
  // A link to a folder is not the tree's own: neither it nor what it points
  // at is deleted.
  if (Platform::Stat(self).isSymlink) return false;
  if (recursive) {
    // Whatever cannot be listed or deleted stays, and removing the folder
    // below fails: the result says so.
    std::vector<Platform::eDirectoryEntry> entries;
    static_cast<void>(Platform::ListDirectory(self, entries));
    for (const Platform::eDirectoryEntry& entry : entries) {
      const std::string child = folder + entry.name;
      if (entry.isDirectory && !entry.isSymlink) {
        static_cast<void>(DeleteFolder(child + "/", true));
      } else {
        static_cast<void>(Platform::DeleteFile(child));  // a file, or a link itself
      }
    }
  }
  return Platform::RemoveDirectory(self);
}

void RemoveEmptyFolders(const std::string& path) {
  const std::string folder = WithTrailingSlash(path);
  // A folder that cannot be listed has nothing to remove; one that is not
  // empty refuses to go, which is the point.
  std::vector<Platform::eDirectoryEntry> entries;
  static_cast<void>(Platform::ListDirectory(WithoutTrailingSlash(folder), entries));
  for (const Platform::eDirectoryEntry& entry : entries) {
    if (!entry.isDirectory || entry.isSymlink) continue;
    const std::string child = folder + entry.name + "/";
    RemoveEmptyFolders(child);
    static_cast<void>(DeleteFolder(child, false));
  }
}

namespace System {

bool eFileFinder::Open(const std::string& folder, const std::string& mask) {
  Close();
  folder_ = WithTrailingSlash(folder);
  // Windows' "*.*" lists names with and without a dot alike.
  const std::string pattern = mask == "*.*" ? std::string("*") : Platform::ToLowerCopy(mask);
  // A folder that cannot be listed finds nothing.
  std::vector<Platform::eDirectoryEntry> all;
  static_cast<void>(Platform::ListDirectory(WithoutTrailingSlash(folder_), all));
  for (Platform::eDirectoryEntry& entry : all) {
    if (eResourceName(entry.name).MatchMask(pattern)) entries_.push_back(std::move(entry));
  }
  return IsValid();
}

bool eFileFinder::Next() {
  if (IsValid()) ++index_;
  return IsValid();
}

void eFileFinder::Close() {
  folder_.clear();
  entries_.clear();
  index_ = 0;
}

const std::string& eFileFinder::GetName() const {
  static const std::string none;
  return IsValid() ? entries_[index_].name : none;
}

uint32_t eFileFinder::GetSize() const {
  if (!IsFile()) return 0;
  return static_cast<uint32_t>(Platform::Stat(folder_ + entries_[index_].name).size);
}

// One thread's stack of current folders.
struct ePaths {
  std::vector<std::string> stack{std::string()};
};

void PushPath(const std::string& folder) { eThreadStorage<ePaths>::Get()->stack.push_back(folder); }

void PopPath() {
  std::vector<std::string>& stack = eThreadStorage<ePaths>::Get()->stack;
  if (stack.size() > 1) stack.pop_back();
}

std::string CurrentPath() { return eThreadStorage<ePaths>::Get()->stack.back(); }

}  // namespace System
}  // namespace IO
