/*
 * Converts between desktop pixels, the scene camera's view coordinates and world points. PickPoint
 * sends a pixel through PixelToView, unprojects it at depths 0 and 1 and traces the ground between
 * the two points, unless a test function answers instead.
 */
#include "editor/control/pick_point.h"

#include <cmath>
#include <vector>

#include "math/mat44.h"
#include "render/camera.h"
#include "scene/terrain/line_trace.h"

namespace Scene {

namespace {

ePickFunction& PickOverride() {
  static ePickFunction pick;
  return pick;
}

}  // namespace

// In an 800 by 600 viewport, pixel (200, 150) gives (-0.5, 0.5). An empty viewport counts as 1 to
// avoid dividing by zero.
Vec3 PixelToView(const tPoint2<int>& pixel) {
  const Vec2 viewport = eCamera::Perspective().GetViewport();
  const float width = viewport.x > 0.0f ? viewport.x : 1.0f;
  const float height = viewport.y > 0.0f ? viewport.y : 1.0f;
  return Vec3(2.0f * static_cast<float>(pixel.x) / width - 1.0f, 1.0f - 2.0f * static_cast<float>(pixel.y) / height,
              0.0f);
}

// Floor, unlike a cast, keeps points just off the left or top edge at -1 instead of 0.
tPoint2<int> WorldToPixel(const Vec3& point) {
  Vec3 projected;
  ProjectPoint(projected, point, eCamera::Perspective().GetViewProjection());
  const Vec2 viewport = eCamera::Perspective().GetViewport();
  return tPoint2<int>(static_cast<int>(std::floor((projected.x + 1.0f) * 0.5f * viewport.x)),
                      static_cast<int>(std::floor((1.0f - projected.y) * 0.5f * viewport.y)));
}

bool PickPoint(const tPoint2<int>& pixel, Vec3& out) {
  if (PickOverride()) return PickOverride()(pixel, out);
  const Vec3 view = PixelToView(pixel);
  const Mat44& inverse = eCamera::Perspective().GetInverseViewProjection();
  Vec3 nearPoint;
  Vec3 farPoint;
  ProjectPoint(nearPoint, Vec3(view.x, view.y, 0.0f), inverse);
  ProjectPoint(farPoint, Vec3(view.x, view.y, 1.0f), inverse);
  // Kept between calls to reuse its storage, hence the clear before each trace.
  static std::vector<eTraceHit> hits;
  hits.clear();
  eLineTrace trace(eLineTrace::kTestGround, nullptr, -1);
  trace.SetSegment(nearPoint, farPoint);
  if (!trace.Run(&hits) || hits.empty()) return false;
  out = hits.front().point;
  return true;
}

void SetPickForTests(ePickFunction pick) { PickOverride() = std::move(pick); }

}  // namespace Scene
