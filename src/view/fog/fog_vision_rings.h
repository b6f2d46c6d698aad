// The shapes of the fog-of-war vision meshes: flat triangle lists in a
// sector's own coordinates, built from concentric rings of vertices and
// stitched ring to ring.
//
// A round sector or a cone (BuildRings) is a set of arcs about the origin,
// from the outer radius inwards every `spacing` units (40), each cut into
// segments no longer than the spacing, and the single centre vertex last.
// A cone's arcs span its whole angle when its outline is straight
// (exponent 1); a curved outline x = k y^e narrows or widens the inner arcs
// to where the curve crosses them (ProfileHalfAngle). A polygonal area is
// the fan of triangles its edges make with its centre, each filled the same
// way with segments parallel to its edge (BuildEdgeRings). StitchRings joins
// each ring to the next with triangles, always across the shorter diagonal.
//
// Vertices are numbered ring after ring, so one ring's vertices directly
// follow the previous ring's. The indices are 16-bit: before building, the
// vertex count is worked out, and while it would pass 65,535 the spacing
// (of the rings and of the segments alike) doubles. Non-finite sizes build
// only the centre.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec2.h"
#include "math/vec3.h"

namespace Render::Fog {

// Ring spacing and the longest segment of a ring, in world units.
inline constexpr float kVisionSpacing = 40.0f;
// The most vertices one vision mesh holds: its indices are 16-bit.
inline constexpr int32_t kMaxVisionVertices = 65535;

// What a build collects: the vertex list, the triangle list and the rings
// (each a list of vertex indices), outer ring first.
struct eVisionBuild {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> indices;
  std::vector<std::vector<uint16_t>> rings;

  // Empties the lists and keeps their storage for the next build.
  void Clear();
};

// The half angle of a cone at ring radius r: the half angle itself for a
// straight outline (|e| or |e - 1| within 0.00001) and at the outer ring;
// otherwise the angle at which the curve x = k y^e through the apex and the
// cone's far corner (x along the axis) is r away from the apex, from 31
// samples of the curve. The sine is clamped to [-1, 1].
float ProfileHalfAngle(float radius, float halfAngle, float exponent, float ringRadius);

// The vertices a round sector or cone of this radius, angle (clamped to
// [0, 2 pi]) and exponent gets at this spacing; stops counting once past
// `limit`.
int64_t CountRingVertices(float radius, float angle, float exponent, double spacing, int64_t limit);
// The rings of a round sector or cone, appended to the build, at the
// spacing 40 or, when the vertices would not fit the room the build has
// left, the smallest doubling of it that fits.
void BuildRings(eVisionBuild& build, float radius, float angle, float exponent);

// The vertices one edge's triangle gets at this spacing; stops counting
// once past `limit`.
int64_t CountEdgeRingVertices(const Vec2& centre, const Vec2& start, const Vec2& end, double spacing, int64_t limit);
// The rings of the triangle an edge makes with the centre, appended to the
// build: segments parallel to the edge, every `spacing` units from the edge
// towards the centre, then the centre. The spacing doubles while the
// vertices would not fit the room the build has left; an edge that does
// not fit at any spacing adds nothing.
void BuildEdgeRings(eVisionBuild& build, const Vec2& centre, const Vec2& start, const Vec2& end,
                    double spacing = kVisionSpacing);

// Triangles between each ring and the next, from the ring whose first
// vertex is `base` on: each step advances along whichever ring keeps the
// new edge shorter.
void StitchRings(eVisionBuild& build, int32_t base);

}  // namespace Render::Fog
