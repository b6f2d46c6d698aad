/*
 * Drives wheeled vehicles as a two-pivot model: one steer angle and the distance between the
 * pivots give a turning circle of radius wheelbase / tan(steer). BindBones takes that geometry and
 * the steering bones from the owner's skeleton, and copied or earlier values stand where bones are
 * lacking. OrderMove follows a path with a cursor while DriveTick obeys the command bits; both
 * share the steer angle, speed and gear sign and finish in MoveTo. CrashDriveStep steers by
 * writing the command bits that DriveTick reads, and can end in KnockOver, which needs the owner's
 * body simulator to be running already.
 */
#include "chassis/chassis_wheel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/car_path_builder.h"
#include "chassis/chassis_registry.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_simulator.h"
#include "geometry/rigid_body.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/two_point_candidates.h"
#include "scene/terrain/territory.h"

namespace {

using Actor::eChassis;
using Actor::eChassisWheel;

constexpr const char* kWheelSource = "eChassisWheel";
constexpr float kWheelLeast = 0.00001f;
constexpr float kWheelPi = 3.14159265358979f;
// The option of StartSimulation that keeps the controls.
constexpr uint32_t kKeepControls = 1u;
// The knock-over's impulse point: 5 units up and 5 back.
constexpr float kKnockLift = 5.0f;
constexpr float kKnockBack = 5.0f;

// Constructing this object during static initialisation is what makes the kind available under the
// name "wheel"; the lambda builds a fresh chassis for each call.
const Actor::eChassisRegistration g_wheelChassis("wheel", [] {
  return tRef<eChassis>(new eChassisWheel(), kAdoptRef);
});

// Speeds and steer rates are multiplied by this step, so they are amounts per unit of quant time,
// not per quant.
float WheelQuant() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }

