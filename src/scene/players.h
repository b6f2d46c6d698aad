// The players of the current scene: how many there are, their display names,
// the diplomacy between each ordered pair of players, the current player (on
// whose behalf the local user views and commands) and the user player (the
// side the user takes when a mission runs); the relation queries the whole
// simulation asks (is this unit an ally, an enemy or neutral to that one), the
// fixed player and relation colours, and the content of the scene file's
// `Players` block.
//
// Players are 0 to 17 (255 none); relations are 0 neutral, 1 enemy, 2 ally;
// a player is always allied to itself. Only actors that can be operated take
// part in relations, and a mask (the player an actor shows itself as) only
// ever adds friendship: hostility is judged by the real player.
//
// One state for the program, reset at each scene set-up and at the start of
// each `Players` block read. Changed on the main thread; the queries are also
// asked from the simulation and the frame drawing, without locks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/object_id.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Scene {

using ePlayerId = eObjectId<unsigned char, 255, 0>;

inline constexpr int kMaxPlayers = 18;
inline constexpr int kDefaultPlayerCount = 8;
inline constexpr int kEventCurrentPlayerChanged = 1007;

enum eRelation : int32_t { RelationNeutral = 0, RelationEnemy = 1, RelationAlly = 2 };

// The state the editors read and change directly (the aliases and diplomacy
// dialogs, the mission properties); cells only through Cell.
struct ePlayersState {
  int32_t count = kDefaultPlayerCount;
  ePlayerId current;
  ePlayerId user;
  std::array<std::string, kMaxPlayers> aliases;
  // The relation of a to b at a + 18 b; not symmetric.
  std::array<int32_t, kMaxPlayers * kMaxPlayers> diplomacy{};

  int32_t& Cell(int a, int b) { return diplomacy[static_cast<size_t>(a + kMaxPlayers * b)]; }
  int32_t Cell(int a, int b) const { return diplomacy[static_cast<size_t>(a + kMaxPlayers * b)]; }
};
ePlayersState& Players();

int32_t GetPlayerCount();
// Clamped to 0..18; the statistics collector then rebuilds its processors
// for the new count.
void SetPlayerCount(int32_t count);

ePlayerId GetCurrentPlayer();
// A change re-evaluates, for every entity of the scene, whether it is shown
// to the new player and whether that player sees it, then sends event 1007
// (parameter 0). The same player again changes nothing.
void SetCurrentPlayer(ePlayerId player);
bool IsCurrentPlayer(ePlayerId player);

// 2 for the same player (two "none" ids too), 0 when either is above 17,
// else the diplomacy cell of a to b.
int32_t GetPlayerRelation(ePlayerId a, ePlayerId b);
// 0 for no actor or one that cannot be operated; 2 when the player is the
// actor's player or (unless useRealPlayer) the player it masks as; else the
// relation to the actor's player.
int32_t GetPlayerActorRelation(ePlayerId player, const eActor* actor, bool useRealPlayer);
// The same with A's player; 0 without actor A.
int32_t GetEntityRelation(const eActor* a, const eActor* b, bool useRealPlayer);

// ARGB. Slots 16, 17 and any other index take slot 15's colour.
uint32_t GetPlayerColor(int32_t index);
// Yellow neutral, red enemy, green ally, white for anything else.
uint32_t GetRelationColor(int32_t relation);
// The slot's alias, or "player <index>".
std::string GetPlayerName(int32_t index);

// Count 8, no current or user player, no aliases, everyone enemies.
void ResetPlayers();
// The `Players` block content: entries "user", "alias", "count" and
// "diplomacy", applied in file order after a reset. Any other entry is the
// fatal error "unexpected token". An alias slot above 17 is ignored with the
// warning "Player alias slot %1% out of range".
void LoadPlayers(eSDLReader& reader);
// Writes only what differs from the reset state, "count" before
// "diplomacy".
void SavePlayers(eSDLWriter& writer);

}  // namespace Scene
