// Animations and animators. An animation (Bone::eAnimation) is a shared,
// read-only definition from a model's "Animation" block: a sequence of key
// frames (state_animation.h), a blend into a fixed pose (blend_animation.h)
// or a texture scroll (uv_animation.h). Playing one makes an animator
// (Bone::eAnimator), the running instance that the model's player owns
// (animation_system.h) and ticks once per quant.
//
// Game code drives animations by name through one command: a word of the
// ANM flags below, a float (a speed scale for sequences, a duration in
// milliseconds for blends) and a notification code, which comes back to the
// owning entity as entity event 5 when the animation ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "math/mat34.h"

class eBone;
class eSDLReader;

namespace Bone {

// The command flags; combinable.
constexpr uint32_t ANM_START = 0x1;           // from the beginning (from the end with a negative value)
constexpr uint32_t ANM_RESUME = 0x2;          // on from the current position with the given value
constexpr uint32_t ANM_FINAL_POSE = 0x4;      // the final pose (the first with ANM_REVERSE)
constexpr uint32_t ANM_STOP = 0x8;            // the animator becomes inactive
constexpr uint32_t ANM_SET_SPEED = 0x10;      // a running sequence's speed scale := the value
constexpr uint32_t ANM_SET_POSITION = 0x20;   // a sequence's frame := the value
constexpr uint32_t ANM_LOOP = 0x100;          // with ANM_START or ANM_RESUME: start again at the end
constexpr uint32_t ANM_REVERSE = 0x200;       // with ANM_FINAL_POSE
constexpr uint32_t ANM_NO_MESH = 0x800;       // a sequence leaves the meshes of its views alone
constexpr uint32_t ANM_NO_POSE = 0x1000;      // a sequence only keeps time
constexpr uint32_t ANM_NO_SMOOTH = 0x2000;    // ends smoothing; a start with it begins without
constexpr uint32_t ANM_NO_MOVEMENT = 0x4000;  // a sequence does not move its entity

class eAnimator;

// A definition of the model's animation set.
class eAnimation {
 public:
  static constexpr uint8_t FlagResumable = 0x1;  // the animator stays after it stops
  static constexpr uint8_t FlagAutostart = 0x2;  // copies of the model start it looping

  eAnimation() = default;
  virtual ~eAnimation() = default;
  eAnimation(const eAnimation&) = delete;
  eAnimation& operator=(const eAnimation&) = delete;

  // A new animator playing this animation on the model.
  virtual std::unique_ptr<eAnimator> CreateAnimator(eBone* model) const = 0;
  // The rest of the kind's block.
  virtual void Load(eSDLReader& reader) { (void)reader; }
  // One playing at the speed scale, in milliseconds.
  virtual float GetDuration(float speedScale) const {
    (void)speedScale;
    return 0.0f;
  }
  // The placement the model would have at the end of an animation that
  // moves its entity; false when it does not.
  virtual bool GetEndPlacement(Mat34& out, eBone* root) const {
    (void)out;
    (void)root;
    return false;
  }

  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }
  uint8_t GetFlags() const { return flags_; }
  bool IsResumable() const { return (flags_ & FlagResumable) != 0; }
  bool IsAutostart() const { return (flags_ & FlagAutostart) != 0; }

 protected:
  void SetFlag(uint8_t flag, bool on) { flags_ = static_cast<uint8_t>(on ? (flags_ | flag) : (flags_ & ~flag)); }

 private:
  eTag name_;
  uint8_t flags_ = 0;
};

// The running instance of an animation on one model.
class eAnimator {
 public:
  // Tick's answers.
  static constexpr int TickEnded = 0;
  static constexpr int TickRunning = 1;
  static constexpr int TickLooped = 2;
  static constexpr int TickIdle = 3;

  eAnimator(const eAnimation& animation, eBone* model) : animation_(&animation), model_(model) {}
  virtual ~eAnimator() = default;
  eAnimator(const eAnimator&) = delete;
  eAnimator& operator=(const eAnimator&) = delete;

  // Debug text: "*" while active, then the kind's own.
  virtual void Describe(std::string& out) const {
    out.clear();
    if (IsActive()) out.push_back('*');
  }
  // Finds the animation's bones in the model by name.
  virtual void Bind() {}
  // Applies the stored mesh data aimed at the bone at once.
  virtual void ApplyMeshData(eBone* bone) { (void)bone; }
  // Carries out a command; true while the animator stays active.
  virtual bool Control(uint32_t flags, float value) {
    (void)flags;
    (void)value;
    return true;
  }
  // One quant; one of the Tick answers.
  virtual int Tick() = 0;
  virtual bool IsActive() const { return true; }
  virtual void SetAltitudeCorrection(float heightDifference) { (void)heightDifference; }
  virtual float GetSpeed() const { return 1.0f; }
  virtual bool IsLooping() const { return false; }
  // The frame of a sequence, the elapsed milliseconds of a blend.
  virtual float GetPosition() const { return 0.0f; }

  const eAnimation& GetAnimation() const { return *animation_; }
  eBone* GetModel() const { return model_; }
  int32_t GetCode() const { return code_; }
  void SetCode(int32_t code) { code_ = code; }

 private:
  int32_t code_ = 0;  // 0: nobody waits for the end
  const eAnimation* animation_;
  eBone* model_;
};

// The animations of one model in file order, shared by its copies.
class eAnimations : public std::vector<std::unique_ptr<eAnimation>>, public eReferenced {
 public:
  eAnimations() = default;
};

// What a saved scene keeps of one running animation.
struct eAnimationState {
  eTag name;
  float position = 0.0f;
  float speed = 1.0f;
  uint8_t looping = 0;
  int32_t code = 0;
};

}  // namespace Bone
