// The doubles the command tests share: a world of game entities with fake
// actors (their id, players, flag word, abilities, tagged flags, kind, the
// brain, chassis, sensor, vitality and weaponry parts the commands reach),
// fake squads (a name and a member list), and a recorder of what the
// commands ask of the units (every order handed over with its flags, every
// brain reset, every weapons stop, sensor reset and revival), all bound to
// the actors' and units' service groups for the life of the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "entity/entity.h"
#include "mission/commands/services.h"
#include "mission/mine_services.h"
#include "mission/squad_services.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/unit_services.h"
#include "scene/actor_services.h"
#include "script/tagged_flags.h"

namespace CommandTests {

struct eFakeBrain {
  uint32_t mode = 0;  // the brain's mode word
  float speed = 0.0f;
  float moveRadius = 0.0f;
  int32_t moveMode = -1;
  int32_t moveControl = -1;  // the AI-movement record's mode
  uint8_t enableOn = 0;
  Actor::eSquad* squad = nullptr;
  Helper::eWaypointIterator* route = nullptr;
};

struct eFakeChassis {
  float maxSpeed = 0.0f;
  int32_t movementMode = -1;
  int32_t movementType = -1;
  uint32_t direction = 0;  // bit 5 forward forbidden, bit 6 backward
  bool vehicle = false;
  float fuel = 0.0f;
  float tank = 0.0f;
};

// An actor with its parts.
class eFakeActor : public MissionTests::eActorEntity {
 public:
  uint8_t player = 255;
  uint8_t maskPlayer = 255;
  uint32_t flags = 0;  // the actor flag word (0x800: never a command's target)
  eTaggedFlags abilities;
  eTaggedFlags tagged;
  bool dead = false;
  eFakeBrain brain;
  eFakeChassis chassis;

