#include "io/zip_info.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/file_crypt_stream.h"
#include "io/file_stream.h"
#include "io/resource_name.h"
#include "platform/char_table.h"
#include "platform/little_endian.h"
#include "platform/posix_files.h"

namespace IO {

// The archive stream that minizip reads through, and an error raised inside
// a file function: minizip is C, so an exception must not unwind through it;
// it is kept here and thrown again once minizip has returned.
struct eZipInfo::eFiles {
  bool enciphered = false;
  eStream* stream = nullptr;     // created by the open function, deleted by the close function
  eFileStream* plain = nullptr;  // the same stream when it is a plain file stream
  std::exception_ptr pending;
};

namespace {

constexpr uint16_t kArchiveMode = eStream::ModeRead | eStream::Strict;
// A directory entry's fixed part, before its name, extra field and comment.
constexpr uint64_t kDirectoryEntryBytes = 46;

eZipInfo::eFiles& FilesOf(voidpf opaque) { return *static_cast<eZipInfo::eFiles*>(opaque); }

voidpf ZCALLBACK OpenArchive(voidpf opaque, const void* filename, int) {
  eZipInfo::eFiles& files = FilesOf(opaque);
  try {
    const std::string path = static_cast<const char*>(filename);
    std::unique_ptr<eStream> stream;
    if (files.enciphered) {
      stream = std::make_unique<eFileCryptStream>(path, kArchiveMode);
    } else {
      auto plain = std::make_unique<eFileStream>(path, kArchiveMode);
      files.plain = plain.get();
      stream = std::move(plain);
    }
    files.stream = stream.release();
    return files.stream;
  } catch (...) {
    files.pending = std::current_exception();
    return nullptr;
  }
}

uLong ZCALLBACK ReadArchive(voidpf opaque, voidpf stream, void* buffer, uLong size) {
  auto* archive = static_cast<eStream*>(stream);
  try {
    // Never more than the file holds: a strict stream would raise.
    const int64_t remaining = std::max<int64_t>(0, int64_t{archive->GetLength()} - archive->GetPosition());
    const auto count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(size), remaining));
    archive->Read(buffer, count);
    return static_cast<uLong>(count);
  } catch (...) {
    FilesOf(opaque).pending = std::current_exception();
    return 0;
  }
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf stream) {
  return static_cast<ZPOS64_T>(static_cast<eStream*>(stream)->GetPosition());
}

long ZCALLBACK SeekArchive(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
  auto* archive = static_cast<eStream*>(stream);
  const int64_t length = archive->GetLength();
  if (offset > static_cast<ZPOS64_T>(length)) return -1;
  int64_t target = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      target = static_cast<int64_t>(offset);
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      target = archive->GetPosition() + static_cast<int64_t>(offset);
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      target = length + static_cast<int64_t>(offset);
      break;
    default:
      return -1;
  }
  // A damaged directory may point anywhere; the strict stream must not be
  // asked to go there.
  if (target < 0 || target > length) return -1;
  try {
    archive->Seek(static_cast<int32_t>(target), 0);
    return 0;
  } catch (...) {
    FilesOf(opaque).pending = std::current_exception();
    return -1;
  }
}

int ZCALLBACK CloseArchive(voidpf opaque, voidpf stream) {
  eZipInfo::eFiles& files = FilesOf(opaque);
  auto* archive = static_cast<eStream*>(stream);
  if (files.stream == archive) {
    files.stream = nullptr;
    files.plain = nullptr;
  }
  try {
    delete archive;
  } catch (...) {
    files.pending = std::current_exception();
  }
  return 0;
}

int ZCALLBACK ArchiveError(voidpf, voidpf) { return 0; }

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  return Platform::ToLowerCopy(text.substr(text.size() - suffix.size())) == Platform::ToLowerCopy(suffix);
}

}  // namespace

