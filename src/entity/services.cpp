#include "entity/services.h"

namespace Entity {

// The base is built before the members, so the services, whose initialisers in the class take
// *this, receive a group that already has its title.
eSceneCalls::eSceneCalls() : eServiceGroup("Scene (entities)") {}

eVisibilityCalls::eVisibilityCalls() : eServiceGroup("Perception (entities)") {}

eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (entities)") {}

eInteractionCalls::eInteractionCalls() : eServiceGroup("Interaction rules (entities)") {}

eItemCalls::eItemCalls() : eServiceGroup("Items (entities)") {}

ePathfindingCalls::ePathfindingCalls() : eServiceGroup("Pathfinding (entities)") {}

eActorCalls::eActorCalls() : eServiceGroup("Actors (entities)") {}

eHumanCalls::eHumanCalls() : eServiceGroup("Humans (entities)") {}

eMissionCalls::eMissionCalls() : eServiceGroup("Mission logic (entities)") {}

eEditorCalls::eEditorCalls() : eServiceGroup("Map editors (entities)") {}
eDamageCalls::eDamageCalls() : eServiceGroup("Damage effects (entities)") {}

// Never destroyed: an entity released late still finds its groups.
eSceneCalls& SceneCalls() {
  // A local static is initialised when control first reaches it, so static initialisers in other
  // files may call this before this file's own have run.
  static auto* group = new eSceneCalls;
  return *group;
}

eVisibilityCalls& VisibilityCalls() {
  static auto* group = new eVisibilityCalls;
  return *group;
}

eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

eInteractionCalls& InteractionCalls() {
  static auto* group = new eInteractionCalls;
  return *group;
}

eItemCalls& ItemCalls() {
  static auto* group = new eItemCalls;
  return *group;
}

ePathfindingCalls& PathfindingCalls() {
  static auto* group = new ePathfindingCalls;
  return *group;
}

eActorCalls& ActorCalls() {
  static auto* group = new eActorCalls;
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls;
  return *group;
}

eMissionCalls& MissionCalls() {
  static auto* group = new eMissionCalls;
  return *group;
}

eEditorCalls& EditorCalls() {
  static auto* group = new eEditorCalls;
  return *group;
}

eDamageCalls& DamageCalls() {
  static auto* group = new eDamageCalls;
  return *group;
}

eLocomotionCalls::eLocomotionCalls() : eServiceGroup("Locomotion (entities)") {}

eLocomotionCalls& LocomotionCalls() {
  static auto* group = new eLocomotionCalls;
  return *group;
}

namespace {
// Taking the address calls the accessor, which builds the group if nobody has used it yet. The
// pointer stays valid through exit because the group is never deleted.
const Core::eReportedGroups g_reportedEditorGroup{&EditorCalls()};
const Core::eReportedGroups g_reportedLocomotionGroup{&LocomotionCalls()};
const Core::eReportedGroups g_reportedDamageGroups{&DamageCalls()};
// A group added to this file needs an entry in one of these lists too, as its accessor alone does
// not report it.
const Core::eReportedGroups g_reportedEntityGroups{&SceneCalls(),       &VisibilityCalls(), &GameControlCalls(),
                                                   &InteractionCalls(), &ItemCalls(),       &PathfindingCalls(),
                                                   &MissionCalls(),     &HumanCalls(),      &ActorCalls()};
}  // namespace

}  // namespace Entity
