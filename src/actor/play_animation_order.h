// The order that plays one named animation on the actor's body. Like every
// animation order it first waits until the state machine is in its
// "animation" state (a timed request "animation" the order keeps making;
// an actor without a loaded machine is there at once). Then it either
// starts the animation on the actor's animation player and runs until the
// animation has ended, or, with the flag HandToHandler (0x10000), leaves
// the playing to the human's state-machine handler, which it told of the
// animation at its start, and is done. An animation that the state machine
// has left counts as done; stopping the order stops the animation at once.
//
// Saved as {ePlayAnimation "<name>" <speed> <flags>}.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {

// Keeps the actor's state machine in (or on its way to) the state
// "animation"; whether it is there. True without a machine.
bool RequestAnimationState(eActor* actor);

class ePlayAnimation : public eSingleOrder {
 public:
  // The human's handler plays the animation in its "animation" state.
  static constexpr uint32_t HandToHandler = 0x10000;

  ePlayAnimation() = default;
  // The animation player's command flags (and HandToHandler).
  ePlayAnimation(std::string name, float speed, uint32_t flags)
      : speed_(speed), flags_(flags), name_(std::move(name)), tag_(name_) {}

  const char* GetClassName() const override { return "ePlayAnimation"; }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // "<name>" speed <speed>
  void GetDebugText(std::string& text) const override;
  int32_t Step(int32_t phase) override;

  const std::string& GetName() const { return name_; }
  float GetSpeed() const { return speed_; }
  uint32_t GetAnimationFlags() const { return flags_; }

 private:
  float speed_ = 1.0f;
  uint32_t flags_ = 0;
  std::string name_;
  // The name interned once, for the animation player's commands.
  eTag tag_;
  bool started_ = false;
};

tRef<ePlayAnimation> NewPlayAnimation(const std::string& name, float speed, uint32_t flags);

}  // namespace Order
