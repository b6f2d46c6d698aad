#include "mission/commands/movement_commands.h"

#include "dda/handlers.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/text_builder.h"

namespace Helper {

void WaypointParameter(const char* name, eRemapableId& waypoint) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, !waypoint.IsEmpty());
  DDA::HandleRemapableIdParameter(name, &waypoint, &hints);
}

const char* ApproachCode(int32_t approach) {
  static const char* const kCodes[] = {"F", "T", "T&R", "TS"};
  return approach >= 1 && approach <= 4 ? kCodes[approach - 1] : nullptr;
}

// ---------------------------------------------------------------------------
// "emit"

const char* const eCmd_emit::kModes[] = {"all", "passengers", "crew", nullptr};

eCmd_emit::eCmd_emit() { crew.Init(DomainActors, SourceStandart); }

void eCmd_emit::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WaypointParameter("waypoint", waypoint);
  SelectorGroup("crew", crew);
  if (DDA::BeginGroup("emit")) {
    WordListParameter("mode", mode, kModes, mode != 0, -1);
    const DDA::eParamHints countHints(DDA::eParamHints::FlagWrite, count >= 0);
    DDA::Parameter<int>("count", &count, &countHints);
    DDA::EndGroup();
  }
}

void eCmd_emit::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (crew.IsDefault()) {
    if (mode >= 0 && mode < 3) text.Word(kModes[mode]);
  } else {
    crew.Describe(text);
  }
  text.Word("=>" + waypoint.GetText());
}

void eCmd_emit::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
  crew.VisitNames(search);
}

// ---------------------------------------------------------------------------
// "actor_to_cover"

void eCmd_actor_to_cover::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorSet)
      .SetListCallback(&ListCoverNames, 0)
      .SetFlag(DDA::eParamHints::FlagWrite, !covers.empty());
  DDA::Parameter<std::string>("covers", &covers, &hints);
}

void eCmd_actor_to_cover::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!covers.empty()) text.Word(covers);
}

// ---------------------------------------------------------------------------
// "wait"

void eCmd_wait::DDA_Handle() {
  eActorCommand::DDA_Handle();
  RandomParameter("time", time, true);
}

void eCmd_wait::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (time != eRandomParameter()) text.Word(time.ToString());
}

// ---------------------------------------------------------------------------
// "actor_to_waypoint"

const char* const eCmd_actor_to_waypoint::kApproaches[] = {
    "-", "force", "teleport", "teleport & rotate", "safe teleport", nullptr};

void eCmd_actor_to_waypoint::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WaypointParameter("waypoint", waypoint);
  DDA::SwitchParameter("clone", &clone);
  WordListParameter("approach", approach, kApproaches, approach != 0, 0);
}

void eCmd_actor_to_waypoint::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
  if (clone) text.Word("C");
  if (const char* code = ApproachCode(approach)) text.Word(code);
}

void eCmd_actor_to_waypoint::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

// ---------------------------------------------------------------------------
// "actor_recon"

void eCmd_actor_recon::DDA_Handle() {
  eActorCommand::DDA_Handle();
  WaypointParameter("waypoint", waypoint);
}

void eCmd_actor_recon::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  text.Word("W" + waypoint.GetText());
}

void eCmd_actor_recon::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

}  // namespace Helper
