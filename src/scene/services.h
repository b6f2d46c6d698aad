// The scene's calls into the subsystems above it, which set up, advance and
// release their per-level state in the order the scene's life cycle fixes:
// the mission logic (triggers, modifier files), the interaction rules, the
// items (bullets, damage objects, the inventory's debug pass), the actors
// (squads, and what the scene reads of an actor: actor_services.h), the AI (target selection), pathfinding, the
// perception (visibility, cover, marks, the unmasking rules), the humans (name lists) and game control (the command
// stream, the level display). One group per owner (core/service.h); each owner binds its entries when it is built:
//
//   const Core::tBinding g_update(Scene::MissionCalls().updateTriggers, &Helper::eTriggers::Update);
//
// Unbound, every set-up, per-quant and release step does nothing, so a level
// loads and runs with no mission, rules, bullets, paths, fog or cover. Every
// call is journalled, which is how the tests observe the life cycle's order.
// The groups are on the core's stand-in report (Core::LogStandIns).
//
// Called on the quant step (the scene's set-up, quant and tear-down all run
// there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"

class eGameEntity;
class eStuff;

namespace Scene {

struct eMissionCalls : Core::eServiceGroup {
  eMissionCalls();

  // One quant of the mission triggers (their own 250 ms period inside).
  Core::eCall updateTriggers{*this, "Helper::eTriggers::Update", "no mission triggers run"};
  // Loads the level's modifier files and applies them to every entity.
  Core::eCall updateModifierFiles{*this, "Helper::eModifierFiles::UpdateAll", "no modifier files apply"};
};
eMissionCalls& MissionCalls();

struct eInteractionCalls : Core::eServiceGroup {
  eInteractionCalls();

  Core::eCall loadRules{*this, "Interaction::LoadRules", "entities follow no interaction rules"};
  Core::eCall releaseRules{*this, "Interaction::ReleaseRules"};
};
eInteractionCalls& InteractionCalls();

struct eItemCalls : Core::eServiceGroup {
  eItemCalls();

  Core::eCall resetBullets{*this, "Actor::Bullets::ResetLists", "no bullets fly"};
  Core::eCall updateBullets{*this, "Actor::Bullets::Update"};
  Core::eCall releaseBullets{*this, "Actor::Bullets::Clear"};
  // The tables under the key-tree nodes "hitpoints" and "attackrate".
  Core::eCall loadDamageTables{*this, "Damage::LoadTables", "no damage tables"};
  Core::tService<void(int32_t count)> reserveDamageObjects{*this, "Damage::InitEffects"};
  Core::eCall updateDamageObjects{*this, "Damage::UpdateEffects", "no damage is dealt over time"};
  Core::eCall releaseDamageObjects{*this, "Damage::ClearEffects"};
  // What preloading follows: the item types of every item in an entity's
  // inventory, the entity description an item type shows as (empty: none)
  // and the item types its tag list refers to.
  Core::tService<std::vector<const eStuff*>(eGameEntity* entity)> inventoryStuff{*this, "Inventory::GetItemTypes",
                                                                                 "no entity carries items"};
  Core::tService<std::string(const eStuff* stuff)> stuffEntityName{*this, "eStuff::GetEntityName"};
  Core::tService<std::vector<const eStuff*>(const eStuff* stuff)> taggedStuff{*this, "eStuff::GetTaggedStuff"};
  // The inventory's debug pass of one live game entity (dbg_inventory).
  Core::tService<void(eGameEntity* entity)> inventoryDebugPass{*this, "Inventory::DebugPass",
                                                               "dbg_inventory checks nothing"};
};
eItemCalls& ItemCalls();

struct eAiCalls : Core::eServiceGroup {
  eAiCalls();

  // "/set/target/select.set", signature "selectors".
  Core::eCall loadTargetSelection{*this, "Target::LoadSelection", "no target-selection tables"};
};
eAiCalls& AiCalls();

struct ePathfindingCalls : Core::eServiceGroup {
  ePathfindingCalls();

  // "/set/pather.set" and the obstacle kinds of the key-tree node
  // "obstacles".
  Core::eCall loadTypes{*this, "Pather::LoadTypes", "no pather types"};
  Core::eCall buildNetwork{*this, "Pather::BuildNetwork", "no path network"};
  Core::eCall releaseNetwork{*this, "Pather::ReleaseNetwork"};
};
ePathfindingCalls& PathfindingCalls();

struct ePerceptionCalls : Core::eServiceGroup {
  ePerceptionCalls();

  Core::eCall loadUnmaskingRules{*this, "Actor::Unmask::LoadRules", "no unmasking rules"};
  Core::eCall releaseUnmaskingRules{*this, "Actor::Unmask::ReleaseRules"};
  Core::eCall initStore{*this, "Visibility::InitStore", "no visibility store"};
  Core::eCall releaseStore{*this, "Visibility::ReleaseStore"};
  Core::eCall initGrid{*this, "Visibility::InitGrid", "no visibility grid"};
  Core::eCall doneGrid{*this, "Visibility::DoneGrid"};
  Core::eCall refreshPlayers{*this, "Visibility::RefreshPlayers"};
  Core::eCall updateSectorFog{*this, "Visibility::UpdateSectorFog", "the fog of war never changes"};
  Core::eCall initCoverDatabase{*this, "Cover::InitDatabase", "no cover"};
  Core::eCall releaseCoverDatabase{*this, "Cover::ReleaseDatabase"};
  Core::eCall buildCoverBase{*this, "Cover::BuildBase"};
  Core::eCall clearCoverBase{*this, "Cover::ClearBase"};
  Core::eCall buildCoverGrid{*this, "Cover::BuildGrid"};
  Core::eCall releaseCoverGrid{*this, "Cover::ReleaseGrid"};
  Core::eCall expireMarks{*this, "Marks::Expire", "no timed position marks"};
  Core::eCall clearMarks{*this, "Marks::Clear"};
  // The visibility grid's coarse terrain height under (x, y), which the
  // weather's particles land on. Unbound, the weather lands them on the
  // heightmap.
  Core::tService<float(float x, float y)> getCoarseHeight{*this, "Visibility::GetCoarseHeight",
                                                          "weather lands on the heightmap"};
};
ePerceptionCalls& PerceptionCalls();

struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // The name lists under "names/".
  Core::eCall loadNames{*this, "Human::eNameGenerator::Load", "humans get no names"};
  Core::eCall clearNames{*this, "Human::eNameGenerator::Clear"};
};
eHumanCalls& HumanCalls();

struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // Whether game control exists (the sound manager and the menu pages ask).
  Core::tService<bool()> exists{*this, "eGameControl::Exists", "there is no game control"};
  Core::eCall clearCommandStream{*this, "Interface::ClearCommandStream", "no player commands"};
  Core::eCall resetLevelDisplay{*this, "GameControl::ResetLevelDisplay", "no level display"};
};
eGameControlCalls& GameControlCalls();

}  // namespace Scene
