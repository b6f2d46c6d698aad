// Blend animations: a model moved from whatever pose it has into one fixed
// pose, the first or the last key frame of a binary animation file, over a
// given time, so that another animation starts (or a rest pose is reached)
// without a visible jump. The command's value is the blend's duration in
// milliseconds.
//
//   {blend "rest" {pose "man_walk" begin}}    the first key of man_walk.anm
//
// A model already within reach of the pose (every position within 0.5 and
// every angle below 0.1) ends the blend in the start's own quant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bone/animation.h"
#include "bone/binary_animation.h"
#include "platform/counted_ref.h"

namespace Bone {

class eBlendAnimation : public eAnimation {
 public:
  std::unique_ptr<eAnimator> CreateAnimator(eBone* model) const override;
  // The "blend" block after its keyword.
  void Load(eSDLReader& reader) override;

  const eBinaryAnimation& GetPose() const { return *pose_; }
  // The first key frame (else the last).
  bool IsFromBeginning() const { return fromBeginning_ != 0; }

 private:
  tRef<eBinaryAnimation> pose_;
  uint8_t fromBeginning_ = 1;
};

class eBlendAnimator : public eAnimator {
 public:
  eBlendAnimator(const eBlendAnimation& animation, eBone* model);

  void Describe(std::string& out) const override;
  void Bind() override;
  bool Control(uint32_t flags, float value) override;
  int Tick() override;
  bool IsActive() const override { return duration_ > 0; }
  float GetPosition() const override { return static_cast<float>(elapsed_); }
  // The share of the blend done, 0..1.
  float GetProgress() const;

 private:
  struct eBinding {
    eBone* bone = nullptr;
    int32_t index = -1;  // the file's key slot; negative: not animated
    uint8_t mirrored = 0;
  };

  const eBlendAnimation& Animation() const { return static_cast<const eBlendAnimation&>(GetAnimation()); }
  // The start poses from the model, the targets from the file.
  void Capture();
  void Apply();

  std::vector<eBinding> bindings_;
  std::vector<eBinaryAnimation::eKey> start_;
  std::vector<eBinaryAnimation::eKey> target_;
  int32_t elapsed_ = 0;
  int32_t duration_ = 0;  // 0: inactive
};

}  // namespace Bone
