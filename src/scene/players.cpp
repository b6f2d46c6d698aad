/*
 * Keeps one program-wide record of the players and answers relation questions from it. Actor
 * queries first settle which player an actor belongs to, then fall through to the player-to-player
 * lookup in the diplomacy grid. Changing the count also rebuilds the statistics, and changing the
 * current player refreshes what the scene's entities show. Loading starts from the reset state and
 * saving writes the differences from it, so the two have to agree on the defaults.
 */
#include "scene/players.h"

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/actor_services.h"
#include "scene/play/statistics.h"
#include "scene/scene_links.h"
#include "scene/scene_object.h"
#include "scene/unbuilt_parts.h"

namespace Scene {

namespace {

constexpr uint32_t kPlayerColors[16] = {
    0xff7f7f7f, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
    0xff000000, 0xff8c0000, 0xff0a4119, 0xffa6a600, 0xff00007f, 0xff82007d, 0xff1e9632, 0xffff9900,
};

// Every cell enemy: the diplomacy a level has until its files say otherwise.
std::array<int32_t, kMaxPlayers * kMaxPlayers> AllEnemies() {
  std::array<int32_t, kMaxPlayers * kMaxPlayers> grid;
  grid.fill(RelationEnemy);
  return grid;
}

ePlayersState MakeResetState() {
  ePlayersState state;
  state.diplomacy = AllEnemies();
  return state;
}

// The parts that read the current player through the scene's links see the
// players' one.
const bool g_linked = [] {
  // Set during static initialisation, which works because Links() builds its object on first use.
  // Players() is first touched when the hook is called, not here.
  Links().currentPlayer = [] { return GetCurrentPlayer().Get(); };
  return true;
}();

// Opens a block that a matching EndEntry has to close: LoadPlayers expects a block end after the
// values of each entry.
void WriteEntry(eSDLWriter& writer, const char* name) {
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent(name, -1);
}

void EndEntry(eSDLWriter& writer) { writer << eSDLWriter::EndBlock << eSDLWriter::NewLine; }

}  // namespace

ePlayersState& Players() {
  // Allocated on first use and not freed, so static objects may still ask about players while the
  // program shuts down.
  static auto* state = new ePlayersState(MakeResetState());
  return *state;
}

int32_t GetPlayerCount() { return Players().count; }

void SetPlayerCount(int32_t count) {
  Players().count = count < 0 ? 0 : (count > kMaxPlayers ? kMaxPlayers : count);
  GetStatisticsCollector().Rebuild(Players().count);
}

ePlayerId GetCurrentPlayer() { return Players().current; }

void SetCurrentPlayer(ePlayerId player) {
  ePlayersState& state = Players();
  if (state.current == player) return;
  state.current = player;
  if (GetCurrent()) {
    // Two passes: the shown-through-fog mark is renewed on the whole list before the first
    // UpdateFogState, so no entity updates its fog state while another still carries the mark of
    // the previous player.
    for (const tRef<eGameEntity>& entity : EntityList()) {
      entity->SetState(eEntity::StateShownThroughFog, entity->IsShownThroughFog());
    }
    for (const tRef<eGameEntity>& entity : EntityList()) entity->UpdateFogState();
  }
  eEvent event;
  event.id = kEventCurrentPlayerChanged;
  eEvent::Send(event);
}

bool IsCurrentPlayer(ePlayerId player) { return Players().current == player; }

int32_t GetPlayerRelation(ePlayerId a, ePlayerId b) {
  if (a == b) return RelationAlly;
  if (a.Get() >= kMaxPlayers || b.Get() >= kMaxPlayers) return RelationNeutral;
  // The order of the arguments matters: players 2 and 3 read cell 2 + 18 * 3 = 56, while 3 and 2
  // read cell 3 + 18 * 2 = 39.
  return Players().Cell(a.Get(), b.Get());
}

int32_t GetPlayerActorRelation(ePlayerId player, const eActor* actor, bool useRealPlayer) {
  const eActorCalls& actors = ActorCalls();
  if (!actor || !actors.isOperatable(actor)) return RelationNeutral;
  const ePlayerId real(actors.getPlayer(actor));
  const ePlayerId shown = useRealPlayer ? real : ePlayerId(actors.getMaskPlayer(actor));
  // Take an actor of player 2 masked as player 1. Player 1 gets ally through the mask and player 2
  // through the real side; player 3 gets its own relation to player 2. With useRealPlayer the mask
  // drops out and player 1 is judged against player 2 as well.
  if (player == shown || player == real) return RelationAlly;
  return GetPlayerRelation(player, real);
}

int32_t GetEntityRelation(const eActor* a, const eActor* b, bool useRealPlayer) {
  if (!a) return RelationNeutral;
  return GetPlayerActorRelation(ePlayerId(ActorCalls().getPlayer(a)), b, useRealPlayer);
}

uint32_t GetPlayerColor(int32_t index) { return kPlayerColors[index >= 0 && index < 16 ? index : 15]; }

uint32_t GetRelationColor(int32_t relation) {
  switch (relation) {
    case RelationNeutral:
      return 0xffffff00;
    case RelationEnemy:
      return 0xffff0000;
    case RelationAlly:
      return 0xff00ff00;
    default:
      return 0xffffffff;
  }
}

std::string GetPlayerName(int32_t index) {
  if (index >= 0 && index < kMaxPlayers && !Players().aliases[static_cast<size_t>(index)].empty()) {
    return Players().aliases[static_cast<size_t>(index)];
  }
  return eFormat("player %d") << index;
}

void ResetPlayers() {
  // Assigned into the same object, so references from Players() stay valid. The current player is
  // cleared without SetCurrentPlayer, hence no event and no fog update.
  Players() = MakeResetState();
  SetPlayerCount(kDefaultPlayerCount);
}

void LoadPlayers(eSDLReader& reader) {
  ResetPlayers();
  ePlayersState& state = Players();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "user") {
      state.user = ePlayerId(static_cast<unsigned char>(reader.GetInt()));
    } else if (name == "alias") {
      // Cut to a byte before the range test: 256 becomes slot 0 and -1 becomes 255. The text is
      // read even for a slot that is then ignored, or the block end below would not be found.
      const int32_t slot = reader.GetInt() & 0xff;
      std::string alias = reader.GetString();
      if (slot < kMaxPlayers) {
        state.aliases[static_cast<size_t>(slot)] = std::move(alias);
      } else {
        ERROR_WARNING_FMT(eFormat("Player alias slot %1% out of range") << slot);
      }
    } else if (name == "count") {
      SetPlayerCount(reader.GetInt());
    } else if (name == "diplomacy") {
      // Reads count * count numbers, row by row for a, using the count in force at this point;
      // with 3 players that is nine. A "count" entry therefore has to come before this one. Cells
      // outside the square stay enemy.
      for (int a = 0; a < state.count; ++a) {
        for (int b = 0; b < state.count; ++b) state.Cell(a, b) = reader.GetInt();
      }
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void SavePlayers(eSDLWriter& writer) {
  const ePlayersState& state = Players();
  if (!state.user.IsNone()) {
    WriteEntry(writer, "user");
    writer.Stream().WriteInt(state.user.Get());
    EndEntry(writer);
  }
  if (state.count != kDefaultPlayerCount) {
    WriteEntry(writer, "count");
    writer.Stream().WriteInt(state.count);
    EndEntry(writer);
  }
  for (int slot = 0; slot < state.count; ++slot) {
    const std::string& alias = state.aliases[static_cast<size_t>(slot)];
    if (alias.empty()) continue;
    WriteEntry(writer, "alias");
    writer.Stream().WriteInt(slot);
    writer.WriteString(alias);
    EndEntry(writer);
  }
  // The whole 18 by 18 grid is compared, but the square of the current count is what gets written,
  // in the order LoadPlayers reads it.
  if (state.diplomacy != AllEnemies()) {
    WriteEntry(writer, "diplomacy");
    for (int a = 0; a < state.count; ++a) {
      writer << eSDLWriter::NewLine;
      for (int b = 0; b < state.count; ++b) writer.Stream().WriteInt(state.Cell(a, b));
    }
    writer << eSDLWriter::NewLine;
    EndEntry(writer);
  }
}

}  // namespace Scene
