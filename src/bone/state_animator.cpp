// The running sequence. Each quant it carries out the actions of the key
// frames it reaches (visibility, mesh data), poses the animated bones between
// the two key frames around its position, then moves on by the quant's
// length times its speed.
//
// Movement (root motion): the file's "placement" bone carries the entity.
// At a start the animator fixes a movement base (where the entity stands, or
// for a backward start where it must stand so that it ends where a forward
// playing would have begun); every frame the placement bone's transform,
// taken through the model's top bone and that base, becomes the entity's
// world matrix under its placement constraint, and the bones below the top
// bone are re-expressed through a pin transform so that they stay where the
// animation puts them while the entity moves under them. Pinning without
// movement keeps the "placement" or "body" bone where the model has it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bone/animation.h"
#include "bone/bone.h"
#include "bone/mesh_updates.h"
#include "bone/services.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "bone/state_animation.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "view/poly_view.h"

namespace {

constexpr float kZeroSpeed = 0.00001f;
constexpr float kPi = 3.14159265358979f;

float QuantLengthMs() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }

const eTag& PlacementName() {
  static const eTag* name = new eTag("placement");
  return *name;
}

const eTag& BodyName() {
  static const eTag* name = new eTag("body");
  return *name;
}

Quat SequenceNormalized(const Quat& q) {
  const float length = std::sqrt(Quat::Dot(q, q));
  if (!(length > 0.0f)) return q;
  return Quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return Vec3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
}

// The model's top bone: the root's first child (the root itself without).
const Mat34& TopLocal(eBone& root) {
  return root.GetChildren().empty() ? Mat34::Identity : root.GetChildren().front()->GetLocalMatrix();
}

Bone::eSkeletonOwner* OwnerOf(eBone* bone) {
  eSkeleton* skeleton = bone ? bone->GetSkeleton() : nullptr;
  return skeleton ? skeleton->GetOwner() : nullptr;
}

// The placement a constraint would give without an entity: on the ground
// plane, upright, facing the direction.
void UprightPlacement(Mat34& out, const Vec3& position, const Vec3& direction) {
  Vec3 forward(direction.x, direction.y, 0.0f);
  if (!(forward.LengthSquared() > 0.0f)) forward = Vec3::UnitX;
  forward.ScaleToLength(1.0f);
  out.R0 = forward;
  out.R1 = Vec3(-forward.y, forward.x, 0.0f);
  out.R2 = Vec3::UnitZ;
  out.T = position;
}

void Constrained(Mat34& out, eBone& root, const Vec3& position, const Vec3& direction) {
  if (Bone::eSkeletonOwner* owner = OwnerOf(&root)) {
    owner->ConstrainOwner(out, position, direction);
  } else {
    UprightPlacement(out, position, direction);
  }
}

// The angle brought into -pi..pi by one turn either way.
float WrapOnce(float angle) {
  if (angle > kPi) return angle - 2.0f * kPi;
  if (angle < -kPi) return angle + 2.0f * kPi;
  return angle;
}

void Turn(float& x, float& y, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float turnedX = x * c - y * s;
  y = x * s + y * c;
  x = turnedX;
}

}  // namespace

