/*
 * Holds what the volume shapes have in common: debug drawing, random sampling of outline points
 * and the last step of normal and point queries. The base class reaches a concrete shape only
 * through its virtual PointQuery and AppendOutline, and reads the bounds as given. Sampling fills
 * a stored list in the local frame, which debug drawing later carries through a placement. Wire
 * drawing reduces boxes, bounds and spheres to single lines handed to the physics view calls.
 */
#include "geometry/trace_volume.h"

#include "core/quant_control.h"
#include "core/random.h"
#include "geometry/physics_calls.h"
#include "geometry/sphere_mesh.h"

namespace TraceVolume {

Core::eConsoleVariable v_volumeDetails("v_volumeDetails", 0);
Core::eConsoleVariable v_volumeSides("v_volumeSides", 0);

namespace {

// A unit draw: the 24 high bits of the next seed scaled by 2^-24.
float UnitDraw(eRandom& random) { return static_cast<float>(random.Next()) * (1.0f / 16777216.0f); }

// With both transforms the identity, world and local frames coincide, so a local point can go
// straight into PointQuery.
const ePlacementPair& IdentityPair() {
  static const ePlacementPair identity{Mat34{Mat3::Identity, Vec3::Zero}, Mat34{Mat3::Identity, Vec3::Zero}};
  return identity;
}

// Three lines of half length 1 along the world axes through p.
void DrawCross(const Vec3& p, uint32_t argb, eLineMesh* mesh) {
  Physics::ViewCalls().addDebugLine(mesh, Vec3(p.x - 1.0f, p.y, p.z), Vec3(p.x + 1.0f, p.y, p.z), argb);
  Physics::ViewCalls().addDebugLine(mesh, Vec3(p.x, p.y - 1.0f, p.z), Vec3(p.x, p.y + 1.0f, p.z), argb);
  Physics::ViewCalls().addDebugLine(mesh, Vec3(p.x, p.y, p.z - 1.0f), Vec3(p.x, p.y, p.z + 1.0f), argb);
}

}  // namespace

// Mode 1 shows only points already stored: being const, this cannot fill the list, so before the
// first fill just the origin cross and bounds appear. Any other value than 1 or 2 returns before
// those are drawn too.
void eObject::DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t) const {
  std::vector<Vec3> points;
  switch (v_volumeDetails.GetInt()) {
    case 1:
      for (const Vec3& local : outlinePoints_) {
        Vec3 world;
        points.push_back(TransformPoint(world, local, placement));
      }
      break;
    case 2:
      AppendOutline(placement, points);
      break;
    default:
      return;
  }
  for (const Vec3& p : points) DrawCross(p, kMarkColour, mesh);
  DrawCross(placement.T, kOriginColour, mesh);
  DrawBounds(bounds_, placement, kBoundsColour, mesh);
}

// An empty result is not remembered, so a volume that yields no points repeats the full sampling,
// and advances the shared generator, on every call.
const std::vector<Vec3>& eObject::GetOutlinePoints() {
  if (outlinePoints_.empty()) FillOutlinePoints();
  return outlinePoints_;
}

void eObject::FillOutlinePoints() {
  eRandom& random = *Core::g_CurrentRandom;
  // Rejected draws count towards the limit as well. Points already stored are kept and topped up,
  // and a full list consumes no random numbers.
  for (int draws = 0; outlinePoints_.size() < static_cast<size_t>(kOutlinePointCount) && draws < kMaxOutlineDraws;
       ++draws) {
    Vec3 p;
    // Separate statements fix the order in which the generator is consumed; as constructor
    // arguments the order would be unspecified. With bounds -1 to 1, a draw of 0.25 gives -0.5.
    p.z = bounds_.min.z + UnitDraw(random) * (bounds_.max.z - bounds_.min.z);
    p.y = bounds_.min.y + UnitDraw(random) * (bounds_.max.y - bounds_.min.y);
    p.x = bounds_.min.x + UnitDraw(random) * (bounds_.max.x - bounds_.min.x);
    eSurfacePoint surface;
    if (PointQuery(IdentityPair(), p, surface) == 1) outlinePoints_.push_back(p);
  }
}

