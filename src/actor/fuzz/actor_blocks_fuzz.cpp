// libFuzzer target: arbitrary bytes read by the actor's readers. The first
// byte chooses one (its value modulo 5), the rest is the text:
//   0  an actor description ("{actor ...}", its vitality and components
//      included), read into a new prototype; a gun's (an extender
//      "cannon") is then copied, spawned with its state applied, given a
//      quant, switched through its states and its properties written; a
//      shielded one's (an extender "shield") is spawned, switched off and
//      on, and its block and properties written;
//   1  a scene file's actor block, read into an instance of a small tank;
//   2  a scene file's brain block, read into the tank's brain;
//   3  a component block, read into the tank's engine;
//   4  a vitality extender's block.
// Every input must end normally or with a fatal error (Error::eError); a
// crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cannon_extender.h"
#include "actor/components.h"
#include "actor/shield_extender.h"
#include "actor/vitality_extender.h"
#include "core/error.h"
#include "dda/server.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"

namespace {

const char kTank[] =
    "{actor {Brain \"actor\" {Const \"a\" 1}} {Component \"engine\" {RepairTime 30}} {Able \"crew\"}}";

tRef<eActor> ParseActor(const std::string& text) {
  std::string bytes = text;
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  eSDLReader reader(stream);
  tRef<eEntity> entity;
  Entity::Raw::Parse(reader, entity, "fuzz");
  reader.Close();
  return tRef<eActor>(Actor::FromEntity(entity.Get()));
}

tRef<eActor> TankInstance() {
  static const tRef<eActor> prototype = ParseActor(kTank);
  tRef<eResource> copy = prototype->Instance(eResource::CopyFlag);
  tRef<eActor> actor(static_cast<eActor*>(copy.Get()));
  actor->SetState(eEntity::StatePrototype, false);
  return actor;
}

// A gun of the prototype spawned, run and switched; its properties written.
void RunGun(const eActor& prototype) {
  if (!Entity::eCannonExtender::Of(&prototype)) return;
  tRef<eResource> copy = const_cast<eActor&>(prototype).Instance(eResource::CopyFlag);
  tRef<eActor> gun(static_cast<eActor*>(copy.Get()));
  gun->SetState(eEntity::StatePrototype, false);
  gun->SetState(eEntity::StateSpawned, true);
  gun->Refresh();
  Entity::eCannonExtender* cannon = Entity::eCannonExtender::Of(gun.Get());
  if (!cannon) return;
  gun->SendExtenderEvent(Entity::eExtender::EventQuant);
  for (const auto state : {Entity::eCannonExtender::eState::Move, Entity::eCannonExtender::eState::Trailing,
                           Entity::eCannonExtender::eState::Fire}) {
    cannon->SetState(state);
  }
  IO::eMemoryStream memory;
  eSDLWriter writer(memory);
  DDA::Pack(*cannon, writer);
  writer.Close();
}

// A shielded entity of the prototype spawned and switched; its block and
// properties written.
void RunShield(const eActor& prototype) {
  if (!Entity::eShieldExtender::Of(&prototype)) return;
  tRef<eResource> copy = const_cast<eActor&>(prototype).Instance(eResource::CopyFlag);
  tRef<eActor> entity(static_cast<eActor*>(copy.Get()));
  entity->SetState(eEntity::StatePrototype, false);
  entity->SetState(eEntity::StateSpawned, true);
  entity->Refresh();
  Entity::eShieldExtender* shield = Entity::eShieldExtender::Of(entity.Get());
  if (!shield) return;
  const bool on = shield->IsOn();
  shield->SetOn(!on);
  shield->SetOn(on);
  IO::eMemoryStream memory;
  eSDLWriter writer(memory);
  shield->Write(writer, nullptr);
  DDA::Pack(*shield, writer);
  writer.Close();
}

// The description's brain block and properties written.
void RunBrain(eActor& prototype) {
  Actor::eBrain* brain = prototype.GetBrain();
  if (!brain) return;
  IO::eMemoryStream memory;
  eSDLWriter writer(memory);
  prototype.WriteBrainBlock(writer);
  DDA::Pack(*brain, writer);
  writer.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("actor-blocks");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int selector = data[0] % 5;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (selector == 0) {
      const tRef<eActor> actor = ParseActor(bytes);
      if (actor) {
        RunGun(*actor);
        RunShield(*actor);
        RunBrain(*actor);
      }
      return 0;
    }
    const tRef<eActor> tank = TankInstance();
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    switch (selector) {
      case 1:
        tank->LoadBlocks(reader);
        break;
      case 2:
        tank->ReadBrainBlock(reader);
        break;
      case 3:
        Actor::ReadComponent(tank->GetComponents()[0], reader);
        break;
      default: {
        Actor::eVitalityExtender vitality;
        vitality.LoadBlocks(reader);
        break;
      }
    }
    reader.Close();
  } catch (const Error::eError&) {
  }
  return 0;
}
