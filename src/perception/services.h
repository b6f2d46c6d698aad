// The perception's calls into the subsystems above it: humans
// (Perception::HumanCalls), whose pose and stealth decide which vision rule
// applies to them, and the weapons' aiming records (Perception::AimCalls)
// that telescopic visors look through. Each group is named for its owner,
// which binds it when it is built (core/service.h).
//
// Unbound: every target stands and is not stealthy, and no aiming record is
// made.
//
// The unmasking rules ask the humans for a human's skin and game control
// (Perception::GameControlCalls) for the other party of an examination.
// Unbound: no human has a skin and nobody is examined, so the rules' `Skin`
// and `Examine` terms never hold.
#pragma once

#include <cstdint>
#include <string>

#include "core/service.h"
#include "math/vec3.h"

class eActor;
class eGameEntity;

namespace Actor {
class eVisor;
}  // namespace Actor

namespace Weapon {
// A weapon's aiming record: where a telescopic sight is and where it looks.
class eAimRecord;
}  // namespace Weapon

namespace Perception {

// Subsystem 24: humans. The vision profiles add their entries here.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // --- Vision rules -------------------------------------------------------------------
  // The human's pose: 0 standing, 1 lying, 2 squatting, 3 crawling.
  Core::tService<int32_t(const eGameEntity* human)> pose{*this, "eHuman::GetPose", "every human stands"};
  // Whether the human is sneaking (its stealth flag).
  Core::tService<bool(const eGameEntity* human)> isStealthy{*this, "eHuman::IsStealthy", "no human sneaks"};

  // --- Unmasking rules ----------------------------------------------------------------
  // The name of the entity description the human's skin shows ("": none).
  Core::tService<std::string(const eGameEntity* human)> skinDescription{*this, "eHuman::GetSkinDescription",
                                                                        "no human has a skin to unmask by"};
};
eHumanCalls& HumanCalls();

// Subsystem 18: the weapons' aiming records. The visors add their entries
// here.
struct eAimCalls : Core::eServiceGroup {
  eAimCalls();

  // --- Visors -------------------------------------------------------------------------
  // A fresh aiming record owned by the visor (null: none).
  Core::tService<Weapon::eAimRecord*(Actor::eVisor* visor)> createAim{
      *this, "Weapon::eAimRecord::eAimRecord", "telescopes look from their bones"};
  Core::tService<void(Weapon::eAimRecord* aim)> releaseAim{*this, "Weapon::eAimRecord::~eAimRecord"};
  Core::tService<bool(const Weapon::eAimRecord* aim)> isAimReady{*this, "Weapon::eAimRecord::IsReady"};
  Core::tService<Vec3(const Weapon::eAimRecord* aim)> aimPosition{*this, "Weapon::eAimRecord::GetPosition"};
  Core::tService<Vec3(const Weapon::eAimRecord* aim)> aimAxis{*this, "Weapon::eAimRecord::GetAxis"};
  // The record follows the entity the visor sits on.
  Core::tService<void(Weapon::eAimRecord* aim, eGameEntity* owner)> followOwner{*this,
                                                                                 "Weapon::eAimRecord::SetOwner"};
};
eAimCalls& AimCalls();

// Subsystem 26: game control. The unmasking rules add their entry here.
struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // The entity on the other side of the examination pair that holds the
  // entity on either side, or null.
  Core::tService<eGameEntity*(const eGameEntity* entity)> examinationPartner{*this, "eGameControl::GetExaminationPartner",
                                                                             "nobody is examined"};
};
eGameControlCalls& GameControlCalls();

// --- The sensor's notices to the brains ---------------------------------------------------------
// Subsystem 20: the brains. The sensor asks whether a unit shows itself as
// a foe (bit 0x8000 of its brain's mode word) and tells a unit that an
// enemy sees it and an owner that a friend came close. Unbound: every unit
// shows itself, and nobody is told.
struct eBrainCalls : Core::eServiceGroup {
  eBrainCalls();

  Core::tService<bool(const eActor* unit)> isExposed{*this, "Actor::eBrain::IsExposed", "every unit shows itself a foe",
                                                     [](const eActor*) { return true; }};
  Core::tService<void(eActor* unit, eActor* observer)> seenByEnemy{*this, "Actor::eBrain::OnSeenByEnemy",
                                                                   "brains hear of no enemy that sees them"};
  Core::tService<void(eActor* owner, eActor* mate)> friendCameClose{*this, "Actor::eBrain::OnFriendClose",
                                                                    "brains hear of no friend coming close"};
};
eBrainCalls& BrainCalls();

}  // namespace Perception
