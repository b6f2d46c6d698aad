// The cover grid: the object covers along the edges of buildings and walls
// cached per square cell of the scene's world rectangle, because probing the
// geometry for every search is too slow. A cell is filled when a query that
// asks for fresh content touches it while it is dirty, at most once a second;
// it is marked dirty when an obstacle in or near it changes, when an actor's
// cover there turns out invalid, or when a search meets an entry whose entity
// is gone. Only directional covers (the corner and object kinds) are kept.
//
// One grid for the scene, from its set-up to its destruction; quant thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "math/box2.h"
#include "math/vec2.h"

class eBoundingArea;
class eBoundingCircle2;
class eGameEntity;
struct Box3;

namespace Cover {

// The side of a cell (world units, default 6 m), read at Init.
Core::eConsoleVariable& GridSize();

struct eGridEntry {
  int32_t kind = 0;
  Vec2 position;
  // The providing entity's scene id; -1 none.
  int16_t entity = -1;
  // The cover line.
  Vec2 a;
  Vec2 b;
};

struct eGridCell {
  std::vector<eGridEntry> entries;
  // Game ms of the last fill.
  int32_t builtTime = 0;
  bool dirty = true;
  // Filled at least once.
  bool filled = false;
};

class eGrid {
 public:
  // Over the current scene's world rectangle, or the given one: every cell
  // empty and dirty. The cell size is taken from GridSize() here (at least 1
  // world unit) and kept until the next Init.
  void Init();
  void Init(const Box2& rect);
  // Every cell's entries freed, no cells.
  void Clear();

  // The cell of the point, truncated toward zero and not clamped.
  void CellOf(const Vec2& point, int32_t& i, int32_t& j) const;
  Vec2 CellOrigin(int32_t i, int32_t j) const;
  // Each index into the grid.
  void Clamp(int32_t& i, int32_t& j) const;

  // The entries inside the search area (and inside the restriction circle
  // when its radius is above 0), cells row by row; with refresh a dirty cell
  // last filled more than a second ago is filled first. The out list is
  // emptied first.
  void Query(std::vector<eGridEntry>& out, const eBoundingArea& area, const eBoundingCircle2& restriction,
             bool refresh);
  // The cell filled again from the object covers of its rectangle.
  void Rebuild(int32_t i, int32_t j);

  // The cells of the box widened by 1.5 m become dirty.
  void MarkDirty(const Box2& box);
  void MarkDirtyAt(const Vec2& point);
  // An entity's obstacles changed over the box (the union of its switched-on
  // obstacle areas): the box is marked unless the entity is null, says
  // "nocover", has no obstacle area, or the scene is not running.
  void OnEntityChanged(const eGameEntity* entity, const Box3& box);

  const Box2& GetRect() const { return rect_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  float GetCellSize() const { return size_; }
  // Null outside the grid.
  const eGridCell* GetCell(int32_t i, int32_t j) const;

 private:
  Box2 rect_;
  std::vector<eGridCell> cells_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float size_ = 120.0f;
};

// The scene's grid.
eGrid& GetGrid();

}  // namespace Cover
