// libFuzzer target: arbitrary bytes read as one of the entities' settings
// files, chosen by the signature of the outer block: "materials" (the
// material table) or "colliders" (the collider profiles). Every input must
// end normally or with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding. The tables are emptied after each input so
// that what one input left cannot hide a fault of the next.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/game_entity_material.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadSettings(eSDLReader& reader) {
  reader.ExpectBlockStart();
  const std::string signature = reader.GetIdent(true);
  if (signature == "materials") {
    Entity::ReadMaterials(reader);
  } else if (signature == "colliders") {
    eGameEntityColliders::Read(reader);
  } else {
    return;
  }
  reader.ExpectBlockEnd();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity-settings");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  try {
    eSDLReader reader(stream);
    ReadSettings(reader);
    reader.Close();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Entity::ClearMaterials();
  eGameEntityColliders::Clear();
  return 0;
}
