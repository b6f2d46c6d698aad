// Sequence animations: the key frames of a binary animation file
// (binary_animation.h) played on the bones of a model. The animator
// interpolates rotations (on the short arc) and positions between the key
// frames around its position, switches bone visibility and queues mesh data
// at key frames (mesh_updates.h), blends in from the model's current pose
// over the first part of the animation (smoothing), varies its speed over
// frame ranges, loops and plays backwards. An animation with movement moves
// its entity by the file's "placement" bone (root motion); pinning keeps the
// "placement" or "body" bone where the model has it.
//
//   {sequence "walk"                  the name, and the file "walk.anm"
//       {file "/anim/man_walk.anm"}
//       {speed 1.5}                   file frames per 1/50 s
//       {smooth 0.25}                 blend in over a quarter of the frames
//       {dynamicspeed {10 20 2}}      frames 10 to 20 at rate 2
//       {rotate "gun" 0 0 1 90}       the file's "gun" keys turned once
//       {movement} {resume} {autostart}}
//
// Positions and speeds count in frames of the file; the speed is kept in
// frames per millisecond of game time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bone/animation.h"
#include "bone/binary_animation.h"
#include "core/tag.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

namespace Bone {

class eStateAnimation : public eAnimation {
 public:
  // Pinning kinds.
  static constexpr int32_t PinNone = 0;
  static constexpr int32_t PinPlacement = 1;
  static constexpr int32_t PinBody = 2;

  // One entry of the dynamic speed table: from this frame on, this rate
  // (frames per millisecond).
  struct eSpeedMark {
    float position;
    float rate;
  };

  // With the "Animation" block's smoothing.
  explicit eStateAnimation(float smoothing = 0.0f);

  std::unique_ptr<eAnimator> CreateAnimator(eBone* model) const override;
  // The "sequence" block after its keyword.
  void Load(eSDLReader& reader) override;
  // (last frame + 1) / (scale x speed).
  float GetDuration(float speedScale) const override;
  // With movement and a placement bone in the file: the placement bone at
  // the last key x the top bone's local x the root's local.
  bool GetEndPlacement(Mat34& out, eBone* root) const override;

  const eBinaryAnimation& GetFrames() const { return *frames_; }
  // The shared file itself (mesh updates hold it until they are applied).
  eBinaryAnimation* GetFile() const { return frames_.Get(); }
  bool HasMovement() const { return movement_ != 0; }
  int32_t GetPinback() const { return pinback_; }
  float GetSpeed() const { return speed_; }
  float GetSmoothing() const { return smoothing_; }
  float GetAltitudeCorrection() const { return altitudeCorrection_; }
  const std::vector<eSpeedMark>& GetDynamicSpeed() const { return dynamicSpeed_; }
  // The rate and the frame where it changes, for a position and direction.
  void LookUpRate(float position, float direction, float& rate, float& boundary) const;

  // Made from code (tests, tools): the frames, the speed in frames per
  // millisecond.
  void SetFrames(tRef<eBinaryAnimation> frames) { frames_ = std::move(frames); }
  void SetSpeed(float framesPerMs) { speed_ = framesPerMs; }

 private:
  // The table's positions rise strictly and its rates are positive.
  void FinishDynamicSpeed();

  uint8_t movement_ = 0;
  int32_t pinback_ = PinNone;
  float speed_ = 1.0f;
  float smoothing_;
  float altitudeCorrection_ = 0.0f;
  tRef<eBinaryAnimation> frames_;
  eTag rotateBone_;
  Vec3 rotateAxis_;
  float rotateAngle_ = 0.0f;
  std::vector<eSpeedMark> dynamicSpeed_;
};

class eStateAnimator : public eAnimator {
 public:
  eStateAnimator(const eStateAnimation& animation, eBone* model);

  void Describe(std::string& out) const override;
  // One bone of the model per entry of the file's bone map (found by name),
  // and the model's "placement" and "body" bones.
  void Bind() override;
  void ApplyMeshData(eBone* bone) override;
  bool Control(uint32_t flags, float value) override;
  int Tick() override;
  bool IsActive() const override { return speedScale_ != 0.0f; }
  void SetAltitudeCorrection(float heightDifference) override;
  float GetSpeed() const override { return speedScale_; }
  bool IsLooping() const override { return looping_ != 0; }
  float GetPosition() const override { return position_; }

  const std::vector<eBone*>& GetBoundBones() const { return bound_; }

 private:
  const eStateAnimation& Animation() const { return static_cast<const eStateAnimation&>(GetAnimation()); }
  const eBinaryAnimation& Frames() const { return Animation().GetFrames(); }
  int32_t LastFrame() const { return Frames().GetLastFrame(); }
  float ClampPosition(float position) const;
  // The key frame record to start from for a position and direction.
  size_t FindKey(float position, float speed) const;

  void ApplyPose();
  // The actions of a key frame, once in a row.
  void RunKeyActions(size_t key);
  void ApplyMovement(size_t key, size_t next, float t);
  void FinishPose();
  // The pose of a bone entry between two key frames.
  void SampleBone(Mat34& out, const eBinaryAnimation::eBoneEntry& entry, size_t key, size_t next, float t) const;

  void StartSmoothing(bool backward);
  void PrepareMovement(float value);
  void PreparePin();
  bool MovesEntity() const;

  uint8_t looping_ = 0;
  uint8_t noMesh_ = 0;
  uint8_t noPose_ = 0;
  uint8_t noMovement_ = 0;
  float position_ = 0.0f;
  float speedScale_ = 0.0f;
  float altitudeOffset_ = 0.0f;
  float altitudeRate_ = 0.0f;
  size_t currentKey_ = 0;
  size_t lastActionKey_ = kNoKey;
  std::vector<eBone*> bound_;
  Mat34 base_ = Mat34::Identity;
  Mat34 pin_ = Mat34::Identity;
  eBone* placement_ = nullptr;
  eBone* body_ = nullptr;
  uint8_t smoothing_ = 0;
  int32_t smoothingLength_ = 1;
  std::vector<eBinaryAnimation::eKey> startPose_;  // by key slot

  static constexpr size_t kNoKey = static_cast<size_t>(-1);
};

}  // namespace Bone
