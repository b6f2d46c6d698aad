// A cover request: where a unit can take cover round a point. Callers build
// one on their stack, adjust its options and weights and read its result
// list; the request owns nothing outside itself. This holds the request's
// record with its options and weights, and the candidate test every cover
// source applies to the places it finds.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/cover_spot.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "pather/unit.h"

class eActor;
class eGameEntity;

namespace Cover {

namespace Validator {
// Rejects spots a caller has no use for.
class eBase {
 public:
  virtual ~eBase() = default;
  virtual bool Reject(const eSpot& spot) const = 0;
};
}  // namespace Validator

struct eRequestOptions {
  bool useGrid = true;
  bool refreshGrid = true;
  bool checkCandidates = true;
  bool ownReservationFree = false;
  bool evaluate = true;
  bool clearResults = true;
  bool spread = false;
  bool networkFlag = true;
  bool bushes = true;
  bool terrain = true;
  bool objects = true;
  bool scene = false;
  bool includeOff = false;
  bool wideProbeMask = false;
  bool bushBottomUp = false;
  bool lieOnly = false;
  bool hasDanger = false;
};

class eRequest {
 public:
  // No unit, at the origin, radius 0.
  eRequest();
  eRequest(const eActor* unit, const Vec2& centre, float radius);
  virtual ~eRequest() = default;

  void Init(const eActor* unit, const Vec2& centre, float radius);
  // The defaults of every option, weight and working value.
  void Setup();

  // Whether a unit could take cover at the point in the pose level (1 lie,
  // 2 squat, 3 stand): inside the restriction, passable, on dry enough
  // ground, not reserved by another; in this order, the first failure ends.
  bool IsCandidate(const Vec2& point, int32_t level) const;
  // Whether a result lies strictly closer than the distance to the point.
  bool IsNearResult(const Vec2& point, float distance) const;
  // Whether no cover-providing entity stands within the distance.
  bool IsClearOfProviders(const Vec2& point, float distance) const;

  // The ground's covers (cover_terrain.h).
  void AddTerrainCovers();
  void AddBushCovers();
  // The covers along the outline of one obstacle area (cover_edges.h); the
  // handle is disabled while its area is scanned.
  void AddEdgeCovers(eSpatialStorage::eHandle& handle);

  std::vector<eSpot> results;
  Pather::eUnit patherUnit;
  const eActor* unit = nullptr;
  Vec2 centre;
  float radius = 0.0f;
  eRequestOptions options;
  Vec3 dangerPoint;
  // The unit's current target (a sensor entry), none while not evaluating.
  const void* target = nullptr;
  float pathFactor = 2.0f;
  // Candidates must lie inside it when its radius is above 0.
  eBoundingCircle2 restriction;
  const Validator::eBase* validator = nullptr;
  eCriteria weights;
  int16_t preferredEntity = -1;
};

// The map-wide request: the whole world rectangle, object covers only,
// switched-off covers kept.
class eMapRequest : public eRequest {
 public:
  eMapRequest();

  // The results emptied, then the edge covers of every obstacle area of every
  // cover-providing entity whose obstacle zone is built; whether any resulted.
  bool AddAllEntityCovers();
};

// The covers of one entity, for a unit (or none).
class eEntityRequest : public eRequest {
 public:
  eEntityRequest(const eActor* unit, const eGameEntity* entity);

  // The results emptied, then the edge covers of the entity's obstacle
  // areas when it provides cover; whether any resulted.
  bool AddEntityCovers();

  const eGameEntity* entity = nullptr;
};

// Whether the entity gives cover: a game entity that is no actor and whose
// description does not say "nocover".
bool IsCoverProviding(const eGameEntity& entity);

}  // namespace Cover