  void SetHuman(bool human) {
    SetKind(human ? static_cast<uint8_t>(KindGameEntity | KindActor | KindHuman)
                  : static_cast<uint8_t>(KindGameEntity | KindActor));
  }
};

// A squad: a name and its members in order.
struct eFakeSquad {
  eTag name;
  std::vector<eActor*> members;
  eActor* commander = nullptr;
};

// One thing a command asked of a unit, in order: the service entry's name,
// the actor's mission id, and the order and flags when it was an order.
struct eUnitCall {
  std::string call;
  uint16_t mid = 0;
  const Order::eOrder* order = nullptr;
  uint32_t flags = 0;
};

class eCommandWorld : public MissionTests::eMissionWorld {
 protected:
  void SetUp() override {
    MissionTests::eMissionWorld::SetUp();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getFlags.Bind([](const eActor* actor) { return Fake(actor).flags; });
    actors.getPlayer.Bind([](const eActor* actor) { return Fake(actor).player; });
    actors.getMaskPlayer.Bind([](const eActor* actor) { return Fake(actor).maskPlayer; });
    actors.isOperatable.Bind([](const eActor* actor) { return !Fake(actor).dead; });
    actors.resetSensor.Bind([this](eActor* actor) { Record("eActor::ResetSensor", actor); });
    Helper::VitalityCalls().isDeadOrDying.Bind([](const eGameEntity* entity) {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      return fake != nullptr && fake->dead;
    });
    Helper::BrainCalls().getSquad.Bind([](const eGameEntity* entity) -> Actor::eSquad* {
      auto* fake = dynamic_cast<const eFakeActor*>(entity);
      return fake ? fake->brain.squad : nullptr;
    });
    Helper::SquadCalls().findSquad.Bind([this](const eTag& name) -> Actor::eSquad* {
      for (auto& squad : squads_) {
        if (squad->name == name) return AsSquad(*squad);
      }
      return nullptr;
    });
    Helper::SquadCalls().members.Bind(
        [](const Actor::eSquad* squad) { return reinterpret_cast<const eFakeSquad*>(squad)->members; });
    Helper::SquadCalls().names.Bind([this] {
      std::vector<eTag> names;
      for (auto& squad : squads_) names.push_back(squad->name);
      return names;
    });
    Helper::ActorOrderCalls().addOrder.Bind([this](eActor* actor, Order::eOrder* order, uint32_t flags) {
      calls_.push_back({"eActor::AddOrder", Fake(actor).record.id, order, flags});
    });
    Helper::BrainControlCalls().reset.Bind([this](eActor* actor, uint32_t flags) {
      calls_.push_back({"Actor::eBrain::Reset", Fake(actor).record.id, nullptr, flags});
    });
    Helper::BrainControlCalls().endSubState.Bind(
        [this](eActor* actor) { Record("Actor::eBrainState::EndSubState", actor); });
    Helper::WeaponControlCalls().stopAll.Bind([this](eActor* actor) { Record("Actor::eWeaponry::StopAll", actor); });
    Helper::HumanCalls().revive.Bind([this](eActor* actor) { Record("eHuman::Revive", actor); });
  }
  void TearDown() override {
    Scene::eActorCalls& actors = Scene::ActorCalls();
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &actors.getFlags, &actors.getPlayer, &actors.getMaskPlayer, &actors.isOperatable, &actors.resetSensor,
             &Helper::VitalityCalls().isDeadOrDying, &Helper::BrainCalls().getSquad, &Helper::SquadCalls().findSquad,
             &Helper::SquadCalls().members, &Helper::SquadCalls().names, &Helper::ActorOrderCalls().addOrder,
             &Helper::BrainControlCalls().reset, &Helper::BrainControlCalls().endSubState,
             &Helper::WeaponControlCalls().stopAll, &Helper::HumanCalls().revive}) {
      call->Unbind();
    }
    MissionTests::eMissionWorld::TearDown();
  }

  static eFakeActor& Fake(const eActor* actor) {
    return *static_cast<eFakeActor*>(MissionTests::RecordOf(actor).entity);
  }

  // A registered actor with the mission id at (x, y): a human, or a vehicle.
  eFakeActor* Soldier(uint16_t mid, float x = 0.0f, float y = 0.0f) { return Actor(mid, x, y, true); }
  eFakeActor* Vehicle(uint16_t mid, float x = 0.0f, float y = 0.0f) { return Actor(mid, x, y, false); }
  eFakeActor* Actor(uint16_t mid, float x, float y, bool human) {
    eFakeActor* actor = Place(new eFakeActor(), x, y);
    actor->SetHuman(human);
    actor->record.entity = actor;
    actor->record.id = mid;
    Scene::RegisterEntity(actor, true);
    return actor;
  }
  // A squad of the name with the members in order.
  Actor::eSquad* Squad(const char* name, std::vector<eActor*> members) {
    squads_.push_back(std::make_unique<eFakeSquad>());
    squads_.back()->name = eTag(name);
    squads_.back()->members = std::move(members);
    return AsSquad(*squads_.back());
  }
  static Actor::eSquad* AsSquad(eFakeSquad& squad) { return reinterpret_cast<Actor::eSquad*>(&squad); }

  // The calls made of units, as "<entry> <mid>" and, for a reset or an
  // order, its flags in hexadecimal.
  std::vector<std::string> Calls() const {
    std::vector<std::string> texts;
    for (const eUnitCall& call : calls_) {
      std::string text = call.call + " " + std::to_string(call.mid);
      if (call.call == "Actor::eBrain::Reset" || call.call == "eActor::AddOrder") {
        char flags[16];
        std::snprintf(flags, sizeof flags, " 0x%x", call.flags);
        text += flags;
      }
      texts.push_back(text);
    }
    return texts;
  }

  void Record(const char* call, eActor* actor) { calls_.push_back({call, Fake(actor).record.id}); }

  std::vector<std::unique_ptr<eFakeSquad>> squads_;
  std::vector<eUnitCall> calls_;
};

}  // namespace CommandTests
