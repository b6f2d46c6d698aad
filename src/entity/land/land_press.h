// Pressing triangles into a heightmap's level-0 cells: every cell whose
// point lies inside a triangle seen from above takes the height of the
// triangle's plane there (truncated toward zero and held to 16 bits),
// either unconditionally or only where that raises the cell. The land
// patches press their land meshes this way, triangle by triangle.
//
// Cells outside the grid are never touched: a triangle's cell range is
// held to [0, width - 1] x [0, height - 1], and one wholly outside the grid
// is passed over.
#pragma once

#include <cstdint>
#include <functional>

#include "core/rect.h"
#include "entity/land/land_services.h"
#include "math/vec3.h"

namespace Entity {

class eLandPress {
 public:
  struct eMode {
    // Heights are set whatever they were; otherwise only raised.
    bool replaces = true;
    // Written cells get the slope-exclusion mark (bit 15), else lose it.
    bool noNormals = false;
    // Low byte a terrain_pp id, high byte a terrain_fx id; 0 keeps the
    // cells' types. Water kinds (terrain_pp 3, 4, 5) take the kinds of
    // the water over the new height instead (waterCode; 0 keeps them).
    uint16_t terrainType = 0;
    std::function<uint16_t(float height)> waterCode;
  };

  eLandPress(const eHeightCells& grid, eMode mode);

  // From now on only the cells whose points lie in the world rectangle
  // (both ends included) are written: a territory that recomposes an area
  // keeps the cells around it as the later extenders left them.
  void LimitTo(const Rect& world);

  // One triangle in world space.
  void Press(const Vec3& a, const Vec3& b, const Vec3& c);

  // Whether a triangle reached the grid, the union of the cell ranges
  // (both ends included); whether a cell was written, and the range of the
  // heights written.
  bool HasTouched() const { return touched_; }
  bool HasWritten() const { return written_; }
  const Rect& GetTouched() const { return cells_; }
  float GetLowest() const { return low_; }
  float GetHighest() const { return high_; }

 private:
  void Write(eHeightCell& cell, float height);

  eHeightCells grid_;
  eMode mode_;
  // The cells that may be written, both ends included.
  Rect limit_;
  bool touched_ = false;
  bool written_ = false;
  Rect cells_;
  float low_ = 0.0f;
  float high_ = 0.0f;
};

}  // namespace Entity
