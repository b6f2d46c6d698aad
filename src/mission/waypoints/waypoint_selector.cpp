/*
 * Declares, describes, searches and resolves the choice of who a waypoint command acts on. The
 * type picks between the selection rule and the squad name, and the use-current flag puts the
 * command's context ahead of either. DDA_Handle takes the type and the switch first because they
 * decide which properties follow. Resolve fills either the squad or the actors of its result, and
 * both stay empty when nothing is found.
 */
#include "mission/waypoints/waypoint_selector.h"

#include "core/error.h"
#include "core/format.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "mission/command_context.h"
#include "mission/remapable_id.h"
#include "mission/search.h"
#include "mission/squad_services.h"
#include "scene/actor_services.h"

namespace {
const DDA::eEnumEntry kWaypointSelectorTypes[] = {
    {"actor", Helper::eWaypointSelector::TypeActor}, {"squad", Helper::eWaypointSelector::TypeSquad}, {nullptr, 0}};
}  // namespace

// Stands ahead of DDA_Handle because an explicit specialisation must be declared before the first
// use that would instantiate it.
template <>
struct DDA::eEnumTraits<Helper::eWaypointSelector::eType> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration types{kWaypointSelectorTypes, nullptr};
    return types;
  }
};

namespace Helper {

eWaypointSelector::eWaypointSelector() { selector.Init(DomainActors, SourceStandart); }

// Both bits move together and the hide bit is kept: flags of 0x1 become 0x7 when on and go back to
// 0x1 when off. A choice made earlier with SetUseCurrent is overwritten.
void eWaypointSelector::SetUseCurrentDefault(bool on) {
  const uint8_t both = FlagUseCurrent | FlagUseCurrentDefault;
  flags_ = on ? static_cast<uint8_t>(flags_ | both) : static_cast<uint8_t>(flags_ & ~both);
}

void eWaypointSelector::DDA_Handle() {
  const DDA::eParamHints typeHints(DDA::eParamHints::FlagWrite, type != TypeActor);
  DDA::EnumParameter("type", &type, &typeHints);
  if ((flags_ & FlagHideUseCurrent) == 0) {
    bool on = UseCurrent();
    const bool byDefault = (flags_ & FlagUseCurrentDefault) != 0;
    const DDA::eParamHints switchHints(DDA::eParamHints::FlagWrite, on != byDefault);
    // A set and a read from a file both change the copy.
    DDA::Parameter<bool>("use_current", &on, &switchHints);
    SetUseCurrent(on);
  }
  // Tested even when the switch is hidden, since a default that is on still counts. The rule and
  // the squad name stay in memory but are not declared.
  if (UseCurrent()) return;
  if (type == TypeActor) {
    if (DDA::BeginGroup("actors")) {
      selector.DDA_Handle();
      DDA::EndGroup();
    }
  } else {
    const DDA::eParamHints squadHints(DDA::eParamHints::FlagWrite, !squad.IsEmpty());
    DDA::Parameter<eTag>("squad", &squad, &squadHints);
  }
}

std::string eWaypointSelector::GetText() const {
  if (type == TypeSquad) return UseCurrent() ? "{C}" : "{" + squad.GetText() + "}";
  if (UseCurrent()) return "[C]";
  std::string text;
  selector.GetText(text);
  return text;
}

// Visits the rule and the squad name whatever the type. The name goes through a temporary and is
// copied back, so a visitor that changes it changes the selector.
void eWaypointSelector::Search(eSearch& search) {
  selector.VisitNames(search);
  eRemapableId name(squad);
  search.VisitSquad(name);
  squad = name.GetTag();
}

eWaypointSelector::eResolved eWaypointSelector::Resolve(const eCommandContext& context) const {
  eResolved resolved;
  if (type == TypeSquad) {
    // With no squad in the context the switch does not end the search: the stored name is tried
    // next. The actor branch falls back on its rule in the same way.
    if (UseCurrent() && context.squad != nullptr) {
      resolved.squad = context.squad;
      return resolved;
    }
    resolved.squad = SquadCalls().findSquad(squad);
    if (resolved.squad == nullptr) ERROR_WARNING_FMT(eFormat("Squad \"%1%\" not found") << squad.GetText());
    return resolved;
  }
  if (UseCurrent() && context.actor != nullptr) {
    resolved.actors.push_back(context.actor);
    return resolved;
  }
  Scene::eActorCalls& actors = Scene::ActorCalls();
  for (eGameEntity* entity : selector.SelectActors(nullptr)) {
    // Selected entities for which fromEntity gives no actor are skipped.
    if (eActor* actor = actors.fromEntity(entity)) resolved.actors.push_back(actor);
  }
  return resolved;
}

}  // namespace Helper
