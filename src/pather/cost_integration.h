// Cost integration: the price of straight movement for a unit. The terrain
// integrator prices steps by the terrain type and slope class of the cell
// each step ends in; the obstacle integrator adds the crossing costs of the
// scene obstacles the unit's footprint sweeps over during the step, under
// the obstacle cost rules (GetObstacleCost). A cost is a length in world
// units weighted by the profile's factors; kImpassableCost means blocked.
//
// Obstacles are the handles of the scene's obstacle storage (the obstacle
// areas of entities): each carries its owner and an obstacle kind id.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "math/vec2.h"
#include "pather/unit.h"
#include "platform/counted_ref.h"
#include "scene/terrain/heightmap.h"

class eGameEntity;
class eTerritory;

namespace Pather {

// What blocked a query that accepts it.
struct eBlockInfo {
  static constexpr int32_t kObstacle = 1;
  static constexpr int32_t kTerrain = 2;
  int32_t kind = 0;
  eGameEntity* entity = nullptr;  // the obstacle's owner for kObstacle
};

// The handle category of a footprint query and the mask that finds
// obstacles.
inline constexpr uint32_t kFootprintCategory = 128;
inline constexpr uint32_t kObstacleMask = 64;

struct eTerrainClass {
  uint32_t type = 0;   // terrain type, 0-15
  uint32_t slope = 0;  // slope class, 0-14 (15 reads as given)
};

// The terrain type and slope class under the point from the territory's
// level 0 (column and row clamped into the grid); both 0 without a
// territory or heightmap.
eTerrainClass GetTerrainClass(const eTerritory* territory, const Vec2& point);

// The per-length cost of the class for the unit, or kImpassableCost when the
// class is closed to it (an AI unit on terrain with aiOpen 0, a negative
// terrain or slope cost). No profile: closed.
float GetCellFactor(const eUnit& unit, const eTerrainClass& cell);

// The cell coordinate along one axis as eHeightmap::CellCoord finds it. A
// cell size that is a power of two (the maps' 32 units) takes a shift for a
// coordinate within the map, where it gives what the division gives: every
// step of a search and of a price asks for two coordinates.
// `shift`: the cell size's power of two, or -1 when it is none.
inline int TerrainCellCoord(float world, float offsetAxis, int32_t cellSize, int32_t shift) {
  const int value = eHeightmap::TruncCoord(world + offsetAxis);
  return value >= 0 && shift >= 0 ? value >> shift : value / cellSize;
}

// The unit's terrain factors over one box, for prices that step over the
// same cells again and again (the shortcuts of one path from one anchor to
// ever farther points). Level 0 is read a block of 8 x 8 cells at a time,
// the first time a price steps into the block, and its 64 terrain classes
// kept side by side, so that a line crossing the block finds them in one
// cache line; each class's factor is asked once.
class eTerrainFactorCache {
 public:
  // The cells of the points of the box [min, max].
  eTerrainFactorCache(const eUnit& unit, const Vec2& min, const Vec2& max);
  eTerrainFactorCache(const eTerrainFactorCache&) = delete;
  eTerrainFactorCache& operator=(const eTerrainFactorCache&) = delete;

  // GetCellFactor of GetTerrainClass at the point, for the unit the cache
  // was made for; a point outside the box reads the map. Inline: a price
  // asks it at every step.
  float FactorAt(const Vec2& point) {
    if (level_) {
      const int column = std::clamp(TerrainCellCoord(point.x, offset_.x, level_->cellSize, shift_), 0, lastColumn_);
      const int row = std::clamp(TerrainCellCoord(point.y, offset_.y, level_->cellSize, shift_), 0, lastRow_);
      const uint32_t bx = static_cast<uint32_t>((column >> kBlockShift) - blockX0_);
      const uint32_t by = static_cast<uint32_t>((row >> kBlockShift) - blockY0_);
      if (bx < blocksWide_ && by < blocksHigh_) {
        const size_t block = static_cast<size_t>(by) * blocksWide_ + bx;
        if (read_[block]) {
          const float factor = classFactors_[classes_[block * kBlockCells + ((row & 7) << kBlockShift) + (column & 7)]];
          if (factor >= 0.0f) return factor;
        }
      }
    }
    return FactorSlowly(point);
  }

