// The condition words that ask the scene about where the entity stands:
// the terrain kinds and height under it, the water, the light, the rain and
// the difficulty in force.
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "rules/conditions/condition_registry.h"
#include "rules/conditions/conditions.h"
#include "scene/environment/environment.h"
#include "scene/environment/weather.h"
#include "scene/files/scene_manager.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"

namespace Interaction {

namespace {

// The terrain_pp kinds of water: shallow, water, deep.
bool IsWaterKind(uint8_t pp) { return pp >= 3 && pp <= 5; }

// Falls back to 0 when no territory is current, so eCondition_WaterLevel then measures depth from
// z = 0. eCondition_Altitude asks only when it has a territory.
float WaterLevel() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetWaterLevel() : 0.0f;
}

}  // namespace

// A quoted terrain kind name.
class eCondition_Terrain : public eCondition {
 public:
  void Parse(eSDLReader& reader) override { name_ = eTag(reader.GetString()); }

 protected:
  eTag name_;
};

// Inherits Parse and name_ from eCondition_Terrain and adds only the lookup, as
// eCondition_TerrainFX does. An event without an entity answers false.
class eCondition_TerrainPP : public eCondition_Terrain {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity) return false;
    Scene::eTerrainKind kind;
    const eTag name = Scene::GetTerrainPPName(Scene::GetTerrainPPAt(kind, entity->GetPosition()));
    // The empty test comes first because a kind without a name would otherwise equal an empty
    // quoted name in the data.
    return !name.IsEmpty() && name == name_;
  }
};

class eCondition_TerrainFX : public eCondition_Terrain {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity) return false;
    Scene::eTerrainKind kind;
    // The sample comes from the same GetTerrainPPAt call as in eCondition_TerrainPP; only the name
    // taken from it differs.
    const eTag name = Scene::GetTerrainFXName(Scene::GetTerrainPPAt(kind, entity->GetPosition()));
    return !name.IsEmpty() && name == name_;
  }
};

// True whenever it is not night, whatever the weather. It never looks at the event, so it needs no
// entity.
class eCondition_SunLight : public eCondition {
 public:
  bool Check(const eInfo&) override { return !Scene::Environment::IsNight(); }
};

class eCondition_Rain : public eCondition {
 public:
  bool Check(const eInfo&) override { return Scene::Environment::IsRaining(); }
};

// Higher than h metres over the ground, or over the water where it covers
// the ground.
class eCondition_Altitude : public eCondition_Value {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity) return false;
    const Vec3& position = entity->GetPosition();
    // With no current territory z stays 0 and the height is measured from there.
    Vec3 ground(position.x, position.y, 0.0f);
    if (const eTerritory* territory = Scene::GetCurrentTerritory()) {
      ground.z = territory->GetHeight(position);
      Scene::eTerrainKind kind;
      // Water counts only where the terrain kind is water and the surface lies above the bed. A
      // dry hollow below the water level keeps its own ground height.
      if (IsWaterKind(Scene::GetTerrainPPAt(kind, position).pp) && WaterLevel() > ground.z) ground.z = WaterLevel();
    }
    // value_ is in metres, 20 world units each, and the comparison is strict: with value_ 3 over
    // ground at 100, the entity must be above 160.
    return position.z > ground.z + value_ * 20.0f;
  }
};

// The effective terrain at the event's position (else the entity's) has
// the terrain_fx kind.
template <uint8_t Fx>
class eCondition_EffectiveFx : public eCondition {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    // The entity is needed only as a substitute for a missing position, so an event with a
    // position passes without one. This test also guards the dereference below.
    if (!info.HasPosition() && !entity) return false;
    Scene::eTerrainKind kind;
    return Scene::GetTerrainAtPosition(kind, info.HasPosition() ? info.GetPosition() : entity->GetPosition()).fx == Fx;
  }
};
class eCondition_Air : public eCondition_EffectiveFx<2> {};
class eCondition_UnderWater : public eCondition_EffectiveFx<3> {};

// Depth of the entity's position below the water surface, in metres. With value_ 1.5 the limit is
// 30 units: water at 50 and the entity at 15 give 35, which passes. Off the water kinds it is
// false however low the entity stands.
class eCondition_WaterLevel : public eCondition_Value {
 public:
  bool Check(const eInfo& info) override {
    const eGameEntity* entity = EntityOf(info);
    if (!entity) return false;
    Scene::eTerrainKind kind;
    return IsWaterKind(Scene::GetTerrainPPAt(kind, entity->GetPosition()).pp) &&
           WaterLevel() - entity->GetPosition().z > value_ * 20.0f;
  }
};

class eCondition_Difficulty : public eCondition {
 public:
  bool Check(const eInfo&) override {
    const Scene::eManager* manager = Scene::GetManager();
    // Without a scene manager no difficulty matches.
    return manager && manager->GetDifficulty() == name_;
  }
  void Parse(eSDLReader& reader) override { name_ = eTag(reader.GetString()); }

 private:
  eTag name_;
};

namespace {
// The strings are the words rule data is written with, so changing one breaks the data that uses
// it, while a class can be renamed freely.
const tConditionRegistrar<eCondition_TerrainPP> g_terrainPP("terrain_pp");
const tConditionRegistrar<eCondition_TerrainFX> g_terrainFX("terrain_fx");
const tConditionRegistrar<eCondition_SunLight> g_sunlight("sunlight");
const tConditionRegistrar<eCondition_Rain> g_rain("rain");
const tConditionRegistrar<eCondition_Altitude> g_altitude("altitude");
const tConditionRegistrar<eCondition_Air> g_air("air");
const tConditionRegistrar<eCondition_UnderWater> g_underWater("under_water");
const tConditionRegistrar<eCondition_WaterLevel> g_waterLevel("water_level");
const tConditionRegistrar<eCondition_Difficulty> g_difficulty("difficulty");
}  // namespace

}  // namespace Interaction
