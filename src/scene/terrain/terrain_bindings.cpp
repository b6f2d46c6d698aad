// The terrain entries the areas below declare for the scene, bound to the
// current territory: heights, normals, kinds and water for the physics, the
// views and the entities (an entity placed by x and y stands on the ground,
// turns to its slope or floats on the water, and knows the kind under it),
// the height range for the renderer's shadow slab. The terrain tables are
// loaded with the interaction rules, which sit above.
#include "core/service.h"
#include "entity/services.h"
#include "geometry/physics_calls.h"
#include "render/scene_services.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "view/services.h"

namespace {

int TerrainPPAt(const Vec3& point) {
  Scene::eTerrainKind kind;
  return Scene::GetTerrainPPAt(kind, point).pp;
}

float CurrentWaterLevel() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetWaterLevel() : 0.0f;
}

Vec3 TerrainNormalAt(const Vec3& point) {
  Vec3 normal;
  return Scene::GetTerrainNormal(normal, point);
}

float CellHeightAt(float x, float y) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory && territory->HasTerrain() ? territory->GetHeightmap()->GetCellHeight(Vec3(x, y, 0.0f), 0) : 0.0f;
}

Vec3 ClampedToWater(const Vec3& point) {
  Vec3 clamped = point;
  if (const eTerritory* territory = Scene::GetCurrentTerritory()) territory->ClampToWater(clamped);
  return clamped;
}

eTag TerrainTypeNameAt(float x, float y) {
  Scene::eTerrainKind kind;
  return Scene::GetTerrainPPName(Scene::GetTerrainPPAt(kind, Vec3(x, y, 0.0f)));
}

const Core::tBinding g_terrainHeightForPhysics(Physics::SceneCalls().getTerrainHeight, &Scene::GetTerrainHeight);
const Core::tBinding g_terrainNormalForPhysics(Physics::SceneCalls().getTerrainNormal, &TerrainNormalAt);
const Core::tBinding g_terrainKindForPhysics(Physics::SceneCalls().getTerrainKind, &TerrainPPAt);
const Core::tBinding g_terrainNameForPhysics(Physics::SceneCalls().getTerrainTypeName, [](int pp) {
  return Scene::GetTerrainPPName(Scene::eTerrainKind{static_cast<uint8_t>(pp), 0});
});
const Core::tBinding g_waterLevelForPhysics(Physics::SceneCalls().getWaterLevel, &CurrentWaterLevel);

const Core::tBinding g_groundHeightForViews(View::SceneCalls().getGroundHeight,
                                            [](float x, float y) { return Scene::GetTerrainHeight(Vec3(x, y, 0.0f)); });
const Core::tBinding g_terrainKindForViews(View::SceneCalls().getTerrainKind, [](float x, float y) {
  return static_cast<int32_t>(TerrainPPAt(Vec3(x, y, 0.0f)));
});
const Core::tBinding g_waterLevelForViews(View::SceneCalls().getWaterLevel, &CurrentWaterLevel);
const Core::tBinding g_groundNormalForViews(View::SceneCalls().getGroundNormal,
                                            [](float x, float y) { return TerrainNormalAt(Vec3(x, y, 0.0f)); });
const Core::tBinding g_cellHeightForViews(View::SceneCalls().getCellHeight, &CellHeightAt);
const Core::tBinding g_clampToWaterForViews(View::SceneCalls().clampToWater, &ClampedToWater);
const Core::tBinding g_terrainNameForViews(View::SceneCalls().getTerrainName, &TerrainTypeNameAt);

const Core::tBinding g_groundHeightForEntities(Entity::SceneCalls().getTerrainHeight, &Scene::GetTerrainHeight);
const Core::tBinding g_groundNormalForEntities(Entity::SceneCalls().getTerrainNormal, &TerrainNormalAt);
const Core::tBinding g_waterLevelForEntities(Entity::SceneCalls().getWaterLevel, &CurrentWaterLevel);
const Core::tBinding g_terrainKindForEntities(Entity::SceneCalls().getTerrainType, [](const Vec3& point) {
  return static_cast<uint16_t>(TerrainPPAt(point));
});

const Core::tBinding g_heightRangeForRenderer(Render::Services::Scene().getTerrainHeights, &Scene::GetHeightRange);

}  // namespace
