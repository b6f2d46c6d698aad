// libFuzzer target: arbitrary bytes read as a scene file's Covers block
// ("{Covers {Sector {Name "gate"} {Type "look_left"} {Position 1 2}} ...}").
// What was read is checked: no two records share a name, every kind fits its
// four bits; it is then written, read back and written again, and the two
// texts must be equal. Every input must end normally or with a fatal error
// (Error::eError: the text reader's and the block reader's format errors); a
// crash, a hang, a leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "editor/mission/cover_record.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "cover/cover_scene.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadCoversBlock(std::string text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  Cover::ReadSceneCovers(reader);
  reader.ExpectBlockEnd();
  reader.Close();
}

std::string WrittenCovers() {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    Cover::WriteSceneCovers(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void CheckCovers() {
  const std::vector<Cover::eRecord>& covers = Cover::GetSceneCovers();
  for (size_t i = 0; i < covers.size(); ++i) {
    if (covers[i].GetKind() < 0 || covers[i].GetKind() > 15) __builtin_trap();
    for (size_t j = 0; j < i; ++j) {
      if (covers[i].name == covers[j].name && !covers[i].name.IsEmpty()) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("scene-covers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ReadCoversBlock(text);
    CheckCovers();
    const std::string once = WrittenCovers();
    ReadCoversBlock("{Covers " + once + "}");
    if (WrittenCovers() != once) __builtin_trap();
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Cover::ClearSceneCovers();
  Error::Clear();
  return 0;
}
