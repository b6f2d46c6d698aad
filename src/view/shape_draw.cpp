/*
 * Builds the few points of a line or rectangle on the stack and passes them to eShapeMesh::Submit,
 * which copies them before the call returns.
 */
#include "view/shape_draw.h"

#include "render/layer_registry.h"
#include "view/shape_mesh.h"

namespace Render {

namespace {

// Submit uses the layer as given, so a negative one has to be resolved first.
int32_t ShapeDrawLayer(int32_t layer) { return layer < 0 ? LAYER_GROUNDDYNAMIC : layer; }

}  // namespace

void DrawLine(eContext& context, const Vec3& from, const Vec3& to, uint32_t argb, int32_t layer, const Mat34& world) {
  const eShapePoint ends[2] = {{from.x, from.y, from.z, argb}, {to.x, to.y, to.z, argb}};
  eShapeMesh::Submit(context, ends, ShapeDrawLayer(layer), world);
}

void DrawRect(eContext& context, const Vec2& a, const Vec2& b, uint32_t argb, int32_t layer, const Mat34& world) {
  constexpr float z = 0.5f;
  // Five points for four sides: the last repeats the first to close the strip.
  const eShapePoint corners[5] = {
      {b.x, b.y, z, argb}, {a.x, b.y, z, argb}, {a.x, a.y, z, argb}, {b.x, a.y, z, argb}, {b.x, b.y, z, argb},
  };
  eShapeMesh::Submit(context, corners, ShapeDrawLayer(layer), world);
}

}  // namespace Render
