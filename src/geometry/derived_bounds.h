// Turning one bounding shape into another: the box or sphere around a sphere,
// capsule, lozenge or box, a box carried through a transform, and the sphere
// around two spheres. The bounding box and sphere classes implement their
// SetFrom... and Merge operations with these, so the shapes' own data stays
// the one place their fields live.
//
// Every function writes its outputs whole; out may be one of the inputs.
#pragma once

#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "geometry/rect3.h"
#include "geometry/segment3.h"

namespace Geometry {

// centre -/+ (radius, radius, radius).
Box3& BoxFromSphere(Box3& out, const Vec3& centre, float radius);

// The box of the segment's two ends, grown by the radius on every side.
Box3& BoxFromCapsule(Box3& out, float radius, const Segment3& core);

// The box of the rectangle's four corners, grown by the radius.
Box3& BoxFromLozenge(Box3& out, float radius, const Rect3& core);

// The smallest axis-aligned box around box carried through m: its centre is
// mapped, and each output half size sums the input half sizes weighted by the
// magnitudes of m's rows.
Box3& TransformedBox(Box3& out, const Box3& box, const Mat34& m);

// Centre = the box centre, radius = half the diagonal.
void SphereFromBox(Vec3& centre, float& radius, const Box3& box);

// Centre = the middle of the segment, radius = half its stored length (not
// recomputed from the ends) plus the capsule's radius.
void SphereFromCapsule(Vec3& centre, float& radius, float capsuleRadius, const Segment3& core);

// Grows the sphere (centre, radius) into the smallest sphere holding it and
// (otherCentre, otherRadius). Concentric spheres (centres not more than
// GEOM_EPSILON apart) keep the centre and take the larger radius; a sphere
// already inside the other becomes a copy of it.
void MergeSpheres(Vec3& centre, float& radius, const Vec3& otherCentre, float otherRadius);

}  // namespace Geometry