void DrawBox(const Vec3& h, const Mat34& placement, uint32_t argb, eLineMesh* mesh) {
  // Corners in the outline order of a box: the bottom ring, then the top
  // ring starting above corner 3.
  const Vec3 local[8] = {Vec3(-h.x, -h.y, -h.z), Vec3(h.x, -h.y, -h.z), Vec3(h.x, h.y, -h.z), Vec3(-h.x, h.y, -h.z),
                         Vec3(-h.x, h.y, h.z),   Vec3(-h.x, -h.y, h.z), Vec3(h.x, -h.y, h.z), Vec3(h.x, h.y, h.z)};
  Vec3 c[8];
  for (int i = 0; i < 8; ++i) TransformPoint(c[i], local[i], placement);
  // Four bottom edges, four top edges, then the uprights. The top ring starts above corner 3, so
  // corner 0 pairs with 5, not 4.
  constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {6, 7},
                                 {7, 4}, {4, 5}, {0, 5}, {1, 6}, {2, 7}, {3, 4}};
  for (const auto& e : kEdges) Physics::ViewCalls().addDebugLine(mesh, c[e[0]], c[e[1]], argb);
}

void DrawBounds(const eBoundingBox3& bounds, const Mat34& placement, uint32_t argb, eLineMesh* mesh) {
  const Vec3 half((bounds.max.x - bounds.min.x) * 0.5f, (bounds.max.y - bounds.min.y) * 0.5f,
                  (bounds.max.z - bounds.min.z) * 0.5f);
  const Vec3 centre((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                    (bounds.min.z + bounds.max.z) * 0.5f);
  // DrawBox centres on its placement's origin, so the origin moves to the transformed centre while
  // the rotation stays. Bounds of 0 to 4 on x give half extent 2 around local x = 2.
  Mat34 moved = placement;
  TransformPoint(moved.T, centre, placement);
  DrawBox(half, moved, argb, mesh);
}

void DrawSphere(float radius, const Mat34& placement, uint32_t argb, eLineMesh* mesh) {
  // Scaling a copy of the rotation part alone sizes the mesh without shifting the sphere's centre.
  Mat34 scaled = placement;
  scaled.R0.Scale(radius);
  scaled.R1.Scale(radius);
  scaled.R2.Scale(radius);
  const eSphereMesh& sphere = SphereMeshForRadius(radius);
  std::vector<Vec3> world(sphere.vertices.size());
  for (size_t i = 0; i < world.size(); ++i) TransformPoint(world[i], sphere.vertices[i], scaled);
  for (const auto& t : sphere.triangles) {
    Physics::ViewCalls().addDebugLine(mesh, world[t[0]], world[t[1]], argb);
    Physics::ViewCalls().addDebugLine(mesh, world[t[1]], world[t[2]], argb);
    Physics::ViewCalls().addDebugLine(mesh, world[t[2]], world[t[0]], argb);
  }
}

namespace Detail {

Vec3 WorldNormal(const Vec3& local, const Mat34& placement) {
  Vec3 n;
  RotateVector(n, local, placement);
  n.SetLength(n, 1.0f);
  return n;
}

// The caller's outside flag alone decides the sign and result. For a unit sphere at the origin, a
// query at x = 3 gives surface x = 1, normal -x and depth -2; one at x = 0.5 gives normal +x and
// depth 0.5.
int FinishPointQuery(const Vec3& localSurface, const Vec3& queryPoint, const Mat34& placement, bool outside,
                     eSurfacePoint& surface) {
  TransformPoint(surface.point, localSurface, placement);
  Vec3 towards;
  surface.point.Minus(towards, queryPoint);
  // Coincident points (within sqrt(GEOM_EPSILON_SQ)) give UnitZ and depth 0.
  const float distance = towards.SetLength(towards, 1.0f);
  surface.normal = towards;
  surface.depth = outside ? -distance : distance;
  return outside ? 0 : 1;
}

}  // namespace Detail

}  // namespace TraceVolume