  // At least the factor of every cell a price of the segment between two
  // points of the box can step into (the dearest of the blocks within four
  // cells of points sampled every four cells along it: every point of the
  // segment, and any point rounding puts a little off it, has its cell
  // within three cells of a sample's); kImpassableCost when a cell closed
  // to the unit may be among them or the segment leaves the box.
  float Dearest(const Vec2& a, const Vec2& b);

 private:
  static constexpr int32_t kBlockShift = 3;
  static constexpr size_t kBlockCells = 64;
  static constexpr int32_t kMargin = 4;

  // The point's block read first, or the map read directly.
  float FactorSlowly(const Vec2& point);
  // Reads the block (grid coordinates bx, by; index `block` in the box)
  // into its classes and its dearest factor.
  void ReadBlock(size_t block, int32_t bx, int32_t by);
  float ClassFactor(uint32_t terrainClass);

  eUnit unit_;
  tRef<eTerritory> territory_;
  const eHeightmap::eLevel* level_ = nullptr;  // null: every point class 0
  Vec2 offset_;
  int32_t shift_ = -1;
  int32_t lastColumn_ = 0;
  int32_t lastRow_ = 0;
  int32_t blockX0_ = 0;
  int32_t blockY0_ = 0;
  uint32_t blocksWide_ = 0;
  uint32_t blocksHigh_ = 0;
  // Each block's 64 classes (type | slope << 4) row by row; a block not yet
  // read is 0 in `read_`.
  std::vector<uint8_t> classes_;
  std::vector<uint8_t> read_;
  std::vector<float> blockDearest_;
  // The factor of each class; negative: not asked yet.
  float classFactors_[256];
};

class eCostIntegrator {
 public:
  eCostIntegrator(const eUnit& unit, const Vec2& start);
  virtual ~eCostIntegrator();
  eCostIntegrator(const eCostIntegrator&) = delete;
  eCostIntegrator& operator=(const eCostIntegrator&) = delete;

  // The terrain cost of moving from the current point to the point, priced
  // by the cell the step ends in; the point becomes current.
  float Step(const Vec2& point);
  const Vec2& GetPoint() const { return current_; }
  const eUnit& GetUnit() const { return unit_; }

 protected:
  eUnit unit_;
  Vec2 current_;
  tRef<eTerritory> territory_;

 private:
  // GetCellFactor of GetTerrainClass at the point.
  float FactorAt(const Vec2& point);

  // What every step reads of the territory, taken once: level 0 and the
  // map's offset (null: no terrain, every point class 0). A price steps
  // about three times a cell, so the factor of the last class met is kept.
  const eHeightmap::eLevel* level_ = nullptr;
  Vec2 offset_;
  int32_t shift_ = -1;
  uint32_t lastClass_ = ~0u;
  float lastFactor_ = 0.0f;
};

class eAreaCostIntegrator : public eCostIntegrator {
 public:
  using eHandle = eSpatialStorage::eHandle;

  eAreaCostIntegrator(const eUnit& unit, const Vec2& start, eBlockInfo* info);
  ~eAreaCostIntegrator() override;

  // Terrain plus the obstacles the footprint capsule of the step meets; an
  // obstacle met by several steps is paid at each.
  float Step(const Vec2& point);

 private:
  eBlockInfo* info_;
  std::vector<eHandle*> found_;
  std::vector<const eHandle*> list_;
  eBoundingCapsule2 capsule_;
  eHandle handle_;
};

// The crossing cost of the obstacle handle for the unit: the first rule
// that applies (own actor, no kind, linked child, a moving vehicle far away,
// pushable and broken bodies, the kind's flags, the kind's cost).
float GetObstacleCost(const eUnit& unit, const eSpatialStorage::eHandle& handle);
// The sum of the obstacle costs from the last handle to the first; at
// kImpassableCost the blocker (kind 1, the handle's owner) is written and
// kImpassableCost returned.
float SumObstacleCosts(const eUnit& unit, std::span<const eSpatialStorage::eHandle* const> handles,
                       eBlockInfo* info);

// The obstacle storage's handles met by the area (footprint category and
// obstacle mask), appended.
void QueryObstacles(const eBoundingArea& area, std::vector<const eSpatialStorage::eHandle*>& out);

}  // namespace Pather
