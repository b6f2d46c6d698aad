#include "actor/services.h"

#include "core/checksum.h"
#include "io/resource.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"
#include "scene/play/signal.h"

namespace Actor {

eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion and chassis (for the actors)") {}
eSensorCalls::eSensorCalls() : eServiceGroup("Perception (for the actors)") {}
eCoverCalls::eCoverCalls() : eServiceGroup("Cover (for the actors)") {}
eGameControlCalls::eGameControlCalls() : eServiceGroup("Game control (for the actors)") {}
ePathfindingCalls::ePathfindingCalls() : eServiceGroup("Pathfinding (for the actors)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the actors)") {}
eInterfaceCalls::eInterfaceCalls() : eServiceGroup("In-game interface (for the actors)") {}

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

ePathfindingCalls& PathfindingCalls() {
  static auto* group = new ePathfindingCalls;
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls;
  return *group;
}

eInterfaceCalls& InterfaceCalls() {
  static auto* group = new eInterfaceCalls;
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedActorGroups{&ChassisCalls(), &SensorCalls(), &CoverCalls(),
                                                  &GameControlCalls(),
                                                  &PathfindingCalls(), &HumanCalls(), &InterfaceCalls()};

}  // namespace

}  // namespace Actor
