// The outlines of a set of camera clip regions, for the "v_boxWorld" and
// "v_userBoxWorld" diagnostics: a box per rectangle, of rising heights so
// that the nested rectangles stay apart, and flat outlines on the ground.
#include "math/box2.h"
#include "render/haze.h"
#include "scene/camera/clip_regions.h"
#include "scene/draw/frame_draw.h"
#include "view/shape_draw.h"

namespace {

constexpr int32_t kOutlineLayer = 18;

// The box over the rectangle, centred at height 0, `height` tall.
void DrawRegionBox(Render::eContext& context, const Box2& rect, float height, uint32_t argb) {
  const float z = height * 0.5f;
  const Vec3 c[8] = {Vec3(rect.min.x, rect.min.y, -z), Vec3(rect.max.x, rect.min.y, -z),
                     Vec3(rect.max.x, rect.max.y, -z), Vec3(rect.min.x, rect.max.y, -z),
                     Vec3(rect.min.x, rect.min.y, z),  Vec3(rect.max.x, rect.min.y, z),
                     Vec3(rect.max.x, rect.max.y, z),  Vec3(rect.min.x, rect.max.y, z)};
  constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // The boxes stay see-through: 0.7 of the colour's alpha.
  const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(argb >> 24) * 0.7f);
  const uint32_t colour = (alpha << 24) | (argb & 0xFFFFFFu);
  for (const auto& e : kEdges) Render::DrawLine(context, c[e[0]], c[e[1]], colour, kOutlineLayer);
}

}  // namespace

namespace Scene {

void DrawClipRegions(Render::eContext& context, const eClipper& regions) {
  constexpr uint32_t kYellow = 0xFFFFFF00;
  constexpr uint32_t kCyan = 0xFF00FFFF;
  constexpr uint32_t kGreen = 0xFF00FF00;
  constexpr uint32_t kMagenta = 0xFFFF00FF;
  const float margin = Render::HazeBoundaryDistance();
  const Box2 grown(Vec2(regions.world.min.x - margin, regions.world.min.y - margin),
                   Vec2(regions.world.max.x + margin, regions.world.max.y + margin));
  DrawRegionBox(context, regions.pather, 100.0f, kYellow);
  DrawRegionBox(context, regions.camera, 200.0f, kCyan);
  DrawRegionBox(context, grown, 300.0f, kGreen);
  DrawRegionBox(context, regions.world, 400.0f, kMagenta);
  Render::DrawRect(context, regions.pather.min, regions.pather.max, kYellow, kOutlineLayer);
  Render::DrawRect(context, regions.camera.min, regions.camera.max, kCyan, kOutlineLayer);
  Render::DrawRect(context, regions.world.min, regions.world.max, kMagenta, kOutlineLayer);
}

}  // namespace Scene
