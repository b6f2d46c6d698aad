// The entries the scene, the entities, the editors, the fires and the debug
// frame declare for the path networks: building and destroying them, the
// obstacles of blocking areas, terrain edits and the obstacle overlay.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "items/services.h"
#include "pather/collision_tracks.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "scene/draw/draw_services.h"
#include "scene/scene_object.h"
#include "scene/services.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace Pather::Network {

namespace {

// The finest level of the scene's heightmap as the networks read it; it
// keeps the heightmap alive for the networks' life, so later terrain edits
// are read where the land editor makes them.
class eHeightmapGrid : public eTerrainGrid {
 public:
  explicit eHeightmapGrid(eHeightmap* heightmap) : heightmap_(heightmap) {}
  int32_t Width() const override { return HasLevel() ? heightmap_->GetLevel(0).grid.Width() : 0; }
  int32_t Height() const override { return HasLevel() ? heightmap_->GetLevel(0).grid.Height() : 0; }
  int32_t TileSize() const override { return HasLevel() ? heightmap_->GetLevel(0).cellSize : 1; }
  Vec2 Origin() const override { return heightmap_ ? heightmap_->offset : Vec2(0.0f, 0.0f); }
  uint16_t Kind(int32_t x, int32_t y) const override { return heightmap_->GetLevel(0).grid.At(x, y).kind; }

 private:
  bool HasLevel() const { return heightmap_ && heightmap_->GetLevelCount() > 0; }
  tRef<eHeightmap> heightmap_;
};

// The obstacle zones of the entities present, registered like those that
// start blocking later, so that a zone keeps its handle for its removal.
void AddSceneEntityObstacles() {
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    bool any = false;
    for (eGameEntityZone* zone : entity->GetZones()) {
      if (!(zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) || !zone->IsEnabled()) continue;
      // A zone that blocked the networks destroyed before blocks the new
      // ones with the same shape; its old handle names nothing any more.
      if (!zone->GetPathShape()) {
        if (!zone->GetWorld()) continue;
        zone->PathShape() = zone->GetWorld()->Clone();
      }
      const auto* area = dynamic_cast<const eBoundingArea*>(zone->GetPathShape());
      zone->SetPathShapeId(area ? AddObstacleAll(*area, entity.Get(), zone->GetObstacleId()) : eGameEntityZone::kNoPathShape);
      any = true;
    }
    // The entity withdraws these itself once it stops blocking.
    if (any) entity->SetFlag(eGameEntity::FlagObstaclesStatic, true);
  }
}

eWorld SceneWorld() {
  eWorld world;
  world.area = Scene::GetWorldRectangle();
  if (eTerritory* territory = Scene::GetCurrentTerritory()) {
    world.terrain = std::make_shared<eHeightmapGrid>(territory->GetHeightmap());
  }
  world.addEntityObstacles = &AddSceneEntityObstacles;
  return world;
}

void BuildNetworks() {
  DestroyAll();
  BuildAll(SceneWorld());
}

void ReleaseNetworks() { DestroyAll(); }

// The scene's release at its destruction: the networks, and the collision
// tracks of its units.
void ReleaseScenePathfinding() {
  DestroyAll();
  eCollisionTracks::Clear();
}

int32_t AddEntityObstacle(const eBoundingObject* shape, uint8_t kind, const eGameEntity* owner) {
  const auto* area = dynamic_cast<const eBoundingArea*>(shape);
  return area ? AddObstacleAll(*area, owner, kind) : -1;
}

void RemoveEntityObstacle(int32_t handle) { RemoveObstacleAll(handle); }

void SetEntityObstacleIgnored(int32_t handle, int32_t value) { SetObstacleIgnoredAll(handle, value != 0); }

bool HasObstacleUnder(const eBoundingObject& shape, uint8_t) {
  const auto* area = dynamic_cast<const eBoundingArea*>(&shape);
  return area && HasObstacle(*area);
}

void InvalidateTerrain(const Box2& box) { MarkTerrainDirtyAll(box); }

// A burning fire's circle, owned here for as long as its obstacle lives.
std::map<int32_t, std::unique_ptr<eBoundingCircle2>>& FireAreas() {
  static std::map<int32_t, std::unique_ptr<eBoundingCircle2>> areas;
  return areas;
}

int32_t AddFireObstacle(const Vec3& centre, float radius) {
  const uint8_t kind = FindObstacleKind("fire");
  if (kind == kNoObstacleKind) return -1;
  auto circle = std::make_unique<eBoundingCircle2>(Vec2(centre.x, centre.y), radius);
  const int32_t handle = AddObstacleAll(*circle, nullptr, kind);
  if (handle >= 0) FireAreas()[handle] = std::move(circle);
  return handle;
}

void RemoveFireObstacle(int32_t handle) {
  RemoveObstacleAll(handle);
  FireAreas().erase(handle);
}

std::vector<Scene::eSpecialArea> GetSpecialAreas() {
  std::vector<Scene::eSpecialArea> out;
  for (const std::unique_ptr<eNetwork>& network : Networks()) {
    if (!network) continue;
    for (const eObstacle& obstacle : network->Obstacles()) {
      if (!obstacle.IsLive()) continue;
      Scene::eSpecialArea area;
      area.flags = 0x10;
      if (obstacle.cost >= kImpassableCost) area.flags |= 8;
      if (obstacle.Has(eObstacle::Ignored)) area.flags |= 0x40;
      area.outline = obstacle.outline;
      area.polygon = true;
      area.centre = Vec2((obstacle.bounds.min.x + obstacle.bounds.max.x) * 0.5f,
                         (obstacle.bounds.min.y + obstacle.bounds.max.y) * 0.5f);
      if (obstacle.entity && !obstacle.Has(eObstacle::TerrainArea)) {
        if (const eObstacleKind* kind = GetObstacleKind(obstacle.entity->GetObstacleId())) area.typeName = kind->name;
      }
      out.push_back(std::move(area));
    }
    break;  // the network of the lowest profile id that has one
  }
  return out;
}

const Core::tBinding g_buildNetwork(Scene::PathfindingCalls().buildNetwork, &BuildNetworks);
const Core::tBinding g_releaseNetwork(Scene::PathfindingCalls().releaseNetwork, &ReleaseScenePathfinding);
const Core::tBinding g_createNetworks(SceneEditor::Services::Pathfinding().createNetworks, &BuildNetworks);
const Core::tBinding g_releaseNetworks(SceneEditor::Services::Pathfinding().releaseNetworks, &ReleaseNetworks);
const Core::tBinding g_addObstacleAll(Entity::PathfindingCalls().addObstacleAll, &AddEntityObstacle);
const Core::tBinding g_removeObstacleAll(Entity::PathfindingCalls().removeObstacleAll, &RemoveEntityObstacle);
const Core::tBinding g_setObstacleIgnored(Entity::PathfindingCalls().setObstacleIgnored, &SetEntityObstacleIgnored);
const Core::tBinding g_hasObstacleUnder(Entity::PathfindingCalls().hasObstacleUnder, &HasObstacleUnder);
const Core::tBinding g_invalidateGrids(Entity::PathfindingCalls().invalidateGrids, &InvalidateTerrain);
const Core::tBinding g_addFireObstacle(Damage::PatherCalls().addFireObstacle, &AddFireObstacle);
const Core::tBinding g_removeFireObstacle(Damage::PatherCalls().removeFireObstacle, &RemoveFireObstacle);
const Core::tBinding g_getSpecialAreas(Scene::PathfindingDrawCalls().getSpecialAreas, &GetSpecialAreas);

}  // namespace

}  // namespace Pather::Network
