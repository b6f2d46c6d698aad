#include "actor/tests/fake_world.h"

#include <cmath>

#include "core/random.h"

namespace ActorTests {

namespace {

eScriptedChassis& ChassisOf(const eResource* part) {
  return *static_cast<eScriptedChassis*>(const_cast<eResource*>(part));
}
eFakeSensor& SensorOf(const eResource* part) { return *static_cast<eFakeSensor*>(const_cast<eResource*>(part)); }
eFakeCover& CoverOf(const eResource* part) { return *static_cast<eFakeCover*>(const_cast<eResource*>(part)); }
float Distance(const Vec3& at, const Vec2& point) {
  return std::sqrt(Vec2(at.x - point.x, at.y - point.y).LengthSquared());
}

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
  sensor.memory.Bind([](const eResource* part, int32_t stage) -> std::span<const Actor::eMemoryRecord> {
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
  control.isInExchange.Bind([this](const eEntity* entity) {
    return (inExchange && entity == inExchange) ||
           (exchange.open && entity && (entity == exchange.actor || entity == exchange.target));
  });
  control.markerColour.Bind([](const std::string& name) {
    if (name == "selected") return 0xFF20E020u;
    if (name == "active") return 0xFFE0E020u;
    if (name == "senseless") return 0xFF808080u;
    return 0xFFFFFFFFu;
  });
  control.markerScale.Bind([](const std::string& name) { return name == "squad_member" ? 0.8f : 1.0f; });
  BindCoverBase();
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

// --- The cover base and the exchange ---------------------------------------------------------

void eFakeWorld::BindCoverBase() {
  for (const Vec3& at : {Vec3(100.0f, 0.0f, 0.0f), Vec3(0.0f, 100.0f, 0.0f), Vec3(-100.0f, -100.0f, 0.0f)}) {
    eFakeSpot record;
    record.spot.type = 1;
    record.spot.position = at;
    spots.push_back(record);
  }
  Actor::eCoverCalls& cover = Actor::CoverCalls();
  cover.findSpotNear.Bind([this](eActor*, const Vec2& point, Cover::eSpot& out) {
    const eFakeSpot* best = nullptr;
    float bestDistance = 16.0f;
    for (const eFakeSpot& record : spots) {
      const float distance = Distance(record.spot.position, point);
      if (distance <= bestDistance) {
        best = &record;
        bestDistance = distance;
      }
    }
    if (best) out = best->spot;
    return best != nullptr;
  });
  cover.isSpotOccupied.Bind([this](const Vec3& position, const eActor* actor) {
    const eFakeSpot* record = SpotAt(position);
    return record && record->reservedBy && record->reservedBy != actor;
  });
  cover.reserveSpot.Bind([this](const Cover::eSpot& spot, eActor* actor) {
    if (eFakeSpot* record = SpotAt(spot.position)) record->reservedBy = actor;
  });
  cover.releaseSpot.Bind([this](const Cover::eSpot& spot) {
    if (eFakeSpot* record = SpotAt(spot.position)) record->reservedBy = nullptr;
  });
  cover.setCover.Bind([](eResource* part, const Cover::eSpot& spot) {
    CoverOf(part).spot = true;
    CoverOf(part).taken = spot;
  });
  // The spots within the radius nearest first, one picked as the cover
  // request picks.
  cover.search.Bind([this](eActor*, const Vec2& centre, float radius, float pick, Cover::eSpot& out) {
    std::vector<const eFakeSpot*> found;
    for (const eFakeSpot& record : spots) {
      if (Distance(record.spot.position, centre) <= radius) {
        found.push_back(&record);
      }
    }
    if (found.empty()) return false;
    std::stable_sort(found.begin(), found.end(), [&](const eFakeSpot* a, const eFakeSpot* b) {
      return Distance(a->spot.position, centre) < Distance(b->spot.position, centre);
    });
    const auto rank = static_cast<size_t>(Core::RandomRank(pick));
    out = found[std::min(rank, found.size() - 1)]->spot;
    return true;
  });

  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  control.hasOpenExchange.Bind([this](uint8_t player) { return exchange.open && exchange.player == player; });
  control.openExchange.Bind([this](eActor* actor, eEntity* target, bool useHeldItem) {
    exchange = eExchange{true, actor ? actor->GetPlayer() : eActor::kNoPlayer, actor, target, useHeldItem};
  });
  control.resetActionIf.Bind([this](const char* action) { actionsReset.emplace_back(action ? action : ""); });
}

eFakeWorld::eFakeSpot* eFakeWorld::SpotAt(const Vec3& position) {
  for (eFakeSpot& record : spots) {
    if (std::fabs(record.spot.position.x - position.x) <= 0.01f &&
        std::fabs(record.spot.position.y - position.y) <= 0.01f) {
      return &record;
    }
  }
  return nullptr;
}

size_t eFakeWorld::Reservations() const {
  return static_cast<size_t>(
      std::count_if(spots.begin(), spots.end(), [](const eFakeSpot& record) { return record.reservedBy != nullptr; }));
}

void eFakeWorld::SetCurrentPlayer(uint8_t player) { Scene::Players().current = Scene::ePlayerId(player); }

void eFakeWorld::SetRelation(uint8_t a, uint8_t b, int32_t relation) {
  Scene::Players().Cell(a, b) = relation;
  Scene::Players().Cell(b, a) = relation;
}

}  // namespace ActorTests
