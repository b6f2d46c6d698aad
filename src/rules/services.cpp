#include "rules/services.h"

namespace Rules {

eConditionActorCalls::eConditionActorCalls() : eServiceGroup("Actors, squads and vehicles (for the conditions)") {}
eConditionOrderCalls::eConditionOrderCalls() : eServiceGroup("AI orders and brains (for the conditions)") {}
eConditionChassisCalls::eConditionChassisCalls() : eServiceGroup("Locomotion and chassis (for the conditions)") {}
eConditionPatherCalls::eConditionPatherCalls() : eServiceGroup("Pathfinding (for the conditions)") {}
eConditionVisibilityCalls::eConditionVisibilityCalls()
    : eServiceGroup("Perception, visibility and cover (for the conditions)") {}
eConditionHumanCalls::eConditionHumanCalls() : eServiceGroup("Humans (for the conditions)") {}

// Never destroyed: a condition checked late still finds its groups.
eConditionActorCalls& ConditionActorCalls() {
  static auto* group = new eConditionActorCalls;
  return *group;
}
eConditionOrderCalls& ConditionOrderCalls() {
  static auto* group = new eConditionOrderCalls;
  return *group;
}
eConditionChassisCalls& ConditionChassisCalls() {
  static auto* group = new eConditionChassisCalls;
  return *group;
}
eConditionPatherCalls& ConditionPatherCalls() {
  static auto* group = new eConditionPatherCalls;
  return *group;
}
eConditionVisibilityCalls& ConditionVisibilityCalls() {
  static auto* group = new eConditionVisibilityCalls;
  return *group;
}
eConditionHumanCalls& ConditionHumanCalls() {
  static auto* group = new eConditionHumanCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedConditionGroups{&ConditionActorCalls(),      &ConditionOrderCalls(),
                                                      &ConditionChassisCalls(),    &ConditionPatherCalls(),
                                                      &ConditionVisibilityCalls(), &ConditionHumanCalls()};
}  // namespace

}  // namespace Rules
