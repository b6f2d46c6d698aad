// The fog of war: what the current player's units see, as a list of sectors
// (fog_sectors.h) and a coarse byte grid over the map, cells of 60 world
// units or a little more, 1 where no sector covers the cell. In simple mode
// every unit of the player gives a circle round itself; in full mode (the
// difficulty `tactics`, or g_fogSimple off) every active visor of every
// unit gives its vision cone. Zones opened by the mission stay open until
// closed or until the scene goes.
//
// The scene sets the fog up with the visibility grid and ticks it every
// quant while the fog is on; the sectors and the grid are made again at
// most every 0.2 s of game time. The scene, the views, the entities and the
// interaction rules ask whether points, spheres and entities lie in the
// fog; the frame draws each sector in view as a vision mesh into the
// fog-of-war layer.
//
// Units: world units, game time in ms. Quant thread; the frame's draw runs
// in the same sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/console.h"
#include "math/box2.h"
#include "math/vec3.h"
#include "perception/fog_sectors.h"

class eActor;
class eBoundingArea;
class eGameEntity;

namespace Helper {
class eRemapableId;
}  // namespace Helper

namespace Render {
class eContext;
}  // namespace Render

namespace Visibility {

// Simple mode (circles), unless the difficulty is `tactics`.
Core::eConsoleVariable& FogSimple();
// The circle's radius in metres.
Core::eConsoleVariable& FogCircleRadius();
// The sectors drawn as a diagnostic (the alpha-tested layer) instead of
// into the fog map.
Core::eConsoleVariable& FogDebug();

class eFogManager {
 public:
  // Grid cells are 60 world units at least.
  static constexpr float kCellSize = 60.0f;
  // Updates come at most this often (game ms).
  static constexpr int32_t kUpdatePeriod = 200;

  eFogManager() = default;
  eFogManager(const eFogManager&) = delete;
  eFogManager& operator=(const eFogManager&) = delete;

  // Lays the grid over the map's bounds and updates at once.
  void Init(const Box2& map);
  // Deletes every sector, zones too.
  void Done();
  // The scene's quant: an update when the next one is due.
  void Tick();
  // The sectors of the player's units made again, each actor's fog-zone
  // flag set, the grid rasterised.
  void Update();
  // Opening gives the zone a sector unless it has one; closing deletes its
  // sector when there is one.
  void SetZoneOpen(const eBoundingArea& area, const Helper::eRemapableId& zone, bool open);
  // Each sector in the camera's view as a vision mesh, into the fog-of-war
  // layer (the diagnostic layer with dbg_fog).
  void Draw(Render::eContext& context);

  // The grid value of the point's cell: true fogged, also off the grid.
  bool IsPointFogged(const Vec3& point) const;
  // Whether no sector sees the sphere.
  bool IsSphereFogged(const Vec3& centre, float radius) const;
  // Whether no cone of a unit has a clear sight line to the target; the
  // entity's own occluder and each looking unit's are lifted for the test.
  bool IsEntityFogged(eGameEntity& entity, const Vec3& target) const;

  const std::vector<std::unique_ptr<eSectorFog>>& GetSectors() const { return sectors_; }
  const std::vector<uint8_t>& GetGrid() const { return grid_; }
  int32_t GetColumns() const { return columns_; }
  int32_t GetRows() const { return rows_; }
  const Box2& GetBox() const { return box_; }
  float GetCellWidth() const { return cellW_; }
  float GetCellHeight() const { return cellH_; }
  int32_t GetNextUpdate() const { return nextUpdate_; }

 private:
  void AddUnitSectors(eActor& actor, bool simple);
  void Rasterise();

  std::vector<std::unique_ptr<eSectorFog>> sectors_;
  std::vector<uint8_t> grid_;
  int32_t columns_ = 256;
  int32_t rows_ = 256;
  Box2 box_;
  float cellW_ = 0.0f;
  float cellH_ = 0.0f;
  int32_t nextUpdate_ = 0;
};

// The one manager.
eFogManager& GetFogManager();

// g_fogSimple is set and the difficulty in force is not `tactics`.
bool IsFogSimple();
// The manager's answers.
bool IsPointFogged(const Vec3& point);
// False unless the scene is running.
bool IsSphereFogged(const Vec3& centre, float radius);
// The target is the centre in plan of the entity's skeleton box, at its
// top (the entity's position without a skeleton).
bool IsEntityFogged(eGameEntity& entity);
bool IsEntityFogged(eGameEntity& entity, const Vec3& target);

}  // namespace Visibility
