// libFuzzer target: arbitrary bytes read as a modifier file (one block with
// the signature "modifiers" holding the modifier vector). What was read is
// applied to a plain game entity, written, read back and written again: the
// two texts must be equal. Every input must end normally or with a fatal
// error (Error::eError); a crash, a hang, a sanitizer report or a text that
// does not read back as written is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "dda/server.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/objects/modifier_files.h"
#include "platform/counted_ref.h"
#include "testsupport/core/fuzz_run.h"

namespace {

// With the signature, as the file; without, as the vector's content alone.
void ReadModifiers(Helper::eModifiers& modifiers, std::string& text, bool signature) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  if (signature) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "modifiers") ERROR_REPORT("File signature mismatch");
  }
  DDA::Unpack(modifiers, reader);
  if (signature) reader.ExpectBlockEnd();
  reader.Close();
}

std::string WriteModifiers(Helper::eModifiers& modifiers) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    DDA::Pack(modifiers, writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("modifier_file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    auto* file = new Helper::eModifierFile();
    Helper::ModifierFiles().AppendItem(file);
    ReadModifiers(file->modifiers, text, true);
    tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
    Helper::ModifierFiles().ApplyTo(entity.Get());
    std::string written = WriteModifiers(file->modifiers);
    Helper::eModifiers copy;
    ReadModifiers(copy, written, false);
    if (WriteModifiers(copy) != written) std::abort();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Helper::ModifierFiles().Clear();
  Error::Clear();
  return 0;
}
