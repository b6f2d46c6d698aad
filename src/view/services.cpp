/*
 * Builds the six service groups that views call upward through, each on the first call of its
 * accessor, so a binding made while another file's statics initialise still finds its group
 * constructed. The report objects at the end pass the groups' addresses to the core.
 */
#include "view/services.h"

namespace View {

eBoneCalls::eBoneCalls() : eServiceGroup("Skeletons (views)") {}

eEntityCalls::eEntityCalls() : eServiceGroup("Entities (views)") {}

eSceneCalls::eSceneCalls() : eServiceGroup("Scene (views)") {}

ePerceptionCalls::ePerceptionCalls() : eServiceGroup("Perception (views)") {}

eInteractionCalls::eInteractionCalls() : eServiceGroup("Interaction rules (views)") {}

eActorCalls::eActorCalls() : eServiceGroup("Actors (views)") {}

// Never destroyed: a view released late still finds its groups.
eBoneCalls& BoneCalls() {
  static auto* group = new eBoneCalls;
  return *group;
}

eEntityCalls& EntityCalls() {
  static auto* group = new eEntityCalls;
  return *group;
}

eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

ePerceptionCalls& PerceptionCalls() {
  static auto* group = new ePerceptionCalls;
  return *group;
}

eInteractionCalls& InteractionCalls() {
  static auto* group = new eInteractionCalls;
  return *group;
}

eActorCalls& ActorCalls() {
  static auto* group = new eActorCalls;
  return *group;
}

namespace {

// Calling the accessors here also constructs any group that no binding has asked for yet, so it
// can be reported too.
const Core::eReportedGroups g_reportedInteractionGroups{&InteractionCalls()};
const Core::eReportedGroups g_reportedViewGroups{&BoneCalls(), &EntityCalls(), &SceneCalls(), &PerceptionCalls(),
                                                 &ActorCalls()};

}  // namespace

}  // namespace View
