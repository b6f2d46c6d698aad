/*
 * Answers ray, nearest-point and support queries for a box by moving the query into the box's
 * local frame with the inverse placement, where each face is a constant coordinate. Results go
 * back to world space through the forward placement, partly in the shared Detail helpers. The half
 * extents set by the constructor are the only shape data the queries read, and no query changes
 * the object. Ray parameters are multiples of the direction as passed in, which is not normalised
 * here.
 */
#include "geometry/trace_volume_box.h"

#include <cmath>

#include "geometry/csg_plane3.h"

namespace TraceVolume {

namespace {

// Lets the loops below handle the axes by index; an index other than 0 or 1 means z.
inline float Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline void SetComponent(Vec3& v, int axis, float value) {
  if (axis == 0) {
    v.x = value;
  } else if (axis == 1) {
    v.y = value;
  } else {
    v.z = value;
  }
}

// Sides of the + and - face of each axis.
constexpr int32_t kPlusSide[3] = {kFront, kLeft, kTop};
constexpr int32_t kMinusSide[3] = {kRear, kRight, kBottom};

// A ray crossing with one face, in local space: the ray parameter, the outward normal and the side
// to report.
struct Candidate {
  float t;
  Vec3 normal;
  int32_t side;
};

}  // namespace

eBox::eBox(const Vec3& size) : half_(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f) {
  volume_ = 8.0f * half_.x * half_.y * half_.z;
  bounds_ = Box3(Vec3(-half_.x, -half_.y, -half_.z), half_);
}

int eBox::TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction, eHit& hit) const {
  Vec3 s, d;
  TransformPoint(s, start, placement.inverse);
  RotateVector(d, direction, placement.inverse);

  // A line crosses the surface of a convex box at most twice, so the search stops at two
  // crossings.
  Candidate found[2];
  int count = 0;
  for (int axis = 0; axis < 3 && count < 2; ++axis) {
    const float da = Component(d, axis);
    // Skipping small components keeps the division by da away from zero; the negated test also
    // skips NaN.
    if (!(std::fabs(da) > 0.0001f)) continue;
    for (int sign = 1; sign >= -1 && count < 2; sign -= 2) {
      const float h = Component(half_, axis);
      const float t = (sign * h - Component(s, axis)) / da;
      Vec3 p;
      p.SetAddScaled(s, d, t);
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      // The crossing with the face's plane counts only if the other two coordinates lie within the
      // face.
      if (!(std::fabs(Component(p, u)) < Component(half_, u)) || !(std::fabs(Component(p, v)) < Component(half_, v))) {
        continue;
      }
      Vec3 normal;
      SetComponent(normal, axis, static_cast<float>(sign));
      found[count++] = {t, normal, sign > 0 ? kPlusSide[axis] : kMinusSide[axis]};
    }
  }
  if (count < 2) return kMissed;
  if (found[0].t < 0.0f && found[1].t < 0.0f) return kMissed;

  // Faces are found in axis order, not ray order, so the two are sorted here. With half extents of
  // 1, a start at x = -3 and direction (1, 0, 0), the + face gives t = 4 and the - face t = 2:
  // entry 2, exit 4, thickness 2.
  const bool secondExits = found[1].t > found[0].t;
  const Candidate& exit = secondExits ? found[1] : found[0];
  const Candidate& entry = secondExits ? found[0] : found[1];
  hit.exitT = exit.t;
  hit.exitSide = exit.side;
  hit.exitNormal = Detail::WorldNormal(exit.normal, placement.world);
  // An entry at exactly 0 still counts as entering from outside.
  if (entry.t >= 0.0f) {
    hit.entryT = entry.t;
    hit.entrySide = entry.side;
    hit.entryNormal = Detail::WorldNormal(entry.normal, placement.world);
    hit.thickness = exit.t - entry.t;
    return kEntered;
  }
  // The start is inside, so there is no entry face: entrySide and entryNormal are left unwritten,
  // and the thickness runs from the start to the exit.
  hit.entryT = 0.0f;
  hit.thickness = exit.t;
  return kStartInside;
}

int eBox::PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const {
  Vec3 local;
  TransformPoint(local, point, placement.inverse);
  Vec3 nearest;
  bool outside = false;
  for (int axis = 0; axis < 3; ++axis) {
    const float h = Component(half_, axis);
    const float l = Component(local, axis);
    // Clamping each axis on its own gives the closest point of the box; a coordinate already in
    // range stays unchanged.
    const float c = l < -h ? -h : (l > h ? h : l);
    SetComponent(nearest, axis, c);
    if (std::fabs(c - l) > 0.00001f) outside = true;
  }
  if (!outside) {
    // Onto the nearest face: the axis whose nearer face is closest.
    int bestAxis = 0;
    float bestFace = 0.0f;
    float bestDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const float h = Component(half_, axis);
      const float l = Component(local, axis);
      const float toPlus = h - l;
      const float toMinus = -h - l;
      const bool plus = std::fabs(toPlus) <= std::fabs(toMinus);
      const float distance = std::fabs(plus ? toPlus : toMinus);
      // Axis 0 seeds the search and the strict comparison keeps the earlier axis on ties. With
      // half extents (2, 3, 4) and local point (1.5, 0, 0) the distances are 0.5, 3 and 4, so the
      // point moves to (2, 0, 0).
      if (axis == 0 || distance < bestDistance) {
        bestAxis = axis;
        bestDistance = distance;
        bestFace = plus ? h : -h;
      }
    }
    // The face coordinate itself: a point up to 0.00001 outside the face
    // still lands on it, not inside.
    SetComponent(nearest, bestAxis, bestFace);
  }
  return Detail::FinishPointQuery(nearest, point, placement.world, outside, surface);
}

