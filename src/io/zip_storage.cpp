#include "io/zip_storage.h"

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "io/record_pool.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/zip_stream.h"

namespace IO {
namespace {

// Never destroyed: entries of the repository's table may outlive every other
// static object.
tRecordPool<eZipStorage>& ZipPool() {
  static auto* pool = new tRecordPool<eZipStorage>;
  return *pool;
}

}  // namespace

eZipStorage::eZipStorage(eArchiveHold archive, const eZipMember& member)
    : archive_(std::move(archive)), member_(member) {
  member_.archive = GetArchive();
}

std::unique_ptr<eStream> eZipStorage::Open(uint16_t mode) {
  if (!GetArchive()) return nullptr;
  auto stream = std::make_unique<eZipStream>(member_, mode);
  // The local header is read once: later opens start at the data.
  if (member_.dataOffset < 0) member_.dataOffset = stream->GetDataOffset();
  return stream;
}

std::unique_ptr<eStorage> eZipStorage::Clone() const { return std::make_unique<eZipStorage>(); }

std::string eZipStorage::GetFileName(const std::string& name) const {
  const eZipInfo* archive = GetArchive();
  return (archive ? archive->GetDiskRoot() : std::string()) + name;
}

void eZipStorage::CopyFrom(const eStorage& other) {
  eStorage::CopyFrom(other);
  if (const auto* zip = dynamic_cast<const eZipStorage*>(&other)) {
    archive_ = zip->archive_;
    member_ = zip->member_;
  }
}

std::string eZipStorage::Describe() const {
  const eZipInfo* archive = GetArchive();
  return "zip: " + (archive ? archive->GetFolder() : std::string());
}

void* eZipStorage::operator new(size_t size) { return ZipPool().Allocate(size); }

void eZipStorage::operator delete(void* record, size_t size) { ZipPool().Free(record, size); }

namespace {

// The slow path of AppendMemberName: '.', '..' and empty components resolved
// one by one.
bool ResolveMemberName(const std::string& text, std::string& normalised) {
  normalised.clear();
  const bool folder = text.back() == '/';
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part(text.data() + start, end - start);
    if (part == "..") {
      if (normalised.empty()) return false;
      // Drop the last component and its separator.
      const size_t slash = normalised.find_last_of('/', normalised.size() - 2);
      normalised.erase(slash == std::string::npos ? 0 : slash + 1);
    } else if (!part.empty() && part != ".") {
      normalised.append(part);
      normalised.push_back('/');
    }
    start = end + 1;
  }
  if (!normalised.empty() && !folder) normalised.pop_back();
  return true;
}

// Appends the normalised member name to `out`; false (and `out` as it was)
// for a name that leaves the archive's tree. A name whose components are all
// plain, as nearly every member's are, is normal once it is lower case with
// '/' separators: that takes one pass over it and no allocation.
bool AppendMemberName(std::string_view name, std::string& out) {
  const size_t base = out.size();
  out.append(name);
  eResourceName::NormalizeBytes(out.data() + base, name.size());
  const std::string_view text(out.data() + base, name.size());
  const bool driveLetter = text.size() >= 2 && text[1] == ':';
  if (text.empty() || text.front() == '/' || driveLetter) {
    out.resize(base);
    return false;
  }
  // Plain: no component begins with '.' (so none is "." or "..") and none
  // is empty (no "//"; a trailing '/' marks a folder and stays).
  bool plain = true;
  char previous = '/';
  for (const char c : text) {
    if (previous == '/' && (c == '/' || c == '.')) {
      plain = false;
      break;
    }
    previous = c;
  }
  if (plain) return true;
  std::string resolved;
  const bool inside = ResolveMemberName(std::string(text), resolved);
  out.resize(base);
  if (inside) out.append(resolved);
  return inside;
}

}  // namespace

bool NormaliseMemberName(const std::string& name, std::string& normalised) {
  normalised.clear();
  return AppendMemberName(name, normalised);
}

namespace Repository {

void MountZip(const eFileName& path, const eFileName& key) {
  // The walk holds the archive; without file members it closes at the end.
  const auto archive = std::make_shared<const tRef<eZipInfo>>(new eZipInfo(path), kAdoptRef);
  const std::string folder = eResourceName::GetPartOf(key, eResourceName::PartFolder);
  (*archive)->SetMountFolder(folder);
  // Each member's key is built in the same buffer, behind the folder.
  std::string memberKey = folder;
  (*archive)->ForEachMember([&](const eZipMember& member) {
    memberKey.resize(folder.size());
    if (!AppendMemberName(member.name, memberKey)) {
      Core::eLogMessage(Core::eLogMessage::Error)
          << "Pack member '" << member.name << "' in " << path << " is refused: its name leaves the pack's tree\n";
      return;
    }
    if (memberKey.size() == folder.size() || memberKey.back() == '/') return;  // a folder entry
    if (member.size > static_cast<uint32_t>(INT32_MAX)) {
      Core::eLogMessage(Core::eLogMessage::Error)
          << "Pack member '" << member.name << "' in " << path << " is refused: it is larger than 2 GB\n";
      return;
    }
    auto storage = std::make_unique<eZipStorage>(archive, member);
    storage->SetSize(member.size);
    Register(std::move(storage), memberKey);
  });
}

}  // namespace Repository
}  // namespace IO
