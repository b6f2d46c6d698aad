/*
 * Finds cover spots round obstacles by sending level probes across the edges of their footprints.
 * A map or entity request walks the obstacle zones, and `AddEdgeCovers` prepares the probes for
 * one zone and gives its sides or circle to the scanner. The scanner groups equal kinds along a
 * side into runs and spaces places over them, and `AddSpot` measures each place again before it
 * joins the request's results. The scanner's edge direction is shared state: it must be set before
 * a place is probed or added.
 */
#include "cover/cover_edges.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actor/actor.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "pather/straight_path.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace Cover {
namespace {

// Compared with a squared length, so it stands for an edge of about 0.003 units.
constexpr float kEdgeTiny = 0.00001f;
// The sampling along an edge: margins at both ends, the sample step, the
// bisection's precision, how far outside the edge the probes start and how
// far across they reach.
constexpr float kEndMargin = 0.1f * kMetre;
constexpr float kSampleStep = 0.5f * kMetre;
// The end margin plus half a sample step, 2 + 5 = 7 units, which puts the first sample in the
// middle of its step.
constexpr float kFirstSample = 0.35f * kMetre;
constexpr float kRefinement = 0.1f * kMetre;
constexpr float kOutside = 0.35f * kMetre;
// Counted from the probe's start, so a probe that starts 7 units outside the edge ends 23 units
// beyond it.
constexpr float kProbeReach = 1.5f * kMetre;
constexpr float kCornerSide = 1.05f * kMetre;
// A height above the ground, unlike `kCornerSide`, which is a distance along the edge.
constexpr float kCornerProbe = 0.85f * kMetre;
constexpr float kSpread = 0.6f * kMetre;

// Falls back to height 0 when there is no territory, terrain or height level, so that scans still
// work on a flat plane.
float GroundAt(const Vec2& point) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  const eHeightmap* map = territory && territory->HasTerrain() ? territory->GetHeightmap() : nullptr;
  if (!map || map->GetLevelCount() == 0) return 0.0f;
  return map->GetHeight(Vec3(point.x, point.y, 0.0f), 0);
}

Vec2 Along(const Vec2& from, const Vec2& direction, float distance) {
  return Vec2(from.x + distance * direction.x, from.y + distance * direction.y);
}

// Puts the handle's enabled flag back on every way out of a scan.
class eEnabledRestore {
 public:
  // Notes the flag as it is now, so it has to be built before the handle is switched off.
  explicit eEnabledRestore(eSpatialStorage::eHandle& handle) : handle_(handle), enabled_(handle.IsEnabled()) {}
  ~eEnabledRestore() {
    if (handle_.IsEnabled() != enabled_) handle_.SetEnabled(enabled_);
  }
  eEnabledRestore(const eEnabledRestore&) = delete;
  eEnabledRestore& operator=(const eEnabledRestore&) = delete;

 private:
  eSpatialStorage::eHandle& handle_;
  bool enabled_;
};

// The obstacle zones of an entity, as storage entries.
template <class Visit>
void ForEachObstacleArea(const eGameEntity& entity, Visit visit) {
  for (eGameEntityZone* zone : entity.GetZones()) {
    if (zone && (zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) != 0) visit(zone->Handle());
  }
}

}  // namespace

// --- Heights ---------------------------------------------------------------------------------

int32_t GetHideLevelForHeight(float h) {
  if (h >= 1.64f * kMetre) return 3;
  if (h >= 1.26f * kMetre) return 2;
  if (h >= 0.7f * kMetre) return 1;
  return 0;
}

// The limits are 8, 17 and 27 units, each belonging to the level above it. A height of 20 gives
// fire level 3 but hide level 1; from 27 up the result is 0.
int32_t GetFireLevelForHeight(float h) {
  if (h < 0.4f * kMetre) return 1;
  if (h < 0.85f * kMetre) return 2;
  if (h < 1.35f * kMetre) return 3;
  return 0;
}

