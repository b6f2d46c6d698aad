// The vehicle's geometry: the ground fit under its support points or its
// contact rectangle, a step of motion and an in-place turn, facing a
// direction, rolling the wheel bones, binding the skeleton's bones and the
// contact rectangle, and the collision tracks it publishes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_vehicle.h"
#include "chassis/track_marks.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "geometry/trace_volume.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace {

constexpr const char* kGeometrySource = "eChassisVehicle";
constexpr float kTiny = 0.00001f;
constexpr float kFacing = 0.005f;
constexpr float kPiF = 3.14159265358979f;
// The contact rectangle's inset from the track volume's ends (0.3 m).
constexpr float kTrackInset = 6.0f;

float HeightAt(float x, float y) {
  if (!Scene::GetCurrentTerritory()) return 0.0f;
  return Scene::GetTerrainHeight(Vec3(x, y, 0.0f));
}

// A direction normalised, (1, 0) when too short.
Vec2 UnitOrX(const Vec2& v) {
  Vec2 out = v;
  if (!(out.LengthSquared() >= kTiny * kTiny)) return Vec2(1.0f, 0.0f);
  out.ScaleToLength(1.0f);
  return out;
}

// An angle brought into (-pi, pi].
float WrapAngle(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  angle = std::remainder(angle, 2.0f * kPiF);
  if (angle <= -kPiF) angle += 2.0f * kPiF;
  return angle;
}

// A bone's number parameter; false without it.
bool NumberParameter(const eBone& bone, const char* name, float& out) {
  const char* text = bone.FindParameter(eTag(name));
  if (!text) return false;
  out = std::strtof(text, nullptr);
  return true;
}

// A point of a bone's frame in the frame of the skeleton's root.
Vec3 InRootFrame(eBone& bone, eBone& root, const Vec3& local) {
  Vec3 world;
  TransformPoint(world, local, bone.GetWorldMatrix());
  Vec3 out;
  InverseTransformPoint(out, root.GetWorldMatrix(), world);
  return out;
}

bool IsPrefix(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

void CollectBones(eBone& bone, std::vector<eBone*>& out) {
  out.push_back(&bone);
  for (const tRef<eBone>& child : bone.GetChildren()) CollectBones(*child, out);
}

}  // namespace

namespace Actor {

// --- Ground fit ---------------------------------------------------------------------------------

void eChassisVehicle::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  Vec3 at = position ? *position : (owner_ ? owner_->GetPosition() : transform.T);
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) at = owner_ ? owner_->GetPosition() : transform.T;
  Vec2 heading = heading_;
  if (direction && std::isfinite(direction->x) && std::isfinite(direction->y)) {
    heading = UnitOrX(Vec2(direction->x, direction->y));
  }
  heading = UnitOrX(heading);
  FitGround(transform, at, heading);
}

void eChassisVehicle::FitGround(Mat34& transform, const Vec3& position, const Vec2& heading) const {
  const Vec2 f = heading;
  const Vec2 r(f.y, -f.x);
  ePlaneFit fit;
  fit.Reset();
  float sum = 0.0f;
  auto add = [&](float along, float side, float lift) {
    const float x = position.x + f.x * along + r.x * side;
    const float y = position.y + f.y * along + r.y * side;
    const float z = HeightAt(x, y) - lift;
    sum += z;
    // About the position: the sums stay small, and C is the height there.
    fit.Add(x - position.x, y - position.y, z);
  };
  if (supports_.size() >= 3) {
    // A support's y is in the owner's frame, whose second axis points left
    // (the frame built below): to the right it is −y.
    for (const Vec3& s : supports_) add(s.x, -s.y, s.z);
  } else {
    for (const float along : {rearOffset_, 0.0f, frontOffset_}) {
      add(along, halfWidth_, 0.0f);
      add(along, -halfWidth_, 0.0f);
    }
  }
  Vec3 up(0.0f, 0.0f, 1.0f);
  float height;
  if (fit.Solve() && std::isfinite(fit.A) && std::isfinite(fit.B) && std::isfinite(fit.C)) {
    height = fit.C;
    up = Vec3(-fit.A, -fit.B, 1.0f);
    up.ScaleToLength(1.0f);
  } else {
    // Collinear contact points: level, at their mean height.
    height = sum / static_cast<float>(std::max(fit.count, 1));
  }
  // Forward: the heading slid along the vertical into the plane, so that
  // seen from above it still points along the heading.
  Vec3 forward(f.x, f.y, -(f.x * up.x + f.y * up.y) / up.z);
  forward.ScaleToLength(1.0f);
  Vec3 left;
  left.SetCross(up, forward);
  left.ScaleToLength(1.0f);
  transform.R0 = forward;
  transform.R1 = left;
  transform.R2 = up;
  transform.T = Vec3(position.x, position.y, height);
}

// --- Motion ---------------------------------------------------------------------------------------

