#include "mission/commands/services.h"

namespace Helper {

eBrainControlCalls::eBrainControlCalls() : Core::eServiceGroup("AI brains (for the mission commands)") {}
eWeaponControlCalls::eWeaponControlCalls() : Core::eServiceGroup("Weapons (for the mission commands)") {}
eHumanCalls::eHumanCalls() : Core::eServiceGroup("Humans (for the mission commands)") {}
ePerceptionCalls::ePerceptionCalls() : Core::eServiceGroup("Perception (for the mission commands)") {}
eInterfaceActionCalls::eInterfaceActionCalls() : Core::eServiceGroup("Interface actions (for the mission commands)") {}
eTalkCalls::eTalkCalls() : Core::eServiceGroup("Actor talk (for the mission commands)") {}

// Never destroyed: late callers stay safe.
eBrainControlCalls& BrainControlCalls() {
  static auto* group = new eBrainControlCalls();
  return *group;
}

eWeaponControlCalls& WeaponControlCalls() {
  static auto* group = new eWeaponControlCalls();
  return *group;
}

eHumanCalls& HumanCalls() {
  static auto* group = new eHumanCalls();
  return *group;
}

ePerceptionCalls& PerceptionCalls() {
  static auto* group = new ePerceptionCalls();
  return *group;
}

eInterfaceActionCalls& InterfaceActionCalls() {
  static auto* group = new eInterfaceActionCalls();
  return *group;
}

eTalkCalls& TalkCalls() {
  static auto* group = new eTalkCalls();
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedCommandServiceGroups{&BrainControlCalls(), &WeaponControlCalls(),   &HumanCalls(),
                                                           &PerceptionCalls(),   &InterfaceActionCalls(), &TalkCalls()};
}  // namespace

}  // namespace Helper