namespace Bone {

eStateAnimator::eStateAnimator(const eStateAnimation& animation, eBone* model) : eAnimator(animation, model) { Bind(); }

void eStateAnimator::Describe(std::string& out) const {
  eAnimator::Describe(out);
  char text[128];
  std::snprintf(text, sizeof(text), " frame %.3g", static_cast<double>(position_));
  out += text;
  if (speedScale_ != 0.0f) {
    const float speed = Animation().GetSpeed();
    std::snprintf(text, sizeof(text), " inc %.2g = speed %.2g * scale %.2g", static_cast<double>(speed * speedScale_),
                  static_cast<double>(speedScale_), static_cast<double>(speed));
    out += text;
  }
  if (looping_) out += " [loop]";
}

void eStateAnimator::Bind() {
  const std::vector<eBinaryAnimation::eBoneEntry>& map = Frames().GetBoneMap();
  bound_.assign(map.size(), nullptr);
  placement_ = body_ = nullptr;
  eBone* model = GetModel();
  if (!model) return;
  for (size_t i = 0; i < map.size(); ++i) {
    // An unnamed entry addresses no bone: unnamed bones cannot be told apart.
    if (!map[i].name.IsEmpty()) bound_[i] = model->FindBone(map[i].name);
  }
  placement_ = model->FindBone(PlacementName());
  body_ = model->FindBone(BodyName());
}

float eStateAnimator::ClampPosition(float position) const {
  return std::clamp(position, 0.0f, static_cast<float>(LastFrame()));
}

size_t eStateAnimator::FindKey(float position, float speed) const {
  const std::vector<eBinaryAnimation::eFrame>& frames = Frames().GetFrames();
  const size_t count = frames.size();
  if (count <= 2) return speed >= 0.0f ? 0 : count - 1;
  // The first key at or above the position.
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (static_cast<float>(frames[middle].number) < position) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (speed >= 0.0f) return low > 0 ? low - 1 : 0;
  return low < count ? low : count - 1;
}

// --- Commands -------------------------------------------------------------------------------

bool eStateAnimator::Control(uint32_t flags, float value) {
  noMesh_ = (flags & ANM_NO_MESH) ? 1 : 0;
  noPose_ = (flags & ANM_NO_POSE) ? 1 : 0;
  noMovement_ = (flags & ANM_NO_MOVEMENT) ? 1 : 0;
  if (flags & ANM_FINAL_POSE) {
    const bool reverse = (flags & ANM_REVERSE) != 0;
    if (Frames().HasMeshData()) {
      // Every key and its mesh data in one quant.
      flags = ANM_START | ANM_NO_SMOOTH;
      value = reverse ? -1000.0f : 1000.0f;
    } else {
      // The end frame shown, then idle.
      flags = ANM_START | ANM_STOP | ANM_NO_SMOOTH;
      value = reverse ? 1.0f : -1.0f;
    }
  }
  if ((flags & ANM_SET_SPEED) && speedScale_ != 0.0f) {
    if (value == 0.0f) ERROR_REPORT("Wrong animation speed!");
    speedScale_ = value;
  }
  if (flags & (ANM_START | ANM_RESUME)) {
    if (!(std::fabs(value) >= kZeroSpeed)) {
      ERROR_WARNING("Zero animation speed is invalid!");
      return false;
    }
    const bool start = (flags & ANM_START) != 0;
    const eStateAnimation& animation = Animation();
    if (start && (animation.HasMovement() || animation.GetPinback() != eStateAnimation::PinNone)) {
      altitudeOffset_ = 0.0f;
      altitudeRate_ = 0.0f;
      if (!noMovement_) {
        if (animation.HasMovement()) {
          PrepareMovement(value);
        } else {
          PreparePin();
        }
      }
    }
    if (start || (flags & ANM_NO_SMOOTH)) smoothing_ = 0;
    if (start && !(flags & ANM_NO_SMOOTH) && animation.GetPinback() == eStateAnimation::PinNone) {
      StartSmoothing(value < 0.0f);
    }
    speedScale_ = value;
    looping_ = (flags & ANM_LOOP) ? 1 : 0;
    if (flags & ANM_RESUME) {
      if (!animation.IsResumable()) {
        eSkeletonOwner* owner = OwnerOf(GetModel());
        ERROR_WARNING_FMT(eFormat("calling ANM_RESUME for unresumable animation \"%1%\" in %2%")
                          << animation.GetName().GetText() << (owner ? owner->GetOwnerDebugName() : std::string()));
      }
      position_ = ClampPosition(position_);
      currentKey_ = FindKey(position_, speedScale_);
    }
    if (start) {
      if (value >= 0.0f) {
        position_ = 0.0f;
        currentKey_ = 0;
      } else {
        position_ = static_cast<float>(LastFrame());
        currentKey_ = Frames().GetFrames().size() - 1;
      }
      // A new passage: every key's actions run again.
      lastActionKey_ = kNoKey;
      Tick();
    }
  }
  if (flags & ANM_SET_POSITION) {
    position_ = ClampPosition(value);
    // A jump against the way of play takes the key with it, and the keys it
    // passes again carry out their actions again. A jump ahead leaves the
    // key where it is: the next pose passes the keys between, as playing
    // through them would.
    const std::vector<eBinaryAnimation::eFrame>& frames = Frames().GetFrames();
    if (currentKey_ < frames.size()) {
      const float keyFrame = static_cast<float>(frames[currentKey_].number);
      const size_t key = FindKey(position_, speedScale_);
      if ((speedScale_ >= 0.0f ? position_ < keyFrame : position_ > keyFrame) && key != currentKey_) {
        currentKey_ = key;
        lastActionKey_ = kNoKey;
      }
    }
  }
  if (flags & ANM_STOP) speedScale_ = 0.0f;
  return speedScale_ != 0.0f;
}

int eStateAnimator::Tick() {
  if (speedScale_ == 0.0f) return TickIdle;
  const float speed = speedScale_;
  const bool noMesh = noMesh_ != 0;
  ApplyPose();
  if (!(position_ >= 0.0f && position_ <= static_cast<float>(LastFrame()))) {
    Control(ANM_STOP, 1.0f);
  } else if (Animation().GetDynamicSpeed().empty()) {
    position_ += QuantLengthMs() * Animation().GetSpeed() * speedScale_;
  } else {
    // Through the table's ranges, each at its own rate, until the quant's
    // time is spent.
    float budget = std::fabs(QuantLengthMs() * speedScale_);
    const float direction = speedScale_;
    for (size_t steps = 0; budget > 0.0f && steps <= Animation().GetDynamicSpeed().size(); ++steps) {
      float rate;
      float boundary;
      Animation().LookUpRate(position_, direction, rate, boundary);
      const float step = rate * budget;
      const float room = std::fabs(boundary - position_);
      if (step <= room) {
        if (std::fabs(speedScale_) > kZeroSpeed) position_ += direction > 0.0f ? step : -step;
        break;
      }
      budget -= room / rate;
      position_ = boundary;
    }
  }
  if (speedScale_ != 0.0f) return TickRunning;
  if (!looping_) return TickEnded;
  Control(ANM_START | ANM_LOOP | ANM_NO_SMOOTH | (noMesh ? ANM_NO_MESH : 0), speed);
  return TickLooped;
}

void eStateAnimator::SetAltitudeCorrection(float heightDifference) {
  const float span = Animation().GetAltitudeCorrection();
  if (heightDifference == 0.0f || span == 0.0f) return;
  altitudeRate_ = heightDifference / span * Animation().GetSpeed() * 1000.0f * 0.02f;
}

// --- Posing ---------------------------------------------------------------------------------

void eStateAnimator::ApplyPose() {
  const std::vector<eBinaryAnimation::eFrame>& frames = Frames().GetFrames();
  const size_t count = frames.size();
  const bool forward = speedScale_ >= 0.0f;
  if (forward) {
    while (currentKey_ + 1 < count && static_cast<float>(frames[currentKey_ + 1].number) <= position_) {
      RunKeyActions(++currentKey_);
    }
  } else {
    while (currentKey_ > 0 && static_cast<float>(frames[currentKey_ - 1].number) >= position_) {
      RunKeyActions(--currentKey_);
    }
  }
  RunKeyActions(currentKey_);
  if (noPose_) return;

  const size_t next = forward ? std::min(currentKey_ + 1, count - 1) : (currentKey_ > 0 ? currentKey_ - 1 : 0);
  const float from = static_cast<float>(frames[currentKey_].number);
  const float span = static_cast<float>(frames[next].number) - from;
  // Before the first key or past the last one the end key holds.
  const float t = span == 0.0f ? 0.0f : std::clamp((position_ - from) / span, 0.0f, 1.0f);

  if (MovesEntity()) ApplyMovement(currentKey_, next, t);

  const std::vector<eBinaryAnimation::eBoneEntry>& map = Frames().GetBoneMap();
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i].keySlot < 0 || !bound_[i]) continue;
    Mat34 local;
    SampleBone(local, map[i], currentKey_, next, t);
    bound_[i]->SetLocalMatrix(local);
  }
  FinishPose();
}

