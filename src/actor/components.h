// The actor's damageable components (a turret, an engine, a track), as the
// actor keeps them: a list whose views are refreshed when a component's
// looks changed. Until components are read from descriptions the list is
// empty.
#pragma once

class eActor;

namespace Actor {

class eComponentList {
 public:
  bool IsEmpty() const { return true; }
  void SetOwner(eActor* owner) { (void)owner; }
  // Refreshes the views of the components whose looks changed.
  void UpdateViews() {}
};

}  // namespace Actor
