/*
 * Serves reads at a byte offset from one open file, through the four callbacks or through the C
 * library. The callbacks win when all four are set, so a failing open callback gives null and
 * never falls through to the disk. Either object owns its handle until its destructor closes it,
 * takes the size once at construction and answers 0 for offsets at or past that size.
 */
#include <cstdio>

#include "platform/sound/stream_decoder.h"

namespace Platform::Sound {
namespace {

class eCallbackFile final : public eStreamFile {
 public:
  eCallbackFile(const eFileCallbacks& callbacks, uintptr_t handle) : callbacks_(callbacks), handle_(handle) {
    const int32_t end = callbacks_.seek(handle_, 0, kSeekEnd);
    size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    // No offset below size_ equals this value, so the first ReadAt has to seek back from the end,
    // where measuring left the file.
    position_ = static_cast<uint64_t>(-1);
  }
  ~eCallbackFile() override { callbacks_.close(handle_); }

  size_t ReadAt(uint64_t offset, void* buffer, size_t bytes) override {
    if (offset >= size_) return 0;
    // Reading on in order costs no seek: 44 bytes read at offset 0 leave position_ at 44, and a
    // read at 44 goes straight to the callback.
    if (offset != position_) {
      if (callbacks_.seek(handle_, static_cast<int32_t>(offset), kSeekBegin) != static_cast<int32_t>(offset)) {
        position_ = static_cast<uint64_t>(-1);
        return 0;
      }
    }
    // Cut to what is left: with a size of 100, 44 bytes at offset 90 become 10.
    const uint32_t asked = static_cast<uint32_t>(bytes < size_ - offset ? bytes : size_ - offset);
    uint32_t got = callbacks_.read(handle_, buffer, asked);
    if (got > asked) got = asked;  // a callback that claims more than it was asked is not believed
    position_ = offset + got;
    return got;
  }
  uint64_t Size() const override { return size_; }

 private:
  eFileCallbacks callbacks_;
  uintptr_t handle_;
  uint64_t size_ = 0;
  uint64_t position_;
};

class eDiskFile final : public eStreamFile {
 public:
  explicit eDiskFile(std::FILE* file) : file_(file) {
    if (std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
  }
  ~eDiskFile() override { std::fclose(file_); }

  size_t ReadAt(uint64_t offset, void* buffer, size_t bytes) override {
    if (offset >= size_ || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, bytes, file_);
  }
  uint64_t Size() const override { return size_; }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<eStreamFile> OpenStreamFile(const eFileCallbacks& callbacks, const std::string& name,
                                            std::string& error) {
  if (callbacks.IsSet()) {
    uintptr_t handle = 0;
    if (callbacks.open(name.c_str(), &handle) == 0) {
      error = "cannot open \"" + name + "\"";
      return nullptr;
    }
    return std::make_unique<eCallbackFile>(callbacks, handle);
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) {
    error = "cannot open \"" + name + "\"";
    return nullptr;
  }
  return std::make_unique<eDiskFile>(file);
}

}  // namespace Platform::Sound
