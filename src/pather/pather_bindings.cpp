// The pathfinding entries the areas below declare for the profiles, the
// obstacle kinds, the pather unit and the path buffer: the scene's world
// set-up loads the tables, entity descriptions name obstacle kinds, actor
// descriptions name profiles, the movement orders make units and join
// routes, boarding and the debug frame read a unit's radius, the condition
// word "can_crush" asks about crushing and the height tool bar shows which
// profiles a slope class closes.
#include <cstdio>
#include <string>

#include "actor/actor.h"
#include "actor/route.h"
#include "actor/services.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "pather/obstacle_kinds.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/route_conversion.h"
#include "pather/unit.h"
#include "rules/services.h"
#include "scene/draw/draw_services.h"
#include "scene/services.h"

namespace Pather {

namespace {

// The slope class whose cost decides whether a level hint is shown: the
// steepest.
constexpr size_t kSteepestClass = eProfile::kSlopeClasses - 1;

void LoadTypes() {
  LoadProfiles();
  LoadObstacleKinds();
}

int32_t FindPatherKind(const std::string& name) { return FindProfile(name); }

uint8_t FindObstacleKindByName(const std::string& name) { return FindObstacleKind(name); }

Actor::ePatherUnit MakeUnit(const eActor& actor, uint32_t flags) {
  eUnit unit;
  unit.InitFromActor(actor);
  unit.flags |= flags;
  return ToActorUnit(unit);
}

// The other route starts at this one's goal; the route keeps its unit.
void AppendRoute(Actor::eRoute& route, const Actor::eRoute& other) {
  ePathBuffer path = FromRoute(route);
  path.Append(FromRoute(other));
  route.points = std::move(path.points);
  route.cost = path.cost;
  route.found = path.valid;
}

const eProfile* ProfileOfEntity(const eGameEntity* entity) {
  const eActor* actor = Actor::FromEntity(entity);
  return actor ? ProfileOf(*actor) : nullptr;
}

// Boarding's exit search: an entity without a profile keeps the width of a
// soldier.
float BoardingRadius(const eGameEntity* entity) {
  const eProfile* profile = ProfileOfEntity(entity);
  return profile ? profile->radius : 10.0f;
}

bool GetRecord(const eActor* actor, float& radius, int32_t& id) {
  const eProfile* profile = actor ? ProfileOf(*actor) : nullptr;
  if (!profile) return false;
  radius = profile->radius;
  id = static_cast<int32_t>(actor->GetActorState() & eActor::StatePatherMask);
  return true;
}

bool IsBattleCrusher(const eGameEntity* actor) {
  const eProfile* profile = ProfileOfEntity(actor);
  return profile && profile->Has(eProfile::BattleCrusher);
}

const eObstacleKind* KindOfEntity(const eGameEntity* entity) {
  return entity ? GetObstacleKind(entity->GetObstacleId()) : nullptr;
}

uint32_t GetPassFlags(const eGameEntity* entity) {
  const eObstacleKind* kind = KindOfEntity(entity);
  return kind ? kind->flags : 0u;
}

float GetPassCost(const eGameEntity* actor, const eGameEntity* entity) {
  const eObstacleKind* kind = KindOfEntity(entity);
  const eActor* unit = Actor::FromEntity(actor);
  if (!kind || !unit || !ProfileOf(*unit)) return kImpassableCost;
  return kind->CostFor(static_cast<uint8_t>(unit->GetActorState() & eActor::StatePatherMask));
}

// One line "name(value)" for each profile, in file order, to which the slope
// class costs something (zero or more) while the steepest class closes it.
std::string GetPatherLevelHint(int32_t level) {
  std::string hint;
  if (level < 0 || static_cast<size_t>(level) >= eProfile::kSlopeClasses) return hint;
  for (size_t id = 0; id < GetProfileCount(); ++id) {
    const eProfile& profile = *GetProfile(static_cast<uint8_t>(id));
    const float value = profile.slopeCost[static_cast<size_t>(level)];
    if (!(value >= 0.0f) || !(profile.slopeCost[kSteepestClass] < 0.0f)) continue;
    char number[64];
    std::snprintf(number, sizeof number, "(%1.0f)\n", static_cast<double>(value));
    hint += profile.name;
    hint += number;
  }
  return hint;
}

const Core::tBinding g_loadTypes(Scene::PathfindingCalls().loadTypes, &LoadTypes);
const Core::tBinding g_findObstacleKind(Entity::PathfindingCalls().findObstacleKind, &FindObstacleKindByName);
const Core::tBinding g_findPatherKind(Actor::PathfindingCalls().findPatherKind, &FindPatherKind);
const Core::tBinding g_makeUnit(Actor::PathfindingCalls().makeUnit, &MakeUnit);
const Core::tBinding g_append(Actor::PathfindingCalls().append, &AppendRoute);
const Core::tBinding g_boardingRadius(Entity::BoardingPathCalls().getRadius, &BoardingRadius);
const Core::tBinding g_getRecord(Scene::PathfindingDrawCalls().getPatherRecord, &GetRecord);
const Core::tBinding g_isBattleCrusher(Rules::PathfindingCalls().isBattleCrusher, &IsBattleCrusher);
const Core::tBinding g_getPassFlags(Rules::PathfindingCalls().getPassFlags, &GetPassFlags);
const Core::tBinding g_getPassCost(Rules::PathfindingCalls().getPassCost, &GetPassCost);
const Core::tBinding g_levelHint(SceneEditor::Services::Pathfinding().levelHint, &GetPatherLevelHint);

}  // namespace

}  // namespace Pather
