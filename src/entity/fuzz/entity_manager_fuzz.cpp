// libFuzzer target: arbitrary bytes read as the entity manager's settings
// file ("entitymanager" outer block: groups, the enabled flag, the count
// scale), the scene settings written out and read back, and one cleanup pass
// over the groups read. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding. The
// manager is reset after each input so that what one input left cannot hide
// a fault of the next.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "entity/game_entity/entity_manager.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadManagerSettings(eSDLReader& reader) {
  reader.ExpectBlockStart();
  if (reader.GetIdent(true) != "entitymanager") return;
  Entity::eManager::Get().Load(reader);
  reader.ExpectBlockEnd();
}

void WriteAndReadBack() {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    Entity::eManager::Get().Write(writer, 0);
    writer.Close();
  }
  std::string written(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
  IO::eBufferStream stream(written.data(), static_cast<int32_t>(written.size()));
  eSDLReader reader(stream);
  Entity::eManager::Get().Load(reader);
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity-manager");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  try {
    eSDLReader reader(stream);
    ReadManagerSettings(reader);
    reader.Close();
    WriteAndReadBack();
    Entity::eManager::Get().Cleanup();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Entity::eManager::Get().DropGroups();
  Entity::eManager::ClearSettings();
  return 0;
}
