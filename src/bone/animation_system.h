// The player of a model's animations. Every bone answers with one: its own
// when its definition has animations, else the one shared empty player.
// Animations are not read yet: the player is empty, knows of no running
// animation and has nothing to re-resolve when its tree changes; an
// "Animation" block of a model is skipped (said once through the stand-in
// note). What the bones and skeletons ask of it stays as it is when the
// animations arrive.
#pragma once

#include <memory>

class eBone;
class eSDLReader;

namespace Bone {

class eAnimationSystem {
 public:
  eAnimationSystem() = default;
  virtual ~eAnimationSystem() = default;
  eAnimationSystem(const eAnimationSystem&) = delete;
  eAnimationSystem& operator=(const eAnimationSystem&) = delete;

  // The one shared empty player.
  static eAnimationSystem& Empty();

  // Whether the player has an animation set (a copy then gets a player).
  bool HasAnimations() const { return false; }
  // Whether any animation runs (a skeleton saves its top bone then).
  bool HasRunningAnimations() const { return false; }
  // The bones of the tree changed: animators find their bones again.
  void OnTreeChanged() {}
  // The rest of an "Animation" block, up to its terminator.
  static void SkipBlock(eSDLReader& reader);
};

}  // namespace Bone
