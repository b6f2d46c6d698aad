// The land extender base: what every kind that reshapes the scene's terrain
// shares (the map's own heightmap, building and crater patches). The
// territory composes its heightmap from the land extenders added to it: it
// asks each for the cell rectangle it touches and has it write its terrain
// there (Modify).
#pragma once

#include "core/rect.h"
#include "entity/extender.h"

class eBoundingObb2;

namespace Entity {

class eLandExtender : public eExtender {
 public:
  ~eLandExtender() override = default;

  // The area the change covers, as an oriented box in the plane; the base
  // has none (centre (0, 0), axis (1, 0), no extent).
  virtual void GetArea(eBoundingObb2& out) const;
  // Writes the change into the territory's heightmap, within the rectangle
  // (null: everywhere). Whether anything was written; the base writes
  // nothing. Called by the territory only.
  virtual bool Modify(const Rect* rect);

  // The plane bounding box of the area grown by 1 on every side and
  // truncated toward zero: (left, top) = (x0, y0), (right, bottom) = (x1,
  // y1). The territory recomposes within it.
  Rect GetCellRect() const;

 protected:
  eLandExtender() = default;
};

}  // namespace Entity
