// A cover request: where a unit can take cover round a point. Callers build
// one on their stack, adjust its options and weights, run Find and read its
// result list; the request owns nothing outside itself. Find gathers the
// candidates of the object covers (from the cover grid or a scan of the
// providing entities), the ground's covers and the scene's placed covers,
// each through the candidate test; the evaluation rates every candidate on
// eight criteria against the unit's threats, its target and the path
// network, scores them with the weights, filters and sorts them. The picks,
// the re-check of a held spot and the two searches of one spot (the nearest
// to a point, a named scene cover's) sit on top of it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "actor/cover_spot.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "pather/unit.h"

class eActor;
class eGameEntity;
class eTag;

namespace Actor::Sensor {
struct eMemoryEntry;
}  // namespace Actor::Sensor

namespace Cover {

namespace Validator {
// Rejects spots a caller has no use for.
class eBase {
 public:
  virtual ~eBase() = default;
  virtual bool Reject(const eSpot& spot) const = 0;
};

// Rejects a directional spot whose cover line runs more than 60 degrees off
// the direction; spots without a cover line pass.
class eDirection : public eBase {
 public:
  explicit eDirection(const Vec2& unitDirection) : direction(unitDirection) {}
  bool Reject(const eSpot& spot) const override;

  Vec2 direction;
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
  // A working bit of the evaluation block: the path flood did not reach the
  // spot (or reached it beyond the budget); cleared after the filter.
  static constexpr uint32_t kUnreachedFlag = 0x80000000u;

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

  // The search: the sources the options name, then (with evaluate) the
  // evaluation, the filter and the stable sort by score, highest first.
  // Whether results remain. A unit that is no human gets a warning and no
  // results.
  bool Find();
  // Rates the results (criteria and scores) and drops those the validator
  // rejects and, with a path weight, those the path flood did not reach.
  void Evaluate();
  // Re-checks a spot an actor holds (the request made for the actor at the
  // spot): 2 when the cover there no longer has the spot's kind, 1 when the
  // spot is left without a score, else 0; the evaluation and criteria come
  // back into the spot.
  int32_t CheckSpot(eSpot& spot);
  // A uniformly random result, or the best results most likely (the k-th
  // with probability p (1 - p)^k, the last taking the rest). One draw of the
  // current generator each; on an empty list no draw, a reset spot and
  // false.
  bool PickRandom(eSpot& out) const;
  bool PickWeighted(float p, eSpot& out) const;

  // The evaluation's path flood and weapon range: the path and in-range
  // criteria of every result.
  void EvaluatePaths();

  // The sources.
  void AddGridCovers();
  void AddEntityScanCovers();
  void AddSceneCovers();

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
  // The unit's current target (a sensor entry of its own), none until the
  // evaluation asks the unit's brain.
  const Actor::Sensor::eMemoryEntry* target = nullptr;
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

// An ordinary request; a directional reference spot turns bushes and terrain
// off and keeps only spots whose cover line runs the reference's way.
class eDirectionRequest : public eRequest {
 public:
  eDirectionRequest(const eActor* unit, const Vec2& centre, float radius, const eSpot& reference);
  // The validator points into the request itself.
  eDirectionRequest(const eDirectionRequest&) = delete;
  eDirectionRequest& operator=(const eDirectionRequest&) = delete;

  Validator::eDirection direction{Vec2(1.0f, 0.0f)};
};

// The evaluation's warnings said once a mission are said again (the
// scene's set-up).
void ResetRequestWarnings();

// A geometric rank: 0 with probability p, 1 with p (1 - p), and so on, from
// one uniform draw of the current generator; p is clamped into (0, 1] (0 or
// less gives the last rank at once) and the rank never passes last.
int32_t DrawGeometric(float p, int32_t last = std::numeric_limits<int32_t>::max());

// The result nearest to the point of a small search (0.8 m) for the unit:
// mode 0 refreshes the grid and probes with the default mask, mode 1 reads
// the grid as it is and probes with the wide one; a crawling unit looks for
// lying covers only, with the terrain's. False (the out spot untouched) when
// none.
bool FindNearest(eSpot& out, const eActor* unit, const Vec2& point, int32_t mode);
// The spot of the first scene cover of the name: a placed cover's own spot,
// an automatic cover's matching edge cover of its entity. False when there
// is no such cover, its entity is gone, or no edge cover matches.
bool FindSceneSpot(eSpot& out, const eActor* unit, const eTag& name);

// Whether the entity gives cover: a game entity that is no actor and whose
// description does not say "nocover".
bool IsCoverProviding(const eGameEntity& entity);

}  // namespace Cover
