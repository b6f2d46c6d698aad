// The pair tests of the bounding volumes. Swept-sphere pairs measure the
// distance between their cores (point, segment, rectangle) with the shared
// closest-feature record; a pair whose core routine takes the cores in the
// other order has the record turned back into argument order afterwards.
#include <utility>

#include "core/error.h"
#include "geometry/bounding_volume.h"
#include "geometry/distance_result.h"

namespace {

// Turns the record of a query made as (B, A) into the record of (A, B).
void ExchangeFeatures(DistanceResult& r) {
  std::swap(r.sA, r.sB);
  std::swap(r.tA, r.tB);
  std::swap(r.pointA, r.pointB);
  // The separation has a direction, so exchanging the two volumes reverses its sign.
  r.separation = Vec3(-r.separation.x, -r.separation.y, -r.separation.z);
}

// Compares squares, which saves a square root. Touching counts as meeting: radii 1 and 2 give a
// reach of 3, so a squared distance of exactly 9 is still true.
bool Within(float distanceSquared, float r1, float r2) {
  const float reach = r1 + r2;
  return distanceSquared <= reach * reach;
}

[[noreturn]] void RefusePair() { ERROR_REPORT("Unknown combination of bounding area types"); }

// Order matters in the key: (1, 2) gives 258 and (2, 1) gives 513. Keys stay distinct while b lies
// in 0 to 255, and being constexpr they can serve as case labels.
constexpr int32_t VolumePairKey(int32_t a, int32_t b) { return a * 256 + b; }

}  // namespace

bool eBoundingVolume::Intersects(int32_t typeA, const eBoundingVolume& a, int32_t typeB, const eBoundingVolume& b) {
  // The type arguments choose the static_casts below, so each must match the real class of its
  // volume.
  if (typeA < kSphere3 || typeA > kCompoundVolume || typeB < kSphere3 || typeB > kCompoundVolume) RefusePair();
  // A compound on the right takes precedence: its members meet A in turn.
  if (typeB == kCompoundVolume) return eCompoundVolume::IntersectsMembers(static_cast<const eCompoundVolume&>(b), a);
  if (typeA == kCompoundVolume) {
    // IntersectsMembers puts the other volume first, so the record comes back as (b, a) and is
    // exchanged. With two compounds the right one is unfolded first, and each of its members then
    // arrives here as b.
    const bool met = eCompoundVolume::IntersectsMembers(static_cast<const eCompoundVolume&>(a), b);
    ExchangeFeatures(DistanceResult::Shared());
    return met;
  }

  DistanceResult& r = DistanceResult::Shared();
  switch (VolumePairKey(typeA, typeB)) {
    case VolumePairKey(kSphere3, kSphere3): {
      const auto& sa = static_cast<const eBoundingSphere3&>(a);
      const auto& sb = static_cast<const eBoundingSphere3&>(b);
      return Within(r.PointPoint(sa.centre, sb.centre), sa.radius, sb.radius);
    }
    case VolumePairKey(kSphere3, kBox3):
    case VolumePairKey(kBox3, kSphere3): {
      // The test is symmetric, so one body serves both orders and only has to find out which
      // argument is the sphere.
      const auto& sphere = static_cast<const eBoundingSphere3&>(typeA == kSphere3 ? a : b);
      const auto& box = static_cast<const eBoundingBox3&>(typeA == kBox3 ? a : b);
      return Box3::DistanceSquared(box, sphere.centre) <= sphere.radius * sphere.radius;
    }
    case VolumePairKey(kBox3, kBox3):
      return Box3::Overlaps(static_cast<const eBoundingBox3&>(a), static_cast<const eBoundingBox3&>(b));
    case VolumePairKey(kSphere3, kCapsule3): {
      const auto& sa = static_cast<const eBoundingSphere3&>(a);
      const auto& cb = static_cast<const eBoundingCapsule3&>(b);
      // PointSegment takes the segment first, which here belongs to b, so the record needs the
      // exchange. The distance itself is the same in either order.
      const float d = r.PointSegment(cb.core, sa.centre);
      ExchangeFeatures(r);
      return Within(d, sa.radius, cb.radius);
    }
    case VolumePairKey(kCapsule3, kSphere3): {
      const auto& ca = static_cast<const eBoundingCapsule3&>(a);
      const auto& sb = static_cast<const eBoundingSphere3&>(b);
      return Within(r.PointSegment(ca.core, sb.centre), ca.radius, sb.radius);
    }
    case VolumePairKey(kSphere3, kLozenge3): {
      const auto& sa = static_cast<const eBoundingSphere3&>(a);
      const auto& lb = static_cast<const eBoundingLozenge3&>(b);
      const float d = r.RectPoint(lb.core, sa.centre);
      ExchangeFeatures(r);
      return Within(d, sa.radius, lb.radius);
    }
    case VolumePairKey(kLozenge3, kSphere3): {
      const auto& la = static_cast<const eBoundingLozenge3&>(a);
      const auto& sb = static_cast<const eBoundingSphere3&>(b);
      return Within(r.RectPoint(la.core, sb.centre), la.radius, sb.radius);
    }
    case VolumePairKey(kCapsule3, kCapsule3): {
      const auto& ca = static_cast<const eBoundingCapsule3&>(a);
      const auto& cb = static_cast<const eBoundingCapsule3&>(b);
      return Within(r.SegmentSegment(ca.core, cb.core), ca.radius, cb.radius);
    }
    case VolumePairKey(kCapsule3, kLozenge3): {
      const auto& ca = static_cast<const eBoundingCapsule3&>(a);
      const auto& lb = static_cast<const eBoundingLozenge3&>(b);
      // SegmentRect wants the rectangle first; the mirrored case below already has it as a and
      // keeps the record as it is.
      const float d = r.SegmentRect(lb.core, ca.core);
      ExchangeFeatures(r);
      return Within(d, ca.radius, lb.radius);
    }
    case VolumePairKey(kLozenge3, kCapsule3): {
      const auto& la = static_cast<const eBoundingLozenge3&>(a);
      const auto& cb = static_cast<const eBoundingCapsule3&>(b);
      return Within(r.SegmentRect(la.core, cb.core), la.radius, cb.radius);
    }
    case VolumePairKey(kLozenge3, kLozenge3): {
      const auto& la = static_cast<const eBoundingLozenge3&>(a);
      const auto& lb = static_cast<const eBoundingLozenge3&>(b);
      return Within(r.RectRect(la.core, lb.core), la.radius, lb.radius);
    }
    default:
      // Boxes against capsules and lozenges have no test.
      RefusePair();
  }
}

// Tests every member without stopping at the first hit, because the shared record must end up
// describing the nearest one. Hits at squared distances 4 and 1 leave the record of the second; on
// a tie the earlier member stays. An empty compound meets nothing.
bool eCompoundVolume::IntersectsMembers(const eCompoundVolume& compound, const eBoundingVolume& other) {
  DistanceResult& shared = DistanceResult::Shared();
  DistanceResult nearest;
  bool met = false;
  const int32_t otherType = other.GetType();
  for (const auto& member : compound.members_) {
    if (!Intersects(otherType, other, member->GetType(), *member)) continue;
    // The next member's test may overwrite the shared record, so the best one is kept as a copy.
    if (!met || shared.distSq < nearest.distSq) nearest = shared;
    met = true;
  }
  if (met) shared = nearest;
  return met;
}
