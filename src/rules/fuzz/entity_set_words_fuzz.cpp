// libFuzzer target: arbitrary text read as "entity.set" (the outer block
// "entities" and its entity blocks) with this area's whole vocabulary of
// action and condition words, then each column of the tables of a few tag
// lists run for a game entity and for a human actor of those tags, once
// bare and once with a context that carries a position, data and a name. Every input must end
// normally or with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "interaction/rules.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "rules/rules.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

namespace {

// A human actor: the actor and human words act on it, with their owners'
// groups unbound.
class eFuzzHuman : public eGameEntity {
 public:
  eFuzzHuman() { SetKind(static_cast<uint8_t>(KindGameEntity | KindActor | KindHuman)); }
};

void ReadAndRun(std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  if (reader.GetIdent(true) != "entities") return;
  Interaction::ReadEntityBlocks(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  for (const char* tags : {"", "tank", "tank heavy", "heavy tank generic"}) {
    eTags list;
    list.FromString(tags, ' ');
    const Interaction::eEntityInfo* table = Interaction::GetEntityInfo(list);
    for (tRef<eGameEntity> entity :
         {tRef<eGameEntity>(new eGameEntity(), kAdoptRef), tRef<eGameEntity>(new eFuzzHuman(), kAdoptRef)}) {
      entity->SendEvent(eEntity::EventLoadBegin);  // its type data
      entity->GetGeneric()->props = list;
      entity->GetGeneric()->interactionType = table;
      for (size_t column = 0; column < table->ColumnCount(); ++column) {
        Interaction::eInfo bare(entity.Get());
        table->Run(static_cast<int>(column), bare);
        Interaction::eInfo rich(entity.Get());
        rich.SetPosition(Vec3(1.0f, -2.0f, 3.0f));
        rich.SetData(12.5f);
        rich.SetName(eTag("fuzz"));
        table->Run(static_cast<int>(column), rich);
      }
      entity->GetGeneric()->interactionType = nullptr;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity-set-words");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Scene::InitBuiltInTerrainTypes();
  try {
    ReadAndRun(text);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Interaction::Deinit();
  return 0;
}
