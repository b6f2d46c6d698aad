#include "io/file_storage.h"

#include "io/file_stream.h"
#include "io/record_pool.h"
#include "io/resource_name.h"
#include "platform/posix_files.h"

namespace IO {
namespace {

// Never destroyed: entries of the repository's table may outlive every other
// static object.
tRecordPool<eFileStorage>& Pool() {
  static auto* pool = new tRecordPool<eFileStorage>;
  return *pool;
}

}  // namespace

eFileStorage::eFileStorage(const std::string& path, uint32_t size) : path_(path) { SetSize(size); }

std::unique_ptr<eStream> eFileStorage::Open(uint16_t mode) {
  if (mode & (eStream::ModeWrite | eStream::ModeCreate)) {
    // A folder that cannot be made fails the open below, which reports it.
    static_cast<void>(Platform::MakeDirectories(eResourceName::GetPartOf(path_, eResourceName::PartFolder)));
  }
  // Opened apart from the construction, so that an empty path fails the
  // open rather than leaving a stream that takes writes and stores nothing.
  auto stream = std::make_unique<eFileStream>();
  stream->Open(path_, mode);
  return stream;
}

std::unique_ptr<eStorage> eFileStorage::Clone() const { return std::make_unique<eFileStorage>(); }

std::string eFileStorage::GetFileName(const std::string&) const { return path_; }

void eFileStorage::CopyFrom(const eStorage& other) {
  eStorage::CopyFrom(other);
  if (const auto* file = dynamic_cast<const eFileStorage*>(&other)) path_ = file->path_;
}

bool eFileStorage::IsDisposable() const { return false; }

std::string eFileStorage::Describe() const { return path_; }

void* eFileStorage::operator new(size_t size) { return Pool().Allocate(size); }

void eFileStorage::operator delete(void* record, size_t size) { Pool().Free(record, size); }

size_t eFileStorage::PoolPages() { return Pool().PageCount(); }

}  // namespace IO
