// The wire spheres that trace volumes use to draw and outline a sphere:
// geodesic spheres grown from an icosahedron with a vertex on each pole.
#pragma once

#include <array>
#include <vector>

#include "math/vec3.h"

namespace TraceVolume {

struct eSphereMesh {
  std::vector<Vec3> vertices;                 // unit vectors
  std::vector<std::array<int, 3>> triangles;  // vertex indices
};

// The geodesic sphere of the given frequency (1 or more): every icosahedron
// edge is divided into that many steps along its great circle and every face
// into frequency^2 triangles. Its vertices are the 12 corners, then the
// frequency - 1 points of each edge in a fixed edge order, then the inner
// points of each face row by row.
eSphereMesh BuildGeodesicSphere(int frequency);

// The shared mesh a sphere of this radius draws with: frequency 1 (12
// vertices) up to radius 10, frequency 2 (42 vertices) above. Built once.
const eSphereMesh& SphereMeshForRadius(float radius);

}  // namespace TraceVolume
