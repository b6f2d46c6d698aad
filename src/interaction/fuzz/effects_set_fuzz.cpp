// libFuzzer target: arbitrary text read as "effects.set" (the outer block
// "effects" and its effect blocks, action lists of the fuzz words), then
// every happening of every effect run for a game entity. Every input must end
// normally or with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "interaction/fuzz/fuzz_words.h"
#include "interaction/rules.h"
#include "interaction/terrain_effects.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadAndRun(std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  if (reader.GetIdent(true) != "effects") return;
  Interaction::ReadTerrainEffects(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
  entity->SendEvent(eEntity::EventLoadBegin);  // its type data
  for (const std::unique_ptr<Interaction::eTerrainEffect>& effect : Interaction::TerrainEffects()) {
    for (Interaction::eComplexAction* list : {&effect->bullet, &effect->hit, &effect->detonate}) {
      Interaction::eInfo info(entity.Get());
      list->Execute(info);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("effects-set");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    ReadAndRun(text);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Interaction::Deinit();
  return 0;
}