void eStateAnimator::SampleBone(Mat34& out, const eBinaryAnimation::eBoneEntry& entry, size_t key, size_t next,
                                float t) const {
  const eBinaryAnimation::eKey& a = Frames().GetKey(key, entry);
  const eBinaryAnimation::eKey& b = Frames().GetKey(next, entry);
  eBinaryAnimation::eKey sample{Quat::Interpolate(a.rotation, b.rotation, t), Lerp(a.position, b.position, t)};
  if (smoothing_) {
    const float elapsed = speedScale_ >= 0.0f ? position_ : static_cast<float>(LastFrame()) - position_;
    const float w = (elapsed + 1.0f) / static_cast<float>(smoothingLength_);
    if (w < 1.0f) {
      const eBinaryAnimation::eKey& start = startPose_[static_cast<size_t>(entry.keySlot)];
      sample.rotation = Quat::Interpolate(start.rotation, sample.rotation, w);
      sample.position = Lerp(start.position, sample.position, w);
    }
  }
  eBinaryAnimation::KeyToMatrix(out, sample, entry.mirrored != 0);
}

void eStateAnimator::RunKeyActions(size_t key) {
  if (key == lastActionKey_) return;
  lastActionKey_ = key;
  if (noPose_) return;
  const eBinaryAnimation& file = Frames();
  const eBinaryAnimation::eFrame& frame = file.GetFrames()[key];
  const bool inverted = speedScale_ <= 0.0f && frame.number != 0 && frame.number != LastFrame();
  for (int32_t i = 0; i < frame.eventCount; ++i) {
    const eBinaryAnimation::eEvent& event = file.GetEvents()[static_cast<size_t>(frame.firstEvent + i)];
    eBone* bone = bound_[event.bone];
    if (!bone) continue;
    if (event.visibility != eBinaryAnimation::eEvent::Unchanged) {
      const bool visible = (event.visibility == eBinaryAnimation::eEvent::Show) != inverted;
      if (bone->HasFlag(eBone::FlagVisible) != visible) bone->SetFlag(eBone::FlagVisible, visible);
    }
    if (event.meshData && !noMesh_) {
      for (ViewEntry& entry : bone->GetViews()) {
        if (entry.lodLevel != event.lod || !entry.view || entry.view->GetKind() != eView::KindPoly) continue;
        if (auto* view = dynamic_cast<ePolyView*>(entry.view.Get())) {
          QueueMeshUpdate(Animation().GetName(), view, *event.meshData, Animation().GetFile());
        }
        break;
      }
    }
  }
}

