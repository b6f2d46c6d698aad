/*
 * Hands units to the current player in squads made as needed, announces units by an event, and
 * keeps the two names of a team event. Autoassign first changes the player of the unit and of the
 * actors in its places, then passes the unit alone to AutoJoinSquad, which builds the squad name
 * from the actor's player and so needs that order. Units that join at one game time find a common
 * squad only through its name, searched anew in each call.
 */
#include "mission/commands/reinforcement_commands.h"

#include <cstdio>

#include "core/eventable.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "platform/char_table.h"
#include "scene/actor_services.h"
#include "scene/players.h"

namespace Helper {

namespace {

// A squad is filled to this many members before the next letter's opens.
constexpr size_t kAutoSquadSize = 8;

}  // namespace

void AutoJoinSquad(eActor* actor) {
  eGameEntity* entity = EntityOfActor(actor);
  if (!entity || !ActorControlCalls().isOperable(actor)) return;
  // The changes from here on stay even when no squad can be created below.
  ActorControlCalls().setTaggedFlag(actor, "recruit", false);
  BrainControlCalls().setMoveMode(actor, 1);
  const int player = Scene::ActorCalls().getPlayer(actor);
  const int32_t time = Core::GetQuantControl().GetTime();
  eTag name;
  Actor::eSquad* squad = nullptr;
  // Stops at a name that has no squad yet or at a squad with room. For player 1 at time 5000, the
  // first eight units go to "1a5000" and the ninth to "1b5000"; if even "z" is full, the loop runs
  // out with that squad still in hand and the unit joins it.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    char text[48];
    std::snprintf(text, sizeof text, "%d%c%d", player, letter, static_cast<int>(time));
    name = eTag(Platform::ToLowerCopy(text));
    squad = SquadCalls().findSquad(name);
    if (!squad || SquadCalls().members(squad).size() < kAutoSquadSize) break;
  }
  eSquadControlCalls& control = SquadControlCalls();
  if (!squad) {
    squad = control.create();
    if (!squad) return;
    control.setName(squad, name);
  }
  control.addMember(squad, actor);
  if (!BrainCalls().getCommander(squad)) control.setCommander(squad, actor);
  Core::eLogMessage(Core::eLogMessage::Debug) << entity->GetOwnerDebugName() << " is joined to " << name.GetText()
                                              << " squad\n";
}

void eCmd_autoassign::ExecuteOnActor(const eCommandTarget& target) {
  eGameEntity& entity = *target.entity;
  Core::eLogMessage(Core::eLogMessage::Debug) << ">autoassign " << entity.GetOwnerDebugName()
                                              << (nearest ? " .nearest" : "") << "\n";
  const uint8_t player = Scene::GetCurrentPlayer().Get();
  ActorControlCalls().changePlayer(target.actor, player);
  // Occupants only change player here and are put in no squad; empty places and occupants that are
  // not actors are passed over.
  for (const Entity::ePlacer::ePlace& place : entity.GetPlacer().GetPlaces()) {
    eGameEntity* occupant = place.GetOccupant();
    if (eActor* crew = occupant ? Scene::ActorCalls().fromEntity(occupant) : nullptr) {
      ActorControlCalls().changePlayer(crew, player);
    }
  }
  AutoJoinSquad(target.actor);
}

void eCmd_extraspawn::ExecuteOnActor(const eCommandTarget& target) {
  Core::eLogMessage(Core::eLogMessage::Debug) << ">extraspawn " << target.entity->GetOwnerDebugName() << "\n";
  eEvent spawned;
  spawned.id = kEventExtraSpawn;
  spawned.data = reinterpret_cast<intptr_t>(target.actor);
  eEvent::Send(spawned);
}

void eCmd_autoassign::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::SwitchParameter("nearest", &nearest);
}

void eCmd_mp_event::DDA_Handle() {
  const DDA::eParamHints eventHints(DDA::eParamHints::FlagWrite, !event.IsEmpty());
  DDA::Parameter<eTag>("event", &event, &eventHints);
  const DDA::eParamHints teamHints(DDA::eParamHints::FlagWrite, !team.IsEmpty());
  DDA::Parameter<eTag>("team", &team, &teamHints);
}

void eCmd_mp_event::BuildText(eTextBuilder& text) const {
  if (team.IsEmpty()) return;
  text.Word(team.GetText());
  text.Word("\"" + event.GetText() + "\"");
}

}  // namespace Helper
