// The actor's animation state machine as the actor runs it: loaded or not,
// busy or not, its current state's index, its per-quant update and its
// handler of animation events. Until state machines are read from
// descriptions every actor has the empty machine: not loaded, never busy,
// state 0, and nothing to update.
#pragma once

#include <cstdint>

#include "io/resource.h"

class eActor;
struct eEntityEvent;

namespace Actor {

class eFsm : public eResource {
 public:
  bool IsLoaded() const { return false; }
  bool IsBusy() const { return false; }
  int32_t GetStateIndex() const { return 0; }
  void Attach(eActor* actor) { (void)actor; }
  void Update() {}
  void HandleEvent(const eEntityEvent& event) { (void)event; }
};

}  // namespace Actor