void eBox::AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const {
  const Vec3& h = half_;
  // Neighbours in this list differ in one sign, so walking it follows box edges.
  const Vec3 corners[8] = {Vec3(-h.x, -h.y, -h.z), Vec3(h.x, -h.y, -h.z), Vec3(h.x, h.y, -h.z), Vec3(-h.x, h.y, -h.z),
                           Vec3(-h.x, h.y, h.z),   Vec3(-h.x, -h.y, h.z), Vec3(h.x, -h.y, h.z), Vec3(h.x, h.y, h.z)};
  for (const Vec3& c : corners) {
    Vec3 world;
    out.push_back(TransformPoint(world, c, placement));
  }
}

void eBox::DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const {
  DrawBox(half_, placement, argb, mesh);
  eObject::DebugDraw(placement, mesh, argb);
}

// The sign choice on each axis maximises that axis's share of the dot product with v, so the
// corner is the farthest one along v. Both vectors are in local space.
Vec3& eBox::Support(Vec3& out, const Vec3& v) const {
  out = Vec3(v.x >= 0.0f ? half_.x : -half_.x, v.y >= 0.0f ? half_.y : -half_.y, v.z >= 0.0f ? half_.z : -half_.z);
  return out;
}

Vec3 eBox::GetFaceTopPoint(const ePlacementPair& placement, const Vec3& q) const {
  Vec3 p, up;
  TransformPoint(p, q, placement.inverse);
  RotateVector(up, Vec3::UnitZ, placement.inverse);

  int axis = -1;
  for (int a = 0; a < 3 && axis < 0; ++a) {
    const float h = Component(half_, a);
    const float c = Component(p, a);
    // Measures the distance to the face's plane only, not to its rectangle; the first axis that
    // qualifies wins, even if a later one is closer.
    if (std::fabs(c - h) <= 1.0f || std::fabs(c + h) <= 1.0f) axis = a;
  }
  if (axis < 0) return q;
  // Dropping the part across the face keeps the climb parallel to it, so p keeps its offset from
  // the face. The vector is not rescaled, which is harmless because the distance found below
  // multiplies the same vector.
  SetComponent(up, axis, 0.0f);

  // The four inward planes that bound the face.
  const Vec3& h = half_;
  eCSGPlane3 planes[4];
  // The face's own axis gets no planes, since the climb has no component along it.
  switch (axis) {
    case 0:
      planes[0] = eCSGPlane3(Vec3(0, 0, h.z), Vec3(0, 0, -1));
      planes[1] = eCSGPlane3(Vec3(0, 0, -h.z), Vec3(0, 0, 1));
      planes[2] = eCSGPlane3(Vec3(0, h.y, 0), Vec3(0, -1, 0));
      planes[3] = eCSGPlane3(Vec3(0, -h.y, 0), Vec3(0, 1, 0));
      break;
    case 1:
      planes[0] = eCSGPlane3(Vec3(h.x, 0, 0), Vec3(-1, 0, 0));
      planes[1] = eCSGPlane3(Vec3(-h.x, 0, 0), Vec3(1, 0, 0));
      planes[2] = eCSGPlane3(Vec3(0, 0, h.z), Vec3(0, 0, -1));
      planes[3] = eCSGPlane3(Vec3(0, 0, -h.z), Vec3(0, 0, 1));
      break;
    default:
      planes[0] = eCSGPlane3(Vec3(0, h.y, 0), Vec3(0, -1, 0));
      planes[1] = eCSGPlane3(Vec3(0, -h.y, 0), Vec3(0, 1, 0));
      planes[2] = eCSGPlane3(Vec3(h.x, 0, 0), Vec3(-1, 0, 0));
      planes[3] = eCSGPlane3(Vec3(-h.x, 0, 0), Vec3(1, 0, 0));
      break;
  }
  // The nearest plane ahead; on a tie the later plane wins.
  float best = 1e38f;
  for (int i = 3; i >= 0; --i) {
    const float t = eCSGPlane3::RayDistance(p, up, planes[i]);
    if (t > 0.0f && t < best) best = t;
  }
  // No plane lies ahead, so there is no edge to climb to.
  if (!(best < 1e38f)) return q;
  Vec3 local, world;
  local.SetAddScaled(p, up, best);
  return TransformPoint(world, local, placement.world);
}

}  // namespace TraceVolume
