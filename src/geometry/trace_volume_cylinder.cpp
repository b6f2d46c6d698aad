/*
 * Answers ray, nearest-point and support queries for a capped cylinder in its local frame, where
 * the axis is z and the side wall is a circle in x and y. World input comes in through the inverse
 * placement, and results leave through the forward one. The radius and half height, set once by
 * the constructor, are the shape data that the queries share. The debug drawing is built from the
 * outline points and depends on their order.
 */
#include "geometry/trace_volume_cylinder.h"

#include <algorithm>
#include <cmath>

#include "geometry/physics_calls.h"
#include "math/math_constants.h"

namespace TraceVolume {

namespace {

constexpr float kTwoPi = 6.2831855f;

// Which part of the surface a ray crosses; it selects the normal to report.
enum eFace { kTopCap, kBottomCap, kMantle };

}  // namespace

eCylinder::eCylinder(float radius, float height) : radius_(radius), halfHeight_(height / 2.0f) {
  volume_ = 2.0f * MATH_PI * radius * radius * halfHeight_;
  bounds_ = Box3(Vec3(-radius, -radius, -halfHeight_), Vec3(radius, radius, halfHeight_));
}

int eCylinder::TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction,
                            eHit& hit) const {
  Vec3 s, d;
  TransformPoint(s, start, placement.inverse);
  RotateVector(d, direction, placement.inverse);
  const float hz = halfHeight_;
  const float r = radius_;

  float tIn, tOut;
  eFace faceIn, faceOut;
  // So close to the axis the quadratic's leading coefficient would be nearly zero, and the
  // division by it below would be useless.
  if (std::fabs(d.x) < 0.00001f && std::fabs(d.y) < 0.00001f) {
    // Along the axis: only the caps can be crossed.
    if (s.x * s.x + s.y * s.y > r * r) return kMissed;
    if (d.z == 0.0f) return kMissed;  // a zero direction has no parameter to report
    const float ta = (hz - s.z) / d.z;
    const float tb = (-s.z - hz) / d.z;
    tIn = std::min(ta, tb);
    tOut = std::max(ta, tb);
    // The entry point lies on one of the caps, so the sign of its z tells which. With hz = 2, s.z
    // = 5 and d.z = -1, ta is 3 and tb is 7; z at 3 is 2, the top cap.
    if (s.z + d.z * tIn > 0.0f) {
      faceIn = kTopCap;
      faceOut = kBottomCap;
    } else {
      faceIn = kBottomCap;
      faceOut = kTopCap;
    }
  } else {
    // The infinite cylinder, then cut by the cap planes.
    const float a = d.x * d.x + d.y * d.y;
    // Coefficients of a t^2 + b t + c = 0, where the ray is at distance r from the axis. For r =
    // 1, s = (-3, 0, 0) and d = (1, 0, 0) they are 1, -6 and 8, giving t = 2 and t = 4.
    const float b = 2.0f * (s.x * d.x + s.y * d.y);
    const float c = s.x * s.x + s.y * s.y - r * r;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return kMissed;
    const float root = std::sqrt(disc);
    tIn = (-b - root) / (2.0f * a);
    tOut = (root - b) / (2.0f * a);
    faceIn = kMantle;
    faceOut = kMantle;
    const float zIn = s.z + d.z * tIn;
    const float zOut = s.z + d.z * tOut;
    // Both wall crossings lie beyond the same cap, so the ray passes over or under the cylinder.
    if ((zIn > hz && zOut > hz) || (zIn < -hz && zOut < -hz)) return kMissed;
    // Exactly one crossing is above the top, so d.z cannot be zero and that end moves to the cap
    // plane. The bottom test below still uses the original zIn and zOut, so a ray through both
    // caps is cut at both ends.
    if ((zIn > hz) != (zOut > hz)) {
      if (zIn > hz) {
        tIn = (hz - s.z) / d.z;
        faceIn = kTopCap;
      } else {
        tOut = (hz - s.z) / d.z;
        faceOut = kTopCap;
      }
    }
    if ((zIn < -hz) != (zOut < -hz)) {
      if (zIn < -hz) {
        tIn = (-hz - s.z) / d.z;
        faceIn = kBottomCap;
      } else {
        tOut = (-hz - s.z) / d.z;
        faceOut = kBottomCap;
      }
    }
  }
  // NaN slips through the comparisons above, since each of them is false for it.
  if (!std::isfinite(tIn) || !std::isfinite(tOut)) return kMissed;
  if (tIn < 0.0f && tOut < 0.0f) return kMissed;

  auto localNormal = [&](eFace face, float t) -> Vec3 {
    switch (face) {
      case kTopCap:
        return Vec3::UnitZ;
      case kBottomCap:
        return Vec3::NegUnitZ;
      default:
        // The radial part of the crossing point, so its length is about the radius, not 1.
        return Vec3(s.x + d.x * t, s.y + d.y * t, 0.0f);
    }
  };
  hit.entrySide = 0;
  hit.exitSide = 0;
  hit.exitT = tOut;
  hit.exitNormal = Detail::WorldNormal(localNormal(faceOut, tOut), placement.world);
  if (tIn < 0.0f) {
    hit.entryT = 0.0f;
    hit.thickness = tOut;
    return kStartInside;
  }
  hit.entryT = tIn;
  hit.entryNormal = Detail::WorldNormal(localNormal(faceIn, tIn), placement.world);
  hit.thickness = tOut - tIn;
  return kEntered;
}

