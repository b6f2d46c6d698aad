#include "actor/tests/fake_world.h"

#include "core/random.h"

namespace ActorTests {

namespace {

eScriptedChassis& ChassisOf(const eResource* part) {
  return *static_cast<eScriptedChassis*>(const_cast<eResource*>(part));
}
eFakeSensor& SensorOf(const eResource* part) { return *static_cast<eFakeSensor*>(const_cast<eResource*>(part)); }
eFakeCover& CoverOf(const eResource* part) { return *static_cast<eFakeCover*>(const_cast<eResource*>(part)); }

// Every entry of the groups the fake world binds.
std::vector<Core::eServiceGroup*> BoundGroups() {
  return {&Actor::ChassisCalls(),      &Actor::SensorCalls(), &Actor::CoverCalls(),    &Actor::GameControlCalls(),
          &Actor::PathfindingCalls(), &Actor::HumanCalls(),  &Actor::InterfaceCalls()};
}

}  // namespace

eFakeWorld::eFakeWorld() : savedPlayers_(Scene::Players()) {
  Core::g_GameRandom = eRandom();
  Core::g_GameRandom.SetSeed(1234);
  Core::g_CurrentRandom = &Core::g_GameRandom;
  Core::GetQuantControl().SetQuantStep(50);
  Core::GetQuantControl().SetTime(1000);
  Scene::Players() = Scene::ePlayersState();
  Scene::Players().current = Scene::ePlayerId(0);
  Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });

  Actor::eChassisCalls& chassis = Actor::ChassisCalls();
  chassis.getPosition.Bind([](const eResource* part) { return ChassisOf(part).position; });
  chassis.nextQuant.Bind([](eResource* part) {
    if (ChassisOf(part).onMove) ChassisOf(part).onMove();
  });
  chassis.isManual.Bind([](const eResource* part) { return ChassisOf(part).manual; });
  chassis.endManual.Bind([](eResource* part) { ChassisOf(part).manual = false; });
  chassis.hidesMarker.Bind([](const eResource* part) { return ChassisOf(part).hidesMarker; });
  chassis.getMovementModeName.Bind([](const eResource* part) { return ChassisOf(part).mode; });
  chassis.isWorking.Bind([](const eResource*) { return true; });
  chassis.canTakeDriver.Bind([](const eResource* part) { return ChassisOf(part).takesDriver; });
  chassis.needsQuants.Bind([](const eResource* part) { return ChassisOf(part).needsQuants; });
  chassis.hasTerrainEffects.Bind([](const eResource* part) { return ChassisOf(part).terrainEffects; });
  chassis.motionWord.Bind([](const eResource* part) { return ChassisOf(part).motion; });

  Actor::eSensorCalls& sensor = Actor::SensorCalls();
  sensor.nextQuant.Bind([](eResource* part) {
    if (SensorOf(part).onUpdate) SensorOf(part).onUpdate();
    return SensorOf(part).think;
  });
  sensor.reset.Bind([](eResource* part) {
    for (auto& stage : SensorOf(part).memory) stage.clear();
  });
  sensor.releaseExternalTarget.Bind([](eResource* part) { SensorOf(part).externalTarget = false; });
  sensor.hasExternalTarget.Bind([](const eResource* part) { return SensorOf(part).externalTarget; });
  sensor.memory.Bind([](const eResource* part, int32_t stage) -> std::span<const Actor::Sensor::eEntry> {
    if (stage < 0 || stage > 3) return {};
    return SensorOf(part).memory[static_cast<size_t>(stage)];
  });
  sensor.isHiddenByOccluder.Bind([](const eActor* actor) {
    const auto* part = static_cast<const eFakeSensor*>(actor->GetSensor());
    return part && part->hiddenByOccluder;
  });

  // Two path network kinds.
  Actor::PathfindingCalls().findPatherKind.Bind([](const std::string& name) {
    if (name == "foot") return 0;
    if (name == "wheels") return 1;
    return -1;
  });

  Actor::CoverCalls().hasSpot.Bind([](const eResource* part) { return CoverOf(part).spot; });

  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  control.exists.Bind([this] { return gameControl; });
  control.activeUnit.Bind([this] { return activeUnit; });
  control.isSelected.Bind([this](const eActor* actor) {
    return std::find(selection.begin(), selection.end(), actor) != selection.end();
  });
  control.setSelected.Bind([this](eActor* actor, bool on) {
    selection.erase(std::remove(selection.begin(), selection.end(), actor), selection.end());
    if (on) selection.push_back(actor);
  });
  control.isReplayingCommands.Bind([this] { return replaying; });
  control.isInOpenExchange.Bind([this](const eActor* actor) { return actor == inExchange; });
  control.markerColour.Bind([](const std::string& name) {
    if (name == "selected") return 0xFF20E020u;
    if (name == "active") return 0xFFE0E020u;
    if (name == "senseless") return 0xFF808080u;
    return 0xFFFFFFFFu;
  });
  control.markerScale.Bind([](const std::string& name) { return name == "squad_member" ? 0.8f : 1.0f; });

  // Target selection.
  chassis.kindTag.Bind([](const eResource* part) { return ChassisOf(part).kind; });
  sensor.externalSubject.Bind([](const eResource* part) { return SensorOf(part).external; });
  Actor::CoverCalls().status.Bind([](const eResource* part) { return CoverOf(part).status; });
  Actor::CoverCalls().shields.Bind([](const eResource* part, const Vec3&) { return CoverOf(part).shields; });
  Actor::CoverCalls().searchPositions.Bind([](eActor* actor, const Vec3&, float, std::vector<Vec3>& out) {
    eFakeCover* cover = static_cast<eFakeCover*>(actor->GetCover());
    out.clear();
    if (!cover) return false;
    ++cover->searches;
    out = cover->spots;
    return !out.empty();
  });
}

