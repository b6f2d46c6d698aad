// The sound library's file callbacks: every file it opens by name (the media
// streams) is read through the resource repository. A file is copied whole
// into memory when it opens, so that the library's service thread reads
// nothing but its own copy. Nothing may escape a callback: an error answers
// as a failed open or a short read.
#include <algorithm>
#include <memory>

#include "device/sound/sound_manager.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"

namespace Device::Sound {

uint32_t FileOpen(const char* name, uintptr_t* handle) {
  try {
    eResourceName resource(name ? name : "");
    resource.Normalize();
    // A file that is not there is only a failed open: opening it would raise
    // the fatal error, with its box shown from the library's thread and the
    // program's error flag left set after the failure was answered here.
    if (!IO::Repository::Exists(resource)) return 0;
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(resource, IO::eStream::ModeRead | IO::eStream::Strict);
    if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) return 0;
    auto memory = std::make_unique<IO::eMemoryStream>(256);
    memory->WriteFrom(*stream);
    memory->Seek(0);
    *handle = reinterpret_cast<uintptr_t>(memory.release());
    return 1;
  } catch (...) {
    return 0;
  }
}

void FileClose(uintptr_t handle) {
  if (handle != 0) delete reinterpret_cast<IO::eStream*>(handle);
}

int32_t FileSeek(uintptr_t handle, int32_t offset, uint32_t origin) {
  auto* stream = reinterpret_cast<IO::eStream*>(handle);
  try {
    if (origin <= 2) stream->Seek(offset, static_cast<int>(origin));
  } catch (...) {
    // A seek outside the file leaves the position where it was.
  }
  return stream->GetPosition();
}

uint32_t FileRead(uintptr_t handle, void* buffer, uint32_t bytes) {
  auto* stream = reinterpret_cast<IO::eStream*>(handle);
  try {
    const int32_t left = std::max(stream->GetLength() - stream->GetPosition(), 0);
    const int32_t count = std::min(static_cast<int32_t>(std::min<uint32_t>(bytes, 0x7FFFFFFF)), left);
    stream->Read(buffer, count);
    return static_cast<uint32_t>(count);
  } catch (...) {
    return 0;
  }
}

}  // namespace Device::Sound
