/*
 * Collects the entities around a region that can block a line, split into solids and openings, and
 * then answers segment tests against that list. Build has to come first: it fills occluders_ and
 * sets up the inherited trace, whose filters and ray the set reuses. IsBlocked turns one entity's
 * openings into intervals along the ray and lets IsUncovered decide whether a solid still shows
 * between them. The set keeps raw pointers, so the entities and volumes must outlive its use.
 */
#include "scene/terrain/occluder_set.h"

#include <algorithm>
#include <thread>

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "geometry/trace_volume.h"
#include "scene/scene_storage.h"
#include "scene/terrain/clip_hits.h"

namespace Scene {

namespace {

struct eOccluderScratch {
  std::vector<eSpatialStorage::eHandle*> handles;
  std::vector<Vec3> outline;
  std::vector<eOccluderSet::eInterval> intervals;
};

// Shared by every set: sets are built and asked on one thread only.
eOccluderScratch& OccluderScratch() {
  static auto* scratch = new eOccluderScratch;
  static const std::thread::id owner = std::this_thread::get_id();
  if (std::this_thread::get_id() != owner) ERROR_REPORT("Occluder sets used from a second thread");
  return *scratch;
}

// Whether the box of the volume's outline, as it stands now, meets the box.
bool OutlineMeets(Entity::eVolume& volume, const Box3& box) {
  if (!volume.traceVolume) return false;
  volume.Sync();
  std::vector<Vec3>& outline = OccluderScratch().outline;
  outline.clear();
  volume.traceVolume->AppendOutline(volume.world, outline);
  if (outline.empty()) return false;
  Box3 bounds(outline[0], outline[0]);
  for (const Vec3& point : outline) bounds.Extend(point);
  return Box3::Overlaps(bounds, box);
}

// Where the ray enters and leaves the volume; false when it misses it.
bool Crossing(const Entity::eVolume& volume, const Vec3& origin, const Vec3& direction, float& in, float& out) {
  if (!volume.traceVolume) return false;
  TraceVolume::eHit hit;
  if (volume.traceVolume->TraceSegment({volume.world, volume.inverse}, origin, direction, hit) ==
      TraceVolume::kMissed) {
    return false;
  }
  in = hit.entryT;
  out = hit.exitT;
  return true;
}

}  // namespace

void eOccluderSet::Build(uint32_t flags, const eBoundingVolume& volume, eGameEntity* ignored) {
  // Assigns only the base part, which resets the flags and the ignored entity that AcceptEntity
  // and AcceptVolume read below.
  static_cast<eLineTrace&>(*this) = eLineTrace(flags, ignored, -1);
  occluders_.clear();
  eBoundingBox3 box;
  volume.GetBoundingBox(box);
  eOccluderScratch& scratch = OccluderScratch();
  eSpatialStorage::eHandle query;
  query.Init(&GetSpatialStorage(0), const_cast<eBoundingVolume*>(&volume), 0, 1);
  scratch.handles.clear();
  query.Query(scratch.handles);
  for (eSpatialStorage::eHandle* handle : scratch.handles) {
    // The area storage holds only the entities' zone entries.
    eGameEntity* entity = static_cast<Entity::eZoneHandle*>(handle)->owner;
    if (!AcceptEntity(entity)) continue;
    if (std::any_of(occluders_.begin(), occluders_.end(),
                    [entity](const eOccluder& occluder) { return occluder.entity == entity; })) {
      continue;
    }
    eOccluder& occluder = occluders_.emplace_back();
    occluder.entity = entity;
    for (Entity::eVolume* part : entity->GetVolumeSet().Volumes()) {
      const bool opening = (part->flags & kVolumeOpening) != 0;
      // Openings bypass AcceptVolume, so neither the category nor kNoOpenings can drop them.
      if (!opening && !AcceptVolume(*part)) continue;
      if (!OutlineMeets(*part, box)) continue;
      (opening ? occluder.openings : occluder.solids).push_back(part);
    }
    // Openings alone cannot block a line, so an entity without solids is taken off again.
    if (occluder.solids.empty()) occluders_.pop_back();
  }
}

bool eOccluderSet::IsBlocked(const Vec3& start, const Vec3& end) {
  SetSegment(start, end);
  const float length = GetLength();
  std::vector<eInterval>& intervals = OccluderScratch().intervals;
  for (eOccluder& occluder : occluders_) {
    // Started afresh for each entity, so an opening pierces only the solids of its own entity.
    intervals.clear();
    float in = 0.0f;
    float out = 0.0f;
    for (const Entity::eVolume* opening : occluder.openings) {
      if (Crossing(*opening, GetOrigin(), GetDirection(), in, out) && in <= length) intervals.emplace_back(in, out);
    }
    for (size_t i = 0; i < occluder.solids.size(); ++i) {
      const Entity::eVolume& solid = *occluder.solids[i];
      if (!Crossing(solid, GetOrigin(), GetDirection(), in, out) || in > length) continue;
      // A solid from 4 to 6 with an opening from 3 to 7 lets the line through; an opening from 4.5
      // to 7 leaves 4 to 4.5 bare, and the solid blocks.
      if ((solid.flags & kVolumePierceable) && !intervals.empty() &&
          !IsUncovered(in, std::min(out, length), intervals)) {
        continue;
      }
      // Moves the blocking solid to the front, so the next test of this entity tries it first; the
      // order does not change the answer.
      std::swap(occluder.solids[0], occluder.solids[i]);
      return true;
    }
  }
  return false;
}

bool eOccluderSet::IsUncovered(float a, float b, std::span<const eInterval> intervals) {
  for (size_t i = 0; i < intervals.size(); ++i) {
    const auto [lo, hi] = intervals[i];
    if (hi <= a || lo >= b) continue;
    if (lo <= a) {
      if (hi >= b) return false;
      a = hi;
    } else if (hi >= b) {
      b = lo;
    } else {
      // Strictly inside: either part left uncovered will do.
      const std::span<const eInterval> rest = intervals.subspan(i + 1);
      // For [0, 10], an interval (4, 6) leaves [0, 4] and [6, 10]. Passing only the rest is
      // enough, because earlier intervals have already trimmed a and b.
      return IsUncovered(a, lo, rest) || IsUncovered(hi, b, rest);
    }
  }
  // Whatever survived the trimming is a gap; a range of zero width counts as covered.
  return a < b;
}

}  // namespace Scene