// The fire level decides first, and the hide level is asked only from 27 units up: 20 gives
// `KindSnipeCover`, 30 `KindHideSquat` and 33 `KindHideStand`. Height 0 counts as `KindOpenLie`,
// so open stretches form runs too and it is `AddSpot` that turns their places down.
int32_t GetKindForHeight(float h) {
  switch (GetFireLevelForHeight(h)) {
    case 1:
      return KindOpenLie;
    case 2:
      return KindSquatLie;
    case 3:
      return KindSnipeCover;
    default:
      break;
  }
  switch (GetHideLevelForHeight(h)) {
    case 2:
      return KindHideSquat;
    case 3:
      return KindHideStand;
    default:
      return KindNone;
  }
}

// --- Probes ----------------------------------------------------------------------------------

void eProbeSet::Init(const Box3& volume, const eGameEntity* unit, bool wide) {
  objects_.Build(wide ? kWideProbeMask : kProbeMask, eBoundingBox3(volume), const_cast<eGameEntity*>(unit));
}

bool eProbeSet::IsFreeAt(const Vec2& from, const Vec2& to, float height) {
  // Both ends take the ground height of the start, which keeps the probe level even where the
  // ground slopes.
  const float z = GroundAt(from) + height;
  return !objects_.IsBlocked(Vec3(from.x, from.y, z), Vec3(to.x, to.y, z));
}

float eProbeSet::GetCoverHeight(const Vec2& from, const Vec2& to) {
  const float ground = GroundAt(from);
  bool free1 = false;
  bool free2 = false;
  for (int i = 1; i <= 7; ++i) {
    const float z = ground + kProbeHeights[i - 1];
    if (objects_.IsBlocked(Vec3(from.x, from.y, z), Vec3(to.x, to.y, z))) continue;
    if (i == 1) {
      free1 = true;
    } else if (i == 2) {
      free2 = true;
    } else if (i == 3) {
      if (free1 && free2) return 0.0f;
      // Only the lowest probe met something, so the cover is as high as that probe.
      if (free2) return kProbeHeights[0];
    } else {
      return kProbeHeights[i - 2];
    }
  }
  // Probes 4 to 7 were all blocked. The obstacle may be higher still, but the result stops at the
  // top probe.
  return kProbeHeights[6];
}

// --- The scanner -----------------------------------------------------------------------------

eEdgeScanner::eEdgeScanner(eRequest& request, const eGameEntity& entity, eProbeSet& probes)
    : request_(request), entity_(entity), probes_(probes) {}

void eEdgeScanner::SetEdge(const Vec2& p0, const Vec2& p1) {
  p0_ = p0;
  p1_ = p1;
  const Vec2 d(p1.x - p0.x, p1.y - p0.y);
  const float squared = d.LengthSquared();
  // A degenerate edge gets a unit direction and length 0, which avoids a division by zero;
  // `ScanEdge` then drops it as too short.
  if (squared <= kEdgeTiny) {
    u_ = Vec2(1.0f, 0.0f);
    length_ = 0.0f;
  } else {
    length_ = std::sqrt(squared);
    u_ = Vec2(d.x / length_, d.y / length_);
  }
}

// Steps out on the `Right()` side, so an edge must run with its obstacle on the left, as the
// corners of an outline do when taken counter-clockwise.
Vec2 eEdgeScanner::PointAt(float t) const { return Along(Along(p0_, u_, t), Right(), kOutside); }

int32_t eEdgeScanner::ClassifyAt(float t) {
  const Vec2 q = PointAt(t);
  return GetKindForHeight(probes_.GetCoverHeight(q, Along(q, Forward(), kProbeReach)));
}

// Bisects between the run's end, known to have its kind, and a limit taken as outside it, until
// they are 2 units apart or less. From 17 and 27 the gap shrinks 10, 5, 2.5, 1.25. The end moves
// only to points that were tested.
void eEdgeScanner::RefineEnd(eRun& run, float limit) {
  while (limit - run.end > kRefinement) {
    const float m = (limit + run.end) / 2.0f;
    if (ClassifyAt(m) == run.kind) {
      run.end = m;
    } else {
      limit = m;
    }
  }
}

