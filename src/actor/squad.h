// The squad an actor's brain belongs to, as the brain and the actor see it:
// its commander, whether some member is fired upon, the shared target, the
// squad's route and radius, and leaving it. Until squads exist no squad is
// ever made, so no brain has one; the answers below are those of a squad
// without members.
#pragma once

#include "math/vec3.h"

class eActor;

namespace Helper {
class eWaypointIterator;
}

namespace Actor {

class eSquad {
 public:
  eActor* GetCommander() const { return nullptr; }
  // Some member is fired upon.
  bool IsFiredUpon() const { return false; }
  // The shared target's position, false without one.
  bool GetSharedTarget(Vec3& position) const {
    (void)position;
    return false;
  }
  const Helper::eWaypointIterator* GetRoute() const { return nullptr; }
  float GetRadius() const { return 0.0f; }
  // The member leaves; its brain's link is cleared by the squad.
  void RemoveMember(eActor* actor) { (void)actor; }
  // The commander's pending destination is dropped.
  void DropCommanderDestination() {}
  // The squad's waiting word is cleared: its commander's move ended.
  void ClearWaiting() {}
};

}  // namespace Actor
