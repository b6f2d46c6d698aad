#include "mission/commands/squad_commands.h"

#include "dda/handlers.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/text_builder.h"

namespace {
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

}  // namespace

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
  if (guard != DDA::TriUnset) text.Word(guard == DDA::TriOn ? "G+" : "G-");
}

void eCmd_squad_state::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  VisitSquadName(search, squad);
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

// ---------------------------------------------------------------------------
// "squad_dismiss"

void eCmd_squad_dismiss::DDA_Handle() { SquadParameter("squad", squad); }

void eCmd_squad_dismiss::BuildText(eTextBuilder& text) const { SquadWord(text, squad); }

void eCmd_squad_dismiss::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  VisitSquadName(search, squad);
}

// ---------------------------------------------------------------------------
// "squad"

eCmd_squad::eCmd_squad() { InitSquadSelector(selector); }

bool eCmd_squad::Selects() const {
  return operation == OperationAssign || operation == OperationAdd || operation == OperationCommanderSet ||
         operation == OperationReturnToUser || operation == OperationExclude;
}

void eCmd_squad::DDA_Handle() {
  const DDA::eParamHints operationHints(DDA::eParamHints::FlagWrite, operation != OperationAssign);
  DDA::EnumParameter("operation", &operation, &operationHints);
  SquadParameter("name", name);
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

}  // namespace Helper