void eEdgeScanner::RefineStart(eRun& run, float limit) {
  while (run.start - limit > kRefinement) {
    const float m = (run.start + limit) / 2.0f;
    if (ClassifyAt(m) == run.kind) {
      run.start = m;
    } else {
      limit = m;
    }
  }
}

void eEdgeScanner::ScanEdge(const Vec2& p0, const Vec2& p1) {
  SetEdge(p0, p1);
  // Remembers where this edge's spots begin, so that the last loop leaves those of earlier edges
  // alone.
  const size_t first = request_.results.size();
  if (length_ < 0.4f * kMetre) return;
  const float usable = length_ - 2.0f * kEndMargin;
  const int n = std::max(static_cast<int>(usable / kSampleStep), 1);
  // Spreads the remainder between the samples. An edge of 100 units has 96 usable, so 9 samples
  // with a gap of 0.75: they stand at 7, 17.75 and so on up to 93, as far from the end as the
  // first is from the start.
  const float gap = n >= 2 ? (usable - static_cast<float>(n) * kSampleStep) / static_cast<float>(n - 1) : 0.0f;
  runs_.clear();
  runs_.push_back({kEndMargin, kEndMargin, ClassifyAt(kEndMargin)});
  for (int k = 0; k < n; ++k) {
    const float t = kFirstSample + static_cast<float>(k) * (kSampleStep + gap);
    const int32_t kind = ClassifyAt(t);
    if (kind == runs_.back().kind) {
      runs_.back().end = t;
      continue;
    }
    // The old run's end is settled first because it limits how far back the new run may start. It
    // is copied before `push_back`, which can move the runs in memory.
    RefineEnd(runs_.back(), t);
    const float previousEnd = runs_.back().end;
    runs_.push_back({t, t, kind});
    RefineStart(runs_.back(), previousEnd);
  }
  // The last run reaches the end margin when the cover holds there, as the
  // first run starts at the start margin; else the bisection finds its end.
  const float last = length_ - kEndMargin;
  if (ClassifyAt(last) == runs_.back().kind) {
    // On an edge under 9 units the sample at 7 already lies past the end margin, so the larger
    // value is kept.
    runs_.back().end = std::max(runs_.back().end, last);
  } else {
    RefineEnd(runs_.back(), last);
  }
  for (const eRun& run : runs_) {
    const float d = run.end - run.start;
    if (d > 3.0f * 0.3f * kMetre + 0.1f * kMetre) {
      int count = static_cast<int>((d + 0.1f * kMetre) / (0.35f * kMetre));
      // An odd count makes the alternating rows begin and end in the front row. A run of 40 units
      // gives 6, lowered to 5, with a spacing of 2.5: places at 3, 11.5, 20, 28.5 and 37. Runs
      // here exceed 20 units, so the count is at least 3 and the division below is sound.
      if (count % 2 == 0) --count;
      const float spacing = (d - static_cast<float>(count) * 0.3f * kMetre) / static_cast<float>(count - 1);
      for (int j = 0; j < count; ++j) {
        PlaceAt(run.start + 0.15f * kMetre + static_cast<float>(j) * (0.3f * kMetre + spacing), j % 2);
      }
    } else if (d > 0.4f * kMetre) {
      // A run of more than 8 and up to 20 units gets one place in its middle; a shorter one gets
      // none.
      PlaceAt((run.start + run.end) / 2.0f, 0);
    }
  }
  for (size_t i = first; i < request_.results.size(); ++i) {
    eSpot& spot = request_.results[i];
    spot.directional = true;
    spot.a = p0;
    spot.b = p1;
  }
}

void eEdgeScanner::PlaceAt(float t, int32_t row) {
  // The second row stands about 12.1 units behind the first, the height of an equilateral triangle
  // with sides of 14, so some 19.1 units from the edge.
  const float e = row == 0 ? kOutside : kOutside + 0.7f * kMetre * std::sqrt(3.0f) / 2.0f;
  AddSpot(Along(Along(p0_, u_, t), Right(), e), row);
}

