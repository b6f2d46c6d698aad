#include "scene/services.h"

namespace Scene {

// The base is constructed before the members, so the group already exists when the header's
// initialisers pass *this to their entries.
eMissionCalls::eMissionCalls() : eServiceGroup("Mission logic (for the scene)") {}
eInteractionCalls::eInteractionCalls() : eServiceGroup("Interaction rules (for the scene)") {}
eItemCalls::eItemCalls() : eServiceGroup("Items (for the scene)") {}
eAiCalls::eAiCalls() : eServiceGroup("AI (for the scene)") {}
ePathfindingCalls::ePathfindingCalls() : eServiceGroup("Pathfinding (for the scene)") {}
ePerceptionCalls::ePerceptionCalls() : eServiceGroup("Perception (for the scene)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the scene)") {}
eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for the scene)") {}

// Never destroyed: a scene torn down at exit still finds its groups.
eMissionCalls& MissionCalls() {
  static auto* group = new eMissionCalls;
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

eAiCalls& AiCalls() {
  static auto* group = new eAiCalls;
  return *group;
}

ePathfindingCalls& PathfindingCalls() {
  static auto* group = new ePathfindingCalls;
  return *group;
}

ePerceptionCalls& PerceptionCalls() {
  static auto* group = new ePerceptionCalls;
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls;
  return *group;
}

eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

namespace {
// Calling the accessors here builds the groups that no binding has reached yet, so a group with
// nothing bound is passed on too. A new group must be added to this list by hand.
const Core::eReportedGroups g_reportedSceneGroups{&MissionCalls(), &InteractionCalls(), &ItemCalls(),
                                                  &AiCalls(),      &PathfindingCalls(), &PerceptionCalls(),
                                                  &HumanCalls(),   &GameControlCalls()};
}  // namespace

}  // namespace Scene
