// The mission commands' calls into the subsystems above the mission logic
// that the groups of the mission logic do not already offer: the AI's
// brains, the weapons, the humans, perception, game control and the actors'
// talk. One group per owner (core/service.h); each owner binds its entries
// when it is built. Every call is journalled, which is how the tests observe
// what a command asks of a unit and in which order.
//
// What the commands call that the mission logic declares is called there:
// the actors through Scene::ActorCalls(), the units' parts through the
// groups of mission/unit_services.h, squads through Helper::SquadCalls(),
// orders through Helper::ActorOrderCalls(), weapons through
// Helper::WeaponryCalls().
//
// Unbound, no brain is reset, no weapon stops, no human is revived, and the
// editor's lists of unmasking profiles, interface actions and talk phrases
// are empty.
//
// Quant step (the editor's lists on the same thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"

class eActor;

namespace Helper {

// Subsystem 20: the actor's brain and its state.
struct eBrainControlCalls : Core::eServiceGroup {
  eBrainControlCalls();

  // Resets the brain with the flags (0x107: stop the order queue and the
  // state order, delete the held entries, clear the waypoint, tell the
  // current state).
  Core::tService<void(eActor* actor, uint32_t flags)> reset{*this, "Actor::eBrain::Reset",
                                                            "the drop flag \"orders\" drops nothing"};
  // Ends the brain state's sub-state and unlinks it.
  Core::tService<void(eActor* actor)> endSubState{*this, "Actor::eBrainState::EndSubState"};
};
eBrainControlCalls& BrainControlCalls();

// Subsystem 18: the actor's weapons.
struct eWeaponControlCalls : Core::eServiceGroup {
  eWeaponControlCalls();

  // Every weapon of the actor's weaponry stops.
  Core::tService<void(eActor* actor)> stopAll{*this, "Actor::eWeaponry::StopAll", "no weapon stops"};
};
eWeaponControlCalls& WeaponControlCalls();

// Subsystem 24: the humans.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // Ends the human's senseless state.
  Core::tService<void(eActor* human)> revive{*this, "eHuman::Revive", "no human is revived"};
};
eHumanCalls& HumanCalls();

// Subsystem 23: perception's unmasking profiles.
struct ePerceptionCalls : Core::eServiceGroup {
  ePerceptionCalls();

  // The names of the unmasking profiles, for the editor's list.
  Core::tService<std::vector<std::string>()> unmaskingProfiles{*this, "Unmasking::GetProfileNames",
                                                               "the editor lists no unmasking profile"};
};
ePerceptionCalls& PerceptionCalls();

// Subsystem 26: game control's interface actions.
struct eInterfaceActionCalls : Core::eServiceGroup {
  eInterfaceActionCalls();

  // The names of every loaded interface action, for the editor's list.
  Core::tService<std::vector<std::string>()> actionNames{*this, "GameControl::GetActionNames",
                                                         "the editor lists no interface action"};
};
eInterfaceActionCalls& InterfaceActionCalls();

// Subsystem 19: the actors' talk table.
struct eTalkCalls : Core::eServiceGroup {
  eTalkCalls();

  // The phrase names of the unit talk table, for the editor's list.
  Core::tService<std::vector<std::string>()> phraseNames{*this, "Actor::Talk::GetPhraseNames",
                                                         "the editor lists no talk phrase"};
};
eTalkCalls& TalkCalls();

}  // namespace Helper
