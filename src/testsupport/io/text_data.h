// Text data in memory for tests: the text a writer leaves in memory, and a
// reader over a text held in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace IoTests {

// What the writing function leaves in a writer over memory once closed.
inline std::string Written(const std::function<void(eSDLWriter&)>& write) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    write(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

// A reader over a copy of the text; the text outlives the reader.
class eTextReader {
 public:
  explicit eTextReader(std::string text)
      : text_(std::move(text)),
        stream_(text_.data(), static_cast<int32_t>(text_.size())),
        reader_(std::make_unique<eSDLReader>(stream_)) {}
  eSDLReader& operator*() { return *reader_; }
  eSDLReader* operator->() { return reader_.get(); }

 private:
  std::string text_;
  IO::eBufferStream stream_;
  std::unique_ptr<eSDLReader> reader_;
};

}  // namespace IoTests
