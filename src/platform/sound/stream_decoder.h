// What a stream plays from: a file opened by name through the file callbacks
// (or the disk when none are set), and a decoder that turns it into 16-bit
// frames. The stream's mixing calls them, on the OpenAL back end's service
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/sound_library.h"

namespace Platform::Sound {

struct eFileCallbacks {
  eFileOpenCallback open = nullptr;
  eFileCloseCallback close = nullptr;
  eFileSeekCallback seek = nullptr;
  eFileReadCallback read = nullptr;
  bool IsSet() const { return open && close && seek && read; }
};

// One open file.
class eStreamFile {
 public:
  virtual ~eStreamFile() = default;
  // Reads up to `bytes` at the offset; how many it read.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t bytes) = 0;
  virtual uint64_t Size() const = 0;
};

// Opens the file through the callbacks when they are all set, else from the
// disk; null with the reason when it cannot.
std::unique_ptr<eStreamFile> OpenStreamFile(const eFileCallbacks& callbacks, const std::string& name,
                                            std::string& error);

// Frames of one sound, decoded in order.
class eDecoder {
 public:
  virtual ~eDecoder() = default;
  virtual int32_t Rate() const = 0;
  virtual int32_t Channels() const = 0;
  // Total frames when known (0 when not).
  virtual uint32_t Frames() const = 0;
  // Decodes up to `count` frames into `frames` (interleaved by channel);
  // how many it decoded, 0 at the end.
  virtual uint32_t Read(int16_t* frames, uint32_t count) = 0;
  // Goes to the frame; false when it cannot.
  [[nodiscard]] virtual bool Seek(uint32_t frame) = 0;
};

std::unique_ptr<eDecoder> OpenWavDecoder(std::unique_ptr<eStreamFile> file, std::string& error);
// Null with the reason without mpg123.
std::unique_ptr<eDecoder> OpenMp3Decoder(std::unique_ptr<eStreamFile> file, std::string& error);

}  // namespace Platform::Sound