// A 2D vector turned counter-clockwise by the angle.
Vec2 WheelRotated(const Vec2& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// The sign of a value, 0 within +-0.00001.
float WheelSign(float value) {
  if (value > kWheelLeast) return 1.0f;
  if (value < -kWheelLeast) return -1.0f;
  return 0.0f;
}

float Distance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The prefix must be given in lower case, since only the text is lowered. The length test comes
// before the character is read, so a text shorter than the prefix fails without reading past its
// end.
bool BeginsWith(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The bone that bears a component: the first whose "id" is the
// component's name, else the bone of that name.
eBone* ComponentBone(eBone& bone, const eTag& name) {
  const char* id = bone.FindParameter(eTag("id"));
  if ((id && eTag(id) == name) || bone.GetTag() == name) return &bone;
  for (const tRef<eBone>& child : bone.GetChildren()) {
    if (eBone* found = ComponentBone(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

namespace Actor {

eChassisWheel::eChassisWheel() {
  // The base constructor has already set kindFlags_, so only these two bits change. Derived
  // chassis such as the water one pass through here too and start out as wheeled.
  kindFlags_ = static_cast<uint8_t>((kindFlags_ | KindWheeled) & ~KindTracked);
}

eChassisWheel::~eChassisWheel() = default;

eChassisWheel* eChassisWheel::From(eResource* resource) { return dynamic_cast<eChassisWheel*>(resource); }
const eChassisWheel* eChassisWheel::From(const eResource* resource) {
  return dynamic_cast<const eChassisWheel*>(resource);
}

tRef<eChassis> eChassisWheel::CreateNew() const { return tRef<eChassis>(new eChassisWheel(), kAdoptRef); }

eResource* eChassisWheel::CopyFrom(const eResource& source, uint32_t flags) {
  eChassisVehicle::CopyFrom(source, flags);
  const eChassisWheel* other = From(&source);
  // A source of another kind gives only what the vehicle base copies. Copying onto itself stops
  // here, which also keeps the current steer angle from being reset below.
  if (!other || other == this) return this;
  steerMax_ = other->steerMax_;
  steerOnRate_ = other->steerOnRate_;
  steerOffRate_ = other->steerOffRate_;
  wheelbase_ = other->wheelbase_;
  splineRadius_ = other->splineRadius_;
  mainPivotOffset_ = other->mainPivotOffset_;
  otherPivotOffset_ = other->otherPivotOffset_;
  // The steer angle is running state, not a setting, so a copy starts with its wheels straight.
  steerAngle_ = 0.0f;
  return this;
}

void eChassisWheel::Read(int32_t phase, eSDLReader& reader) {
  // The base must read first, because it fills the turn speed that is taken over below.
  eChassisVehicle::Read(phase, reader);
  // The steer angle is saved as the current turn speed.
  if (phase == PhaseBlock) steerAngle_ = currentTurnSpeed_;
}

void eChassisWheel::SetLocomotion(const eLocomotionParams& params) {
  // The steering limit is not among these parameters; it comes from the "basis" bone in BindBones.
  eChassisVehicle::SetLocomotion(params);
  steerOnRate_ = params.steerOn;
  steerOffRate_ = params.steerOff;
  splineRadius_ = params.splineRadius;
}

// --- Bones -------------------------------------------------------------------------------------

void eChassisWheel::BindBones() {
  eChassisVehicle::BindBones();
  // The list holds plain pointers into the skeleton. It is emptied before the early return, so a
  // chassis without a usable skeleton keeps no bones from an earlier binding.
  steerBones_.clear();
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root || root->GetChildren().empty()) return;
  const std::string name = Entity::GetDebugName(owner_);
  eBone* front = root->FindBone(eTag("pivot_front"));
  eBone* back = root->FindBone(eTag("pivot_back"));
  if (front && back) {
    const Vec3 at = root->GetWorldMatrix().T;
    const Vec3 frontAt = front->GetWorldMatrix().T;
    const Vec3 backAt = back->GetWorldMatrix().T;
    const float wheelbase = Distance(frontAt, backAt);
    if (wheelbase < kLeastWheelbase) {
      // R = wheelbase / tan(steer) must never be 0.
      Error::WarningFmt(kWheelSource, __LINE__, eFormat("\"pivot_front\" and \"pivot_back\" coincide in %1%") << name);
    } else {
      wheelbase_ = wheelbase;
      // Pivot offsets are signed along the heading, positive in front of the owner's position.
      // With the front pivot 40 units ahead and the back one 30 behind, a "main" front gives a
      // main offset of 40 and an other offset of -30; without the mark the back is main, giving
      // -30 and 40.
      if (front->HasParameter(eTag("main"))) {
        mainPivotOffset_ = Distance(frontAt, at);
        otherPivotOffset_ = -Distance(backAt, at);
      } else {
        mainPivotOffset_ = -Distance(backAt, at);
        otherPivotOffset_ = Distance(frontAt, at);
      }
    }
  } else {
    std::string missing;
    for (const auto& [bone, label] : {std::pair<eBone*, const char*>{front, "pivot_front"}, {back, "pivot_back"}}) {
      if (bone) continue;
      if (!missing.empty()) missing += " & ";
      missing += std::string("\"") + label + "\"";
    }
    Error::WarningFmt(kWheelSource, __LINE__, eFormat("no %1% bones in %2%") << missing << name);
  }
  if (eBone* basis = root->FindBone(eTag("basis"))) {
    if (const char* text = basis->FindParameter(eTag("steerMax"))) {
      // The bone gives degrees, the code works in radians. Text that is not a number reads as 0,
      // which holds DriveTick's steering at straight ahead.
      steerMax_ = std::strtof(text, nullptr) * kWheelPi / 180.0f;
    }
  } else {
    Error::WarningFmt(kWheelSource, __LINE__, eFormat("no `basis' bone in %1%") << name);
  }
  std::vector<eBone*> bones;
  root->CollectByPrefix("steer", bones);
  for (eBone* bone : bones) {
    // Bones that match the prefix but are not revolute are passed over, as only a revolute bone
    // can take an angle.
    if (auto* revolute = dynamic_cast<eRevoluteBone*>(bone)) steerBones_.push_back(revolute);
  }
}

// Only poses the bones; callers store steerAngle_ themselves. A non-finite angle leaves the pose
// as it was.
void eChassisWheel::SetSteerAngle(float angle) {
  if (!std::isfinite(angle)) return;
  for (eRevoluteBone* bone : steerBones_) {
    // Each bone clamps its own copy, so a narrow limit on one does not reduce the angle given to
    // the next.
    float value = angle;
    bone->Clamp(value);
    bone->SetValueAndInvalidate(value);
  }
}

// --- Paths -----------------------------------------------------------------------------------------

float eChassisWheel::PathCost(const Locomotion::ePathMetrics& metrics) const {
  // A negative cost marks a candidate that a car cannot drive, because it cannot turn on the spot
  // (see OrderRotate).
  if (metrics.turning > 0.0f) return -1.0f;
  // Reversing 20 units and driving 100 forward with one change of direction costs 0.05 x (5 + 15)
  // + 1 = 2. One change weighs as much as about 133 units forward, so short paths with many
  // changes lose to longer smooth ones.
  return 0.05f * (0.25f * metrics.reverseLength + 0.15f * metrics.forwardLength) +
         static_cast<float>(metrics.directionChanges);
}

void eChassisWheel::CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) {
  const std::vector<Vec2> route = RouteFromStart(points);
  // With fewer than two points there is nowhere to drive, and the path is left untouched.
  if (route.size() < 2 || !owner_) return;
  if (route.size() == 2) {
    const Vec3& at = owner_->GetPosition();
    std::vector<Locomotion::ePath> candidates;
    Locomotion::BuildTwoPointCandidates(Vec2(at.x, at.y), route[1], heading_, turnRadius_, candidates);
    (void)ChooseCandidatePath(path, candidates, heading_, flag);
    return;
  }
  eCarPathBuilder builder;
  builder.Init(path, route, *owner_, heading_, turnRadius_, splineRadius_);
  builder.Build(wheelbase_ / 2.0f, !HasFlag(FlagDisableForward), !HasFlag(FlagDisableBackward));
}

int32_t eChassisWheel::OrderRotate(Order::eOrder&, int32_t) { return ResultCannot; }

// --- Path following ----------------------------------------------------------------------------------

int32_t eChassisWheel::OrderMove(Order::eOrder&, int32_t request) {
  if (request == RequestStop) return ResultCannot;
  eMovePath* moving = GetMovePath();
  if (!moving || moving->path.IsEmpty() || !owner_) return ResultDone;
  Locomotion::eCursor& cursor = moving->cursor;
  // A cursor bound to another path is started anew; one already on this path keeps its progress
  // between quants.
  if (cursor.GetPath() != &moving->path) cursor.Init(&moving->path);
  const int32_t check = CheckTaskStep(cursor, request);
  if (check != ResultDriveOn) return check;
  const Locomotion::eTask& task = moving->path[cursor.GetEntry()];
  const float distanceLeft = task.GetStopDistance() - cursor.GetTravelled();
  Vec2 tangent = heading_;
  (void)cursor.GetDirection(tangent);
  if (request == RequestBlocked) {
    // A blocked vehicle that has already stopped just waits. One still rolling is given a
    // remaining distance of 0 instead of the real one.
    if (currentSpeed_ == 0.0f) return ResultRunning;
    UpdateSpeedOnTask(0.0f);
  } else {
    UpdateSpeedOnTask(distanceLeft);
  }
  if (UpdateBlockedTimer()) return ResultCannot;
  const float gear = static_cast<float>(gearSign_);
  if (gear * currentSpeed_ < 0.0f) {
    // Reversing: the steering is read where the main pivot is on the path.
    Locomotion::eCursor pivot = cursor;
    // Works on a copy, so the vehicle's own progress stays put. In reverse the heading points
    // against the travel, so a pivot 40 units ahead of the vehicle lies 40 units back along the
    // path.
    pivot.Advance(-mainPivotOffset_);
    (void)pivot.GetDirection(tangent);
  }
  const Mat34& world = owner_->GetWorldMatrix();
  // Rounding can take the dot product of two unit vectors just past 1, where acos gives NaN, hence
  // the clamp. The angle has no sign; the side axis supplies it below.
  const float alpha = std::acos(std::clamp(tangent.x * heading_.x + tangent.y * heading_.y, -1.0f, 1.0f));
  const float side = WheelSign((tangent.x * world.R1.x + tangent.y * world.R1.y) * gear * currentSpeed_);
  // Steers harder than the heading error to close it sooner: an error of 10 degrees gives atan(2 x
  // 0.176), about 19.4 degrees. The side is 0 when the vehicle stands still, which straightens the
  // wheels.
  const float steer = std::atan(2.0f * std::tan(alpha)) * side;
  steerAngle_ = steer;
  SetSteerAngle(steer);
  const float q = WheelQuant();
  float yaw = 0.0f;
  if (std::fabs(steer) >= kWheelLeast) yaw = gear * currentSpeed_ / (wheelbase_ / std::tan(steer)) * q;
  const Vec2 heading = WheelRotated(heading_, yaw);
  const float f = std::clamp(world.R0.z, -1.0f, 1.0f);
  // The path is flat, so only the horizontal share of the speed counts: a forward axis with z =
  // 0.6 advances 0.8 of the full distance.
  float step = q * currentSpeed_ * std::sqrt(1.0f - f * f);
  // Rolling backward at the very start would leave the path, so the vehicle is held there with its
  // brakes on.
  if (cursor.GetEntry() == 0 && cursor.GetT() == 0.0f && step < 0.0f) {
    step = 0.0f;
    currentSpeed_ = 0.0f;
    SetStateBits(StateBraking, true);
  }
  // A blocked push holds the cursor in place, yet MoveTo below still receives the unblocked
  // distance.
  cursor.Advance(HasFlag(FlagPushBlocked) ? 0.0f : step);
  Vec2 point;
  if (!cursor.GetPoint(point)) return ResultCannot;
  if (cursor.AtStop()) currentSpeed_ = 0.0f;
  const Vec3 position(point.x, point.y, owner_->GetPosition().z);
  MoveTo(position, heading, gear * step);
  const Locomotion::ePath& path = moving->path;
  if (cursor.GetEntry() >= path.GetCount() - 1 && cursor.GetT() >= 1.0f) return ResultDone;
  return ResultRunning;
}

// --- Direct driving -----------------------------------------------------------------------------------

void eChassisWheel::DriveTick() {
  if (CheckSlopePhysics() || IsOwnerSimulated()) return;
  const bool control = CanMove() || IsCrashDriving();
  const bool forward = (commands_ & CommandForward) != 0;
  const bool backward = (commands_ & CommandBackward) != 0;
  const bool left = (commands_ & CommandLeft) != 0;
  const bool right = (commands_ & CommandRight) != 0;
  // Opposite keys cancel each other, for the throttle as for the steering.
  const bool throttle = control && forward != backward;
  const bool steering = control && left != right;
  const float q = WheelQuant();

  // Steering: back toward straight ahead at the SteerOff rate unless the
  // key steers further the same way, then on at the SteerOn rate.
  const float rate = steering ? (left ? -1.0f : 1.0f) * steerOnRate_ : 0.0f;
  float angle = steerAngle_;
  // The product is also 0 with no key held. With 0.04 off and 0.03 on per quant, an angle of 0.10
  // goes to 0.13 under the same key, to 0.06 with no key and to 0.03 under the opposite one. A
  // remainder no larger than the off step becomes exactly 0 and cannot swing past it.
  if (rate * angle <= 0.0f) {
    const float back = steerOffRate_ * q;
    angle = std::fabs(angle) <= back ? 0.0f : angle - std::copysign(back, angle);
  }
  angle = std::clamp(angle + rate * q, -steerMax_, steerMax_);
  currentTurnSpeed_ = angle;
  if (angle != steerAngle_) {
    steerAngle_ = angle;
    SetSteerAngle(angle);
  }

  // Without throttle the step still runs while there is speed, so the vehicle coasts down. The
  // step may bring the speed to 0, hence the second test.
  if (throttle || currentSpeed_ != 0.0f) {
    DriveSpeedStep(throttle);
    if (currentSpeed_ != 0.0f && owner_) {
      SetStateBits(StateMoving, true);
      const float v = currentSpeed_ * static_cast<float>(gearSign_);
      const float d = v * q;
      const float step = HasFlag(FlagPushBlocked) ? 0.0f : d;
      const Vec3 old = owner_->GetPosition();
      Vec3 position = old;
      Vec2 heading = heading_;
      // Near straight ahead the radius grows without bound, so the move is a plain line along the
      // forward axis.
      if (std::fabs(steerAngle_) < kStraightSteer) {
        const Vec3& forwardAxis = owner_->GetWorldMatrix().R0;
        position.x += forwardAxis.x * step;
        position.y += forwardAxis.y * step;
        InsertStraightCollisionTrack(v);
      } else {
        const float radius = wheelbase_ / std::tan(steerAngle_);
        const float yaw = step / radius;
        const Vec2 pivot(old.x + mainPivotOffset_ * heading_.x, old.y + mainPivotOffset_ * heading_.y);
        // The circle's centre lies abreast of the main pivot, and the sign of the radius picks the
        // side. Heading (1, 0) from the origin, main offset -30, wheelbase 60 and a steer of 45
        // degrees give radius 60 and centre (-30, 60); a step of 6 turns 0.1 radians and ends near
        // (5.8, 3.3).
        const Vec2 centre(pivot.x - radius * heading_.y, pivot.y + radius * heading_.x);
        const Vec2 turned = WheelRotated(Vec2(old.x - centre.x, old.y - centre.y), yaw);
        position.x = centre.x + turned.x;
        position.y = centre.y + turned.y;
        heading = WheelRotated(heading_, yaw);
        InsertArcCollisionTrack(v, centre, radius);
      }
      (void)ClampToBounds(position, old);
      MoveTo(position, heading, d);
      // Returning here keeps the collision track just inserted; a quant without movement falls
      // through and removes the old one.
      return;
    }
  }
  if (HasFlag(FlagTrackInserted)) RemoveCollisionTrack();
}

// --- Crash driving -------------------------------------------------------------------------------------

void eChassisWheel::CrashDriveStep() {
  if (std::fabs(currentSpeed_) <= 0.9f * modeSpeeds_[MovementSlow]) {
    crashWord_ &= ~CrashActive;
    return;
  }
  // "crashDrive" is raised by the vehicle's Tick as the crash starts.
  const int32_t p = GetCrashPeriod();
  const int32_t t = GetCrashTime();
  // After two periods the throttle and the chosen side are no longer renewed here, so the last
  // choice keeps steering.
  if (t < 2 * p) {
    // The key of the direction the vehicle moves in.
    const bool ahead = currentSpeed_ * static_cast<float>(gearSign_ == 0 ? 1 : gearSign_) >= 0.0f;
    commands_ = (commands_ & ~(CommandForward | CommandBackward)) | (ahead ? CommandForward : CommandBackward);
    if (t > p) {
      // The period is above 0 here, since p < t < 2p. The square root makes the first swing the
      // shorter: with p = 1000 the sine is negative only after t = 1250, so the vehicle steers
      // right until then and left up to 2000, or the other way round with CrashChoice3 set.
      const double phase = std::sqrt(static_cast<double>(t - p) / static_cast<double>(p));
      bool turn = std::sin(2.0 * 3.14159265358979323846 * phase) < 0.0;
      if (crashWord_ & CrashChoice3) turn = !turn;
      crashWord_ &= ~(CrashChoiceMask & ~CrashChoice3);
      crashWord_ |= turn ? (1u << 1) : (1u << 2);
    }
  }
  commands_ &= ~(CommandLeft | CommandRight);
  if (crashWord_ & (1u << 1)) commands_ |= CommandLeft;
  if (crashWord_ & (1u << 2)) commands_ |= CommandRight;
  // A fast vehicle steered hard (or broken) for long enough: the keys go,
  // and a motorcycle is thrown over. Steer max, not the turn rate, is the
  // measure of a hard steer.
  const bool hard = IsBroken() || std::fabs(steerAngle_) > steerMax_ / 2.0f;
  if (t > p && currentSpeed_ > modeSpeeds_[MovementNormal] && hard) {
    SetCrashTimer2(GetCrashTimer2() + static_cast<int32_t>(WheelQuant()));
    if (GetCrashTimer2() > kKnockOverDelay) {
      commands_ &= ~(CommandForward | CommandBackward);
      // StartSimulation stands last because it has an effect: an owner without the "moto" tag must
      // not be put into physics by this test.
      if (owner_ && owner_->GetTags().Contains(eTag("moto")) &&
          owner_->StartSimulation(kKeepControls, "crash driver")) {
        KnockOver();
      }
    }
  } else {
    SetCrashTimer2(0);
  }
}

void eChassisWheel::KnockOver() {
  eBodySimulator* simulator = owner_->GetSimulator();
  if (!simulator) return;
  eRigidBody& body = simulator->GetBody();
  const float roll =
      steerMax_ > 0.0f ? std::clamp(-kKnockOverRoll * steerAngle_ / steerMax_, -kKnockOverRoll, kKnockOverRoll) : 0.0f;
  const float mass = owner_->GetMass();
  const float momentum = mass * currentSpeed_;
  const Vec2 along = WheelRotated(heading_, roll);
  const Vec3 impulse(along.x * momentum, along.y * momentum, 0.0f);
  const Vec3 centre = body.GetPosition();
  if (!IsBroken()) {
    // Pushing above and behind the centre gives the body spin as well as speed, which tips it
    // over.
    body.AddImpulseAtPoint(impulse, Vec3(centre.x - kKnockBack * heading_.x, centre.y - kKnockBack * heading_.y,
                                         centre.z + kKnockLift));
    return;
  }
  body.AddImpulseAtPoint(impulse, centre);
  // Against the heading under the first working wheel.
  eSkeleton* skeleton = owner_->GetSkeleton();
  for (const eComponent& component : owner_->GetComponents()) {
    if (component.IsBroken() || !BeginsWith(component.GetName().GetText(), "wheel")) continue;
    // The owner's position stands in when no bone bears the wheel. The height is then taken from
    // the terrain, so that the push acts at ground level.
    Vec3 under = owner_->GetPosition();
    if (eBone* bone = skeleton ? ComponentBone(*skeleton, component.GetName()) : nullptr) under = bone->GetWorldMatrix().T;
    if (Scene::GetCurrentTerritory()) under.z = Scene::GetTerrainHeight(under);
    // Half the forward impulse is taken back at the ground: a mass of 200 at speed 3 gets 600
    // through the centre and 300 backward under the wheel, which trips it.
    const float half = 0.5f * momentum;
    body.AddImpulseAtPoint(Vec3(-heading_.x * half, -heading_.y * half, 0.0f), under);
    // One wheel is enough; without this each further working wheel would take off another half.
    break;
  }
}

}  // namespace Actor
