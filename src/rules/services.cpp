#include "rules/services.h"

namespace Rules {

eActorCalls::eActorCalls() : eServiceGroup("Actors, squads and vehicles (for the rules)") {}
eBrainCalls::eBrainCalls() : eServiceGroup("AI orders and brains (for the rules)") {}
eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion and chassis (for the rules)") {}
ePathfindingCalls::ePathfindingCalls() : eServiceGroup("Pathfinding (for the rules)") {}
ePerceptionCalls::ePerceptionCalls() : eServiceGroup("Perception, visibility and cover (for the rules)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the rules)") {}

// Never destroyed: a word run late still finds its groups.
eActorCalls& ActorCalls() {
  static auto* group = new eActorCalls;
  return *group;
}

eBrainCalls& BrainCalls() {
  static auto* group = new eBrainCalls;
  return *group;
}

eChassisCalls& ChassisCalls() {
  static auto* group = new eChassisCalls;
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

namespace {

const Core::eReportedGroups g_reportedRulesGroups{&ActorCalls(),       &BrainCalls(),      &ChassisCalls(),
                                                  &PathfindingCalls(), &PerceptionCalls(), &HumanCalls()};

}  // namespace

}  // namespace Rules
