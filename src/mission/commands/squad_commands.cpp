/*
 * Mission commands that create, move, fill, empty and disband squads. In each, DDA_Handle
 * exchanges the parameters, BuildText gives a short description, Search offers the names it holds
 * to a visitor, and Process acts on the game through the service tables. Process mostly starts
 * with ResolveCommandSquad, which turns the optional squad name and the context into a target, and
 * ends quietly when there is none. Commands that work on chosen units get them from a selector
 * through SelectedActors.
 */
#include "mission/commands/squad_commands.h"

#include <algorithm>
#include <vector>

#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "mission/command_context.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/search.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"
#include "scene/players.h"

namespace {
// One table serves both the parameter, through eEnumTraits, and the word shown by BuildText, so a
// changed entry affects both. The entry with the null name closes it.
const DDA::eEnumEntry kSquadOperationWords[] = {
    {"assign", 0},    {"add", 1},       {"dismiss", 2},        {"commander_set", 3}, {"commander_drop", 4},
    {"drop_task", 5}, {"drop_name", 6}, {"return_to_user", 7}, {"exclude", 8},       {nullptr, 0}};
}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eCmd_squad::eOperation>::Get() {
  static const DDA::eEnumeration words{kSquadOperationWords, nullptr};
  return words;
}

namespace Helper {

namespace {

// A squad name from the scene's squads (a list of values), written when set.
void SquadParameter(const char* name, eTag& squad) {
  DDA::eParamHints hints = ListedHints(&ListSquadNames, !squad.IsEmpty());
  DDA::Parameter<eTag>(name, &squad, &hints);
}

// The tag goes through a temporary eRemapableId and is copied back afterwards, so a visitor that
// changes the name changes the command's own field.
void VisitSquadName(eSearch& search, eTag& squad) {
  eRemapableId name(squad);
  search.VisitSquad(name);
  squad = name.GetTag();
}

void SquadWord(eTextBuilder& text, const eTag& squad) {
  if (!squad.IsEmpty()) text.Word(squad.GetText());
}

void InitSquadSelector(eSelector& selector) {
  selector.Init(DomainActors, SourceStandart);
  selector.Offer(SourceWaypoint);
}

// The actors the selector picks in the context (none: without one), in
// selection order.
std::vector<eActor*> SelectedActors(const eSelector& selector, const eCommandContext* context) {
  std::vector<eActor*> actors;
  const Selection::eHeldSelection held = selector.SelectActors(context);
  for (eGameEntity* entity : held) {
    // Empty entries and entities without an actor are dropped, so the result can be shorter than
    // the selection and callers need no null test.
    if (eActor* actor = entity ? Scene::ActorCalls().fromEntity(entity) : nullptr) actors.push_back(actor);
  }
  return actors;
}

}  // namespace

// A given name takes precedence and is final: if findSquad knows no such squad, its result is
// returned without trying the context. With no name, the context's squad comes first, then the
// squad of the context's actor. Callers must handle null.
Actor::eSquad* ResolveCommandSquad(const eCommandContext& context, const eTag& name) {
  if (!name.IsEmpty()) return SquadCalls().findSquad(name);
  if (context.squad) return context.squad;
  if (const eGameEntity* unit = EntityOfActor(context.actor)) return BrainCalls().getSquad(unit);
  return nullptr;
}

// ---------------------------------------------------------------------------
// "squad_to_waypoint", "squad_spread"

void eSquadWaypointCommand::DDA_Handle() {
  SquadParameter("squad", squad);
  WaypointParameter("waypoint", waypoint);
}

void eSquadWaypointCommand::BuildText(eTextBuilder& text) const {
  SquadWord(text, squad);
  if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
}

void eSquadWaypointCommand::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  VisitSquadName(search, squad);
  search.VisitWaypoint(waypoint);
}

void eCmd_squad_to_waypoint::Process(const eCommandContext& context) {
  Actor::eSquad* target = ResolveCommandSquad(context, squad);
  if (!target) return;
  // Every member is made visible and active before the squad is sent off, including any that an
  // earlier command had hidden.
  for (eActor* member : SquadCalls().members(target)) SetEntityInactive(EntityOfActor(member), false);
  SquadControlCalls().followWaypoint(target, waypoint);
}

