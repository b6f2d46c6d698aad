#include "actor/services.h"

#include "io/resource.h"
#include "math/mat34.h"
#include "scene/play/signal.h"

namespace Actor {

eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion and chassis (for the actors)") {}
eSensorCalls::eSensorCalls() : eServiceGroup("Perception (for the actors)") {}
eCoverCalls::eCoverCalls() : eServiceGroup("Cover (for the actors)") {}
eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for the actors)") {}

// Never destroyed: an actor released late still finds its groups.
eChassisCalls& ChassisCalls() {
  static auto* group = new eChassisCalls;
  return *group;
}

eSensorCalls& SensorCalls() {
  static auto* group = new eSensorCalls;
  return *group;
}

eCoverCalls& CoverCalls() {
  static auto* group = new eCoverCalls;
  return *group;
}

eGameControlCalls& GameControlCalls() {
  static auto* group = new eGameControlCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedActorGroups{&ChassisCalls(), &SensorCalls(), &CoverCalls(),
                                                  &GameControlCalls()};

}  // namespace

}  // namespace Actor
