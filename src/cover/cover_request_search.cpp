// The cover request's search: the sources of candidates, the sort by score,
// the picks among the results and the two searches of one spot.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/tag.h"
#include "editor/mission/cover_record.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"

namespace Cover {
namespace {

constexpr const char* kSearchSource = "eCoverRequest";
// Spread: no two results closer than this.
constexpr float kSearchSpread = 0.6f * kMetre;
// The radius of the search of the nearest spot.
constexpr float kNearestRadius = 0.8f * kMetre;
// The movement type of a crawling unit.
constexpr int32_t kCrawlType = 1;
// cos 60 degrees: the widest turn a direction request accepts.
constexpr float kDirectionCosine = 0.5f;

Vec2 CoverLineDirection(const eSpot& spot) {
  const Vec2 d(spot.b.x - spot.a.x, spot.b.y - spot.a.y);
  const float length = std::sqrt(d.LengthSquared());
  // A cover line without length has no direction; the x axis stands in and avoids a division by 0.
  if (!(length > 0.0f)) return Vec2(1.0f, 0.0f);
  return Vec2(d.x / length, d.y / length);
}

// Gives the record's entity and offset the form of a spot's link, so that the two can be matched.
eLink SceneLinkOf(const eRecord& record) {
  eLink link;
  link.entity = static_cast<int16_t>(record.entity);
  link.offset = Vec2(record.offsetX, record.offsetY);
  return link;
}

}  // namespace

bool Validator::eDirection::Reject(const eSpot& spot) const {
  if (!spot.directional) return false;
  const Vec2 u = CoverLineDirection(spot);
  // Both vectors have length 1, so their product is the cosine of the angle: 45 degrees gives
  // about 0.71 and passes, 90 gives 0 and is rejected. The order of a and b matters, since a
  // reversed line gives -1.
  return u.x * direction.x + u.y * direction.y < kDirectionCosine;
}

bool eRequest::Find() {
  if (options.clearResults) results.clear();
  if (unit && (unit->GetKind() & eEntity::KindHuman) == 0) {
    Error::WarningFmt(kSearchSource, __LINE__, eFormat("unit %1% can't look for covers") << unit->GetOwnerDebugName());
    return false;
  }
  // The grid and the entity scan are two ways to the same object covers, so only one of them runs.
  if (options.objects) {
    if (options.useGrid) {
      AddGridCovers();
    } else {
      AddEntityScanCovers();
    }
  }
  if (options.terrain) AddTerrainCovers();
  if (options.bushes) AddBushCovers();
  if (options.scene) AddSceneCovers();
  // Without the evaluation the results stay unscored in the order gathered: objects, terrain,
  // bushes, scene covers.
  if (options.evaluate) {
    Evaluate();
    // Stable: equal scores keep the order they were gathered in, so a
    // search repeats from run to run.
    std::stable_sort(results.begin(), results.end(),
                     [](const eSpot& x, const eSpot& y) { return x.criteria.score > y.criteria.score; });
  }
  return !results.empty();
}

void eRequest::AddGridCovers() {
  const eBoundingCircle2 circle(centre, radius);
  std::vector<eGridEntry> entries;
  eGrid& grid = GetGrid();
  grid.Query(entries, circle, restriction, options.refreshGrid);
  // Entries of one entity come together: one lookup for each run of them.
  int32_t lastId = -2;
  const eGameEntity* owner = nullptr;
  for (const eGridEntry& entry : entries) {
    if (entry.entity != lastId) {
      lastId = entry.entity;
      owner = entry.entity < 0 ? nullptr : Scene::FindEntity(static_cast<uint16_t>(entry.entity));
    }
    if (!owner) {
      // The entry's entity is gone. The grid is marked dirty there, unless the caller asked to
      // read it as it is.
      if (options.refreshGrid) grid.MarkDirtyAt(entry.position);
      continue;
    }
    if (!IsCandidate(entry.position, GetFireLevel(entry.kind))) continue;
    // The first spot gathered keeps its place and later ones within 0.6 m are dropped; scores do
    // not exist yet at this point.
    if (options.spread && IsNearResult(entry.position, kSearchSpread)) continue;
    eSpot& spot = results.emplace_back();
    spot.Init(entry.position, entry.kind);
    spot.evaluation.quality = 0.5f;
    spot.directional = true;
    spot.a = entry.a;
    spot.b = entry.b;
    // The link ties the spot to its entity; the preferred criterion and the lookup of a scene
    // cover's spot compare it.
    spot.link.Set(*owner, entry.position);
  }
}

void eRequest::AddEntityScanCovers() {
  eSpatialStorage& storage = Scene::GetSpatialStorage(1);
  if (!storage.HasWorld()) return;
  eBoundingCircle2 circle(centre, radius);
  eSpatialStorage::eHandle query;
  // The storage only reads the circle; the handle never registers.
  query.Init(&storage, &circle, 0, eGameEntityZone::MaskObstacle);
  std::vector<eSpatialStorage::eHandle*> found;
  storage.Query(query, found);
  // The query is complete before the first area is scanned, because AddEdgeCovers disables the
  // handle it works on. An entity with several areas found is scanned once for each.
  for (eSpatialStorage::eHandle* handle : found) {
    const eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    if (owner && IsCoverProviding(*owner)) AddEdgeCovers(*handle);
  }
}

void eRequest::AddSceneCovers() {
  std::vector<eRecord> records;
  CollectSceneCovers(centre, radius, records);
  for (const eRecord& record : records) {
    const Vec2 at(record.x, record.y);
    if (!IsCandidate(at, GetFireLevel(record.GetKind()))) continue;
    results.emplace_back().InitFromScene(record);
  }
}

bool eRequest::PickRandom(eSpot& out) const {
  // An empty list must end here: the remainder below would divide by 0.
  if (results.empty()) {
    out.Reset();
    return false;
  }
  out = results[Core::Random() % results.size()];
  return true;
}

// Rank 0 is the front of the list, so the best spots are favoured only after a Find that evaluated
// and sorted.
bool eRequest::PickWeighted(float p, eSpot& out) const {
  if (results.empty()) {
    out.Reset();
    return false;
  }
  const int32_t last = static_cast<int32_t>(results.size()) - 1;
  out = results[static_cast<size_t>(std::clamp(DrawGeometric(p, last), 0, last))];
  return true;
}

eDirectionRequest::eDirectionRequest(const eActor* actor, const Vec2& at, float within, const eSpot& reference)
    : eRequest(actor, at, within) {
  // A reference without a cover line leaves an ordinary request with no validator.
  if (!reference.directional) return;
  options.bushes = false;
  options.terrain = false;
  direction.direction = CoverLineDirection(reference);
  // Set after the base constructor, whose Setup clears the validator; a later Init or Setup would
  // drop it again.
  validator = &direction;
}

// Takes the terms p, p (1 - p) and so on off the draw until it fits into one. With p 0.5 and a
// draw of 0.8: 0.5 leaves 0.3, 0.25 leaves 0.05, and the next term 0.125 is not below that, so the
// rank is 2.
int32_t DrawGeometric(float p, int32_t last) {
  // One draw whatever p is, so that the generator's sequence does not
  // depend on the caller's value.
  float u = Core::RandomUnit();
  // Written as a negation so that a p that is not a number also gives the last rank.
  if (!(p > 0.0f)) return last;
  p = std::min(p, 1.0f);
  int32_t k = 0;
  float c = p;
  float rest = 1.0f;
  while (c < u && k < last) {
    const float next = u - c;
    // Terms too small to move u any more would never end the walk.
    if (next == u) return last;
    rest -= c;
    u = next;
    ++k;
    c = p * rest;
  }
  return k;
}

// Runs a small search and then picks by distance alone, not by score. A unit's own reservation
// does not rule out the spot it holds.
bool FindNearest(eSpot& out, const eActor* unit, const Vec2& point, int32_t mode) {
  eRequest request(unit, point, kNearestRadius);
  request.options.useGrid = true;
  request.options.refreshGrid = mode == 0;
  request.options.ownReservationFree = true;
  // With all weights 0 the evaluation runs no path flood, so a spot is not dropped for being out
  // of reach.
  request.weights.Fill(0.0f);
  request.options.wideProbeMask = mode != 0;
  request.options.terrain = false;
  if (unit && Actor::ChassisCalls().currentMovementType(unit->GetChassis()) == kCrawlType) {
    request.options.lieOnly = true;
    request.options.terrain = true;
  }
  if (!request.Find()) return false;
  const eSpot* nearest = nullptr;
  float best = 0.0f;
  for (const eSpot& spot : request.results) {
    const Vec2 d(spot.position.x - point.x, spot.position.y - point.y);
    const float distanceSq = d.LengthSquared();
    // Of two spots equally near, the one earlier in the results wins.
    if (!nearest || distanceSq < best) {
      nearest = &spot;
      best = distanceSq;
    }
  }
  // Find returned true, so there is at least one result and the pointer is set.
  out = *nearest;
  return true;
}

bool FindSceneSpot(eSpot& out, const eActor* unit, const eTag& name) {
  const eRecord* record = FindSceneCover(name);
  if (!record) return false;
  // A placed cover is returned as recorded, without a candidate test or an evaluation; the unit
  // plays no part in it.
  if (!record->IsAutomatic()) {
    out.InitFromScene(*record);
    return true;
  }
  const eGameEntity* entity = record->entity == eRecord::kNoEntity ? nullptr : Scene::FindEntity(record->entity);
  if (!entity) return false;
  eEntityRequest request(unit, entity);
  // The returned flag is not needed: with no covers the loop below finds nothing and the answer is
  // false.
  request.AddEntityCovers();
  const eLink link = SceneLinkOf(*record);
  for (const eSpot& spot : request.results) {
    if (spot.link.Matches(link)) {
      // Copied out, since the request and its results end with this function.
      out = spot;
      return true;
    }
  }
  return false;
}

}  // namespace Cover
