/*
 * Turns the openings a segment crosses into entry and exit crossings sorted by distance, then
 * changes the hits that lie between each entry and its exit. The crossing list is shared by all
 * calls and cleared at the start of each, so two calls must not overlap. Hits are edited in place:
 * cancelled ones keep their slot with a flag set, and moved ones are not sorted again, so callers
 * must test the flags and not rely on order.
 */
#include "scene/terrain/clip_hits.h"

#include <algorithm>

#include "geometry/trace_volume.h"
#include "geometry/volume_record.h"
#include "math/mat34.h"

namespace Scene {

namespace {

// Where the segment crosses an opening's surface.
struct eOpeningCrossing {
  const Physics::eVolumeRecord* volume;
  Vec3 normal;
  float distance;
  bool entering;
};

// A scratch list kept between calls: traces clip every quant.
std::vector<eOpeningCrossing>& Crossings() {
  static auto* crossings = new std::vector<eOpeningCrossing>;
  return *crossings;
}

void CollectCrossings(const Vec3& start, const Vec3& end, std::span<const Physics::eVolumeRecord* const> volumes,
                      std::vector<eOpeningCrossing>& out) {
  Vec3 direction;
  end.Minus(direction, start);
  // The direction is not normalised, so a hit's t is a fraction of the segment: with length 20, an
  // entryT of 0.25 becomes distance 5.
  const float length = direction.Length();
  for (const Physics::eVolumeRecord* volume : volumes) {
    if (!volume || (volume->flags & kVolumeOpening) == 0 || !volume->traceVolume) continue;
    TraceVolume::ePlacementPair placement{volume->world, Mat34::Identity};
    // A placement that cannot be inverted gives no local space to trace in, so its opening is
    // skipped.
    if (!InvertMat34(placement.inverse, volume->world)) continue;
    TraceVolume::eHit hit;
    if (volume->traceVolume->TraceSegment(placement, start, direction, hit) == TraceVolume::kMissed) continue;
    out.push_back({volume, hit.entryNormal, hit.entryT * length, true});
    out.push_back({volume, hit.exitNormal, hit.exitT * length, false});
  }
  // Stable, so an entry and exit at equal distances stay in that order; the forward search for the
  // exit would otherwise miss it.
  std::stable_sort(out.begin(), out.end(),
                   [](const eOpeningCrossing& a, const eOpeningCrossing& b) { return a.distance < b.distance; });
}

bool IsLive(const eSegmentHit& hit) {
  return (hit.flags & eSegmentHit::FlagValid) != 0 && (hit.flags & eSegmentHit::FlagCancelled) == 0;
}

}  // namespace

bool ClipHitsByVolumes(const Vec3& start, const Vec3& end, std::span<const Physics::eVolumeRecord* const> volumes,
                       std::vector<eSegmentHit>& hits) {
  std::vector<eOpeningCrossing>& crossings = Crossings();
  crossings.clear();
  CollectCrossings(start, end, volumes, crossings);
  for (size_t e = 0; e < crossings.size(); ++e) {
    const eOpeningCrossing& entry = crossings[e];
    if (!entry.entering) continue;
    const eOpeningCrossing* exit = nullptr;
    for (size_t l = e + 1; l < crossings.size() && !exit; ++l) {
      if (crossings[l].volume == entry.volume) exit = &crossings[l];
    }
    if (!exit) continue;
    for (size_t h = 0; h < hits.size(); ++h) {
      eSegmentHit& hit = hits[h];
      if (!IsLive(hit) || !hit.volume || (hit.volume->flags & kVolumePierceable) == 0) continue;
      // The range is half open: for an opening from 4 to 6, a hit at 4 is inside and one at 6 is
      // not.
      if (hit.distance < entry.distance || hit.distance >= exit->distance) continue;
      // The next hit on the same solid along the segment.
      eSegmentHit* later = nullptr;
      for (size_t k = 0; k < hits.size(); ++k) {
        eSegmentHit& other = hits[k];
        if (k == h || other.volume != hit.volume || !IsLive(other)) continue;
        // Equal distances are ordered by index, so coincident hits still have a definite first and
        // second.
        if (other.distance < hit.distance || (other.distance == hit.distance && k < h)) continue;
        if (!later || other.distance < later->distance) later = &other;
      }
      // With an opening from 4 to 6, hits at 4.5 and 5 on one solid are both cancelled, as they
      // are if the second is at exactly 6. With hits at 4.5 and 8, the first moves to 6 and the
      // second stays.
      if (!later || later->distance > exit->distance) {
        hit.distance = exit->distance;
        exit->normal.Negated(hit.normal);
      } else {
        hit.flags |= eSegmentHit::FlagCancelled;
        later->flags |= eSegmentHit::FlagCancelled;
      }
    }
  }
  return true;
}

}  // namespace Scene