void eStateAnimator::ApplyMeshData(eBone* bone) {
  if (noMesh_ || noPose_ || !bone) return;
  const eBinaryAnimation& file = Frames();
  for (const eBinaryAnimation::eFrame& frame : file.GetFrames()) {
    for (int32_t i = 0; i < frame.eventCount; ++i) {
      const eBinaryAnimation::eEvent& event = file.GetEvents()[static_cast<size_t>(frame.firstEvent + i)];
      if (!event.meshData || bound_[event.bone] != bone) continue;
      for (ViewEntry& entry : bone->GetViews()) {
        if (entry.lodLevel != event.lod || !entry.view || entry.view->GetKind() != eView::KindPoly) continue;
        if (auto* view = dynamic_cast<ePolyView*>(entry.view.Get())) {
          ApplyMeshRuns(*view, Animation().GetName(), event.meshData->data(), event.meshData->size());
        }
      }
    }
  }
}

// --- Smoothing, movement and pinning ---------------------------------------------------------

void eStateAnimator::StartSmoothing(bool backward) {
  const float share = Animation().GetSmoothing();
  if (!(share > 0.0f)) return;
  smoothing_ = 1;
  const double length = static_cast<double>(LastFrame()) * share + 1.0;
  smoothingLength_ = static_cast<int32_t>(std::min(length, 2147483647.0));
  const std::vector<eBinaryAnimation::eBoneEntry>& map = Frames().GetBoneMap();
  startPose_.assign(static_cast<size_t>(Frames().GetSlotsPerFrame()), eBinaryAnimation::eKey{});
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i].keySlot < 0 || !bound_[i]) continue;
    Mat34 local = bound_[i]->GetLocalMatrix();
    if (map[i].mirrored) local.R2 = Opposite(local.R2);
    if (backward && Animation().HasMovement() && bound_[i] == placement_) {
      // A backward start with movement begins at the last key's placement:
      // the bone's pose is taken relative to it.
      Mat34 last;
      eBinaryAnimation::KeyToMatrix(last, Frames().GetKey(Frames().GetFrames().size() - 1, map[i]), false);
      Mat34 inverse;
      if (InvertMat34(inverse, last)) {
        Mat34 relative;
        MultiplyMat34(relative, local, inverse);
        local = relative;
      }
    }
    startPose_[static_cast<size_t>(map[i].keySlot)] = {SequenceNormalized(Quat::FromMatrix(local)), local.T};
  }
}

