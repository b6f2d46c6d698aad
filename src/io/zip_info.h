// One open zip archive (a pack, a numbered patch, the localisation pack) and
// the records of its members.
//
// minizip reads the archive's directory through file functions over one
// IO::eStream of the archive file: a plain file stream, or the enciphered
// stream when the file does not start with the zip signature. minizip keeps
// a single current member per archive, so each member's own state lives in
// records of ours: the directory walk copies what minizip reports into an
// eZipMember, and an open member (IO::eZipStream) keeps its own read state
// and reads its compressed bytes from the shared archive stream, seeking to
// its own place first. Any number of members of one archive can therefore be
// read at once, alternately.
//
// The archive is shared by every repository entry mounted from it and stays
// open until the last of them (or of the member streams) lets it go.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/referenced.h"
#include "platform/counted_ref.h"

namespace IO {

class eStream;
class eZipInfo;

// What the directory says of one member, and where its directory entry lies.
struct eZipMember {
  eZipInfo* archive = nullptr;
  uint64_t directoryOffset = 0;  // of its central-directory entry
  uint64_t index = 0;            // its number in the directory
  uint16_t flags = 0;            // general-purpose bits
  uint16_t method = 0;           // 0 stored, 8 deflated
  uint32_t dosDate = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;  // uncompressed
  std::string name;   // as the archive spells it
  // The archive offset of its first data byte, once an open of the member
  // has read it from the local header; -1 before.
  int64_t dataOffset = -1;
};

class eZipInfo : public eReferenced {
 public:
  // Opens the archive and reads its directory's position; raises
  // "Cant open pak - %s" with the path when that fails (a missing or
  // unreadable file, no directory, a wrong key for an enciphered pack).
  explicit eZipInfo(const std::string& path);
  ~eZipInfo() override;
  eZipInfo(const eZipInfo&) = delete;
  eZipInfo& operator=(const eZipInfo&) = delete;

  const std::string& GetPath() const { return path_; }
  // The folder of the archive's disk path, ending in '/' (empty for a file
  // in the current directory).
  const std::string& GetFolder() const { return folder_; }
  [[nodiscard]] bool IsEnciphered() const { return enciphered_; }

  // Where a loose file of a member mounted from here lies on disk: the key
  // folder the archive was mounted under, when the archive's own folder ends
  // with it, is the archive's place in the tree; the disk root of the keys
  // is what comes before it. Set by MountZip.
  void SetMountFolder(const std::string& keyFolder);
  const std::string& GetDiskRoot() const { return diskRoot_; }

  // Walks the directory in its order, one call per member (folder entries
  // included). A damaged directory raises "Cant open pak - %s".
  void ForEachMember(const std::function<void(const eZipMember&)>& visit);

  // The archive offset of the member's first data byte, read from its local
  // header; -1 when the header is damaged.
  int64_t FindData(const eZipMember& member);
  // Reads `size` bytes at an archive offset; false when they are not all in
  // the archive. A read of a window or more from a plain (not enciphered)
  // archive goes to the file directly, past the archive stream's window.
  [[nodiscard]] bool ReadAt(int64_t offset, void* out, int32_t size);

  // The state of the file functions handed to minizip (zip_info.cpp).
  struct eFiles;

 private:
  [[noreturn]] void RaiseCantOpen() const;
  // The same with why, after the path.
  [[noreturn]] void RaiseCantOpen(const std::string& reason) const;
  [[nodiscard]] bool IsEmptyArchive() const;
  // Whether the end records (or the directory's signature record) begin at
  // an archive offset.
  [[nodiscard]] bool IsDirectoryEnd(uint64_t offset);
  // Walks the directory from one read of it, as minizip would walk it
  // entry by entry; false, having visited nothing, where minizip must walk
  // (the directory does not lie where minizip says, or is too large to read
  // at once).
  [[nodiscard]] bool WalkDirectory(uint64_t count, const std::function<void(const eZipMember&)>& visit);
  // An error raised inside a file function waited there until minizip
  // returned; it goes on from here.
  void RethrowPending();

  std::string path_;
  std::string folder_;
  std::string diskRoot_;
  bool enciphered_ = false;
  std::unique_ptr<eFiles> files_;
  void* handle_ = nullptr;  // the minizip archive; null for one without members
};

}  // namespace IO
