// A closed outline of coloured points, built from a bounding area, an
// ellipse or a polygon and drawn as one line strip (shape_mesh.h). Callers
// usually rebuild it every frame: the rim of a zone, the footprint of a unit,
// a selection rectangle.
//
// Every point is made at z = 0 in opaque white; SetHeight and SetColor
// change them all. Curves get more points the larger they are: the console
// variable r_shapePrecision (default 0.03) is the number of segments per
// unit of arc length divided by 2 pi. However large a curve, it gets at most
// kMaxSegments points, and however small (or negative its radius) at least
// one, so a wild area never asks for memory it cannot have.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "math/mat34.h"
#include "view/shape_mesh.h"

class eBoundingArea;

namespace Render {
class eContext;
}  // namespace Render

class eShapeArea {
 public:
  static constexpr int32_t kMaxSegments = 16384;

  // The outline of the area, by its type code: the corners of an axis or
  // oriented box, the points of a circle, and a capsule or polygon grown by
  // its radius with rounded corners; the first point repeats at the end. Any
  // other area (a compound) is the fatal error "Unknown bounding object type
  // for eShapeArea::Create".
  eShapeArea& Create(const eBoundingArea& area);
  // The ellipse inscribed in the rectangle (left, top, right, bottom).
  eShapeArea& CreateEllipse(const Rect& rect);
  eShapeArea& SetColor(uint32_t argb);
  eShapeArea& SetHeight(float z);

  // Queues the outline as a line strip; a negative layer draws on the dynamic
  // ground layer when onGround is set, else on the info layer. An outline of
  // fewer than two points draws nothing.
  void Draw(Render::eContext& context, int32_t layer = -1, const Mat34& world = Mat34::Identity) const;
  // The outline of the rectangle's pixels: Render::DrawRect from
  // (left, top) to (right - 1, bottom - 1).
  static void DrawRect(Render::eContext& context, const Rect& rect, uint32_t argb, int32_t layer = -1,
                       const Mat34& world = Mat34::Identity);

  bool onGround = true;
  std::vector<eShapePoint> points;
};
