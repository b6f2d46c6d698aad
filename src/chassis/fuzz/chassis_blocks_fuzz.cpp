// libFuzzer target: arbitrary bytes read as an actor's chassis items. The
// first byte chooses (its value modulo 2), the rest is the text:
//   0  an actor description ("{actor ...}") whose `Chassis` items (their
//      marks, sizes and switch conditions) and `ChassisManager` block are
//      read into a new prototype, which is then copied, spawned, written
//      and read back into a second copy;
//   1  a saved game's actor blocks read into a copy of an aircraft with an
//      airborne and a wheel chassis, which is then spawned and written.
// The kind names that no real kind answers make plain chassis here, so
// every name a description may use is read, through the base where no kind
// reads its own items. Every
// input must end normally or with a fatal error (Error::eError); a crash, a
// hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_registry.h"
#include "core/error.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

namespace {

class eFuzzKind : public Actor::eChassis {
 public:
  tRef<eChassis> CreateNew() const override { return tRef<eChassis>(new eFuzzKind(), kAdoptRef); }
};

tRef<Actor::eChassis> MakeFuzzKind() { return tRef<Actor::eChassis>(new eFuzzKind(), kAdoptRef); }

// The kind names no real kind of the target answers read into the plain
// kind, so every name a description may use is read; the real kinds (the
// foot chassis ...) read their own items. Made at the first input, after
// every kind has registered.
const Actor::eChassisOverride& FuzzKinds() {
  static const Actor::eChassisOverride kinds = [] {
    std::vector<const char*> missing;
    for (const char* name : {"airborne", "foot", "human_carrier", "railway", "track", "water", "torpedo", "wheel"}) {
      bool registered = false;
      for (const Actor::eChassisRegistration* entry = Actor::eChassisRegistration::GetFirst(); entry;
           entry = entry->GetNext()) {
        registered = registered || std::string_view(entry->GetName()) == name;
      }
      if (!registered) missing.push_back(name);
    }
    return Actor::eChassisOverride(std::move(missing), &MakeFuzzKind);
  }();
  return kinds;
}

const char kAircraft[] = "{actor {Chassis \"airborne\" {Switch {Terrain not \"water\"}}} {Chassis \"wheel\"}}";

tRef<eActor> ParseActor(const std::string& text) {
  std::string bytes = text;
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  eSDLReader reader(stream);
  tRef<eEntity> entity;
  Entity::Raw::Parse(reader, entity, "fuzz");
  reader.Close();
  return tRef<eActor>(Actor::FromEntity(entity.Get()));
}

tRef<eActor> CopyOf(const eActor& prototype) {
  tRef<eResource> copy = const_cast<eActor&>(prototype).Instance(eResource::CopyFlag);
  tRef<eActor> actor(static_cast<eActor*>(copy.Get()));
  actor->SetState(eEntity::StatePrototype, false);
  return actor;
}

std::string Written(eActor& actor, const eEntity& reference) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    actor.Write(writer, reference);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void ReadBlocks(eActor& actor, std::string text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  actor.LoadBlocks(reader);
  reader.Close();
}

// A copy spawned, written against its prototype and read into a second copy.
void RunInstance(const eActor& prototype, const std::string& blocks) {
  const tRef<eActor> actor = CopyOf(prototype);
  if (!blocks.empty()) ReadBlocks(*actor, blocks);
  actor->Refresh();
  if (Actor::eChassisManager* manager = Actor::GetChassisManager(actor.Get())) {
    manager->BeginExitFromWater();
    manager->SetAirborneWanted(!manager->IsAirborneWanted());
    manager->SwitchAirGround();
  }
  const std::string text = Written(*actor, prototype);
  const tRef<eActor> again = CopyOf(prototype);
  ReadBlocks(*again, text);
  again->Refresh();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("chassis-blocks");
  Scene::InitBuiltInTerrainTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzKinds();
  const int selector = data[0] % 2;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (selector == 0) {
      const tRef<eActor> prototype = ParseActor(bytes);
      if (prototype) RunInstance(*prototype, "");
    } else {
      static const tRef<eActor> aircraft = ParseActor(kAircraft);
      RunInstance(*aircraft, bytes);
    }
  } catch (const Error::eError&) {
  }
  return 0;
}
