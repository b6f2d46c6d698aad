// Repository entries of pack members, and the mounting of a zip archive.
//
// MountZip reads the archive's directory once and registers one entry per
// file member under the folder part of the key; nothing is read from a
// member until a stream is opened on it. All entries of one archive share
// one counted reference to it (a pack may hold more members than a reference
// count reaches), and the archive closes with the last of them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "io/storage.h"
#include "io/zip_info.h"

namespace IO {

class eZipStorage : public eStorage {
 public:
  // An empty entry, filled by CopyFrom.
  // The one reference the entries of an archive share.
  using eArchiveHold = std::shared_ptr<const tRef<eZipInfo>>;

  eZipStorage() = default;
  eZipStorage(eArchiveHold archive, const eZipMember& member);

  // A stream on the member; only the mode's Strict bit counts, members are
  // read-only.
  std::unique_ptr<eStream> Open(uint16_t mode) override;
  std::unique_ptr<eStorage> Clone() const override;
  // The loose file that stands for the member on disk: the archive's disk
  // root joined with the name (see eZipInfo::GetDiskRoot).
  std::string GetFileName(const std::string& name) const override;
  void CopyFrom(const eStorage& other) override;
  [[nodiscard]] bool IsDisposable() const override { return false; }
  // "zip: " and the archive's folder.
  std::string Describe() const override;

  eZipInfo* GetArchive() const { return archive_ ? archive_->Get() : nullptr; }
  const eZipMember& GetMember() const { return member_; }

  // Entries come from pages of records (record_pool.h): a pack mounts tens
  // of thousands of them.
  static void* operator new(size_t size);
  static void operator delete(void* record, size_t size);

 private:
  eArchiveHold archive_;
  eZipMember member_;
};

// A member name as a repository name: lower case with '/' separators, "."
// and empty components dropped, ".." resolved. Returns false for a name that
// would leave the archive's tree (an absolute name, a drive letter, a ".."
// that climbs above the top).
[[nodiscard]] bool NormaliseMemberName(const std::string& name, std::string& normalised);

namespace Repository {

// Mounts every file member of the archive under the folder part of `key`.
// Raises "Cant open pak - %s" when the archive cannot be opened.
void MountZip(const eFileName& path, const eFileName& key);

}  // namespace Repository
}  // namespace IO
