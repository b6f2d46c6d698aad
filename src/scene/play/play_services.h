// What the scene's play services (signals, identities, statistics, the
// difficulty) ask of the subsystems above it: the mission zones that record
// signals, the actors' brains and sensors that morale goes through, the
// humans' breeds and stored damage causes, the display names of the
// interface, and the physics' record of who threw a body. One group per
// owner (core/service.h); each owner binds its entries when it is built.
//
// Unbound: no zone records a signal; no actor has a brain or a sensor, so
// morale never changes; no entity is a human; display names are empty; no
// thrown body names its thrower; no actor carries the flag "select".
//
// Main thread (the quant step).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "math/vec3.h"

class eActor;
class eEntity;
class eTag;

namespace Scene {

class eDamageCause;
class eEntityIdentity;
struct eSignalInfo;

// The mission logic's zones.
struct eZoneCalls : Core::eServiceGroup {
  eZoneCalls();

  // Marks the signal's type in every zone that contains its position.
  Core::tService<void(const eSignalInfo& signal)> testSignal{*this, "Helper::eZones::TestSignal",
                                                             "no zone records the signals sent in it"};
};
eZoneCalls& ZoneCalls();

// The AI brains and the perception's sensors of the actors.
struct eMoraleCalls : Core::eServiceGroup {
  eMoraleCalls();

  // Whether the actor has a brain and a sensor; morale reaches no other.
  Core::tService<bool(const eActor* actor)> hasBrainAndSensor{*this, "Actor::eBrain::Exists",
                                                              "no actor has a brain: morale never changes"};
  // Adds the amount to the actor's morale (the brain keeps it in range).
  Core::tService<void(eActor* actor, float amount)> changeMorale{*this, "Actor::eBrain::ChangeMorale"};
  // Limits the actor's morale by its health.
  Core::tService<void(eActor* actor)> limitMoraleByHealth{*this, "Actor::eBrain::LimitMoraleByHealth"};
  // The units the actor's sensor keeps as its allies, in its order (entries
  // may be null).
  Core::tService<std::vector<eActor*>(const eActor* actor)> getAllies{*this, "Actor::eSensor::GetAllies"};
  // Whether the actor's tagged flags hold the name ("select": the player
  // can select it).
  Core::tService<bool(const eActor* actor, const eTag& flag)> hasTaggedFlag{*this, "eActor::HasTaggedFlag",
                                                                            "no actor carries a tagged flag"};
};
eMoraleCalls& MoraleCalls();

// The humans, the interface's names and the physics' thrown bodies.
struct eIdentityCalls : Core::eServiceGroup {
  eIdentityCalls();

  // Whether the entity is a human, and its breed's key.
  Core::tService<bool(const eEntity* entity)> isHuman{*this, "eHuman::IsHuman", "no entity is a human"};
  Core::tService<eTag(const eEntity* human)> getBreedKey{*this, "eHuman::GetBreedKey"};
  // The human's personal name as messages show it, and its portrait picture.
  Core::tService<std::string(const eEntity* human)> getHumanName{*this, "eHuman::GetName"};
  Core::tService<std::string(const eEntity* human)> getPortrait{
      *this, "eHuman::GetPortraitName", nullptr,
      [](const eEntity*) { return std::string("/interface/scene/portrait/skeleton"); }};
  // The damage cause a human keeps of its own, or null.
  Core::tService<const eDamageCause*(const eEntity* human)> getStoredCause{*this, "eHuman::GetDamageCause"};
  // The unit's display name, with the interface's fallback when it is empty.
  Core::tService<std::string(const eEntity* entity)> getDisplayName{*this, "Interface::GetEntityDisplayName",
                                                                    "identities keep no names"};
  // The identity the entity's physics body records as its source (a thrown
  // item: its thrower), or null.
  Core::tService<eEntityIdentity*(const eEntity* entity)> getSourceIdentity{
      *this, "Physics::eSimulation::GetSourceIdentity", "thrown bodies name nobody"};
};
eIdentityCalls& IdentityCalls();

}  // namespace Scene
