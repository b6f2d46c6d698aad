// The fit of the shadow map to the scene camera's view. Every frame before
// the casters are drawn, the light's view-projection is refitted so that
// the one square map covers what the main camera shows, with more texels
// near the viewer: the view's footprint, seen from the light, is enclosed
// in a trapezoid whose short edge lies at the viewer, and a projective
// transform maps that trapezoid onto the square. Whatever makes the
// trapezoid impossible (a steep view, nothing between the heights, a side
// perpendicular to the near edge, parallel sides) falls back to the uniform
// fit of the footprint's bounding box. Runs on the render thread inside the
// caster layer's preparation; its working data is reused every frame.
#pragma once

#include <cstdint>

#include "math/mat44.h"
#include "math/vec3.h"

namespace Render::Shadow {

// Writes the light view-projection from the perspective camera and the
// shadowmap camera (already aimed), the world's heights, the height limit,
// the receiver boxes and the type.
void SetupTrapezoid();
// The segment a-b clipped to low <= z <= high, into out: 0 points when its
// heights miss the slab, 1 (the higher endpoint) when they differ by at
// most 0.001, else 2 in the segment's order.
int ClipEdgeToHeights(const Vec3& a, const Vec3& b, float low, float high, Vec3 (&out)[2]);
// The bounding box of the view's footprint between the two heights, seen
// through the light, mapped onto the map.
void FitUniform(float low, float high);
// The world position of the light-space origin and 1 / the world length of
// one unit of light depth, from the matrix's inverse.
void SetDepthReference(const Mat44& matrix);

}  // namespace Render::Shadow
