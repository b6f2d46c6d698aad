// The player of a model's animations. Every bone answers with one: its own
// when its definition has an "Animation" block (or it copies a bone that
// has one), else the one shared empty player, which holds no animation, is
// never registered and never deleted.
//
// A player holds the model's animation set (shared by every copy of the
// model) and the animators it runs, in the order they were made. Commands
// come by animation name (Control and the helpers around it); an animation
// the set lacks makes no animator, and a command that starts or resumes it
// is answered at once with the end notification, so a caller waiting for the
// end is released.
//
// Per-quant work: a player is registered in the per-quant list of
// eQuantable<Bone::eAnimationSystem> exactly while one of its animators is
// active (checked after every command and after every quant that changed
// its list). The scene's quant step moves waiting players in (Flush), runs
// NextQuant of every registered player in slot order (Run) and moves the
// players that began waiting meanwhile in too (Flush); nothing else drives
// the list.
//
// End notifications: when an animation ends (or a start fails) and its
// animator holds a non-zero code, the entity that owns the model's skeleton
// receives entity event 5 {code, the animation's name}; the name travels as
// a pointer to its eTag, valid for the duration of the call. The entity may
// destroy itself, its model and this player while handling it: NextQuant
// sends its notifications after its walk over the animators, Control after
// its bookkeeping, and neither touches the player again once it is gone
// (Control then answers null).
//
//   {Animation {smooth 0.2}
//       {sequence "walk" {speed 1.5}}
//       {blend "rest" {pose "walk" begin}}
//       {uv "water" {shiftu 0 1 0.02}}}
//
// Quant thread only, like every per-quant list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bone/animation.h"
#include "core/quantable.h"
#include "core/tag.h"
#include "platform/counted_ref.h"

class eBone;
class eSDLReader;
class eSDLWriter;

namespace Bone {

class eAnimationSystem : public eQuantable<eAnimationSystem> {
 public:
  // A player for the bone (null: the shared empty one).
  explicit eAnimationSystem(eBone* owner = nullptr);
  // Deletes the animators, lets the set go and leaves the per-quant list.
  ~eAnimationSystem() override;
  eAnimationSystem(const eAnimationSystem&) = delete;
  eAnimationSystem& operator=(const eAnimationSystem&) = delete;

  // The one shared empty player.
  static eAnimationSystem& Empty();

  // --- Commands -----------------------------------------------------------------------
  // The command of game code: Control with the same arguments.
  eAnimator* Animate(const eTag& name, uint32_t flags, float value, int32_t code);
  // The flags plus ANM_FINAL_POSE, value 1.0, code 0.
  eAnimator* SetFinalPose(const eTag& name, uint32_t flags);
  // ANM_STOP, value 1.0, code 0.
  eAnimator* Stop(const eTag& name);
  // ANM_SET_SPEED with the value, code 0.
  eAnimator* SetSpeed(const eTag& name, float value);
  // Finds or makes the animator of the name and hands it the command; the
  // animator, or null (no such animation, or the player is gone).
  eAnimator* Control(const eTag& name, uint32_t flags, float value, int32_t code);

  // --- Lookups ------------------------------------------------------------------------
  // The first definition of the name in the set; null without a set.
  const eAnimation* FindAnimation(const eTag& name) const;
  // The animator in the list whose animation bears the name.
  eAnimator* FindAnimator(const eTag& name) const;
  const std::vector<std::unique_ptr<eAnimator>>& GetAnimators() const { return animators_; }
  const eAnimations* GetAnimations() const { return animations_.Get(); }
  eBone* GetOwner() const { return owner_; }
  // Whether the player has an animation set (a copy of its model then gets
  // a player of its own).
  bool HasAnimations() const { return animations_ && !animations_->empty(); }
  // Whether any animator is active.
  bool HasRunningAnimations() const;

  // --- The model ----------------------------------------------------------------------
  // A new player for a copy of the model: the same set, no animators, the
  // owner given; every autostart animation then starts looping at 1.0.
  std::unique_ptr<eAnimationSystem> Clone(eBone* owner) const;
  // The "Animation" block after its keyword, up to its terminator.
  void Load(eSDLReader& reader);
  // Every active animator finds its bones again (the tree below changed).
  void RebindAll();

  // --- Saved states -------------------------------------------------------------------
  // A record for every active animator whose animation is not autostart.
  void StoreStates(std::vector<eAnimationState>& states) const;
  // Starts each record's animation (looping as it was) with its speed and
  // code, then moves it to its position.
  void RestoreStates(const std::vector<eAnimationState>& states);
  // One block per record: name, position, speed, looping, code.
  static void WriteStates(eSDLWriter& writer, const std::vector<eAnimationState>& states);
  static void ReadStates(eSDLReader& reader, std::vector<eAnimationState>& states);

  // --- Per quant ----------------------------------------------------------------------
  // Ticks the animators that were there when the quant began, tidies the
  // list, then sends the end notifications of the quant.
  void NextQuant();
  void Update() override { NextQuant(); }

  // Every player of the program leaves the per-quant list and drops its
  // animators (the world is being torn down).
  static void ReleaseAll();

 private:
  struct eGuard;

  // Registered when an animator is active, else not.
  void UpdateRegistration();
  bool IsRegistered() const { return GetIndex() != kOff; }
  // Entity event 5 to the owner's entity; false when the player went away
  // meanwhile.
  bool Notify(const eTag& name, int32_t code);

  std::vector<std::unique_ptr<eAnimator>> animators_;
  tRef<eAnimations> animations_;
  eBone* owner_;
  float defaultSmoothing_ = 0.0f;  // while the block is read
  eGuard* guards_ = nullptr;       // the notifications in progress
  size_t liveIndex_;               // in the program's list of players
};

// Drops every player from the per-quant list at world teardown.
void ReleaseAnimationSystems();

}  // namespace Bone