eFakeWorld::~eFakeWorld() {
  Core::SetJournal({});
  for (Core::eServiceGroup* group : BoundGroups()) {
    for (const Core::eServiceBase* call : group->Services()) const_cast<Core::eServiceBase*>(call)->Unbind();
  }
  Scene::Players() = savedPlayers_;
}

tRef<eActor> eFakeWorld::NewActor(bool brain) {
  tRef<eActor> actor(new eActor(), kAdoptRef);
  actor->SetState(eEntity::StatePrototype, false);
  if (brain) actor->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
  return actor;
}

tRef<eScriptedChassis> eFakeWorld::GiveChassis(eActor& actor) {
  tRef<eScriptedChassis> chassis(new eScriptedChassis(), kAdoptRef);
  actor.SetChassis(chassis);
  return chassis;
}

tRef<eFakeSensor> eFakeWorld::GiveSensor(eActor& actor) {
  tRef<eFakeSensor> sensor(new eFakeSensor(), kAdoptRef);
  actor.SetSensor(sensor);
  return sensor;
}

tRef<eFakeCover> eFakeWorld::GiveCover(eActor& actor) {
  tRef<eFakeCover> cover(new eFakeCover(), kAdoptRef);
  actor.SetCover(cover);
  return cover;
}

std::vector<std::string> eFakeWorld::Journal(std::initializer_list<const char*> prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& entry : journal_) {
    for (const char* prefix : prefixes) {
      if (entry.rfind(prefix, 0) == 0) {
        kept.push_back(entry);
        break;
      }
    }
  }
  return kept;
}

void eFakeWorld::SetCurrentPlayer(uint8_t player) { Scene::Players().current = Scene::ePlayerId(player); }

void eFakeWorld::SetRelation(uint8_t a, uint8_t b, int32_t relation) {
  Scene::Players().Cell(a, b) = relation;
  Scene::Players().Cell(b, a) = relation;
}

}  // namespace ActorTests
