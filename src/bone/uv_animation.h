// UV animations: the texture coordinates of the meshes shown by the bone
// that holds the animation scroll between two limits, round and round or
// back and forth (moving water, belts, tracks). They start on every copy of
// the model and run as long as it lives; commands change nothing.
//
//   {uv "water" {shiftu 0 1 0.02} {shiftv 0 0.5 0.01 pingpong}}
//
// Rates are given per 1/50 s and kept per millisecond.
#pragma once

#include <cstdint>

#include "bone/animation.h"

namespace Bone {

class eUvAnimation : public eAnimation {
 public:
  // One coordinate's scroll.
  struct eShift {
    static constexpr uint8_t PingPong = 0x1;
    static constexpr uint8_t Present = 0x2;

    float from = 0.0f;
    float to = 0.0f;
    float rate = 0.0f;  // per millisecond
    uint8_t flags = 0;
  };

  // Autostart from the beginning.
  eUvAnimation();

  std::unique_ptr<eAnimator> CreateAnimator(eBone* model) const override;
  // The "uv" block after its keyword; "Animation already loaded" when a
  // shift is set already.
  void Load(eSDLReader& reader) override;

  const eShift& GetShiftU() const { return u_; }
  const eShift& GetShiftV() const { return v_; }

 private:
  eShift u_;
  eShift v_;
};

class eUvAnimator : public eAnimator {
 public:
  eUvAnimator(const eUvAnimation& animation, eBone* model) : eAnimator(animation, model) {}

  // Both shifts a step on, then the offsets to the poly views of the bone.
  int Tick() override;

  float GetU() const { return u_; }
  float GetV() const { return v_; }

 private:
  // One shift's step; the direction's bit 0 set is forward.
  static void Step(const eUvAnimation::eShift& shift, float& value, uint8_t& direction, float quant);

  float u_ = 0.0f;
  uint8_t uDirection_ = 1;
  float v_ = 0.0f;
  uint8_t vDirection_ = 1;
};

}  // namespace Bone
