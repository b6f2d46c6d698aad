/*
 * Sets a cover request up and tests the points where a unit might take cover. Init stores the
 * unit, centre and radius and hands over to Setup, which returns the rest to its defaults, so a
 * caller changes options and weights after Init. The search then puts grid and scene points
 * through IsCandidate and, to spread results, asks IsNearResult. The map and entity requests turn
 * a rectangle into the circle round it and narrow the sources to object covers. The body and
 * obstacle tests share one walk over a spatial storage.
 */
#include "cover/cover_request.h"

#include <cmath>

#include "actor/actor.h"
#include "core/error.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "math/box2.h"
#include "pather/profiles.h"
#include "pather/straight_path.h"
#include "cover/cover_spot.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/scene_object.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"

namespace Cover {
namespace {

constexpr const char* kRequestSource = "eCoverRequest";

// The pather unit of the profile "human", for requests without a unit; no
// profile (every point passable) when the set has none, said once.
void InitHumanUnit(Pather::eUnit& unit) {
  const uint8_t id = Pather::FindProfile("human");
  if (id == Pather::kNoProfile || !Pather::GetProfile(id)) {
    static bool warned = false;
    if (!warned) {
      warned = true;
      Error::Warning(kRequestSource, __LINE__, "Cover: no pather profile \"human\"");
    }
    unit = Pather::eUnit();
    return;
  }
  unit.Init(id);
}

// Kinds 4 and 5 rule a point out at every level, kind 3 only at level 1: a lying cover on kind 3
// is refused while a squatting one there stays a candidate.
bool IsWaterKind(uint8_t kind, int32_t level) { return kind == 4 || kind == 5 || (kind == 3 && level == 1); }

// The storages: the area storage holds the bodies, the other the obstacles.
constexpr int kBodyStorage = 0;
constexpr int kObstacleStorage = 1;
constexpr float kBodyClearance = 0.6f * kMetre;

// The owners of the entries of the storage that meet the circle and whose
// category meets the mask.
template <class Visit>
void ForEachOwnerNear(int storageKind, const Vec2& point, float radius, uint32_t mask, Visit visit) {
  eSpatialStorage& storage = Scene::GetSpatialStorage(storageKind);
  // Without a world nothing is visited, so the callers keep their starting answers: no body at the
  // point, no provider near.
  if (!storage.HasWorld()) return;
  eBoundingCircle2 circle(point, radius);
  eSpatialStorage::eHandle query;
  // The storage only reads the circle; the handle never registers.
  query.Init(&storage, &circle, 0, mask);
  std::vector<eSpatialStorage::eHandle*> found;
  storage.Query(query, found);
  for (eSpatialStorage::eHandle* handle : found) {
    // The visitor returns true to go on and false to end the walk. The cast relies on the handles
    // found in these storages being zone handles.
    if (!visit(*handle, static_cast<Entity::eZoneHandle*>(handle)->owner)) return;
  }
}

}  // namespace

eRequest::eRequest() { Init(nullptr, Vec2(), 0.0f); }

eRequest::eRequest(const eActor* actor, const Vec2& at, float within) { Init(actor, at, within); }

// The unit must be stored before Setup runs, since Setup builds the pather unit from it. Calling
// Init again also empties the results and drops a validator set earlier.
void eRequest::Init(const eActor* actor, const Vec2& at, float within) {
  unit = actor;
  centre = at;
  radius = within;
  Setup();
}

void eRequest::Setup() {
  results.clear();
  if (unit) {
    patherUnit.InitFromActor(*unit);
  } else {
    InitHumanUnit(patherUnit);
  }
  options = eRequestOptions();
  dangerPoint = Vec3();
  target = nullptr;
  pathFactor = 2.0f;
  // Radius 0 switches the restriction off in IsCandidate.
  restriction = eBoundingCircle2(Vec2(), 0.0f);
  validator = nullptr;
  weights.Reset();
  // The values are copied by index, so their order must follow the criteria's indices. A weight of
  // 0 keeps its criterion out of the score.
  const float defaults[eCriteria::kCount] = {10.0f, 10.0f, 10.0f, 5.0f, 0.0f, 5.0f, 0.0f, 0.0f};
  for (int i = 0; i < eCriteria::kCount; ++i) weights.values[i] = defaults[i];
  preferredEntity = -1;
}

bool eRequest::IsCandidate(const Vec2& point, int32_t level) const {
  if (!options.checkCandidates) return true;
  if (restriction.radius > 0.0f) {
    const Vec2 d(point.x - restriction.centre.x, point.y - restriction.centre.y);
    if (d.LengthSquared() > restriction.radius * restriction.radius) return false;
  }
  if (patherUnit.HasProfile() && Pather::IsBlocked(patherUnit, point)) return false;
  // The kind on the ground under the point (water by its depth there).
  const eTerritory* territory = Scene::GetCurrentTerritory();
  Vec3 ground(point.x, point.y, 0.0f);
  if (territory) ground.z = territory->GetHeight(ground);
  Scene::eTerrainKind kind;
  Scene::GetTerrainAtPosition(kind, ground);
  if (IsWaterKind(kind.pp, level)) return false;
  // A request without a unit skips both the reservation and the body test.
  if (unit) {
    if (IsTaken(point, options.ownReservationFree ? ReservationId(*unit) : uint16_t{0})) return false;
    // Another unit's body at the point; the searching unit's own does not
    // keep it from the place where it stands.
    bool occupied = false;
    ForEachOwnerNear(kBodyStorage, point, kBodyClearance, eGameEntityZone::MaskBody,
                     [&](const eSpatialStorage::eHandle&, const eGameEntity* owner) {
                       // True means keep looking: the searching unit and entities that are no
                       // actors do not occupy the point. The first other actor ends the walk.
                       if (!owner || owner == unit || (owner->GetKind() & eEntity::KindActor) == 0) return true;
                       occupied = true;
                       return false;
                     });
    if (occupied) return false;
  }
  return true;
}

bool eRequest::IsNearResult(const Vec2& point, float distance) const {
  for (const eSpot& spot : results) {
    const Vec2 d(spot.position.x - point.x, spot.position.y - point.y);
    if (d.LengthSquared() < distance * distance) return true;
  }
  return false;
}

bool eRequest::IsClearOfProviders(const Vec2& point, float distance) const {
  bool clear = true;
  ForEachOwnerNear(kObstacleStorage, point, distance, eGameEntityZone::MaskObstacle,
                   [&](const eSpatialStorage::eHandle&, const eGameEntity* owner) {
                     if (!owner || !IsCoverProviding(*owner)) return true;
                     clear = false;
                     return false;
                   });
  return clear;
}

bool IsCoverProviding(const eGameEntity& entity) {
  if ((entity.GetKind() & eEntity::KindGameEntity) == 0 || (entity.GetKind() & eEntity::KindActor) != 0) return false;
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  // An entity without a generic description still gives cover; only the tag in a description takes
  // it away.
  return !(generic && generic->props.Contains(Entity::TypeTags().nocover));
}

eMapRequest::eMapRequest() {
  const Box2 world = Scene::GetWorldRectangle();
  const Vec2 half((world.max.x - world.min.x) * 0.5f, (world.max.y - world.min.y) * 0.5f);
  // The radius is half the diagonal, so the circle reaches the corners: a world of 300 by 400
  // gives halves 150 and 200 and a radius of 250. The options follow Init because its Setup would
  // overwrite them.
  Init(nullptr, Vec2(world.min.x + half.x, world.min.y + half.y), std::sqrt(half.LengthSquared()));
  options.terrain = false;
  options.objects = true;
  options.includeOff = true;
  options.scene = false;
  options.bushes = false;
}

eEntityRequest::eEntityRequest(const eActor* actor, const eGameEntity* owner) : entity(owner) {
  Box2 area = Scene::GetWorldRectangle();
  // With an actor the area is the camera rectangle of the actor's player, otherwise the whole
  // world.
  if (actor) area = Scene::Clippers().GetParams(actor->GetPlayer()).camera;
  const Vec2 half((area.max.x - area.min.x) * 0.5f, (area.max.y - area.min.y) * 0.5f);
  Init(actor, Vec2(area.min.x + half.x, area.min.y + half.y), std::sqrt(half.LengthSquared()));
  options.bushes = false;
  options.terrain = false;
  options.objects = true;
  options.scene = false;
  options.includeOff = true;
}

}  // namespace Cover