void eEdgeScanner::ScanCircle(const Vec2& centre, float radius) {
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  const float c = kTwoPi * radius;
  int n = static_cast<int>(c / (0.7f * kMetre));
  // Three places or fewer round it give none.
  if (n <= 2 || c <= 3.0f * 0.7f * kMetre) return;
  n = std::max(n, 4);
  // With this gap the step is exactly the circumference divided by the count. Radius 10 gives
  // about 62.8 units, 4 places and a gap of 3.7, hence quarter turns.
  const float gap = (c - static_cast<float>(n) * 0.6f * kMetre) / static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const float s = 0.3f * kMetre + static_cast<float>(k) * (0.6f * kMetre + gap);
    const float theta = s / c * kTwoPi;
    const Vec2 p(centre.x + (radius + kOutside) * std::cos(theta), centre.y + (radius + kOutside) * std::sin(theta));
    // The counter-clockwise tangent takes the place of an edge direction. It must be set before
    // `AddSpot`, which looks and steps sideways by it.
    u_ = Vec2(-std::sin(theta), std::cos(theta));
    // A refused place appends nothing, and `back()` would then be another spot or an empty list's
    // end.
    if (!AddSpot(p, 0)) continue;
    eSpot& spot = request_.results.back();
    spot.directional = true;
    // A circle has no straight side, so a piece of tangent 12 units long through the spot serves
    // as its cover line.
    spot.a = Along(p, u_, -0.3f * kMetre);
    spot.b = Along(p, u_, 0.3f * kMetre);
  }
}

bool eEdgeScanner::AddSpot(const Vec2& point, int32_t row) {
  eSpot probe;
  probe.Init(point, KindNone);
  // The link must be filled before the search for a scene cover, which matches by it.
  probe.link.Set(entity_, point);
  const eRecord* scene = FindMatchingSceneCover(probe);
  if (scene && scene->IsOff() && !request_.options.includeOff) return false;
  const Vec2 forward = Forward();
  // Measured again at the place itself: runs are classed from samples 7 units out, while a
  // second-row place stands farther back and circles have no runs.
  const float h = probes_.GetCoverHeight(point, Along(point, forward, kProbeReach));
  if (h < 0.3f * kMetre) return false;
  if (!request_.IsCandidate(point, GetFireLevelForHeight(h))) return false;
  // Compares with all results so far, so where edges meet, the spot found first keeps the place.
  if (request_.options.spread && request_.IsNearResult(point, kSpread)) return false;
  int32_t kind = KindNone;
  if (GetHideLevelForHeight(h) == 3) {
    // The probe first: beside most places along a wall it meets the wall,
    // and the pather's test, which costs several probes, is not needed.
    const auto isOpen = [&](const Vec2& side) {
      if (!probes_.IsFreeAt(side, Along(side, forward, kProbeReach), kCornerProbe)) return false;
      // A unit without a path profile skips this test, and the probe alone decides.
      return !(request_.patherUnit.HasProfile() && Pather::IsBlocked(request_.patherUnit, side));
    };
    // Facing the obstacle, the way back along the edge is to the left, hence `KindLookLeft` when
    // only this side is open.
    const bool open1 = isOpen(Along(point, u_, -kCornerSide));
    const bool open2 = isOpen(Along(point, u_, kCornerSide));
    kind = open1 && open2 ? KindLook2Way : open1 ? KindLookLeft : open2 ? KindLookRight : KindHideStand;
  } else {
    kind = GetKindForHeight(h);
    if (kind == KindNone) return false;
  }
  eSpot& spot = request_.results.emplace_back();
  spot.Init(point, kind);
  spot.evaluation.quality = 0.5f;
  spot.link = probe.link;
  spot.row = row;
  // The priority of the matching scene cover becomes the spot's bias; without a match the bias
  // keeps its initial value.
  if (scene) spot.criteria.bias = static_cast<float>(scene->priority);
  return true;
}