bool eStateAnimator::MovesEntity() const {
  return !noMovement_ && Animation().HasMovement() && placement_ && Frames().GetPlacement().keySlot >= 0;
}

void eStateAnimator::PrepareMovement(float value) {
  pin_ = Mat34::Identity;
  eBone* model = GetModel();
  if (!model) return;
  eBone& root = *model->GetRoot();
  base_ = root.GetLocalMatrix();
  const eBinaryAnimation::eBoneEntry& placement = Frames().GetPlacement();
  // A backward start without a placement bone to run back along starts
  // where the entity stands, as a forward one does.
  if (value >= 0.0f || placement.keySlot < 0) return;
  // Where the entity must stand so that it ends, at frame 0, where a
  // forward playing would have begun.
  Mat34 key;
  eBinaryAnimation::KeyToMatrix(key, Frames().GetKey(Frames().GetFrames().size() - 1, placement),
                                placement.mirrored != 0);
  Mat34 end;
  MultiplyMat34(end, key, TopLocal(root));
  const float distance = std::sqrt(end.T.x * end.T.x + end.T.y * end.T.y);
  const float heading = std::atan2(end.R0.y, end.R0.x);
  const float course = WrapOnce(std::atan2(end.T.y, end.T.x) - heading);
  const Mat34& now = root.GetLocalMatrix();
  float hx = now.R0.x;
  float hy = now.R0.y;
  const float lengthSquared = hx * hx + hy * hy;
  if (lengthSquared <= 0.00001f) {
    hx = 1.0f;
    hy = 0.0f;
  } else {
    const float length = std::sqrt(lengthSquared);
    hx /= length;
    hy /= length;
  }
  float offsetX = hx;
  float offsetY = hy;
  Turn(offsetX, offsetY, course);
  float directionX = hx;
  float directionY = hy;
  Turn(directionX, directionY, -heading);
  const Vec3 start(now.T.x - distance * offsetX, now.T.y - distance * offsetY, 0.0f);
  Constrained(base_, root, start, Vec3(directionX, directionY, 0.0f));
}

void eStateAnimator::PreparePin() {
  pin_ = Mat34::Identity;
  const int32_t pin = Animation().GetPinback();
  eBone* bone = pin == eStateAnimation::PinPlacement ? placement_ : pin == eStateAnimation::PinBody ? body_ : nullptr;
  if (!bone) return;
  const std::vector<eBinaryAnimation::eBoneEntry>& map = Frames().GetBoneMap();
  for (size_t i = 0; i < map.size(); ++i) {
    if (bound_[i] != bone || map[i].keySlot < 0) continue;
    Mat34 first;
    eBinaryAnimation::KeyToMatrix(first, Frames().GetKey(0, map[i]), map[i].mirrored != 0);
    Mat34 inverse;
    if (!InvertMat34(inverse, first)) return;
    if (pin == eStateAnimation::PinBody) {
      MultiplyMat34(pin_, inverse, bone->GetLocalMatrix());
    } else {
      pin_ = inverse;
    }
    return;
  }
}

