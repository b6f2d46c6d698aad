/*
 * Creates the service groups through which the mission commands call other subsystems, and hands
 * out one shared instance of each. An accessor builds its group on the first call and returns that
 * same object from then on, so an owner that binds entries and a command that calls them meet in
 * one place. The list at the end touches every accessor during static initialization, so the
 * groups exist even if no command has used them yet.
 */
#include "mission/commands/services.h"

namespace Helper {

// The constructors only pass a title to the base class. The base is built before the members, so
// the service entries declared in the struct, which take *this when they are initialized, find a
// finished group.
eBrainControlCalls::eBrainControlCalls() : Core::eServiceGroup("AI brains (for the mission commands)") {}
eWeaponControlCalls::eWeaponControlCalls() : Core::eServiceGroup("Weapons (for the mission commands)") {}
eInventoryControlCalls::eInventoryControlCalls() : Core::eServiceGroup("Inventory (for the mission commands)") {}
eInteractionCalls::eInteractionCalls() : Core::eServiceGroup("Interaction (for the mission commands)") {}
eChassisControlCalls::eChassisControlCalls() : Core::eServiceGroup("Chassis (for the mission commands)") {}
eHumanCalls::eHumanCalls() : Core::eServiceGroup("Humans (for the mission commands)") {}
ePerceptionCalls::ePerceptionCalls() : Core::eServiceGroup("Perception (for the mission commands)") {}
eInterfaceActionCalls::eInterfaceActionCalls() : Core::eServiceGroup("Interface actions (for the mission commands)") {}
eTalkCalls::eTalkCalls() : Core::eServiceGroup("Actor talk (for the mission commands)") {}
eTalkLineCalls::eTalkLineCalls() : Core::eServiceGroup("Talk lines (for the mission commands)") {}
eOptionCalls::eOptionCalls() : Core::eServiceGroup("Options (for the mission commands)") {}
eOrderMakerCalls::eOrderMakerCalls() : Core::eServiceGroup("AI orders (for the mission commands)") {}
eSquadControlCalls::eSquadControlCalls() : Core::eServiceGroup("Squads (for the mission commands)") {}
eActorControlCalls::eActorControlCalls() : Core::eServiceGroup("Actors (for the mission commands)") {}
eCoverControlCalls::eCoverControlCalls() : Core::eServiceGroup("Cover (for the mission commands)") {}
eVisibilityCalls::eVisibilityCalls() : Core::eServiceGroup("Visibility (for the mission commands)") {}

// Never destroyed: late callers stay safe.
eBrainControlCalls& BrainControlCalls() {
  // Building on first use makes the accessor usable from the static initializers of other sources,
  // whose order is not fixed. The language runs this initialization once even when several threads
  // arrive together.
  static auto* group = new eBrainControlCalls();
  return *group;
}

// Callers should keep the reference and not a copy, since entries bound on the shared group are
// what the commands call.
eWeaponControlCalls& WeaponControlCalls() {
  static auto* group = new eWeaponControlCalls();
  return *group;
}

eInventoryControlCalls& InventoryControlCalls() {
  static auto* group = new eInventoryControlCalls();
  return *group;
}

eInteractionCalls& InteractionCalls() {
  static auto* group = new eInteractionCalls();
  return *group;
}

eChassisControlCalls& ChassisControlCalls() {
  static auto* group = new eChassisControlCalls();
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

eTalkLineCalls& TalkLineCalls() {
  static auto* group = new eTalkLineCalls();
  return *group;
}

eOptionCalls& OptionCalls() {
  static auto* group = new eOptionCalls();
  return *group;
}

eOrderMakerCalls& OrderMakerCalls() {
  static auto* group = new eOrderMakerCalls();
  return *group;
}

eSquadControlCalls& SquadControlCalls() {
  static auto* group = new eSquadControlCalls();
  return *group;
}

eActorControlCalls& ActorControlCalls() {
  static auto* group = new eActorControlCalls();
  return *group;
}

eCoverControlCalls& CoverControlCalls() {
  static auto* group = new eCoverControlCalls();
  return *group;
}

eVisibilityCalls& VisibilityCalls() {
  static auto* group = new eVisibilityCalls();
  return *group;
}

namespace {
// Naming all sixteen accessors here builds the groups that no earlier caller has built, from left
// to right, as a braced list is evaluated in order. A new group needs its constructor, its
// accessor and an entry in this list; without the entry it would stay out of the list and come
// into being at its first use.
const Core::eReportedGroups g_reportedCommandServiceGroups{&BrainControlCalls(), &WeaponControlCalls(),   &HumanCalls(),
                                                           &PerceptionCalls(),   &InterfaceActionCalls(), &TalkCalls(),
                                                           &OrderMakerCalls(),   &SquadControlCalls(),    &ActorControlCalls(),
                                                           &CoverControlCalls(), &VisibilityCalls(),
                                                           &ChassisControlCalls(), &InteractionCalls(),
                                                           &TalkLineCalls(),     &OptionCalls(),
                                                           &InventoryControlCalls()};
}  // namespace

}  // namespace Helper
