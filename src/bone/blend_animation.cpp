/*
 * Runs a blend by interpolating between two sets of keys, stored by the key slots of the animation
 * file. Bind pairs the file's bone map with the model's bones by name. A start command captures
 * both sets, and each Tick then advances the elapsed time and writes the mixed local transforms to
 * the bones. A blend runs exactly while duration_ is positive, and Apply relies on an earlier
 * Capture.
 */
#include "bone/blend_animation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace {

Vec3 BlendLerp(const Vec3& a, const Vec3& b, float t) {
  return Vec3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}

Quat BlendNormalized(const Quat& q) {
  const float length = std::sqrt(Quat::Dot(q, q));
  if (!(length > 0.0f)) return q;
  return Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

// The value truncated toward zero, within the range of a duration.
int32_t Milliseconds(float value) {
  // Written as a negated test so that NaN gives 0 too.
  if (!(value > 0.0f)) return 0;
  // The limit is applied in double because float would round 2147483647 up to 2147483648, which
  // overflows the cast. A value of 250.9 gives 250.
  return static_cast<int32_t>(std::min(static_cast<double>(value), 2147483647.0));
}

// Already there: nothing moves further than this, nothing turns more.
constexpr float kReachedDistance = 0.5f;
// Compared with the arc cosine of a quaternion dot product, which is half the turn between the
// rotations, so turns below about 0.2 radians count as reached.
constexpr float kReachedAngle = 0.1f;

}  // namespace