eZipInfo::eZipInfo(const std::string& path)
    : path_(path),
      folder_(eResourceName::GetPartOf(path, eResourceName::PartFolder)),
      diskRoot_(folder_),
      files_(std::make_unique<eFiles>()) {
  {
    // Every zip record starts with "PK"; anything else is an enciphered pack.
    eFileStream probe(path, eStream::ModeRead);
    if (probe.HasFlags(eStream::OpenFailed)) {
      // Streams address 2 GiB at most: a larger pack is whole and readable,
      // and the user must learn that its size is what is wrong.
      if (Platform::Stat(path).size > std::numeric_limits<int32_t>::max()) {
        RaiseCantOpen("it is larger than 2 GiB, the most a pack can be");
      }
      RaiseCantOpen();
    }
    const uint8_t* start = probe.GetLength() >= 2 ? probe.Peek(2) : nullptr;
    enciphered_ = !(start && start[0] == 0x50 && start[1] == 0x4B);
  }
  files_->enciphered = enciphered_;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenArchive;
  functions.zread_file = ReadArchive;
  functions.zwrite_file = WriteArchive;
  functions.ztell64_file = TellArchive;
  functions.zseek64_file = SeekArchive;
  functions.zclose_file = CloseArchive;
  functions.zerror_file = ArchiveError;
  functions.opaque = files_.get();
  handle_ = unzOpen2_64(path_.c_str(), &functions);
  RethrowPending();
  if (!handle_ && !IsEmptyArchive()) RaiseCantOpen();
}

bool eZipInfo::IsEmptyArchive() const {
  // minizip looks for the end record everywhere but at the very start of the
  // file, which is where an archive without members has it.
  std::unique_ptr<eStream> stream;
  if (enciphered_) {
    stream = std::make_unique<eFileCryptStream>(path_, eStream::ModeRead);
  } else {
    stream = std::make_unique<eFileStream>(path_, eStream::ModeRead);
  }
  uint8_t record[22] = {};
  if (stream->GetLength() < static_cast<int32_t>(sizeof record)) return false;
  stream->Read(record, sizeof record);
  constexpr uint8_t kEndRecord[4] = {0x50, 0x4B, 0x05, 0x06};
  const bool noEntries = record[8] == 0 && record[9] == 0 && record[10] == 0 && record[11] == 0;
  return std::memcmp(record, kEndRecord, sizeof kEndRecord) == 0 && noEntries;
}

eZipInfo::~eZipInfo() {
  if (handle_) unzClose(static_cast<unzFile>(handle_));
  // The close function ran inside minizip; what it raised is dropped here,
  // a destructor must not throw.
  files_->pending = nullptr;
}

void eZipInfo::RaiseCantOpen() const { ERROR_RAISE(eFormat("Cant open pak - %s") << path_); }

void eZipInfo::RaiseCantOpen(const std::string& reason) const {
  ERROR_RAISE(eFormat("Cant open pak - %1%: %2%") << path_ << reason);
}

void eZipInfo::RethrowPending() {
  if (!files_->pending) return;
  std::exception_ptr pending = files_->pending;
  files_->pending = nullptr;
  std::rethrow_exception(pending);
}

void eZipInfo::SetMountFolder(const std::string& keyFolder) {
  diskRoot_ = folder_;
  if (!keyFolder.empty() && EndsWithIgnoringCase(folder_, keyFolder)) {
    diskRoot_ = folder_.substr(0, folder_.size() - keyFolder.size());
  }
}

