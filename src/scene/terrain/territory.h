// The territory: the terrain of the current scene. It owns the heightmap
// that every terrain query asks, keeps the water level and the map
// rectangle, and composes the heightmap from the land extenders added to it
// (the parts of land entities that shape the terrain), which it does not
// own. The scene makes one when it sets up its world and releases it when it
// is destroyed; meanwhile it is the current territory, through which the
// namespace-level height, normal and kind queries go.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "core/referenced.h"
#include "geometry/bounding_area.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "scene/terrain/heightmap.h"

namespace Entity {
class eLandExtender;
}
namespace Render {
class eContext;
}

class eTerritory : public eReferenced {
 public:
  eTerritory();
  ~eTerritory() override;

  int32_t GetInstance() const { return instance_; }
  // Null only between a Rebuild's release and its new heightmap.
  eHeightmap* GetHeightmap() { return heightmap_.Get(); }
  const eHeightmap* GetHeightmap() const { return heightmap_.Get(); }
  // Whether the heightmap has a level to ask.
  bool HasTerrain() const { return heightmap_ && heightmap_->GetLevelCount() > 0; }
  const eBoundingBox2& GetBounds() const { return bounds_; }
  float GetWaterLevel() const { return waterLevel_; }
  void SetWaterLevel(float level) { waterLevel_ = level; }
  const std::vector<Entity::eLandExtender*>& GetLandExtenders() const { return extenders_; }

  // The level-0 height, 0 without terrain.
  float GetHeight(const Vec3& point) const;
  // The segment test from the coarsest level; false without terrain.
  bool TraceSegment(const Vec3& start, const Vec3& end, Vec3* hit) const;
  // Over a water cell (its terrain below the water level) z becomes the
  // larger of the terrain height and the water level: true. Otherwise the
  // point is unchanged: false.
  bool ClampToWater(Vec3& point) const;
  // z becomes the terrain height (0 without terrain); with the flag, then
  // clamped to the water.
  void PutOnGround(Vec3& point, bool water) const;

  // The extender joins: its terrain is applied everywhere, the water cells
  // it touches are reclassified by depth, the bounds follow.
  void AddLandExtender(Entity::eLandExtender* extender);
  // Its first occurrence leaves and its rectangle is composed anew from the
  // others. An extender that was not added changes nothing.
  void RemoveLandExtender(Entity::eLandExtender* extender);
  // The rectangle becomes no-data, then every extender overlapping it
  // applies its terrain there, in the order they were added.
  void RestoreArea(const Rect& rect);
  // With at least one extender: the map rectangle of the heightmap's grid.
  void UpdateBounds();
  // A new empty heightmap composed from every extender again, in order.
  void Rebuild();
  void DebugDraw(Render::eContext& context, int mode);

 private:
  int32_t instance_;
  tRef<eHeightmap> heightmap_;
  eBoundingBox2 bounds_;
  float waterLevel_ = 0.0f;
  std::vector<Entity::eLandExtender*> extenders_;
};

namespace Scene {

// The current territory: made by the world's set-up, released by the
// scene's destruction; null between scenes.
void CreateTerritory();
void ReleaseTerritory();
eTerritory* GetCurrentTerritory();

// The current territory's height and normal under the point: 0 and up
// without terrain. A current territory must exist.
float GetTerrainHeight(const Vec3& point);
Vec3& GetTerrainNormal(Vec3& out, const Vec3& point);
// The heightmap's lowest and highest heights; false without terrain.
bool GetHeightRange(float& low, float& high);

}  // namespace Scene
