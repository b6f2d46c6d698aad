// Loading, unloading and reloading the interaction data: the terrain effects
// (terrain_effects.h, with the scene's terrain tables) and the entity tables
// (entity_info.h), with the event patterns and actions they hold.
//
// Entity types reach their tables through their type data
// (eGameEntity::eGeneric, shared by every entity of a description): the
// game entity asks for its table when it is initialised (ChooseEntityType),
// and the rules keep every type data they were asked for. Unloading clears
// the table of each, so no entity keeps a table that is gone and raising on
// one runs nothing; loading gives each its new table. Every entity's
// interaction state drops what named the old data (entity_handler.h).
//
// Called by the game data's start-up and shut-down (Startup::Interaction())
// and by a scene's world set-up and tear-down (Scene::InteractionCalls(),
// skipped under ed_missionDesign); "ed_reloadInteractions" reloads. Loading
// must not overlap event handling. Main thread only.
#pragma once

#include <cstddef>

class eGameEntity;

namespace Interaction {

class eEntityInfo;

// Unloads, then reads "/set/interaction_terrain/effects.set" (and the
// terrain tables) and "/set/interaction_entity/entity.set"; every kept type
// data gets its table. A fatal error while reading leaves nothing loaded.
void Init();
// Drops every state's delayed work, clears every kept type data's table,
// and deletes the patterns, tables, blocks, terrain effects and action ids.
void Deinit();
// Init, then the tables of every loaded description's prototype looked up
// again and every scene entity's interaction state reset; logs
// "interactions successfully reloaded".
void Reload();
// Whether the data is loaded.
bool IsLoaded();

// The table of the entity's type (looked up from its type data's tags, and
// the type data kept); null while nothing is loaded.
const eEntityInfo* ChooseEntityType(eGameEntity* entity);
// How many type data the rules keep.
size_t KeptTypeCount();

}  // namespace Interaction
