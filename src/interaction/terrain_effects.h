// Terrain interaction effects: what happens where a bullet strikes the
// ground, a body hits it or something detonates on it. The terrain_fx kinds
// of the scene's terrain tables (scene/terrain/terrain_types.h) name their
// effect; "/set/interaction_terrain/effects.set" gives each effect an action
// list per happening:
//
//   {effects
//     {"fx_grass" {on bullet {log "dust"}} {on hit {log "thud"}} {on detonate {log "crater"}}}
//   }
//
// Sub-blocks for the same happening join in one list, in file order. The
// effects are loaded before the entity tables (so their actions take the
// first action ids) and unloaded with them; loading them also loads the
// scene's terrain tables, which every level needs.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "core/tag.h"
#include "interaction/action.h"

class eSDLReader;

namespace Interaction {

class eInfo;

// The happenings, the kind argument of ApplyTerrainEffect.
enum eTerrainHappening : int { TerrainBullet = 0, TerrainHit = 1, TerrainDetonate = 2 };

struct eTerrainEffect {
  eTag name;
  eComplexAction bullet;
  eComplexAction hit;
  eComplexAction detonate;
};

// Reads "effects.set", then loads the scene's terrain tables.
void TerrainInit();
// Deletes every effect and unloads the terrain tables.
void TerrainDeinit();
// The effect blocks inside the file's outer block, appended to the list.
void ReadTerrainEffects(eSDLReader& reader);
const std::vector<std::unique_ptr<eTerrainEffect>>& TerrainEffects();

// Runs the terrain effect of the terrain_fx kind at the context's position
// for the happening. A context without a position takes its entity's. A
// terrain_fx kind without an effect name runs nothing; a name that no
// effect block has is the fatal error "Unknown terrain effect : <name>".
void ApplyTerrainEffect(int kind, eInfo& info);

}  // namespace Interaction