void eChassisVehicle::MoveTo(const Vec3& position, const Vec2& heading, float distance) {
  heading_ = UnitOrX(heading);
  if (owner_) {
    PlaceOnGround(owner_->GetTransform(), &position, nullptr);
    owner_->NotifyTransform();
  }
  if (tracks_) {
    tracks_->Trace(true);
    tracks_->Scroll(distance, distance);
  }
  ConsumeFuel();
  const Vec3 forward = owner_ ? owner_->GetWorldMatrix().R0 : Vec3(heading_.x, heading_.y, 0.0f);
  const float v = currentSpeed_ * static_cast<float>(gearSign_);
  velocity_ = Vec3(forward.x * v, forward.y * v, forward.z * v);
  RollWheels(distance);
}

void eChassisVehicle::TurnInPlace(float angle) {
  if (!std::isfinite(angle)) return;
  ConsumeFuel();
  SetStateBits(StateTurnLeft, angle > 0.0f);
  SetStateBits(StateTurnRight, angle < 0.0f);
  const float c = std::cos(-angle);
  const float s = std::sin(-angle);
  heading_ = UnitOrX(Vec2(heading_.x * c - heading_.y * s, heading_.x * s + heading_.y * c));
  currentSpeed_ = 0.0f;
  velocity_ = Vec3(0.0f, 0.0f, 0.0f);
  if (owner_) {
    const Vec3 at = owner_->GetPosition();
    PlaceOnGround(owner_->GetTransform(), &at, nullptr);
    owner_->NotifyTransform();
  }
  if (tracks_) {
    const float r = owner_ ? owner_->GetRadius() : 0.0f;
    tracks_->Scroll(-r * angle, r * angle);
  }
  RollWheelsInPlace(angle);
}

bool eChassisVehicle::TurnTowards(const Vec2& direction) {
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !(direction.LengthSquared() >= kTiny * kTiny)) return true;
  const float cross = heading_.x * direction.y - heading_.y * direction.x;
  const float dot = heading_.x * direction.x + heading_.y * direction.y;
  const float angle = WrapAngle(std::atan2(cross, dot));
  if (std::fabs(angle) <= kFacing) return true;
  const float limit = GetTurnRate() * QuantLength();
  TurnInPlace(-std::clamp(angle, -limit, limit));
  return false;
}

// --- Wheels and bones -------------------------------------------------------------------------------

void eChassisVehicle::RollWheels(float distance) {
  if (!std::isfinite(distance)) return;
  for (const eWheel& wheel : wheels_) {
    if (!wheel.bone || !(wheel.radius != 0.0f)) continue;
    float value = WrapAngle(wheel.bone->GetValue() + distance / wheel.radius);
    wheel.bone->Clamp(value);
    wheel.bone->SetValueAndInvalidate(value);
  }
}

void eChassisVehicle::RollWheelsInPlace(float angle) {
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root) return;
  for (const eWheel& wheel : wheels_) {
    if (!wheel.bone || !(wheel.radius != 0.0f)) continue;
    const Vec3 at = InRootFrame(*wheel.bone, *root, Vec3::Zero);
    const float reach = std::sqrt(at.x * at.x + at.y * at.y);
    const float side = at.y > 0.0f ? 1.0f : -1.0f;
    float value = WrapAngle(wheel.bone->GetValue() + side * reach * angle / wheel.radius);
    wheel.bone->Clamp(value);
    wheel.bone->SetValueAndInvalidate(value);
  }
}

void eChassisVehicle::BindBones() {
  wheels_.clear();
  supports_.clear();
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root || root->GetChildren().empty()) return;
  std::vector<eBone*> bones;
  CollectBones(*root, bones);
  if (eBone* basis = root->FindBone(eTag("basis"))) {
    float radius = 0.0f;
    if (NumberParameter(*basis, "wheelradius", radius)) {
      if (radius == 0.0f) Error::Report(kGeometrySource, __LINE__, "Wheel radius is zero");
      wheelRadius_ = radius * 20.0f;
    }
  }
  for (eBone* bone : bones) {
    if (bone == root) continue;
    const std::string& name = bone->GetTag().GetText();
    if (auto* revolute = dynamic_cast<eRevoluteBone*>(bone); revolute && IsPrefix(name, "wheel")) {
      float radius = wheelRadius_;
      if (NumberParameter(*bone, "radius", radius)) {
        if (radius == 0.0f) {
          Error::Raise(kGeometrySource, __LINE__,
                       eFormat("Invalid bone \"%1%\" radius in entity %2%") << name << Entity::GetDebugName(owner_));
        }
        radius *= 20.0f;
      }
      wheels_.push_back({revolute, radius});
    }
    if (bone->HasParameter(eTag("support")) || IsPrefix(name, "support")) {
      float lower = wheelRadius_;
      if (NumberParameter(*bone, "radius", lower)) lower *= 20.0f;
      Vec3 point = InRootFrame(*bone, *root, Vec3::Zero);
      point.z -= lower;
      supports_.push_back(point);
    }
  }
}