void eStateAnimator::ApplyMovement(size_t key, size_t next, float t) {
  eBone& root = *GetModel()->GetRoot();
  const eBinaryAnimation::eBoneEntry& placement = Frames().GetPlacement();
  const eBinaryAnimation::eKey& a = Frames().GetKey(key, placement);
  const eBinaryAnimation::eKey& b = Frames().GetKey(next, placement);
  const eBinaryAnimation::eKey sample{Quat::Interpolate(a.rotation, b.rotation, t), Lerp(a.position, b.position, t)};
  Mat34 transform;
  eBinaryAnimation::KeyToMatrix(transform, sample, placement.mirrored != 0);
  Mat34 onTop;
  MultiplyMat34(onTop, transform, TopLocal(root));
  Mat34 moved;
  MultiplyMat34(moved, onTop, base_);

  Mat34 world;
  const Vec3 ground(moved.T.x, moved.T.y, 0.0f);
  const Vec3 direction(moved.R0.x, moved.R0.y, moved.R0.z);
  if (eSkeletonOwner* owner = OwnerOf(&root)) {
    owner->ConstrainOwner(world, ground, direction);
    // The scene view's camera lets go of the entity while it is moved.
    const bool followed = GameControlCalls().isFollowing(owner);
    if (followed) GameControlCalls().follow(nullptr);
    owner->MoveOwner(world);
    if (followed) GameControlCalls().follow(owner);
  } else {
    UprightPlacement(world, ground, direction);
    root.SetLocalMatrix(world);
  }

  // The bones below the top bone, expressed against the moved entity:
  // pin = top x base x root^-1 x top^-1.
  const Mat34& top = TopLocal(root);
  Mat34 rootInverse;
  Mat34 topInverse;
  if (!InvertMat34(rootInverse, root.GetLocalMatrix()) || !InvertMat34(topInverse, top)) {
    pin_ = Mat34::Identity;
    return;
  }
  Mat34 topBase;
  MultiplyMat34(topBase, top, base_);
  Mat34 unRooted;
  MultiplyMat34(unRooted, topBase, rootInverse);
  MultiplyMat34(pin_, unRooted, topInverse);
}

void eStateAnimator::FinishPose() {
  const eStateAnimation& animation = Animation();
  const bool pinned = animation.HasMovement() || animation.GetPinback() != eStateAnimation::PinNone;
  if (!noMovement_ && !pinned) return;
  eBone* root = GetModel() ? GetModel()->GetRoot() : nullptr;
  if (!root) return;
  const std::vector<eBinaryAnimation::eBoneEntry>& map = Frames().GetBoneMap();
  const float quant = QuantLengthMs();
  for (size_t i = 0; i < map.size(); ++i) {
    eBone* bone = bound_[i];
    if (map[i].keySlot < 0 || !bone || !bone->GetParent() || bone->GetParent()->GetParent() != root) continue;
    if (noMovement_) {
      // In place: the animated orientation and height over the root.
      Mat34 world = bone->GetWorldMatrix();
      const Mat34& rootWorld = root->GetWorldMatrix();
      world.T.x = rootWorld.T.x;
      world.T.y = rootWorld.T.y;
      (void)bone->SetWorldMatrix(world);
      continue;
    }
    Mat34 local;
    MultiplyMat34(local, bone->GetLocalMatrix(), pin_);
    if (altitudeRate_ != 0.0f) {
      local.T.z += altitudeOffset_;
      altitudeOffset_ += quant * altitudeRate_;
    }
    bone->SetLocalMatrix(local);
  }
}

}  // namespace Bone
