// The entities' calls into the subsystems above them: the scene (its editing
// layer and play flag, its id registry and entity list, its terrain and
// water, its per-quant list, its save options), the visibility service that
// keeps the fog of war, and game control's display switches. Each group is
// named for its owner, which binds it (core/service.h).
//
// Unbound: the game is not being played and the editing layer is 0 (game
// control); the scene registers, finds and lists no entity; the ground is
// flat at 0 with no water; nothing is saved but what the caller asks for
// (save options 0); no fog of war hides anything; no display switch is on.
// The groups are on the core's stand-in report (Core::LogStandIns).
#pragma once

#include <cstdint>
#include <vector>

#include "core/service.h"
#include "math/vec3.h"

class eEntity;

namespace Entity {

struct eSceneCalls : Core::eServiceGroup {
  eSceneCalls();

  // 0 in play (game control), 1 in the map editor, 2 in the mission editor.
  Core::tService<int32_t()> getEditingLayer{*this, "Scene::GetEditingLayer", "every entity is made in game"};
  // Whether play runs (in the game or the editor's simulation).
  Core::tService<bool()> isPlayRunning{*this, "Scene::IsPlayRunning", "the scene is never played"};
  // Gives the entity its 16-bit id (keeping one read from a file unless it is
  // taken) and registers it.
  Core::tService<void(eEntity* entity, bool assign)> registerEntity{*this, "Scene::RegisterEntity",
                                                                    "spawned entities get no id"};
  // The entity of the id, or null.
  Core::tService<eEntity*(uint16_t id)> findEntity{*this, "Scene::FindEntity", "links find no entity"};
  // The scene's entities, in order.
  Core::tService<std::vector<eEntity*>()> getEntities{*this, "eScene::GetEntities", "no scene lists entities"};
  // The scene's entity list changed (an entity was removed or shut down).
  Core::tService<void()> markEntitiesChanged{*this, "eScene::MarkEntitiesChanged"};
  // Adds a newly quantable entity to the per-quant list (once).
  Core::tService<void(eEntity* entity)> addQuantable{*this, "eScene::AddQuantable",
                                                     "quantable entities are not stepped"};
  // Whether a change of an entity's mesh grouping applies to every entity
  // of its description.
  Core::tService<bool()> isMeshGroupSyncOn{*this, "eScene::IsMeshGroupSyncOn"};
  // Whether the entity is the scene's placeholder entity.
  Core::tService<bool(const eEntity* entity)> isPlaceholder{*this, "eScene::IsPlaceholder"};
  // The terrain height and unit normal at a point (0 and up without a
  // heightmap), the current territory's water level.
  Core::tService<float(const Vec3& point)> getTerrainHeight{*this, "Scene::GetTerrainHeight",
                                                            "the ground is flat at 0"};
  Core::tService<Vec3(const Vec3& point)> getTerrainNormal{*this, "Scene::GetTerrainNormal", "the ground is level",
                                                           [](const Vec3&) { return Vec3::UnitZ; }};
  Core::tService<float()> getWaterLevel{*this, "eTerritory::GetWaterLevel", "the water stands at 0"};
  // The scene writer's save options: bit 0 placement, bit 4 layer, bit 8
  // skeleton state.
  Core::tService<uint32_t()> getSaveOptions{*this, "Scene::GetSaveOptions", "entities write no placement"};
};
eSceneCalls& SceneCalls();

struct eVisibilityCalls : Core::eServiceGroup {
  eVisibilityCalls();

  // Whether the fog of war hides the sphere from the current player.
  Core::tService<bool(const Vec3& centre, float radius)> isSphereFogged{*this, "Visibility::IsSphereFogged",
                                                                        "the fog hides no entity"};
  // Whether the fog of war is in force.
  Core::tService<bool()> isFogOfWarOn{*this, "Visibility::IsFogOfWarOn", "the fog of war is off"};
};
eVisibilityCalls& VisibilityCalls();

struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // Game control's display switch of the index (0 and 1 humans, 2 units
  // with vitality).
  Core::tService<bool(int32_t index)> isDisplaySwitchOn{*this, "eGameControl::GetDisplaySwitch",
                                                        "no entity is shown by a display mode"};
};
eGameControlCalls& GameControlCalls();

}  // namespace Entity