void eCmd_squad_spread::Process(const eCommandContext& context) {
  Actor::eSquad* target = ResolveCommandSquad(context, squad);
  if (!target) return;
  // The waypoint is looked up by name at each run, and an unknown one leaves the squad as it was.
  // Only x and y are used, so its height plays no part.
  const eWaypoint* point = eWaypoint::Find(waypoint);
  if (!point) return;
  SquadControlCalls().spreadAround(target, Vec2(point->GetPosition().x, point->GetPosition().y));
}

// ---------------------------------------------------------------------------
// "squad_state"

void eCmd_squad_state::DDA_Handle() {
  SquadParameter("squad", squad);
  DDA::EnumParameter("guard", &guard);
  if (DDA::BeginGroup("movement")) {
    DDA::EnumParameter("mode", &mode);
    DDA::EnumParameter("type", &type);
    DDA::EndGroup();
  }
}

void eCmd_squad_state::BuildText(eTextBuilder& text) const {
  SquadWord(text, squad);
  // An unset guard adds no word, which keeps "leave as it is" distinct from "G-".
  if (guard != DDA::TriUnset) text.Word(guard == DDA::TriOn ? "G+" : "G-");
}

void eCmd_squad_state::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  VisitSquadName(search, squad);
}

void eCmd_squad_state::Process(const eCommandContext& context) {
  Actor::eSquad* target = ResolveCommandSquad(context, squad);
  if (!target) return;
  // Guard has three states: unset skips the loop, so members keep the move mode they have.
  if (guard != DDA::TriUnset) {
    // 2 holds the zone around where each stands, 0 lets them move freely.
    for (eActor* member : SquadCalls().members(target)) {
      BrainControlCalls().setMoveMode(member, guard == DDA::TriOn ? 2 : 0);
    }
  }
  // One set value is enough for the call, and the other is then passed along still unset.
  if (mode != Actor::MovementUnset || type != Actor::TypeUnset) SquadControlCalls().setMovement(target, type, mode);
}

// ---------------------------------------------------------------------------
// "squad_create"

eCmd_squad_create::eCmd_squad_create() { InitSquadSelector(selector); }

void eCmd_squad_create::DDA_Handle() {
  SelectorGroup("selector", selector);
  SquadParameter("name", name);
}

void eCmd_squad_create::BuildText(eTextBuilder& text) const {
  selector.Describe(text);
  SquadWord(text, name);
}

void eCmd_squad_create::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  selector.VisitNames(search);
  VisitSquadName(search, name);
}

// Runs the selector without a context, so the choice can't depend on who triggered the command.
// The distinct owners of the chosen actors then decide between one unnamed squad per player and a
// single named squad.
void eCmd_squad_create::Process(const eCommandContext&) {
  const std::vector<eActor*> actors = SelectedActors(selector, nullptr);
  if (actors.empty()) return;
  std::vector<uint8_t> players;
  for (eActor* actor : actors) {
    const uint8_t player = Scene::ActorCalls().getPlayer(actor);
    // Keeps each player once, in order of first appearance, which is also the order in which the
    // squads are made.
    if (std::find(players.begin(), players.end(), player) == players.end() && players.size() < 64) {
      players.push_back(player);
    }
  }
  eSquadControlCalls& squads = SquadControlCalls();
  // The name is used only when all actors belong to one player who is not the current one. For
  // example, owners 1, 1, 2 give two squads, both unnamed. Taking front() is valid because an
  // empty selection has already returned.
  if (players.size() > 1 || players.front() == Scene::GetCurrentPlayer().Get()) {
    for (uint8_t player : players) {
      Actor::eSquad* made = squads.create();
      // Ends the whole command, while squads already made for earlier players remain.
      if (!made) return;
      for (eActor* actor : actors) {
        if (Scene::ActorCalls().getPlayer(actor) == player && ActorControlCalls().isOperable(actor)) {
          squads.addMember(made, actor);
        }
      }
    }
    return;
  }
  // A squad that already bears the name is extended, keeping its members; a new one is made and
  // named only when none is found.
  Actor::eSquad* named = SquadCalls().findSquad(name);
  if (!named) {
    named = squads.create();
    if (!named) return;
    squads.setName(named, name);
  }
  for (eActor* actor : actors) {
    if (ActorControlCalls().isOperable(actor)) squads.addMember(named, actor);
  }
}

// ---------------------------------------------------------------------------
// "squad_dismiss"

void eCmd_squad_dismiss::DDA_Handle() { SquadParameter("squad", squad); }

void eCmd_squad_dismiss::BuildText(eTextBuilder& text) const { SquadWord(text, squad); }

