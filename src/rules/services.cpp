#include "rules/services.h"

namespace Rules {

eActorDamageCalls::eActorDamageCalls() : eServiceGroup("Actors, squads and vehicles (for the health damage words)") {}
eStateMachineCalls::eStateMachineCalls() : eServiceGroup("AI orders and brains (for the health damage words)") {}
eMovementCalls::eMovementCalls() : eServiceGroup("Locomotion and chassis (for the health damage words)") {}
eCoverCalls::eCoverCalls() : eServiceGroup("Perception, visibility and cover (for the health damage words)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the health damage words)") {}

// Never destroyed: a word run late still finds its groups.
eActorDamageCalls& ActorDamageCalls() {
  static auto* group = new eActorDamageCalls;
  return *group;
}

eStateMachineCalls& StateMachineCalls() {
  static auto* group = new eStateMachineCalls;
  return *group;
}

eMovementCalls& MovementCalls() {
  static auto* group = new eMovementCalls;
  return *group;
}

eCoverCalls& CoverCalls() {
  static auto* group = new eCoverCalls;
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedRulesDamageGroups{&ActorDamageCalls(), &StateMachineCalls(), &MovementCalls(),
                                                        &CoverCalls(), &HumanCalls()};

}  // namespace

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
