#include "scene/actor_services.h"

namespace Scene {

eActorCalls::eActorCalls() : eServiceGroup("Actors (for the scene)") {}

eActorCalls& ActorCalls() {
  static eActorCalls* group = new eActorCalls();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedActorGroup{&ActorCalls()};

}  // namespace

}  // namespace Scene
