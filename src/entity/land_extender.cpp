/*
 * Supplies the defaults for extenders that change no terrain, and derives the cell rectangle from
 * whatever area a subclass reports.
 */
#include "entity/land_extender.h"

#include "geometry/bounding_area.h"

namespace Entity {

void eLandExtender::GetArea(eBoundingObb2& out) const { out = eBoundingObb2(); }

bool eLandExtender::Modify(const Rect* rect) {
  (void)rect;
  return false;
}

Rect eLandExtender::GetCellRect() const {
  eBoundingObb2 area;
  GetArea(area);
  eBoundingBox2 box;
  area.GetBoundingRect(box);
  // A side from -10.5 to 20.5 becomes -11 to 21.
  return Rect(static_cast<int32_t>(box.min.x - 1.0f), static_cast<int32_t>(box.min.y - 1.0f),
              static_cast<int32_t>(box.max.x + 1.0f), static_cast<int32_t>(box.max.y + 1.0f));
}

}  // namespace Entity