int eCylinder::PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const {
  Vec3 l;
  TransformPoint(l, point, placement.inverse);
  const float hz = halfHeight_;
  const float r = radius_;
  const bool within = -hz <= l.z && l.z <= hz;
  const float planar = std::sqrt(l.x * l.x + l.y * l.y);
  float rimX = r;
  float rimY = 0.0f;
  // On the axis no horizontal direction exists, so the rim point stays at (r, 0). Otherwise the
  // point is scaled out to the wall: (3, 4) with r = 10 becomes (6, 8).
  if (!(planar < 0.00001f)) {
    rimX = l.x * (r / planar);
    rimY = l.y * (r / planar);
  }
  // The cap on the point's side; at mid height the top one.
  const float cap = l.z < -0.00001f ? -hz : hz;

  Vec3 nearest;
  bool outside = true;
  if (within && planar < r) {
    outside = false;
    // The smaller gap wins, and a tie goes to the wall. With r = 5, planar = 3, hz = 4 and z = 3
    // the gaps are 2 and 1, so the cap is chosen.
    nearest = r - planar > hz - std::fabs(l.z) ? Vec3(l.x, l.y, cap) : Vec3(rimX, rimY, l.z);
  } else if (within) {
    nearest = Vec3(rimX, rimY, l.z);
  } else if (planar >= r) {
    // Beyond both the wall and a cap, the closest point is on the cap's edge.
    nearest = Vec3(rimX, rimY, cap);
  } else {
    nearest = Vec3(l.x, l.y, cap);
  }
  return Detail::FinishPointQuery(nearest, point, placement.world, outside, surface);
}

void eCylinder::AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const {
  for (int i = 9; i >= 0; --i) {
    const float a = static_cast<float>(i) * kTwoPi * 0.1f;
    const float x = radius_ * std::cos(a);
    const float y = radius_ * std::sin(a);
    Vec3 world;
    out.push_back(TransformPoint(world, Vec3(x, y, -halfHeight_), placement));
    out.push_back(TransformPoint(world, Vec3(x, y, halfHeight_), placement));
  }
}

void eCylinder::DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const {
  std::vector<Vec3> outline;
  AppendOutline(placement, outline);
  const size_t rim = outline.size() / 2;
  for (size_t i = 0; i < rim; ++i) {
    // Even entries are bottom points and odd ones top points; the modulo closes the rims, joining
    // pair 9 to pair 0.
    const size_t next = (i + 1) % rim;
    Physics::ViewCalls().addDebugLine(mesh, outline[2 * i], outline[2 * i + 1], argb);
    Physics::ViewCalls().addDebugLine(mesh, outline[2 * i], outline[2 * next], argb);
    Physics::ViewCalls().addDebugLine(mesh, outline[2 * i + 1], outline[2 * next + 1], argb);
  }
  eObject::DebugDraw(placement, mesh, argb);
}

Vec3& eCylinder::Support(Vec3& out, const Vec3& v) const {
  const float z = v.z >= 0.0f ? halfHeight_ : -halfHeight_;
  // Squaring in double avoids float overflow and underflow: 1e20 squared does not fit a float.
  // That lets the exact zero test below suffice.
  const double planar = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
  if (planar != 0.0) {
    const double scale = radius_ / planar;
    out = Vec3(static_cast<float>(v.x * scale), static_cast<float>(v.y * scale), z);
  } else {
    out = Vec3(radius_, 0.0f, z);
  }
  return out;
}

}  // namespace TraceVolume
