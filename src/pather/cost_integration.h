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
