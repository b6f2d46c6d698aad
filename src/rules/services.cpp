/*
 * Gives each of the rules' service groups its title and a single shared instance. An accessor
 * creates its group on the first call and returns the same object from then on, so whoever binds a
 * service and whoever asks it meet in one place. Two static objects at the ends of the two halves
 * call the accessors during static initialisation and hand the groups' addresses to the core.
 */
#include "rules/services.h"

namespace Rules {

// The suffix tells this group from the actor words' group further down, whose title begins the
// same.
eActorCalls::eActorCalls() : eServiceGroup("Actors, squads and vehicles (for the rules)") {}
eBrainCalls::eBrainCalls() : eServiceGroup("AI orders and brains (for the rules)") {}
eChassisCalls::eChassisCalls() : eServiceGroup("Locomotion and chassis (for the rules)") {}
ePathfindingCalls::ePathfindingCalls() : eServiceGroup("Pathfinding (for the rules)") {}
ePerceptionCalls::ePerceptionCalls() : eServiceGroup("Perception, visibility and cover (for the rules)") {}
eHumanCalls::eHumanCalls() : eServiceGroup("Humans (for the rules)") {}

// Never destroyed: a word run late still finds its groups.
eActorCalls& ActorCalls() {
  // A local static is set up on the first call, so a static initialiser in another source file can
  // use the group whatever order the files initialise in.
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

// Calling the accessors here creates the six groups even if no word ever asks them. The stored
// addresses stay valid because the groups are never deleted.
const Core::eReportedGroups g_reportedRulesGroups{&ActorCalls(),       &BrainCalls(),      &ChassisCalls(),
                                                  &PathfindingCalls(), &PerceptionCalls(), &HumanCalls()};

}  // namespace

}  // namespace Rules

// --- The actor and human words' calls --------------------------------------------------------

namespace Rules {

eActorWordCalls::eActorWordCalls() : eServiceGroup("Actors, squads and vehicles (for the actor words)") {}
eOrderWordCalls::eOrderWordCalls() : eServiceGroup("AI orders and brains (for the actor words)") {}
eChassisWordCalls::eChassisWordCalls() : eServiceGroup("Locomotion and chassis (for the actor words)") {}
eCoverWordCalls::eCoverWordCalls() : eServiceGroup("Perception, visibility and cover (for the actor words)") {}
eHumanWordCalls::eHumanWordCalls() : eServiceGroup("Humans (for the actor words)") {}

// The same pattern as the accessors above: created on first use and kept to the end of the
// process, so a caller may hold on to the reference.
eActorWordCalls& ActorWordCalls() {
  static auto* group = new eActorWordCalls;
  return *group;
}

eOrderWordCalls& OrderWordCalls() {
  static auto* group = new eOrderWordCalls;
  return *group;
}

eChassisWordCalls& ChassisWordCalls() {
  static auto* group = new eChassisWordCalls;
  return *group;
}

eCoverWordCalls& CoverWordCalls() {
  static auto* group = new eCoverWordCalls;
  return *group;
}

eHumanWordCalls& HumanWordCalls() {
  static auto* group = new eHumanWordCalls;
  return *group;
}

namespace {

// A group added to this half needs its accessor in this list too, or this object does not know of
// it.
const Core::eReportedGroups g_reportedActorWordGroups{&ActorWordCalls(), &OrderWordCalls(), &ChassisWordCalls(),
                                                      &CoverWordCalls(), &HumanWordCalls()};

}  // namespace

}  // namespace Rules
