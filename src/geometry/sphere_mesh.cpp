#include "geometry/sphere_mesh.h"

#include <cmath>

#include "math/math_constants.h"

namespace TraceVolume {

namespace {

// Corners and faces of the frequency-1 sphere.
constexpr int kFaces[20][3] = {{0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},   {1, 10, 6}, {2, 6, 7},
                               {3, 7, 8},  {4, 8, 9},  {5, 9, 10}, {6, 2, 1},  {7, 3, 2},   {8, 4, 3},  {9, 5, 4},
                               {10, 1, 5}, {11, 7, 6}, {11, 8, 7}, {11, 9, 8}, {11, 10, 9}, {11, 6, 10}};
// The edges in the order their points are numbered, each from its first
// named corner to its second.
constexpr int kEdges[30][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4},  {0, 5},  {1, 2},  {2, 3},  {3, 4},  {4, 5},  {5, 1},
                               {1, 6}, {2, 7}, {3, 8}, {4, 9},  {5, 10}, {1, 10}, {2, 6},  {3, 7},  {4, 8},  {5, 9},
                               {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 6}, {11, 6}, {11, 7}, {11, 8}, {11, 9}, {11, 10}};

void IcosahedronCorners(std::vector<Vec3>& out) {
  constexpr float kRing = 0.8944272f;
  constexpr float kHeight = 0.4472136f;
  out.emplace_back(0.0f, 0.0f, 1.0f);
  for (int k = 0; k < 5; ++k) {
    const float a = static_cast<float>(k) * MATH_PI * 0.4f;
    out.emplace_back(kRing * std::cos(a), kRing * std::sin(a), kHeight);
  }
  for (int m = 1; m < 10; m += 2) {
    const float a = static_cast<float>(m) * MATH_PI * 0.2f;
    out.emplace_back(kRing * std::cos(a), kRing * std::sin(a), -kHeight);
  }
  out.emplace_back(0.0f, 0.0f, -1.0f);
}

// The point at fraction t of the great circle from a to b. A start vector
// that is (nearly) zero, or two directions too close for the arc to have a
// usable sine, give the start point.
Vec3 Slerp(const Vec3& a, const Vec3& b, float t) {
  if (a.LengthSquared() < 0.00001f) return a;
  float cosine = DotProduct(a, b);
  if (cosine > 1.0f) cosine = 1.0f;
  if (cosine < -1.0f) cosine = -1.0f;
  const float angle = std::acos(cosine);
  const float sine = std::sin(angle);
  if (!(std::fabs(sine) > 1e-6f)) return a;
  const float wa = std::sin((1.0f - t) * angle) / sine;
  const float wb = std::sin(t * angle) / sine;
  return Vec3(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

}  // namespace

eSphereMesh BuildGeodesicSphere(int frequency) {
  const int n = frequency < 1 ? 1 : frequency;
  eSphereMesh mesh;
  IcosahedronCorners(mesh.vertices);
  const std::vector<Vec3> corners = mesh.vertices;

  for (const auto& edge : kEdges) {
    for (int i = 1; i < n; ++i) {
      mesh.vertices.push_back(Slerp(corners[edge[0]], corners[edge[1]], static_cast<float>(i) / n));
    }
  }
  // Vertex index of step i (0..n) on the way from corner a to corner b.
  auto edgePoint = [&](int a, int b, int i) {
    if (i == 0) return a;
    if (i == n) return b;
    for (int e = 0; e < 30; ++e) {
      if (kEdges[e][0] == a && kEdges[e][1] == b) return 12 + e * (n - 1) + (i - 1);
      if (kEdges[e][0] == b && kEdges[e][1] == a) return 12 + e * (n - 1) + (n - i - 1);
    }
    return a;  // not reached: every face edge is in the list
  };

  for (const auto& face : kFaces) {
    const int a = face[0];
    const int b = face[1];
    const int c = face[2];
    // Grid (row j from the first corner, column k <= j towards the third).
    std::vector<std::vector<int>> grid(n + 1);
    for (int j = 0; j <= n; ++j) {
      grid[j].resize(j + 1);
      for (int k = 0; k <= j; ++k) {
        if (j == n) {
          grid[j][k] = edgePoint(b, c, k);
        } else if (k == 0) {
          grid[j][k] = edgePoint(a, b, j);
        } else if (k == j) {
          grid[j][k] = edgePoint(a, c, j);
        } else {
          grid[j][k] = static_cast<int>(mesh.vertices.size());
          mesh.vertices.push_back(
              Slerp(mesh.vertices[grid[j][0]], mesh.vertices[edgePoint(a, c, j)], static_cast<float>(k) / j));
        }
      }
    }
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k <= j; ++k) {
        mesh.triangles.push_back({grid[j][k], grid[j + 1][k], grid[j + 1][k + 1]});
        if (k < j) mesh.triangles.push_back({grid[j][k], grid[j + 1][k + 1], grid[j][k + 1]});
      }
    }
  }
  return mesh;
}

const eSphereMesh& SphereMeshForRadius(float radius) {
  static const eSphereMesh coarse = BuildGeodesicSphere(1);
  static const eSphereMesh fine = BuildGeodesicSphere(2);
  return radius <= 10.0f ? coarse : fine;
}

}  // namespace TraceVolume
