// The two tables the AI weighs threats with: how much it takes to destroy an
// entity kind ("hitpoints") and how fast a weapon or munition wears a target
// down ("attackrate"), each a pair of values, one against infantry and one
// against armour. Both are read from the key tree when the scene is set up:
//
//   hitpoints {"tiger tank" {human "0"} {tank "12"}}
//
// Each child of the top key is one entry; its name, split at blanks, gives
// the tags an entity description or a stuff must all carry, and its sub-keys
// "human" and "tank" the two values (a missing one is 0). Look-ups take the
// first matching entry in key-tree order.
#pragma once

#include <vector>

#include "core/tags.h"

class eGameEntity;
class eStuff;

namespace Damage {

// Rates against infantry and against armour; {0, 0} when nothing matches.
struct eRates {
  float human = 0.0f;
  float tank = 0.0f;
};

struct eTableEntry {
  eTags tags;
  eRates rates;
};

// Empty the table, then fill it from the key tree's top key; a missing top
// key leaves it empty. A value that is not a finite number reads as 0 with
// a warning naming its key.
void LoadHitpoints();
void LoadAttackRates();
// Both, as the scene's set-up asks.
void LoadTables();
void ClearTables();

const std::vector<eTableEntry>& GetHitpointTable();
const std::vector<eTableEntry>& GetAttackRateTable();

// A human: {1.0 after its Health ability, 0}; any other entity: the first
// hitpoints entry whose tags its description carries.
eRates GetHitpoints(const eGameEntity* entity);
// The first attack-rate entry whose tags the stuff carries.
eRates GetAttackRate(const eStuff* stuff);
// The rates of the actor's current weapon (a throwing weapon: of what the
// right hand holds).
eRates GetActorAttackRate(const eGameEntity* actor);
// The largest human and the largest tank value, each on its own, over
// everything the entity can fire.
eRates GetBestAttackRate(const eGameEntity* entity);
// Per column a / b (a divisor below 0.1 gives 10); the smaller of the two.
float MinRatio(const eRates& a, const eRates& b);

}  // namespace Damage
