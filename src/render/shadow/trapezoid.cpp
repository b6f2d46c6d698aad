/*
 * Builds the light's final view-projection for the shadow map out of the scene camera's view
 * volume. SetupTrapezoid chooses the height slab, clips the view volume to it, projects the
 * clipped points through the light, lays a trapezoid round them and appends matrix steps to n
 * until it fills the square. Wherever the trapezoid cannot be built, FitUniform takes over and
 * writes the same outputs anew, so partial work does no harm. Matrices act on row vectors, so the
 * left factor of a product is applied first.
 */
#include "render/shadow/trapezoid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "math/vec2.h"
#include "render/camera.h"
#include "render/scene_services.h"
#include "render/shadow/shadow_map.h"

namespace Render::Shadow {
namespace {

constexpr float kTiny = 0.00001f;
constexpr float kSteepView = 1.5358897f;  // 88 degrees

bool MoveTopLine() {
  static Core::eConsoleVariable r_tsmMoveTopLine("r_tsmMoveTopLine", true);
  return r_tsmMoveTopLine.GetBool();
}

bool ScaleTopLine() {
  static Core::eConsoleVariable t_tsmScaleTopLine("t_tsmScaleTopLine", true);
  return t_tsmScaleTopLine.GetBool();
}

bool IsCrossFit() { return GetType() == 3 || GetType() == 4; }

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

Vec2 Minus2(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }
Vec2 Plus2(const Vec2& a, const Vec2& b) { return Vec2(a.x + b.x, a.y + b.y); }
Vec2 Times2(const Vec2& a, float s) { return Vec2(a.x * s, a.y * s); }
float Cross2(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// The unit vector of v; `fallback` when it is too short to tell.
Vec2 Normalised(const Vec2& v, const Vec2& fallback) {
  const float lengthSquared = v.LengthSquared();
  if (lengthSquared <= kTiny) return fallback;
  return Times2(v, 1.0f / std::sqrt(lengthSquared));
}

// A 2D line through a point along a direction.
struct eLine2 {
  Vec2 point;
  Vec2 direction;
};

// The crossing of two lines; false when they are parallel.
bool IntersectLines(const eLine2& a, const eLine2& b, Vec2& out) {
  // Solves for the distance t along a at which b is met. For a through (0, 0) along (1, 0) and b
  // through (3, 2) along (0, 1), the denominator is 1, t is 3 x 1 - 2 x 0 = 3 and the crossing is
  // (3, 0).
  const float denominator = Cross2(a.direction, b.direction);
  if (std::fabs(denominator) < kTiny) return false;
  const float t = Cross2(Minus2(b.point, a.point), b.direction) / denominator;
  out = Plus2(a.point, Times2(a.direction, t));
  return true;
}

// A point of the map's plane through a matrix, divided by w (kept away from
// 0 as the projective transforms keep it).
Vec2 Through(const Mat44& matrix, const Vec2& p) {
  const float* m = matrix.m;
  float w = p.x * m[3] + p.y * m[7] + m[15];
  if (std::fabs(w) < kTiny) w = w > 0.0f ? kTiny : -kTiny;
  return Vec2((p.x * m[0] + p.y * m[4] + m[12]) / w, (p.x * m[1] + p.y * m[5] + m[13]) / w);
}

// Appends a step that acts after those already in n. Since n is operand and result at once,
// Mat44::Multiply has to allow that.
void MultiplyBy(Mat44& n, const Mat44& step) { Mat44::Multiply(n, n, step); }

Mat44 Translation(float x, float y, float z) {
  Mat44 m = Mat44::Identity;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// The depth range the fit maps to 0..1: the light-space points' own for the
// cross types, else the receivers'. An empty receiver list gives the
// points' range too, so that type 2 keeps a usable scale.
void FitDepthRange(const Mat44& light, float pointsMin, float pointsMax, float& zmin, float& zmax) {
  zmin = pointsMin;
  zmax = pointsMax;
  if (IsCrossFit()) return;
  float receiversMin = 0.0f;
  float receiversMax = 0.0f;
  GetDepthRange(GetReceiverBoxes(), light, receiversMin, receiversMax);
  if (receiversMin <= receiversMax) {
    zmin = receiversMin;
    zmax = receiversMax;
  }
}

// The world heights of the slab in which shadows fall.
void SlabHeights(const eCamera& main, float& low, float& high) {
  low = 0.0f;
  high = 0.0f;
  (void)Services::Scene().getTerrainHeights(low, high);
  if (IsCrossFit()) high = std::max(high, GetHeightLimit());
  // The slab is cut to the view's own heights: its top at an upper corner, taken on the far plane
  // when the horizon is seen and on the near plane otherwise, its bottom at a lower far corner.
  const Mat44& inverse = main.GetInverseViewProjection();
  Vec3 top;
  ProjectPoint(top, Vec3(-1.0f, 1.0f, main.SeesHorizon() ? 1.0f : 0.0f), inverse);
  high = std::min(high, top.z);
  Vec3 bottom;
  ProjectPoint(bottom, Vec3(-1.0f, -1.0f, 1.0f), inverse);
  low = std::max(low, bottom.z);
}

// The point at a height on the edge a-b, or a itself when the edge does not
// rise.
Vec3 AtHeight(const Vec3& a, const Vec3& b, float height) {
  const float rise = b.z - a.z;
  if (std::fabs(rise) <= kTiny) return a;
  return Lerp(a, b, (height - a.z) / rise);
}

constexpr float kCorners[8][3] = {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0},
                                  {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}};
// Edges 0 to 3 join the near corners, 4 to 7 run from near to far and 8 to 11 join the far
// corners. SetupTrapezoid sorts points by these index ranges, and the near-to-far direction makes
// the first clipped point of a side edge the nearer one.
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

}  // namespace

int ClipEdgeToHeights(const Vec3& a, const Vec3& b, float low, float high, Vec3 (&out)[2]) {
  const float lower = std::min(a.z, b.z);
  const float upper = std::max(a.z, b.z);
  if (upper < low || lower > high) return 0;
  if (upper - lower <= 0.001f) {
    out[0] = a.z >= b.z ? a : b;
    return 1;
  }
  const float rise = b.z - a.z;
  // For an edge rising from 0 to 10 and a slab of 2 to 5, t0 is 0.5 and t1 is 0.2. One falling
  // from 10 to 0 gives 0.5 and 0.8, so the smaller factor goes first to keep the order from a to
  // b.
  const float t0 = (std::min(upper, high) - a.z) / rise;
  const float t1 = (std::max(lower, low) - a.z) / rise;
  out[0] = Lerp(a, b, std::min(t0, t1));
  out[1] = Lerp(a, b, std::max(t0, t1));
  return 2;
}

void SetDepthReference(const Mat44& matrix) {
  Mat44 inverse;
  // A matrix without an inverse leaves the previous reference in place.
  if (!Mat44::Invert(inverse, matrix)) return;
  Vec3 origin;
  Vec3 unit;
  ProjectPoint(origin, Vec3(0.0f, 0.0f, 0.0f), inverse);
  ProjectPoint(unit, Vec3(0.0f, 0.0f, 1.0f), inverse);
  eFitOutputs& outputs = FitOutputs();
  outputs.depthOrigin = origin;
  const float length = Difference(unit, origin).Length();
  outputs.inverseDepthLength = length > 0.0f ? 1.0f / length : 0.0f;
}

void FitUniform(float low, float high) {
  const eCamera& main = eCamera::Perspective();
  const Mat44& light = eCamera::ShadowMap().GetViewProjection();
  constexpr float kScreen[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  Vec3 minimum(1e38f, 1e38f, 1e38f);
  Vec3 maximum(-1e38f, -1e38f, -1e38f);
  for (const float height : {low, high}) {
    for (const auto& corner : kScreen) {
      Vec3 projected;
      ProjectPoint(projected, main.Unproject(Vec2(corner[0], corner[1]), height), light);
      minimum =
          Vec3(std::min(minimum.x, projected.x), std::min(minimum.y, projected.y), std::min(minimum.z, projected.z));
      maximum =
          Vec3(std::max(maximum.x, projected.x), std::max(maximum.y, projected.y), std::max(maximum.z, projected.z));
    }
  }
  float zmin = 0.0f;
  float zmax = 0.0f;
  FitDepthRange(light, minimum.z, maximum.z, zmin, zmax);
  const float width = std::max(maximum.x - minimum.x, kTiny);
  const float height = std::max(maximum.y - minimum.y, kTiny);
  const float depth = std::max(zmax - zmin, kTiny);
  const float sx = 2.0f / width;
  const float sy = 2.0f / height;
  Mat44 fit;
  Mat44::Scaling(fit, Vec3(sx, sy, 1.0f / depth));
  // With x from 2 to 6, sx is 0.5 and the offset is -(2 x 0.5 + 1) = -2, so 2 goes to -1 and 6 to
  // 1. Depth is only shifted to start at 0.
  fit.m[12] = -(minimum.x * sx + 1.0f);
  fit.m[13] = -(minimum.y * sy + 1.0f);
  fit.m[14] = -(zmin / depth);
  Mat44 result;
  Mat44::Multiply(result, light, fit);
  SetLightViewProjection(result);
  if (IsCrossFit()) SetDepthReference(result);
}

// Finds the corners br, tr, tl and bl in the light's plane, with the top edge at the viewer and
// the base away from it, then builds the matrix n that takes them to the map's corners. The result
// is the light, the depth scaling and n, in that order.
void SetupTrapezoid() {
  const eCamera& main = eCamera::Perspective();
  const Mat44& light = eCamera::ShadowMap().GetViewProjection();
  float low = 0.0f;
  float high = 0.0f;
  SlabHeights(main, low, high);
  FitOutputs().low = low;
  FitOutputs().high = high;
  if (main.GetViewAngle() > kSteepView) return FitUniform(low, high);

  // The view volume's edges clipped to the slab, seen from the light: the
  // near edges and the side edges' first points make the near set.
  const Mat44& inverse = main.GetInverseViewProjection();
  Vec3 corners[8];
  for (int i = 0; i < 8; ++i) ProjectPoint(corners[i], Vec3(kCorners[i][0], kCorners[i][1], kCorners[i][2]), inverse);
  std::vector<Vec2> nearSet;
  std::vector<Vec2> farSet;
  float zmin = 1e38f;
  float zmax = -1e38f;
  for (int edge = 0; edge < 12; ++edge) {
    Vec3 clipped[2];
    const int count = ClipEdgeToHeights(corners[kEdges[edge][0]], corners[kEdges[edge][1]], low, high, clipped);
    for (int i = 0; i < count; ++i) {
      Vec3 projected;
      ProjectPoint(projected, clipped[i], light);
      zmin = std::min(zmin, projected.z);
      zmax = std::max(zmax, projected.z);
      // The split decides the empty test below; the searches after it go through both sets.
      const bool nearPoint = edge < 4 || (edge < 8 && i == 0);
      (nearPoint ? nearSet : farSet).emplace_back(projected.x, projected.y);
    }
  }
  if (nearSet.empty() || farSet.empty()) return FitUniform(low, high);

  float depthMin = 0.0f;
  float depthMax = 0.0f;
  FitDepthRange(light, zmin, zmax, depthMin, depthMax);
  const float depth = std::max(depthMax - depthMin, kTiny);
  Mat44 toDepth = Translation(0.0f, 0.0f, -depthMin);
  toDepth.m[10] = 1.0f / depth;
  toDepth.m[14] = -depthMin / depth;
  Mat44 lightDepth;
  Mat44::Multiply(lightDepth, light, toDepth);
  // Taken from the matrix without n, whose projective step divides depth by a w that varies over
  // the map. A later fallback writes the reference again from its own matrix.
  if (IsCrossFit()) SetDepthReference(lightDepth);

  // The ground footprint at the low height.
  const Vec3 nearRight = main.Unproject(Vec2(1.0f, -1.0f), low);
  const Vec3 nearLeft = main.Unproject(Vec2(-1.0f, -1.0f), low);
  Vec3 farRight;
  Vec3 farLeft;
  Vec3 topRight;
  Vec3 topLeft;
  ProjectPoint(topRight, Vec3(1.0f, 1.0f, 1.0f), inverse);
  ProjectPoint(topLeft, Vec3(-1.0f, 1.0f, 1.0f), inverse);
  // When both upper far corners lie at or below the low height, the far side is found by
  // unprojecting the upper screen corners onto that height. Otherwise the footprint ends where the
  // far plane's side edges pass the low height.
  if (topRight.z <= low && topLeft.z <= low) {
    farRight = main.Unproject(Vec2(1.0f, 1.0f), low);
    farLeft = main.Unproject(Vec2(-1.0f, 1.0f), low);
  } else {
    Vec3 startRight;
    Vec3 startLeft;
    ProjectPoint(startRight, Vec3(1.0f, -1.0f, 1.0f), inverse);
    ProjectPoint(startLeft, Vec3(-1.0f, -1.0f, 1.0f), inverse);
    farRight = AtHeight(startRight, topRight, low);
    farLeft = AtHeight(startLeft, topLeft, low);
  }
  Vec3 footprint[4];
  ProjectPoint(footprint[0], nearRight, lightDepth);
  ProjectPoint(footprint[1], nearLeft, lightDepth);
  ProjectPoint(footprint[2], farRight, lightDepth);
  ProjectPoint(footprint[3], farLeft, lightDepth);
  const Vec2 nr(footprint[0].x, footprint[0].y);
  const Vec2 nl(footprint[1].x, footprint[1].y);
  const Vec2 fr(footprint[2].x, footprint[2].y);
  const Vec2 fl(footprint[3].x, footprint[3].y);

  // The near edge, its middle and the axis away from it.
  float nearWidth = Difference(footprint[0], footprint[1]).Length();
  const Vec2 d = Normalised(Minus2(nl, nr), Vec2::UnitX);
  const Vec2 c = Times2(Plus2(nr, nl), 0.5f);
  // With nr at (1, 0) and nl at (-1, 0), d is (-1, 0) and the axis is (0, 1), so a point at (0, 3)
  // has s = 3. Taking the near points the other way round would swap base and top.
  const Vec2 axis(d.y, -d.x);
  float smin = 1e38f;
  float smax = -1e38f;
  for (const std::vector<Vec2>* set : {&nearSet, &farSet}) {
    for (const Vec2& p : *set) {
      const float s = DotProduct(Minus2(p, c), axis);
      smin = std::min(smin, s);
      smax = std::max(smax, s);
    }
  }
  const eLine2 base{Plus2(c, Times2(axis, smax)), d};
  const eLine2 top{MoveTopLine() ? Plus2(c, Times2(axis, smin)) : c, d};

  // The sides: parallel to the footprint's, pushed out to the outermost
  // points.
  const Vec2 u = Normalised(Minus2(nr, fr), Vec2::UnitX);
  const Vec2 v = Normalised(Minus2(fl, nl), Vec2::UnitX);
  const Vec2 outRight(-u.y, u.x);
  const Vec2 outLeft(-v.y, v.x);
  Vec2 rightPoint = nearSet.front();
  Vec2 leftPoint = nearSet.front();
  float rightBest = -1e38f;
  float leftBest = -1e38f;
  for (const std::vector<Vec2>* set : {&nearSet, &farSet}) {
    for (const Vec2& p : *set) {
      const float right = DotProduct(Minus2(p, fr), outRight);
      if (right > rightBest) {
        rightBest = right;
        rightPoint = p;
      }
      const float left = DotProduct(Minus2(p, nl), outLeft);
      if (left > leftBest) {
        leftBest = left;
        leftPoint = p;
      }
    }
  }
  if (std::fabs(DotProduct(u, d)) < kTiny || std::fabs(DotProduct(v, d)) < kTiny) return FitUniform(low, high);
  const eLine2 rightLine{rightPoint, u};
  const eLine2 leftLine{leftPoint, v};
  Vec2 br;
  Vec2 tr;
  Vec2 tl;
  Vec2 bl;
  if (!IntersectLines(rightLine, base, br) || !IntersectLines(rightLine, top, tr) ||
      !IntersectLines(leftLine, top, tl) || !IntersectLines(leftLine, base, bl)) {
    return FitUniform(low, high);
  }

  // A top edge shorter than the near footprint edge is widened to it, but
  // never to the base edge's width.
  if (ScaleTopLine()) {
    const Vec2 topEdge = Minus2(tr, tl);
    const bool tooShort = topEdge.LengthSquared() <= kTiny;
    const Vec2 e = tooShort ? Vec2::UnitX : Normalised(topEdge, Vec2::UnitX);
    const float t = tooShort ? 0.0f : std::sqrt(topEdge.LengthSquared());
    // Equal widths would make the sides parallel and leave no apex for the steps below.
    nearWidth = std::min(nearWidth, std::sqrt(Minus2(br, bl).LengthSquared()) - kTiny);
    if (t < nearWidth) {
      const Vec2 middle = Times2(Plus2(tr, tl), 0.5f);
      tr = Plus2(middle, Times2(e, nearWidth * 0.5f));
      tl = Minus2(middle, Times2(e, nearWidth * 0.5f));
    }
  }

  // N: the trapezoid onto the square, step by step.
  Mat44 n = Translation(-(tl.x + tr.x) * 0.5f, -(tl.y + tr.y) * 0.5f, 0.0f);
  Mat44::RotateZ(n, -std::atan2(tr.y - tl.y, tr.x - tl.x));
  Vec2 apex;
  // The sides are drawn anew through the corners, since widening may have moved the top ones.
  // Their crossing, the apex, becomes the origin because the projective step divides by y, which
  // must be 0 there.
  if (!IntersectLines({br, Minus2(tr, br)}, {bl, Minus2(tl, bl)}, apex)) return FitUniform(low, high);
  const Vec2 apexNow = Through(n, apex);
  MultiplyBy(n, Translation(-apexNow.x, -apexNow.y, 0.0f));
  const Vec2 baseMiddle = Times2(Plus2(br, bl), 0.5f);
  const Vec2 middleNow = Through(n, baseMiddle);
  Mat44 shear = Mat44::Identity;
  // Slides every row sideways in proportion to its y until the base's middle has the apex's x: for
  // (2, 8) the factor is -0.25 and x becomes 2 - 0.25 x 8 = 0.
  shear.m[4] = -(middleNow.x / (std::fabs(middleNow.y) < kTiny ? kTiny : middleNow.y));
  MultiplyBy(n, shear);
  // The top corners go to (-1, 1) and (1, 1), so that the sides run at 45
  // degrees through the apex and the projective step below takes them to
  // x = -1 and 1. (Scaling y by the base's distance instead would leave
  // every corner at x = +-base / top, outside the map.)
  const Vec2 tlNow = Through(n, tl);
  const float scaleX = std::fabs(tlNow.x) < kTiny ? 1.0f : -1.0f / tlNow.x;
  const float scaleY = std::fabs(tlNow.y) < kTiny ? 1.0f : 1.0f / tlNow.y;
  Mat44::ScaleXY(n, Vec2(scaleX, scaleY));
  // Gives x / y and 1 + 1 / y, because w takes the value of y. A top corner at (-1, 1) goes to
  // (-1, 2) and a base corner at (-2.5, 2.5) to (-1, 1.4): the sides become upright, and the area
  // near the top edge gets more of the map.
  Mat44 projective{};
  projective.m[0] = 1.0f;
  projective.m[5] = 1.0f;
  projective.m[7] = 1.0f;
  projective.m[10] = 1.0f;
  projective.m[13] = 1.0f;
  MultiplyBy(n, projective);
  float ymin = 1e38f;
  float ymax = -1e38f;
  for (const Vec2& corner : {br, tr, tl, bl}) {
    const float y = Through(n, corner).y;
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  MultiplyBy(n, Translation(0.0f, -(ymin + ymax) * 0.5f, 0.0f));
  const float spread = std::max(ymax - ymin, kTiny);
  // Spreads y over -1 to 1 and turns it over. With 1.4 and 2 the shift is -1.7 and the factor -2 /
  // 0.6, so the top edge ends at -1 and the base at 1.
  Mat44::ScaleXY(n, Vec2(1.0f, -2.0f / spread));

  Mat44 result;
  Mat44::Multiply(result, lightDepth, n);
  SetLightViewProjection(result);
}

}  // namespace Render::Shadow