void eZipInfo::ForEachMember(const std::function<void(const eZipMember&)>& visit) {
  if (!handle_) return;  // an archive without members
  const auto handle = static_cast<unzFile>(handle_);
  unz_global_info64 global{};
  const int globalResult = unzGetGlobalInfo64(handle, &global);
  RethrowPending();
  if (globalResult != UNZ_OK) RaiseCantOpen();
  if (global.number_entry == 0) return;
  if (WalkDirectory(global.number_entry, visit)) return;

  // Name lengths are 16-bit: this always holds a whole name.
  std::vector<char> name(0x10000);
  uint64_t visited = 0;
  uint64_t nextEntry = 0;  // where the directory entry after the last one visited begins
  int result = unzGoToFirstFile(handle);
  while (result == UNZ_OK) {
    unz_file_info64 info{};
    result =
        unzGetCurrentFileInfo64(handle, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
    unz64_file_pos position{};
    if (result == UNZ_OK) result = unzGetFilePos64(handle, &position);
    RethrowPending();
    if (result != UNZ_OK) break;
    eZipMember member;
    member.archive = this;
    member.directoryOffset = position.pos_in_zip_directory;
    member.index = position.num_of_file;
    member.flags = static_cast<uint16_t>(info.flag);
    member.method = static_cast<uint16_t>(info.compression_method);
    member.dosDate = static_cast<uint32_t>(info.dosDate);
    member.crc = static_cast<uint32_t>(info.crc);
    member.compressedSize = static_cast<uint32_t>(std::min<ZPOS64_T>(info.compressed_size, UINT32_MAX));
    member.size = static_cast<uint32_t>(std::min<ZPOS64_T>(info.uncompressed_size, UINT32_MAX));
    member.name.assign(name.data(), std::min<size_t>(info.size_filename, name.size()));
    ++visited;
    nextEntry = position.pos_in_zip_directory + kDirectoryEntryBytes + info.size_filename + info.size_file_extra +
                info.size_file_comment;
    visit(member);
    result = unzGoToNextFile(handle);
  }
  RethrowPending();
  // A count of 0xFFFF says only "this many or more": writers that leave the
  // 64-bit end records out put it there for any larger count. minizip then
  // reads entries until one does not read, and that is the directory's end
  // when the end records begin there.
  if (result == UNZ_BADZIPFILE && global.number_entry == 0xFFFF && visited >= 0xFFFF) {
    if (IsDirectoryEnd(nextEntry)) return;
    RaiseCantOpen("the directory entry after member " + std::to_string(visited) + " is damaged");
  }
  if (result != UNZ_END_OF_LIST_OF_FILE) RaiseCantOpen();
}

namespace {

// The fixed part of a directory entry: the fields at their offsets.
constexpr uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr size_t kEntryFlags = 8, kEntryMethod = 10, kEntryDosDate = 12, kEntryCrc = 16, kEntryCompressedSize = 20,
                 kEntrySize = 24, kEntryNameLength = 28, kEntryExtraLength = 30, kEntryCommentLength = 32,
                 kEntryDisk = 34, kEntryLocalOffset = 42;
// A larger directory is walked by minizip, a bit at a time.
constexpr int64_t kMaxDirectoryRead = int64_t{64} << 20;

}  // namespace

bool eZipInfo::WalkDirectory(uint64_t count, const std::function<void(const eZipMember&)>& visit) {
  const auto handle = static_cast<unzFile>(handle_);
  unz_file_info64 firstInfo{};
  unz64_file_pos first{};
  int result = unzGoToFirstFile(handle);
  if (result == UNZ_OK) result = unzGetFilePos64(handle, &first);
  if (result == UNZ_OK) result = unzGetCurrentFileInfo64(handle, &firstInfo, nullptr, 0, nullptr, 0, nullptr, 0);
  RethrowPending();
  const eStream* archive = files_->stream;
  if (result != UNZ_OK || !archive) return false;
  // Everything from the first entry to the end of the archive: the
  // directory, the end records and the archive's comment.
  const int64_t length = archive->GetLength();
  if (first.pos_in_zip_directory >= static_cast<uint64_t>(length)) return false;
  const auto start = static_cast<int64_t>(first.pos_in_zip_directory);
  if (length - start > kMaxDirectoryRead) return false;
  const auto size = static_cast<size_t>(length - start);
  std::vector<uint8_t> directory(size);
  if (!ReadAt(start, directory.data(), static_cast<int32_t>(size))) return false;
  // minizip reads the archive past bytes that may stand before it (a
  // program that unpacks it): the first entry must be the one it read.
  const uint8_t* p = directory.data();
  if (size < kDirectoryEntryBytes || Platform::LoadLe32(p) != kDirectoryEntrySignature ||
      Platform::LoadLe32(p + kEntryCrc) != firstInfo.crc ||
      Platform::LoadLe16(p + kEntryNameLength) != firstInfo.size_filename ||
      Platform::LoadLe16(p + kEntryExtraLength) != firstInfo.size_file_extra ||
      Platform::LoadLe32(p + kEntryDosDate) != firstInfo.dosDate) {
    return false;
  }

  // What minizip reports of each entry and where it fails: a read past the
  // archive's end is an error, an entry without its signature ends a
  // directory whose count says "0xFFFF or more", and the zip64 sizes come
  // from the extra field as minizip takes them (a field that is all ones
  // has its 64-bit value there).
  eZipMember member;
  member.archive = this;
  size_t at = 0;
  for (uint64_t visited = 0;; ++visited) {
    if (count != 0xFFFF && visited == count) return true;
    if (at + 4 > size) RaiseCantOpen();
    p = directory.data() + at;
    if (Platform::LoadLe32(p) != kDirectoryEntrySignature) {
      if (count == 0xFFFF && visited >= 0xFFFF) {
        if (IsDirectoryEnd(static_cast<uint64_t>(start) + at)) return true;
        RaiseCantOpen("the directory entry after member " + std::to_string(visited) + " is damaged");
      }
      RaiseCantOpen();
    }
    if (at + kDirectoryEntryBytes > size) RaiseCantOpen();
    const size_t nameLength = Platform::LoadLe16(p + kEntryNameLength);
    const size_t extraLength = Platform::LoadLe16(p + kEntryExtraLength);
    const size_t commentLength = Platform::LoadLe16(p + kEntryCommentLength);
    size_t field = at + kDirectoryEntryBytes + nameLength;
    if (field > size) RaiseCantOpen();
    uint64_t compressedSize = Platform::LoadLe32(p + kEntryCompressedSize);
    uint64_t memberSize = Platform::LoadLe32(p + kEntrySize);
    const bool localOffset64 = Platform::LoadLe32(p + kEntryLocalOffset) == UINT32_MAX;
    const bool disk32 = Platform::LoadLe16(p + kEntryDisk) == 0xFFFF;
    const auto read64 = [&](uint64_t& value) {
      if (field + 8 > size) RaiseCantOpen();
      value = Platform::LoadLe32(directory.data() + field) |
              (uint64_t{Platform::LoadLe32(directory.data() + field + 4)} << 32);
      field += 8;
    };
    for (size_t taken = 0; taken < extraLength;) {
      if (field + 4 > size) RaiseCantOpen();
      const uint32_t id = Platform::LoadLe16(directory.data() + field);
      const size_t dataSize = Platform::LoadLe16(directory.data() + field + 2);
      field += 4;
      if (id == 0x0001) {
        uint64_t ignored = 0;
        if (memberSize == UINT32_MAX) read64(memberSize);
        if (compressedSize == UINT32_MAX) read64(compressedSize);
        if (localOffset64) read64(ignored);
        if (disk32) {
          if (field + 4 > size) RaiseCantOpen();
          field += 4;
        }
      } else {
        field += dataSize;
        if (field > size) RaiseCantOpen();
      }
      taken += 4 + dataSize;
    }
    member.directoryOffset = static_cast<uint64_t>(start) + at;
    member.index = visited;
    member.flags = static_cast<uint16_t>(Platform::LoadLe16(p + kEntryFlags));
    member.method = static_cast<uint16_t>(Platform::LoadLe16(p + kEntryMethod));
    member.dosDate = Platform::LoadLe32(p + kEntryDosDate);
    member.crc = Platform::LoadLe32(p + kEntryCrc);
    member.compressedSize = static_cast<uint32_t>(std::min<uint64_t>(compressedSize, UINT32_MAX));
    member.size = static_cast<uint32_t>(std::min<uint64_t>(memberSize, UINT32_MAX));
    member.name.assign(reinterpret_cast<const char*>(p + kDirectoryEntryBytes), nameLength);
    visit(member);
    at += kDirectoryEntryBytes + nameLength + extraLength + commentLength;
  }
}

bool eZipInfo::IsDirectoryEnd(uint64_t offset) {
  uint8_t signature[4] = {};
  if (offset > static_cast<uint64_t>(INT64_MAX) || !ReadAt(static_cast<int64_t>(offset), signature, 4)) return false;
  const uint32_t word = Platform::LoadLe32(signature);
  // The 64-bit end record, the plain one, or the directory's signature
  // record that may stand before them.
  return word == 0x06064b50 || word == 0x06054b50 || word == 0x05054b50;
}

int64_t eZipInfo::FindData(const eZipMember& member) {
  if (!handle_) return -1;
  const auto handle = static_cast<unzFile>(handle_);
  const unz64_file_pos position{member.directoryOffset, member.index};
  int64_t offset = -1;
  int method = 0;
  // Raw: minizip only reads and checks the local header; the member's own
  // reader decodes.
  if (unzGoToFilePos64(handle, &position) == UNZ_OK && unzOpenCurrentFile2(handle, &method, nullptr, 1) == UNZ_OK) {
    offset = static_cast<int64_t>(unzGetCurrentFileZStreamPos64(handle));
    unzCloseCurrentFile(handle);
  }
  RethrowPending();
  return offset;
}

bool eZipInfo::ReadAt(int64_t offset, void* out, int32_t size) {
  eStream* archive = files_->stream;
  if (!archive || offset < 0 || size < 0 || offset + size > archive->GetLength()) return false;
  // A read of a window or more from a plain file goes straight to the file:
  // the window would only copy it. Short reads keep the window, where the
  // members next to each other are often found already.
  if (files_->plain && size >= eFileStream::WindowSize) return files_->plain->ReadAt(offset, out, size);
  archive->Seek(static_cast<int32_t>(offset), 0);
  archive->Read(out, size);
  return true;
}

}  // namespace IO