// --- The request's entries ----------------------------------------------------------------------

void eRequest::AddEdgeCovers(eSpatialStorage::eHandle& handle) {
  const auto* area = dynamic_cast<const eBoundingArea*>(handle.GetObject());
  if (!area) return;
  // An unchecked cast: callers must pass the handle of an entity zone, as `ForEachObstacleArea`
  // does.
  const eGameEntity* entity = static_cast<Entity::eZoneHandle&>(handle).owner;
  if (!entity) return;
  const eEnabledRestore restore(handle);
  // The zone stays off while the probes are built and the edges scanned; `restore` above switches
  // it back on return.
  handle.SetEnabled(false);
  eBoundingBox2 rect;
  area->GetBoundingRect(rect);
  const float widen = 1.5f * kMetre;
  const Vec2 centreOfBox((rect.min.x + rect.max.x) / 2.0f, (rect.min.y + rect.max.y) / 2.0f);
  const float ground = GroundAt(centreOfBox);
  // The box reaches 30 units past the footprint, enough for second-row places, and from the ground
  // at its centre up to 32.8 units, the limit of the highest hide level.
  const Box3 volume(Vec3(rect.min.x - widen, rect.min.y - widen, ground),
                    Vec3(rect.max.x + widen, rect.max.y + widen, ground + 1.64f * kMetre));
  eProbeSet probes;
  probes.Init(volume, unit, options.wideProbeMask);
  eEdgeScanner scanner(*this, *entity, probes);
  if (const auto* box = dynamic_cast<const eBoundingObb2*>(area)) {
    Vec2 corners[4];
    box->GetCorners(corners);
    for (int i = 0; i < 4; ++i) scanner.ScanEdge(corners[i], corners[(i + 1) % 4]);
  } else if (const auto* rect2 = dynamic_cast<const eBoundingBox2*>(area)) {
    // A description's axis-aligned footprint (a hut's "Box2") is a box too:
    // its corners in the oriented box's order, so both scan alike.
    const Vec2 corners[4] = {Vec2(rect2->max.x, rect2->min.y), Vec2(rect2->max.x, rect2->max.y),
                             Vec2(rect2->min.x, rect2->max.y), Vec2(rect2->min.x, rect2->min.y)};
    for (int i = 0; i < 4; ++i) scanner.ScanEdge(corners[i], corners[(i + 1) % 4]);
  } else if (const auto* circle = dynamic_cast<const eBoundingCircle2*>(area)) {
    scanner.ScanCircle(circle->centre, circle->radius);
  } else if (const auto* polygon = dynamic_cast<const eBoundingPolygon2*>(area)) {
    const auto edges = polygon->outline.Edges();
    // Runs from the last edge to the first, which fixes the order of the results; each edge keeps
    // its own direction, and an empty outline does nothing.
    for (size_t i = edges.size(); i-- > 0;) scanner.ScanEdge(edges[i].start, edges[i].end);
  }
}

bool eMapRequest::AddAllEntityCovers() {
  // Cleared before the scene is checked, so a failed request leaves no old results behind.
  results.clear();
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return false;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (!entity || !entity->HasFlag(eGameEntity::FlagObstacleZoneBuilt) || !IsCoverProviding(*entity)) continue;
    ForEachObstacleArea(*entity, [this](eSpatialStorage::eHandle& handle) { AddEdgeCovers(handle); });
  }
  return !results.empty();
}

bool eEntityRequest::AddEntityCovers() {
  results.clear();
  // Unlike the map request, this one does not ask for `FlagObstacleZoneBuilt`; a null entity gives
  // an empty list and false.
  if (entity && IsCoverProviding(*entity)) {
    ForEachObstacleArea(*entity, [this](eSpatialStorage::eHandle& handle) { AddEdgeCovers(handle); });
  }
  return !results.empty();
}

}  // namespace Cover