void eChassisVehicle::LockDriverPlaces() {
  eChassis::LockDriverPlaces();
  if (!owner_) return;
  const Entity::eVolume* volume = Entity::FindVolume(owner_->GetVolumeSet().Volumes(), eTag("trackleft"));
  if (!volume || !volume->description) return;
  const Entity::eVolumeGeneric& generic = volume->GetGeneric();
  if (!generic.shape) return;
  std::vector<Vec3> points;
  generic.shape->AppendOutline(generic.local, points);
  if (points.empty()) return;
  eSkeleton* root = owner_->GetSkeleton();
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (Vec3 point : points) {
    if (volume->bone && root) point = InRootFrame(*volume->bone, *root, point);
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  }
  rearOffset_ = minX + kTrackInset;
  frontOffset_ = maxX - kTrackInset;
  halfWidth_ = std::fabs((minY + maxY) / 2.0f);
}

// --- Collision tracks ---------------------------------------------------------------------------------

void eChassisVehicle::InsertCollisionTrack(const Locomotion::eCursor& cursor) {
  if (!owner_ || !cursor.GetPath()) return;
  Pather::eCollisionTrack track;
  if (!track.Init(*owner_, kOrderTrackStep, false)) return;
  Locomotion::eCursor walker = cursor;
  Vec2 point;
  if (!walker.GetPoint(point)) return;
  track.AddSample(point);
  Vec2 heading = heading_;
  float turnLeft = 0.0f;
  int32_t entry = walker.GetT() == 0.0f ? -1 : walker.GetEntry();
  const float turnStep = GetTurnRate() * static_cast<float>(kOrderTrackStep);
  const float stride = movementSpeed_ * static_cast<float>(kOrderTrackStep);
  for (int32_t step = 0; step < kOrderTrackSteps; ++step) {
    if (walker.GetTravelled() >= walker.GetTotal()) break;
    if (walker.GetEntry() != entry) {
      entry = walker.GetEntry();
      Vec2 tangent;
      if (walker.GetDirection(tangent)) {
        const float angle = std::fabs(WrapAngle(std::atan2(heading.x * tangent.y - heading.y * tangent.x,
                                                           heading.x * tangent.x + heading.y * tangent.y)));
        turnLeft = angle > kFacing ? angle : 0.0f;
        heading = tangent;
      }
    }
    if (turnLeft > 0.0f) {
      turnLeft -= turnStep;
      if (turnLeft > 0.0f) {
        track.AddSample(point);
        continue;
      }
      turnLeft = 0.0f;
    }
    walker.Advance(stride);
    walker.GetPoint(point);
    track.AddSample(point);
  }
  InsertTrack(track);
}

void eChassisVehicle::InsertStraightCollisionTrack(float speed) {
  if (!owner_ || !std::isfinite(speed) || std::fabs(speed) < kTiny) return;
  const int32_t now = Core::GetQuantControl().GetTime();
  if (now < nextTrackTime_) return;
  Pather::eCollisionTrack track;
  if (!track.Init(*owner_, kDriveTrackPeriod, true)) return;
  nextTrackTime_ = now + kDriveTrackPeriod;
  const Vec3& at = owner_->GetPosition();
  const float stride = speed * static_cast<float>(kDriveTrackPeriod);
  for (int32_t i = 0; i < kDriveTrackPoints; ++i) {
    const float d = stride * static_cast<float>(i);
    track.AddSample(Vec2(at.x + heading_.x * d, at.y + heading_.y * d));
  }
  InsertTrack(track);
}

void eChassisVehicle::InsertArcCollisionTrack(float speed, const Vec2& centre, float radius) {
  if (!owner_ || !std::isfinite(speed) || std::fabs(speed) < kTiny || !std::isfinite(radius) ||
      std::fabs(radius) < kTiny) {
    return;
  }
  const int32_t now = Core::GetQuantControl().GetTime();
  if (now < nextTrackTime_) return;
  Pather::eCollisionTrack track;
  if (!track.Init(*owner_, kDriveTrackPeriod, true)) return;
  nextTrackTime_ = now + kDriveTrackPeriod;
  const Vec3& at = owner_->GetPosition();
  const float start = std::atan2(at.y - centre.y, at.x - centre.x);
  const float stride = speed / radius * static_cast<float>(kDriveTrackPeriod);
  const float reach = std::fabs(radius);
  for (int32_t i = 0; i < kDriveTrackPoints; ++i) {
    const float angle = start + stride * static_cast<float>(i);
    track.AddSample(Vec2(centre.x + reach * std::cos(angle), centre.y + reach * std::sin(angle)));
  }
  InsertTrack(track);
}

}  // namespace Actor
