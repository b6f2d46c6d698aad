// The "sequence" block of a model's "Animation" block, and what a sequence
// answers about itself. Keys are sub-blocks opened by a word, compared in
// lower case.
#include "bone/state_animation.h"

#include <algorithm>
#include <string>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace {

// File speeds count frames per 1/50 s; they are kept per millisecond.
float PerMillisecond(float perFiftieth) { return perFiftieth * 50.0f / 1000.0f; }

constexpr float kDegreesToRadians = 0.017453292f;
// Stands for a frame beyond the file at either end: it closes the speed table on both sides and is
// the boundary when no change of rate lies ahead.
constexpr float kFarFrame = 1e38f;

}  // namespace

namespace Bone {

eStateAnimation::eStateAnimation(float smoothing) : smoothing_(smoothing) {}

std::unique_ptr<eAnimator> eStateAnimation::CreateAnimator(eBone* model) const {
  return std::make_unique<eStateAnimator>(*this, model);
}

// File and speed are settled only after all sub-blocks are read, since these may come in any order
// and replace one another.
void eStateAnimation::Load(eSDLReader& reader) {
  std::string file;
  if (reader.Peek(eSDLToken::String)) {
    const std::string name = reader.GetString();
    SetName(eTag(name));
    // Only a default: a "file" block replaces it, while a "name" block changes the name and leaves
    // the file.
    file = name + ".anm";
  }
  // Of "speed" and "duration", the last one given sets the speed; a
  // duration in frames needs the file's length first.
  float durationFrames = 0.0f;
  bool dynamic = false;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string key = reader.GetIdent(true);
    if (key == "name") {
      SetName(eTag(reader.GetString()));
    } else if (key == "file") {
      file = reader.GetString();
    } else if (key == "movement") {
      movement_ = 1;
    } else if (key == "pinback") {
      // Without a number the block means PinPlacement.
      pinback_ = reader.Peek(eSDLToken::Int) ? reader.GetInt() : PinPlacement;
    } else if (key == "resume") {
      SetFlag(FlagResumable, true);
    } else if (key == "speed") {
      speed_ = reader.GetFloat();
      durationFrames = 0.0f;
    } else if (key == "altitudecorrection") {
      altitudeCorrection_ = reader.GetFloat();
    } else if (key == "rotate") {
      rotateBone_.InitFromString(reader.GetString());
      rotateAxis_.x = reader.GetFloat();
      rotateAxis_.y = reader.GetFloat();
      rotateAxis_.z = reader.GetFloat();
      rotateAngle_ = reader.GetFloat() * kDegreesToRadians;
    } else if (key == "smooth") {
      smoothing_ = std::clamp(reader.GetFloat(), 0.0f, 1.0f);
    } else if (key == "duration") {
      const std::string unit = reader.GetIdent(true);
      if (unit == "frames") {
        durationFrames = reader.GetFloat();
        if (durationFrames == 0.0f) ERROR_REPORT("Invalid duration parameter (must be non-zero)");
      } else if (unit == "percent") {
        // 150 percent becomes a speed of 1.5 file frames per 1/50 s.
        speed_ = reader.GetFloat() * 0.01f;
        durationFrames = 0.0f;
      } else {
        ERROR_REPORT("unexpected token");
      }
    } else if (key == "autostart") {
      SetFlag(FlagAutostart, true);
    } else if (key == "dynamicspeed") {
      if (!dynamic) {
        dynamic = true;
        // A rate of 0 marks a stretch without a rate of its own; FinishDynamicSpeed puts the
        // normal speed there. Further "dynamicspeed" blocks add to the same table.
        dynamicSpeed_.assign(1, eSpeedMark{-kFarFrame, 0.0f});
      }
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        const float from = reader.GetFloat();
        const float to = reader.GetFloat();
        const float rate = PerMillisecond(reader.GetFloat());
        // A range that starts where the last one ended takes over its closing mark, as a second
        // mark at the same frame would break the rising order. {10 20 2} {20 30 3} gives marks at
        // 10 with 0.1, at 20 with 0.15 and at 30 with 0.
        if (dynamicSpeed_.back().position == from) {
          dynamicSpeed_.back().rate = rate;
        } else {
          dynamicSpeed_.push_back(eSpeedMark{from, rate});
        }
        dynamicSpeed_.push_back(eSpeedMark{to, 0.0f});
        reader.ExpectBlockEnd();
      }
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }

  tRef<eResource> resource;
  if (!file.empty()) resource = eResource::FindInRepository(eResourceName(file));
  auto* frames = dynamic_cast<eBinaryAnimation*>(resource.Get());
  // An empty file name also ends up here, because the cast of a null resource gives null.
  if (!frames) ERROR_REPORT("Invalid animation file");
  frames_ = tRef<eBinaryAnimation>(frames);
  // Still in file units, so it must come before the conversion below: a last frame of 99 and a
  // duration of 50 give 100 / 50 = 2, which is then kept as 0.1 frames per millisecond.
  if (durationFrames != 0.0f) speed_ = static_cast<float>(frames_->GetLastFrame() + 1) / durationFrames;
  speed_ = PerMillisecond(speed_);
  // A shared file is turned once, by the first animation that asks.
  if (rotateAngle_ != 0.0f && !rotateBone_.IsEmpty() && !frames_->IsRotated()) {
    frames_->RotateBoneKeys(rotateBone_, rotateAxis_, rotateAngle_);
    frames_->SetRotated();
  }
  // Comes after the conversion of speed_, which fills the gaps of a table whose rates are already
  // per millisecond.
  if (dynamic) FinishDynamicSpeed();
}

void eStateAnimation::FinishDynamicSpeed() {
  dynamicSpeed_.push_back(eSpeedMark{kFarFrame, 0.0f});
  for (eSpeedMark& mark : dynamicSpeed_) {
    if (mark.rate <= 0.0f) mark.rate = speed_;
  }
  // Ranges must be given in rising order, without overlap and not empty: {10 20 2} {15 30 1} puts
  // 15 after 20 and is refused.
  for (size_t i = 1; i < dynamicSpeed_.size(); ++i) {
    // Written as a negation, so that a NaN position is refused as well.
    if (!(dynamicSpeed_[i - 1].position < dynamicSpeed_[i].position)) {
      ERROR_RAISE(eFormat("Bad dynamic speed sequence for animation %1%") << GetName().GetText());
    }
  }
}

// A position exactly on a mark belongs to the range ahead in the direction of play. With marks at
// 10, 20 and 30, frame 20 gives the boundary 30 forward and 10 backward. The animator's Tick
// relies on this: it sets its position to the boundary and asks again, and would otherwise find no
// room to go on. Without a matching range, as with an empty table, the normal speed holds.
void eStateAnimation::LookUpRate(float position, float direction, float& rate, float& boundary) const {
  rate = speed_;
  boundary = direction > 0.0f ? kFarFrame : -kFarFrame;
  for (size_t i = 1; i < dynamicSpeed_.size(); ++i) {
    const eSpeedMark& a = dynamicSpeed_[i - 1];
    const eSpeedMark& b = dynamicSpeed_[i];
    if ((a.position < position && position < b.position) || (a.position == position && direction > 0.0f) ||
        (b.position == position && direction < 0.0f)) {
      rate = a.rate;
      boundary = direction > 0.0f ? b.position : a.position;
      return;
    }
  }
}

// In milliseconds: 100 frames at 0.1 per millisecond and a scale of 2 last 500. The frames must be
// set and the scale must not be zero; dynamic rates are not counted.
float eStateAnimation::GetDuration(float speedScale) const {
  return static_cast<float>(frames_->GetLastFrame() + 1) / (speedScale * speed_);
}

// On false, out is left untouched. The key is the last one in the file, so this is where a forward
// playing ends.
bool eStateAnimation::GetEndPlacement(Mat34& out, eBone* root) const {
  const eBinaryAnimation::eBoneEntry& placement = frames_->GetPlacement();
  if (!movement_ || placement.keySlot < 0 || !root) return false;
  Mat34 key;
  eBinaryAnimation::KeyToMatrix(key, frames_->GetKey(frames_->GetFrames().size() - 1, placement),
                                placement.mirrored != 0);
  // The top bone is the root's first child; a root without children counts as having an identity
  // one.
  const Mat34& top = root->GetChildren().empty() ? Mat34::Identity : root->GetChildren().front()->GetLocalMatrix();
  Mat34 onTop;
  MultiplyMat34(onTop, key, top);
  MultiplyMat34(out, onTop, root->GetLocalMatrix());
  return true;
}

}  // namespace Bone