void eCmd_squad_dismiss::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  VisitSquadName(search, squad);
}

void eCmd_squad_dismiss::Process(const eCommandContext& context) {
  if (Actor::eSquad* target = ResolveCommandSquad(context, squad)) SquadControlCalls().disband(target);
}

// ---------------------------------------------------------------------------
// "squad"

eCmd_squad::eCmd_squad() { InitSquadSelector(selector); }

// Tells which operations use the selector; DDA_Handle shows the selector group only for these.
bool eCmd_squad::Selects() const {
  return operation == OperationAssign || operation == OperationAdd || operation == OperationCommanderSet ||
         operation == OperationReturnToUser || operation == OperationExclude;
}

void eCmd_squad::DDA_Handle() {
  const DDA::eParamHints operationHints(DDA::eParamHints::FlagWrite, operation != OperationAssign);
  DDA::EnumParameter("operation", &operation, &operationHints);
  SquadParameter("name", name);
  // The operation has to be handled before this point, since Selects() tests its current value.
  if (Selects()) SelectorGroup("selector", selector);
}

void eCmd_squad::BuildText(eTextBuilder& text) const {
  if (const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kSquadOperationWords, operation)) text.Word(entry->name);
  SquadWord(text, name);
}

void eCmd_squad::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  selector.VisitNames(search);
  VisitSquadName(search, name);
}

void eCmd_squad::Process(const eCommandContext& context) {
  eSquadControlCalls& squads = SquadControlCalls();
  Actor::eSquad* target = ResolveCommandSquad(context, name);
  // These two operations find a squad for each actor themselves, so they may run without a target.
  // All the others need one, and the cases below rely on it being non-null.
  const bool anySquad = operation == OperationReturnToUser || operation == OperationExclude;
  if (!target && !anySquad) return;
  switch (operation) {
    case OperationAssign:
      // Assign is an add to an emptied squad. The members leave before the selector runs in the
      // next case, so the selection is made with the squad already empty.
      squads.removeAllMembers(target);
      [[fallthrough]];
    case OperationAdd:
      for (eActor* actor : SelectedActors(selector, &context)) squads.addMember(target, actor);
      break;
    case OperationDismiss:
      // The squad is stopped while it still has its members, then emptied; the squad itself is not
      // disbanded here.
      squads.stop(target);
      squads.removeAllMembers(target);
      break;
    case OperationCommanderSet: {
      const std::vector<eActor*> actors = SelectedActors(selector, &context);
      eActor* commander = nullptr;
      // The first selected actor takes command, or the squad's first member if the selection is
      // empty. With neither, the present commander stays, as a null would drop him just as
      // OperationCommanderDrop does.
      if (!actors.empty()) {
        commander = actors.front();
      } else {
        const std::vector<eActor*> members = SquadCalls().members(target);
        if (!members.empty()) commander = members.front();
      }
      if (commander) squads.setCommander(target, commander);
      break;
    }
    case OperationCommanderDrop:
      squads.setCommander(target, nullptr);
      break;
    case OperationDropTask:
      squads.stop(target);
      break;
    case OperationDropName:
      squads.setName(target, eTag());
      break;
    case OperationReturnToUser:
      for (eActor* actor : SelectedActors(selector, &context)) {
        ActorControlCalls().setTaggedFlag(actor, "select", true);
        // The squad is looked up again for each actor, and its size is read after earlier actors
        // have joined. Once it holds kUserSquadSize members, the next actor directed to it gets a
        // new squad instead.
        Actor::eSquad* joined = squads.findSelectableSquad(Scene::ActorCalls().getPlayer(actor));
        if (!joined || SquadCalls().members(joined).size() >= kUserSquadSize) {
          // A new squad under the actor, who becomes its member too.
          if (Actor::eSquad* made = squads.create()) squads.setCommander(made, actor);
        } else {
          squads.addMember(joined, actor);
        }
      }
      break;
    case OperationExclude:
      for (eActor* actor : SelectedActors(selector, &context)) {
        // Each actor leaves the squad it is in at that moment, whichever that is; the command's
        // name parameter has no influence, and actors without a squad are passed over.
        const eGameEntity* entity = EntityOfActor(actor);
        if (Actor::eSquad* own = entity ? BrainCalls().getSquad(entity) : nullptr) squads.removeMember(own, actor);
      }
      break;
  }
}

}  // namespace Helper
