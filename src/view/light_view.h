// The light view: a dynamic point or spot light hung on a bone (lamps,
// headlights, muzzle flashes, fires). It draws no geometry. While active it
// keeps its light record registered with the renderer's light sources
// (render/light_sources.h); once per scene update the renderer asks every
// registered record whether it takes part, and the view answers by
// preparing the record for this frame (Prepare): it places the light on its
// bone, runs its effect animator for colour and strength, tells whether the
// light's reach is in view and how far it is from what the camera looks at,
// and dazzles the camera when a spot light points straight at it.
//
// A light can pulse (switch on at random intervals), go out under water
// when it is a fire, and stop when its animation ends. Its animator's random
// values come from a private generator seeded per pulse, so they repeat on
// every frame of one pulse.
//
//   LightView lamp {Type spot} {Phi 60} {Radius 200} {Attenuation1 4}
//       {Animator {light {linear {min 0.5} {max 1}}} {timer {duration 2}}}
//
// "Type" must come before "Falloff", "Phi" and "Theta", which only a spot
// light accepts. Everything runs on the thread that renders.
#pragma once

#include <cstdint>
#include <memory>

#include "math/range.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/light_sources.h"
#include "render/sprite/sprite_animation.h"
#include "view/view.h"

class eBoundingVolume;

// A cone capped by the sphere of its range around the apex: the reach of a
// spot light.
struct SpotCone {
  Vec3 apex;
  Vec3 axis;  // unit
  float range = 0.0f;
  float halfAngle = 0.0f;  // radians

  // The farthest point of the cone along the unit direction.
  Vec3 Support(const Vec3& direction) const;
  // The smallest and largest value of the cone along the unit axis.
  tRange<float> Extent(const Vec3& unitAxis) const;
};

class eLightView : public eView, private Render::eLightSourceOwner {
 public:
  enum eType : int32_t { TypePoint = 0, TypeSpot = 1 };

  // timerFlags: the light has an "Animator" block.
  static constexpr uint8_t TimerHasAnimator = 0x2;

  // The record is the renderer's light source, registered while the view
  // is active; the renderer's light list points at it.
  using LightRecord = Render::eLightSource;

  // The kind bit clear; the record answers to this view, with its priority
  // and effect on the ground.
  eLightView();
  // The record leaves the light list; the animator reference goes.
  ~eLightView() override;

  // --- Slots ------------------------------------------------------------------------
  // Begin: a fresh, empty animator. End: a non-zero "Attenuation1" (the
  // total attenuation reached at the radius) becomes a quadratic term.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The light's settings; the animator is shared and the copy draws a
  // seed of its own.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  int GetKind() const override { return KindLight; }
  // Activating registers the record and runs the animator's timer,
  // deactivating unregisters it and pauses the timer, bit 2 restarts it.
  uint32_t SetActive(uint32_t command) override;

  // --- Per frame --------------------------------------------------------------------
  // The renderer's question for every registered record: whether the light
  // takes part this frame (Evaluate, then Glare when it does).
  bool Prepare();
  // Pulses, animates and places the light and fills the record; whether the
  // light's reach is in view. A fire under water and a finished animation
  // of a light that does not pulse switch the light off.
  bool Evaluate();
  // A spot light pointing at the camera from within its range dazzles it.
  void Glare();

  // --- The rest ---------------------------------------------------------------------
  const LightRecord& GetRecord() const { return record_; }
  int32_t GetType() const { return type_; }
  int32_t GetPriority() const { return priority_; }
  bool GetEffectOnGround() const { return effectOnGround_ != 0; }
  const Vec2& GetPulsePeriod() const { return pulsePeriod_; }
  float GetRadius() const { return radius_; }
  float GetAttenuation0() const { return attenuation0_; }
  float GetAttenuation1() const { return attenuation1_; }
  float GetAttenuation2() const { return attenuation2_; }
  float GetFalloff() const { return falloff_; }
  float GetPhi() const { return phi_; }
  float GetTheta() const { return theta_; }
  const Vec3& GetOffset() const { return offset_; }
  uint32_t GetSeed() const { return seed_; }
  int32_t GetNextPulse() const { return nextPulse_; }
  const Sprite::eFXAnimator* GetAnimator() const { return animator_.Get(); }
  const Sprite::eTimerState& GetTimer() const { return timer_; }
  uint8_t GetTimerFlags() const { return timerFlags_; }

 private:
  bool TakesPart() override { return Prepare(); }
  // Reads one keyword block of the light's own.
  void ReadKeyword(int32_t keyword, eSDLReader& reader);
  // The next pulse is due: restart the light and pick the next time.
  void Pulse();
  // The bounds become the reach of the light; whether they are in the
  // main camera's view.
  bool IsVisible(const Vec3& position, const Vec3& direction, float range);
  // The bone's world matrix (the identity without an owner).
  Mat34 GetOwnerWorld() const;

  int32_t type_ = TypePoint;
  int32_t priority_ = 0;
  uint8_t effectOnGround_ = 0;
  Vec2 pulsePeriod_;  // base and random spread, in seconds
  float radius_ = 1.0f;
  float attenuation0_ = 1.0f;
  float attenuation1_ = 0.0f;
  float attenuation2_ = 0.0f;
  float falloff_ = 1.0f;
  float phi_ = 0.0f;    // radians
  float theta_ = 0.0f;  // radians
  Sprite::eTimerState timer_;
  uint8_t timerFlags_ = 0;
  tRef<Sprite::eFXAnimator> animator_;
  uint32_t seed_ = 0;
  Vec3 offset_;
  int32_t nextPulse_ = 0;  // game time; 0 while none is pending
  std::unique_ptr<eBoundingVolume> bounds_;
  LightRecord record_;
};
