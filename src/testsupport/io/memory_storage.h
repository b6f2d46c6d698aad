// Repository entries over bytes in memory, for tests and fuzz targets that
// give the readers files without writing them to the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/storage.h"
#include "io/stream.h"

namespace IoTests {

// A repository entry over its own copy of the bytes, opened with the
// strictness the caller asks for, as a file on the disk would be.
class eMemoryStorage : public IO::eStorage {
 public:
  explicit eMemoryStorage(std::string bytes) : bytes_(std::move(bytes)) {
    SetSize(static_cast<uint32_t>(bytes_.size()));
  }
  std::unique_ptr<IO::eStream> Open(uint16_t mode) override {
    auto stream = std::make_unique<IO::eBufferStream>(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    stream->SetFlags(mode & IO::eStream::Strict);
    return stream;
  }

 private:
  std::string bytes_;
};

// Registers the bytes under the repository key ("resource/...").
inline void PutMemoryFile(const std::string& key, std::string bytes) {
  IO::Repository::Register(std::make_unique<eMemoryStorage>(std::move(bytes)), key);
}

}  // namespace IoTests
