// libFuzzer target: arbitrary text as a target inside its owner's block
// ("1 <actor id> \"<volume>\"", "2 x y z"), read against a scene of one
// registered actor with a "head" volume, then written back, written in
// binary and asked for its position, aim point and state. Every input must
// load or end with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding, and so is an entity target without its
// actor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/eventable.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/memory_stream.h"
#include "io/sdl_writer.h"
#include "items/targets/target.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

struct eFuzzActor {
  eEntity* entity = nullptr;
  uint16_t id = 7;
};

eFuzzActor g_actor;
tRef<eGameEntity> g_prototype;
tRef<eGameEntity> g_entity;

eActor* AsActor() { return reinterpret_cast<eActor*>(&g_actor); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("target-read");
  Scene::eActorCalls& calls = Scene::ActorCalls();
  calls.toEntity.Bind([](eActor*) { return g_actor.entity; });
  calls.getId.Bind([](const eActor*) { return g_actor.id; });
  calls.setId.Bind([](eActor*, uint16_t id) { g_actor.id = id; });
  {
    IoTests::eTextReader text(
        R"({game_entity {Skeleton {Bone "body" {Bone "head" {Position 0 0 2}}}}
            {Volume "head" {Bone "head"} {Box 1 1 1}}})");
    tRef<eEntity> parsed;
    Entity::Raw::Parse(*text, parsed, "soldier");
    text->Close();
    g_prototype = tRef<eGameEntity>(dynamic_cast<eGameEntity*>(parsed.Get()));
    if (!g_prototype) std::abort();
  }
  tRef<eResource> copy = g_prototype->Instance(eResource::CopyFlag);
  g_entity = tRef<eGameEntity>(static_cast<eGameEntity*>(copy.Get()));
  g_entity->SetState(eEntity::StatePrototype, false);
  g_actor.entity = g_entity.Get();
  eEvent setup;
  setup.id = Scene::kEventWorldSetup;
  eEvent::Send(setup);
  Scene::RegisterActor(AsActor(), true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    IoTests::eTextReader reader(std::string(reinterpret_cast<const char*>(data), size));
    eTarget target;
    eOperationTarget order;
    target.Load(*reader);
    order.Assign(target);
    if (target.GetKind() == eTarget::kEntity && target.GetActor() == nullptr) std::abort();
    (void)target.GetPosition();
    (void)target.GetAimPoint();
    (void)target.IsDestroyed();
    (void)IoTests::Written([&](eSDLWriter& writer) { target.Save(writer); });
    IO::eMemoryStream memory;
    target.SaveBinary(memory);
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