namespace Bone {

std::unique_ptr<eAnimator> eBlendAnimation::CreateAnimator(eBone* model) const {
  return std::make_unique<eBlendAnimator>(*this, model);
}

void eBlendAnimation::Load(eSDLReader& reader) {
  SetName(eTag(reader.GetString()));
  std::string file;
  // When several pose blocks follow, the last one decides.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "pose") ERROR_REPORT("unexpected token");
    file = reader.GetString() + ".anm";
    const std::string end = reader.GetIdent(true);
    if (end == "begin") {
      fromBeginning_ = 1;
    } else if (end == "end") {
      fromBeginning_ = 0;
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  tRef<eResource> resource;
  if (!file.empty()) resource = eResource::FindInRepository(eResourceName(file));
  auto* pose = dynamic_cast<eBinaryAnimation*>(resource.Get());
  if (!pose) ERROR_REPORT("Invalid animation file");
  pose_ = tRef<eBinaryAnimation>(pose);
}

eBlendAnimator::eBlendAnimator(const eBlendAnimation& animation, eBone* model) : eAnimator(animation, model) { Bind(); }

void eBlendAnimator::Describe(std::string& out) const {
  eAnimator::Describe(out);
  char text[64];
  std::snprintf(text, sizeof(text), " frame %d / %d", elapsed_, duration_);
  out += text;
}

void eBlendAnimator::Bind() {
  const std::vector<eBinaryAnimation::eBoneEntry>& map = Animation().GetPose().GetBoneMap();
  bindings_.assign(map.size(), eBinding{});
  eBone* model = GetModel();
  for (size_t i = 0; i < map.size(); ++i) {
    // An empty name is not looked up, because FindBone would answer with an unnamed bone.
    if (model && !map[i].name.IsEmpty()) bindings_[i].bone = model->FindBone(map[i].name);
    bindings_[i].index = map[i].keySlot;
    bindings_[i].mirrored = map[i].mirrored;
  }
  const size_t slots = static_cast<size_t>(Animation().GetPose().GetSlotsPerFrame());
  // An unchanged slot count keeps the captured keys, so a rebind during a blend goes on between
  // the same two poses.
  start_.resize(slots);
  target_.resize(slots);
}

float eBlendAnimator::GetProgress() const {
  if (duration_ <= 0) return 1.0f;
  return std::clamp(static_cast<float>(elapsed_) / static_cast<float>(duration_), 0.0f, 1.0f);
}

// Also measures the largest move and turn over the bound bones. If both are below the limits, or
// nothing is bound, the duration becomes 1 ms and the next Tick of at least 1 ms finishes the
// blend.
void eBlendAnimator::Capture() {
  const eBinaryAnimation& file = Animation().GetPose();
  const size_t frame = Animation().IsFromBeginning() ? 0 : file.GetFrames().size() - 1;
  const std::vector<eBinaryAnimation::eBoneEntry>& map = file.GetBoneMap();
  bool bound = false;
  float distance = 0.0f;
  float angle = 0.0f;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const eBinding& binding = bindings_[i];
    if (!binding.bone || binding.index < 0) continue;
    bound = true;
    const size_t slot = static_cast<size_t>(binding.index);
    target_[slot] = file.GetKey(frame, map[i]);
    Mat34 local = binding.bone->GetLocalMatrix();
    // Undoes the z row negation that KeyToMatrix applies to mirrored bones, since a quaternion
    // cannot express a reflection.
    if (binding.mirrored) local.R2 = Opposite(local.R2);
    start_[slot] = {BlendNormalized(Quat::FromMatrix(local)), local.T};
    distance = std::max(distance, std::sqrt(Vec3::DistanceSquared(start_[slot].position, target_[slot].position)));
    // q and -q are the same rotation, so the sign is dropped. The minimum below keeps a rounded
    // value above 1 from turning the arc cosine into NaN.
    const float cosine = std::fabs(Quat::Dot(start_[slot].rotation, target_[slot].rotation));
    angle = std::max(angle, std::acos(std::min(1.0f, cosine)));
  }
  // Nothing to move, or the model is there already.
  if (!bound || (distance < kReachedDistance && angle < kReachedAngle)) duration_ = 1;
}

void eBlendAnimator::Apply() {
  const float t = GetProgress();
  for (const eBinding& binding : bindings_) {
    if (!binding.bone || binding.index < 0) continue;
    const eBinaryAnimation::eKey& from = start_[static_cast<size_t>(binding.index)];
    const eBinaryAnimation::eKey& to = target_[static_cast<size_t>(binding.index)];
    const eBinaryAnimation::eKey pose{Quat::Interpolate(from.rotation, to.rotation, t),
                                      BlendLerp(from.position, to.position, t)};
    Mat34 local;
    eBinaryAnimation::KeyToMatrix(local, pose, binding.mirrored != 0);
    binding.bone->SetLocalMatrix(local);
  }
}

bool eBlendAnimator::Control(uint32_t flags, float value) {
  if (flags & ANM_FINAL_POSE) {
    elapsed_ = 1;
    duration_ = 1;
    Capture();
    Apply();
    duration_ = 0;
  }
  if (flags & (ANM_START | ANM_RESUME)) {
    // A resume takes the new duration but keeps the elapsed time and captured keys: at 200 ms,
    // resuming with 400 continues from progress 0.5.
    duration_ = Milliseconds(value);
    if (duration_ <= 0) {
      ERROR_WARNING("Blend duration is invalid!");
      return false;
    }
    if (flags & ANM_RESUME) {
      if (!Animation().IsResumable()) {
        ERROR_WARNING_FMT(eFormat("calling ANM_RESUME for unresumable blend \"%1%\"")
                          << Animation().GetName().GetText());
      }
      elapsed_ = std::clamp(elapsed_, 0, duration_);
    }
    if (flags & ANM_START) {
      elapsed_ = 0;
      Capture();
      // The first step is part of the start, so a short blend can end here and the call returns
      // false.
      Tick();
    }
  }
  if (flags & ANM_STOP) duration_ = 0;
  return duration_ > 0;
}

int eBlendAnimator::Tick() {
  if (duration_ <= 0) return TickIdle;
  // Summed in 64 bits, since a duration may be as large as 2147483647 and the step could overflow
  // 32.
  const int64_t elapsed = static_cast<int64_t>(elapsed_) + Core::GetQuantControl().GetQuantStep();
  elapsed_ = static_cast<int32_t>(std::min<int64_t>(elapsed, duration_));
  Apply();
  // The stop comes after Apply, so the bones already have the full target pose.
  if (elapsed >= duration_) Control(ANM_STOP, 1.0f);
  return duration_ > 0 ? TickRunning : TickEnded;
}

}  // namespace Bone
