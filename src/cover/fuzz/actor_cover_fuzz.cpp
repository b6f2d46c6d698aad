// libFuzzer target: arbitrary bytes read as an actor's cover block
// ("{sector 1 2 {type "look_left"} {wall 0 9 20 9} {row 1} {link 5}}"),
// first as a scene file's block (faults warned about and skipped), then as a
// description's (faults fatal). What was read is written, read back and
// written again, and the two texts must be equal; the spot's kind must be one
// of the thirteen. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang, a leak or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "cover/actor_cover.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadBlock(Actor::eCover& cover, std::string text, bool lenient) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  if (lenient) {
    (void)reader.GetIdent();
    cover.ReadSector(reader, true);
  } else {
    cover.Read(eResource::PhaseBlock, reader);
  }
  reader.ExpectBlockEnd();
  reader.Close();
}

std::string Written(Actor::eCover& cover) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    cover.Write(writer, 0);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void RoundTrip(const std::string& text, bool lenient) {
  try {
    Actor::eCover cover;
    ReadBlock(cover, text, lenient);
    if (cover.GetSpot().kind < 0 || cover.GetSpot().kind > 12) __builtin_trap();
    const std::string once = Written(cover);
    if (once.empty()) return;
    Actor::eCover again;
    ReadBlock(again, once, false);
    if (Written(again) != once) __builtin_trap();
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("actor-cover");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RoundTrip(text, true);
  RoundTrip(text, false);
  return 0;
}
