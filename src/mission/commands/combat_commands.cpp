#include "mission/commands/combat_commands.h"

#include "dda/handlers.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace {
const DDA::eEnumEntry kFireActionWords[] = {{"-", -1}, {"position", 0}, {"enemies", 1}, {nullptr, 0}};
const char* const kWeaponPlaces[] = {"gun", "mgun", nullptr};
}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eCmd_actor_fire::eAction>::Get() {
  static const DDA::eEnumeration words{kFireActionWords, nullptr};
  return words;
}

namespace Helper {

namespace {

void SwitchWhen(const char* name, bool& value, bool byDefault) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, value != byDefault);
  DDA::Parameter<bool>(name, &value, &hints);
}

}  // namespace

// ---------------------------------------------------------------------------
// "actor_fire"

const char* const eCmd_actor_fire::kBurstModes[] = {"smart", "once", "short", "long", nullptr};

eCmd_actor_fire::eCmd_actor_fire() { enemies.Init(DomainActors, SourceStandart); }

void eCmd_actor_fire::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::EnumParameter("attack", &attack);
  if (attack != ActionEnemies) {
    WaypointParameter("waypoint", waypoint);
    DDA::SwitchParameter("deviate", &deviate);
  }
  if (attack != ActionPosition) {
    SelectorGroup("enemies", enemies);
    RandomParameter("interval", interval, true);
    RandomParameter("time", time, true);
  }
  WordListParameter("burst_mode", burstMode, kBurstModes, burstMode != 0, 0);
  if (DDA::BeginGroup("only_weapon")) {
    DDA::SwitchParameter("use", &use);
    if (use) {
      DDA::eParamHints placeHints;
      placeHints.SetEditor(DDA::eParamHints::EditorCombo)
          .SetStringTable(kWeaponPlaces)
          .SetListMode(DDA::eParamHints::ListText)
          .SetFlag(DDA::eParamHints::FlagWrite, !place.IsEmpty());
      DDA::Parameter<eTag>("place", &place, &placeHints);
    }
    DDA::EndGroup();
  }
}

void eCmd_actor_fire::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
}

void eCmd_actor_fire::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
  enemies.VisitNames(search);
}

// ---------------------------------------------------------------------------
// "air_attack"

eCmd_air_attack::eCmd_air_attack() { enemies.Init(DomainActors, SourceStandart); }

void eCmd_air_attack::DDA_Handle() {
  eActorCommand::DDA_Handle();
  SelectorGroup("enemies", enemies);
  SwitchWhen("clone", clone, false);
  RandomParameter("count", count, count != eRandomParameter(1.0f, 0.0f));
  SwitchWhen("move_from_back", moveFromBack, false);
  SwitchWhen("force_placement", forcePlacement, false);
  SwitchWhen("random_weapon", randomWeapon, true);
  WaypointParameter("waypoint", waypoint);
}

void eCmd_air_attack::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
  enemies.VisitNames(search);
}

// ---------------------------------------------------------------------------
// "mine"

void eCmd_mine::DDA_Handle() {
  eActorCommand::DDA_Handle();
  const DDA::eParamHints zoneHints = Selection::ZoneNameHints(!zone.IsEmpty());
  DDA::HandleRemapableIdParameter("zone", &zone, &zoneHints);
  const DDA::eParamHints eventHints = BrowserHints("helper_event_browser", !event.IsEmpty());
  DDA::HandleRemapableIdParameter("event", &event, &eventHints);
}

void eCmd_mine::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitZone(zone);
  search.VisitEvent(event);
}

// ---------------------------------------------------------------------------
// "throw_off"

void eCmd_throw_off::DDA_Handle() {
  eActorCommand::DDA_Handle();
  RandomParameter("up", up, true);
  RandomParameter("forward", forward, true);
  RandomParameter("turn", turn, true);
  DDA::SwitchParameter("keep_orientation", &keepOrientation);
  DDA::SwitchParameter("die", &die);
}

}  // namespace Helper
