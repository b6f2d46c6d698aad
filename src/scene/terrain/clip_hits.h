// Openings in hit volumes: a segment's hits on an entity's solid parts that
// lie inside an opening of the same entity (a window, a hatch, a gate) are
// moved or dropped, so that a trace or a bullet passes through the opening.
//
// A hit inside an opening on a solid that openings may pierce moves to where
// the segment leaves the opening, facing back along the segment (the
// opening's exit normal negated); when the solid is hit again before the
// opening ends, the segment passed through the solid wholly inside the
// opening and both hits are cancelled.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "math/vec3.h"

namespace Physics {
class eVolumeRecord;
}

namespace Scene {

// One hit of a segment: the volume hit, the surface normal, the distance
// from the segment's start in world units and the flags.
struct eSegmentHit {
  static constexpr uint8_t FlagValid = 0x1;
  static constexpr uint8_t FlagCancelled = 0x2;

  const Physics::eVolumeRecord* volume = nullptr;
  Vec3 normal;
  float distance = 0.0f;
  uint8_t flags = FlagValid;
};

// Volume flags: an opening (bit 8), and a solid that the openings of its
// entity may pierce (bit 9).
inline constexpr uint16_t kVolumeOpening = 0x0100;
inline constexpr uint16_t kVolumePierceable = 0x0200;

// Clips the hits of the segment from start to end against the openings among
// the volumes. Returns true.
bool ClipHitsByVolumes(const Vec3& start, const Vec3& end, std::span<const Physics::eVolumeRecord* const> volumes,
                       std::vector<eSegmentHit>& hits);

}  // namespace Scene
