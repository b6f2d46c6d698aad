/*
 * Moves an aircraft by computed poses rather than by physics. Orders or manual commands give a
 * speed and a heading, and MoveTo passes them to FlightStep, which holds the target altitude in
 * the air or follows the terrain otherwise and stores a transform for PlaceOnGround to hand out.
 * Tick rolls the aircraft toward its filtered bank and runs the pending take-off or landing check,
 * so a new target altitude changes the mode at the next Tick. A moving aircraft that runs out of
 * fuel or cannot be operated is handed to the body simulator, which calls back StepFlight for the
 * remaining forces.
 */
#include "chassis/chassis_air.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/air_body_simulator.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_registry.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat3.h"
#include "math/rotation.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "script/tagged_flags.h"

namespace {

using Actor::eChassis;
using Actor::eChassisAirborne;

constexpr const char* kAirSource = "eChassisAirborne";
// The shared threshold below which lengths, speeds and angles count as zero.
constexpr float kAirLeast = 0.00001f;
constexpr float kAirPi = 3.14159265358979f;
constexpr float kAirMetres = 20.0f;
constexpr float kAirDegrees = kAirPi / 180.0f;
// Degrees per second to radians per millisecond: 180 degrees times 1000 ms gives the divisor.
constexpr float kAirDegreesPerSecond = kAirPi / 180000.0f;
constexpr float kAirMetresPerSecond = 0.02f;
constexpr float kAirMetresPerSecond2 = 0.00002f;
// Stands for "no bound": joint limits beyond it count as absent, and a straight path gets it as
// its turn radius. Being finite, it can be divided by without special cases.
constexpr float kAirNone = 1e38f;

// Read tells this chassis' keywords from the base's by the range from kSideSlopeSpeed to kTurn, so
// the values must stay contiguous and a new one must fall inside the tested range.
enum eAirKeyword : int32_t {
  kSideSlopeSpeed = 895,
  kMaxSideSlope = 896,
  kMaxElevationSpeed = 897,
  kElevationAcceleration = 898,
  kIgnitionTime = 899,
  kOnAirTurnRadius = 900,
  kAirborneMode = 901,
  kZSpeed = 902,
  kAltitude = 903,
  kSlope = 904,
  kTurn = 905,
};

eSDLKeyword* g_airKeywords = nullptr;
const eSDLKeyword g_akSideSlopeSpeed(g_airKeywords, "sideSlopeSpeed", kSideSlopeSpeed);
const eSDLKeyword g_akMaxSideSlope(g_airKeywords, "maxSideSlope", kMaxSideSlope);
const eSDLKeyword g_akMaxElevationSpeed(g_airKeywords, "maxElevationSpeed", kMaxElevationSpeed);
const eSDLKeyword g_akElevationAcceleration(g_airKeywords, "elevationAcceleration", kElevationAcceleration);
const eSDLKeyword g_akIgnitionTime(g_airKeywords, "ignitionTime", kIgnitionTime);
const eSDLKeyword g_akOnAirTurnRadius(g_airKeywords, "onAirTurnRadius", kOnAirTurnRadius);
const eSDLKeyword g_akAirborneMode(g_airKeywords, "AirborneMode", kAirborneMode);
const eSDLKeyword g_akZSpeed(g_airKeywords, "ZSpeed", kZSpeed);
const eSDLKeyword g_akAltitude(g_airKeywords, "Altitude", kAltitude);
const eSDLKeyword g_akSlope(g_airKeywords, "Slope", kSlope);
const eSDLKeyword g_akTurn(g_airKeywords, "Turn", kTurn);

// In metres, like altitude_: the default 50 is 1000 world units. It caps the target only under
// direct control.
Core::eConsoleVariable g_maxAirborneAltitude("g_maxAirborneAltitude", 50.0f);

const Actor::eChassisRegistration g_airborneChassis("airborne", [] {
  return tRef<eChassis>(new eChassisAirborne(), kAdoptRef);
});

float AirQuant() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }
int32_t AirNow() { return Core::GetQuantControl().GetTime(); }

// Values within kAirLeast of zero give 0, so rounding noise does not pick a side.
float AirSign(float value) {
  if (value > kAirLeast) return 1.0f;
  if (value < -kAirLeast) return -1.0f;
  return 0.0f;
}

// A value moved toward 0 by the step, 0 when closer.
float TowardZero(float value, float step) {
  if (value > step) return value - step;
  if (value < -step) return value + step;
  return 0.0f;
}

// A saved float as it stands in the file: a number past the float range
// comes back as an infinity for the caller to refuse, where GetFloat would
// end the load.
float AirSavedFloat(eSDLReader& reader) {
  const eSDLToken& token = reader.Next();
  // Anything but a number is put back and left to GetFloat, so a wrong token is handled as in any
  // other float read.
  if (token.kind != eSDLToken::Int && token.kind != eSDLToken::Float) {
    reader.PutBack();
    return reader.GetFloat();
  }
  return token.floatValue;
}

// The description's rates: positive, or not negative.
float AirPositive(float value, const char* key, int line) {
  // The negated comparison also refuses a NaN, which a plain "value <= 0" would let through.
  if (!(value > 0.0f)) Error::Raise(kAirSource, line, eFormat("airborne: %1% must be positive") << key);
  return value;
}

float AirNotNegative(float value, const char* key, int line) {
  if (!(value >= 0.0f)) Error::Raise(kAirSource, line, eFormat("airborne: %1% must not be negative") << key);
  return value;
}

// The fallback is returned as given, so callers that need a unit vector must pass one. It is used
// for zero, NaN and infinite lengths.
Vec3 AirNormalised(const Vec3& v, const Vec3& fallback) {
  const float length = v.Length();
  if (!(length >= kAirLeast) || !std::isfinite(length)) return fallback;
  return Vec3(v.x / length, v.y / length, v.z / length);
}

Vec3 AirCross(const Vec3& a, const Vec3& b) {
  Vec3 out;
  out.SetCross(a, b);
  return out;
}

float AirDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A point of a bone's frame in the frame of the skeleton's root.
Vec3 AirInRootFrame(eBone& bone, eBone& root) {
  Vec3 out;
  // The translation of the bone's world matrix is its world position; taking it through the
  // inverse of the root's matrix removes the actor's own pose.
  InverseTransformPoint(out, root.GetWorldMatrix(), bone.GetWorldMatrix().T);
  return out;
}

bool SameSupport(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= kAirLeast && std::fabs(a.y - b.y) <= kAirLeast && std::fabs(a.z - b.z) <= kAirLeast;
}

// Replaces the list, so binding the bones again leaves no stale pointers. Bones with the prefix
// that are not revolute are passed over.
void CollectRevolute(eBone& root, const char* prefix, std::vector<eRevoluteBone*>& out) {
  out.clear();
  std::vector<eBone*> bones;
  root.CollectByPrefix(prefix, bones);
  for (eBone* bone : bones) {
    if (auto* revolute = dynamic_cast<eRevoluteBone*>(bone)) out.push_back(revolute);
  }
}

// Appends without clearing, unlike CollectRevolute; BindBones empties the lists itself before it
// collects.
void CollectSupports(eBone& under, eBone& root, std::vector<Vec3>& out) {
  std::vector<eBone*> bones;
  under.CollectByPrefix("support", bones);
  for (eBone* bone : bones) out.push_back(AirInRootFrame(*bone, root));
}

// A control surface takes the value through its setter, limited to its
// own range.
void SetSurface(eRevoluteBone* bone, float value) {
  // A NaN or an infinity is dropped and the surface keeps its last angle.
  if (!std::isfinite(value)) return;
  bone->Clamp(value);
  bone->SetValueAndInvalidate(value);
}

// Half the span of a surface's limits: how far it swings either way (1 rad
// for a surface without limits).
float SurfaceRange(const eRevoluteBone& bone) {
  const eRangeLimits limits = bone.GetLimits();
  if (!(limits.lower > -kAirNone) || !(limits.upper < kAirNone)) return 1.0f;
  // Limits of -0.3 and 0.5 give 0.4.
  return (limits.upper - limits.lower) * 0.5f;
}

void WriteFloatItem(eSDLWriter& writer, int32_t keyword, float value) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteFloat(value);
  writer << eSDLWriter::EndBlock;
}

}  // namespace

namespace Actor {

float GetMaxAirborneAltitude() { return g_maxAirborneAltitude.GetFloat(); }

eChassisAirborne::eChassisAirborne() = default;
eChassisAirborne::~eChassisAirborne() = default;

eChassisAirborne* eChassisAirborne::From(eResource* resource) { return dynamic_cast<eChassisAirborne*>(resource); }
const eChassisAirborne* eChassisAirborne::From(const eResource* resource) {
  return dynamic_cast<const eChassisAirborne*>(resource);
}

tRef<eChassis> eChassisAirborne::CreateNew() const { return tRef<eChassis>(new eChassisAirborne(), kAdoptRef); }

eResource* eChassisAirborne::CopyFrom(const eResource& source, uint32_t flags) {
  eChassisWheel::CopyFrom(source, flags);
  // A source of another chassis kind contributes just the wheeled part copied above.
  const eChassisAirborne* other = From(&source);
  if (!other || other == this) return this;
  mode_ = other->mode_;
  bankFilter_ = other->bankFilter_;
  slope_ = other->slope_;
  bankRateLimit_ = other->bankRateLimit_;
  bankLimit_ = other->bankLimit_;
  params_ = other->params_;
  altitude_ = other->altitude_;
  landing_ = other->landing_;
  checkPending_ = other->checkPending_;
  return this;
}

// --- Reading and writing ---------------------------------------------------------------------------

void eChassisAirborne::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eChassisWheel::Read(phase, reader);
    return;
  }
  // The airborne keywords have to be on the reader while the token is looked up. If it turns out
  // not to be one of them, it is put back and the list popped before the base reads, so the base
  // sees the same token under its own keywords.
  reader.PushKeywordList(g_airKeywords);
  int32_t keyword = 0;
  if (reader.Peek(eSDLToken::Keyword)) keyword = reader.GetKeywordId();
  if (keyword < kSideSlopeSpeed || keyword > kTurn) {
    if (keyword != 0) reader.PutBack();
    reader.PopKeywordList();
    eChassisWheel::Read(phase, reader);
    return;
  }
  ReadAirItem(keyword, reader);
  reader.PopKeywordList();
}

void eChassisAirborne::ReadAirItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kSideSlopeSpeed: {
      const float rate = AirNotNegative(reader.GetFloat(), "sideSlopeSpeed", __LINE__) * kAirDegreesPerSecond;
      // The same rate is kept twice: bankRateLimit_ limits how fast Tick rolls the body, and
      // params_.bankRate sets how fast SteerTurnSpeed builds up a turn.
      bankRateLimit_ = rate;
      params_.bankRate = rate;
      break;
    }
    case kMaxSideSlope: {
      const float bank = AirNotNegative(reader.GetFloat(), "maxSideSlope", __LINE__) * kAirDegrees;
      bankLimit_ = bank;
      // 0 flies level and keeps the 45 degrees the turn's acceleration is
      // figured with, so that it never divides by 0.
      if (bank > 0.0f) params_.maxBank = bank;
      break;
    }
    case kMaxElevationSpeed:
      // FlightStep divides by this speed and by the acceleration below, which is why zero is
      // refused for both. 5 m/s becomes 0.1 units per ms.
      params_.maxElevationSpeed =
          AirPositive(reader.GetFloat(), "maxElevationSpeed", __LINE__) * kAirMetresPerSecond;
      break;
    case kElevationAcceleration:
      params_.elevationAcceleration =
          AirPositive(reader.GetFloat(), "elevationAcceleration", __LINE__) * kAirMetresPerSecond2;
      break;
    case kIgnitionTime:
    case kOnAirTurnRadius:
    case kTurn:
      // Keywords without a meaning: a value given them is read and dropped.
      if (reader.Peek(eSDLToken::Number)) (void)reader.GetFloat();
      break;
    case kAirborneMode: {
      const int32_t mode = reader.GetInt();
      // The mode comes from a save, so it is checked against the known modes before it is stored;
      // an unknown value leaves a warning and a chassis on the ground.
      if (mode >= ModeGround && mode <= ModeLanding) {
        mode_ = mode;
      } else {
        const std::string where = owner_ ? Entity::GetDebugName(owner_) : "chassis \"" + kind_.GetText() + "\"";
        Error::WarningFmt(kAirSource, __LINE__, eFormat("%1%: saved AirborneMode %2% out of range") << where << mode);
        mode_ = ModeGround;
      }
      landing_ = false;
      break;
    }
    case kZSpeed: {
      const float value = AirSavedFloat(reader);
      // A value that is not finite is reported and the field keeps what it had; stored, it would
      // spread through the height and the transform at the next flight step.
      if (std::isfinite(value)) {
        zSpeed_ = value;
      } else {
        WarnNotANumber("ZSpeed");
      }
      break;
    }
    case kAltitude: {
      const float value = AirSavedFloat(reader);
      if (std::isfinite(value)) {
        altitude_ = value;
      } else {
        WarnNotANumber("Altitude");
      }
      break;
    }
    case kSlope: {
      const float value = AirSavedFloat(reader);
      if (std::isfinite(value)) {
        slope_ = value;
      } else {
        WarnNotANumber("Slope");
      }
      break;
    }
    default:
      Error::Report(kAirSource, __LINE__, "unexpected token");
  }
}

void eChassisAirborne::WarnNotANumber(const char* what) const {
  const std::string where = owner_ ? Entity::GetDebugName(owner_) : "chassis \"" + kind_.GetText() + "\"";
  Error::WarningFmt(kAirSource, __LINE__, eFormat("%1%: %2% is not a number") << where << what);
}

void eChassisAirborne::Write(eSDLWriter& writer, const eChassis& reference) const {
  eChassisWheel::Write(writer, reference);
  writer.PushKeywordList(g_airKeywords);
  // Values at their defaults are left out, so an item missing from a save means ground mode or
  // zero.
  if (mode_ != ModeGround) {
    writer.OpenBlock(kAirborneMode);
    writer.Stream().WriteInt(mode_);
    writer << eSDLWriter::EndBlock;
  }
  if (std::fabs(zSpeed_) >= kAirLeast) WriteFloatItem(writer, kZSpeed, zSpeed_);
  if (mode_ == ModeLanding) {
    // A landing aircraft goes on from where it is.
    const float height = owner_ ? owner_->GetPosition().z * 0.05f : altitude_;
    WriteFloatItem(writer, kAltitude, height);
  } else if (std::fabs(altitude_) >= kAirLeast) {
    WriteFloatItem(writer, kAltitude, altitude_);
  }
  if (std::fabs(slope_) >= kAirLeast) WriteFloatItem(writer, kSlope, slope_);
  writer.PopKeywordList();
}

// --- The base's operations ------------------------------------------------------------------------

void eChassisAirborne::NotifyOwner() {
  // Relies on the broken flag being set before the call, as eAirborneSimulator::OnSimulation does.
  if (IsBroken()) ClearAltitude();
  eChassisWheel::NotifyOwner();
}

void eChassisAirborne::ResetVelocity(bool keep) {
  if (keep) ClearAltitude();
  eChassisWheel::ResetVelocity(keep);
}

// Called by eAirborneSimulator::Advance before the base steps the body. The intact bits are those
// of the last component check made in Tick, so a part lost since then still pulls until the next
// check.
void eChassisAirborne::StepFlight() {
  if (!owner_) return;
  eBodySimulator* simulator = owner_->GetSimulator();
  if (!simulator) return;
  AddFallingForces(simulator->GetBody(), owner_->GetWorldMatrix(), velocity_.Length(), GetMaxSpeed(),
                   startAcceleration_, intact_);
}

void eChassisAirborne::GetManualCommands(uint8_t& mask) const {
  // Adds forward and both turns to whatever the caller's mask already holds; this override does
  // not add backward.
  mask |= static_cast<uint8_t>(CommandForward | CommandLeft | CommandRight);
}

void eChassisAirborne::CopyParams(const eChassis& other) {
  eChassisWheel::CopyParams(other);
  // The chassis taking over begins in take-off with a check pending, so the next Tick goes
  // straight to flying if a target altitude is set. Clearing transformValid_ keeps PlaceOnGround
  // from handing out a pose from an earlier flight.
  mode_ = ModeTakeoff;
  checkPending_ = true;
  commands_ &= ~(CommandForward | CommandBackward);
  landing_ = false;
  zSpeed_ = 0.0f;
  transformValid_ = false;
}

float eChassisAirborne::PathCost(const Locomotion::ePathMetrics& metrics) const {
  // A path with reverse driving or turning on the spot gets -1 instead of a cost.
  if (metrics.reverseLength > 0.0f || metrics.turning > 0.0f) return -1.0f;
  // The length is priced in metres: 2000 units forward with one change of direction cost 2000 *
  // 0.05 * 0.15 + 1 = 16.
  return metrics.forwardLength * 0.05f * 0.15f + static_cast<float>(metrics.directionChanges);
}

void eChassisAirborne::InsertCollisionTrack(const Locomotion::eCursor& cursor) {
  // In flight no collision track is laid; take-off and landing still lay theirs.
  if (mode_ == ModeFlying) return;
  eChassisWheel::InsertCollisionTrack(cursor);
}

void eChassisAirborne::UpdateSpeedOnTask(float) {
  SetStateBits(StateMoving, true);
  const float top = GetMaxSpeed();
  // There is no braking here: each call adds a quant's acceleration until the top speed is
  // reached. At 0.1 units per ms with an acceleration of 0.0001, a 50 ms quant gives 0.105.
  currentSpeed_ = std::clamp(currentSpeed_ + AirQuant() * startAcceleration_, -top, top);
}

void eChassisAirborne::RollWheels(float distance) {
  if (mode_ == ModeTakeoff || (mode_ == ModeLanding && groundContacts_ != 0)) eChassisWheel::RollWheels(distance);
}

void eChassisAirborne::MoveTo(const Vec3& position, const Vec2& heading, float distance) {
  // Runs before the base's move so that flightTransform_ already holds this step's pose whenever
  // PlaceOnGround is asked for it.
  FlightStep(position, heading);
  eChassisWheel::MoveTo(position, heading, distance);
  // An aircraft has no reverse: it moves along its nose whatever gear its
  // wheels were left in, and in flight climbs at its vertical speed.
  if (!owner_) return;
  const Vec3& forward = owner_->GetWorldMatrix().R0;
  if (mode_ == ModeFlying) {
    velocity_ = Vec3(heading_.x * currentSpeed_, heading_.y * currentSpeed_, zSpeed_);
  } else {
    velocity_ = Vec3(forward.x * currentSpeed_, forward.y * currentSpeed_, forward.z * currentSpeed_);
  }
}

bool eChassisAirborne::TurnTowards(const Vec2& direction) {
  // A direction too short or not finite has no angle to turn to; the call answers true and leaves
  // the heading alone.
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !(direction.LengthSquared() >= kAirLeast * kAirLeast)) {
    return true;
  }
  const float cross = heading_.x * direction.y - heading_.y * direction.x;
  const float dot = heading_.x * direction.x + heading_.y * direction.y;
  // The remainder brings the angle into the half turn either way, so the shorter way round is
  // taken; exactly -pi is then made +pi to give one answer for a full reversal.
  float delta = std::remainder(std::atan2(cross, dot), 2.0f * kAirPi);
  if (delta <= -kAirPi) delta += 2.0f * kAirPi;
  if (std::fabs(delta) <= 0.005f) return true;
  // The turn rate is per ms, so this is the most the heading may change in one quant. Fuel is used
  // only past the tolerance test, when the heading really changes.
  const float limit = GetTurnRate() * AirQuant();
  delta = std::clamp(delta, -limit, limit);
  ConsumeFuel();
  const float c = std::cos(delta);
  const float s = std::sin(delta);
  Vec2 turned(heading_.x * c - heading_.y * s, heading_.x * s + heading_.y * c);
  // Restores the unit length, as rounding would otherwise build up over many small turns.
  if (turned.LengthSquared() >= kAirLeast * kAirLeast) turned.ScaleToLength(1.0f);
  heading_ = turned;
  return true;
}

bool eChassisAirborne::CheckSlopePhysics() {
  const bool moving =
      std::fabs(velocity_.x) > kAirLeast || std::fabs(velocity_.y) > kAirLeast || std::fabs(velocity_.z) > kAirLeast;
  // An aircraft at rest stays with its chassis even without fuel; there is no flight to lose.
  if (!moving || !owner_) return false;
  const bool noFuel = HasFuelKinds() && fuel_.remain <= 0.0f;
  const bool noSide = (owner_->GetActorState() & eActor::StateOperatable) == 0;
  if (!noFuel && !noSide) return false;
  // The mode is reset before the simulation starts, so anything that start sets off already finds
  // the chassis out of flight.
  mode_ = ModeGround;
  return owner_->StartSimulation(1, "???");
}

// --- Bones ------------------------------------------------------------------------------------------

void eChassisAirborne::BindBones() {
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root || root->GetChildren().empty()) return;
  eChassisWheel::BindBones();
  // The heading's change per ms at the top speed on a circle of the turn
  // radius; the argument clamped, so a fast aircraft with a tight radius
  // turns by at most pi a ms.
  steerMax_ = 2.0f * std::asin(std::clamp(maxSpeed_ * 0.5f / turnRadius_, -1.0f, 1.0f));
  CollectRevolute(*root, "flap", flaps_);
  CollectRevolute(*root, "aileron", ailerons_);
  CollectRevolute(*root, "elevator", elevators_);
  CollectRevolute(*root, "rudder", rudders_);
  frontSupports_.clear();
  backSupports_.clear();
  if (eBone* front = root->FindBone(eTag("pivot_front"))) CollectSupports(*front, *root, frontSupports_);
  eBone* back = root->FindBone(eTag("pivot_back"));
  if (!back) return;
  CollectSupports(*back, *root, backSupports_);
  if (!backSupports_.empty()) return;
  Error::WarningFmt(kAirSource, __LINE__,
                    eFormat("Chassis airborne : no back support bones for %1%") << Entity::GetDebugName(owner_));
  // Without marked back supports, every support of the skeleton is taken and the front ones
  // removed. They are matched by position because the lists keep points, not bones.
  CollectSupports(*root, *root, backSupports_);
  std::erase_if(backSupports_, [this](const Vec3& point) {
    return std::any_of(frontSupports_.begin(), frontSupports_.end(),
                       [&](const Vec3& front) { return SameSupport(point, front); });
  });
}

// --- Properties -----------------------------------------------------------------------------------

void eChassisAirborne::HandleProperties() {
  eChassisWheel::HandleProperties();
  float altitude = altitude_;
  // The property works on a copy and acts only on a real change, since SetAltitudeProperty moves
  // the owner at once.
  if (DDA::Parameter<float>("altitude", &altitude) && altitude != altitude_) {
    if (std::isfinite(altitude)) {
      SetAltitudeProperty(altitude);
    } else {
      WarnNotANumber("altitude");
    }
  }
  // Shows a copy, so an edit to this field goes nowhere; the TargetAltitude function below is what
  // changes the target.
  float shown = altitude_;
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagGroupItem, true);
  (void)DDA::Parameter<float>("targetAltitude", &shown, &hints);
  switch (DDA::DeclareFunction("TargetAltitude", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      float wanted = altitude_;
      DDA::Parameter<float>("altitude", &wanted);
      // Unlike the altitude property, this sets the target alone and leaves FlightStep to climb or
      // sink to it.
      if (DDA::EndFunction()) TargetAltitude(wanted);
      break;
    }
    default:
      break;
  }
}

void eChassisAirborne::SetAltitudeProperty(float altitude) {
  altitude_ = altitude;
  OnAltitudeChanged();
  const bool landing = std::fabs(altitude_) < kAirLeast;
  if (landing != landing_) {
    landing_ = landing;
    RequestFlightCheck();
  }
  // Only the owner's current chassis may move it; one held in reserve just stores the new
  // altitude.
  if (!owner_ || eChassis::From(owner_->GetChassis()) != this) return;
  Mat34& m = owner_->GetTransform();
  const Vec3 up(0.0f, 0.0f, 1.0f);
  // Flattening the nose direction makes the aircraft level. One pointing straight up has nothing
  // left after flattening and takes the chassis heading instead.
  const Vec3 forward = AirNormalised(Vec3(m.R0.x, m.R0.y, 0.0f), Vec3(heading_.x, heading_.y, 0.0f));
  m.R0 = forward;
  m.R1 = AirCross(up, forward);
  m.R2 = up;
  m.T.z = altitude_ * kAirMetres;
  // The stored pose still has the old height; if it stayed valid, PlaceOnGround would put the
  // aircraft back there.
  transformValid_ = false;
  owner_->NotifyTransform();
}

void eChassisAirborne::TargetAltitude(float altitude) {
  if (!std::isfinite(altitude)) {
    WarnNotANumber("TargetAltitude");
    return;
  }
  if (altitude == altitude_) return;
  altitude_ = altitude;
  OnAltitudeChanged();
}

void eChassisAirborne::OnAltitudeChanged() {
  // The cap applies when the target is set, so a height chosen before direct control began is not
  // cut until it changes again.
  if (IsDirectControl()) altitude_ = std::min(altitude_, GetMaxAirborneAltitude());
  checkPending_ = true;
}

// --- Take-off and landing ---------------------------------------------------------------------------

void eChassisAirborne::CheckTakeoffLanding(bool wasLanding) {
  // Any target other than exactly 0 means flight. Turn and roll start from zero so that nothing
  // from the ground run carries over into the air.
  if (altitude_ != 0.0f) {
    if (mode_ == ModeFlying) return;
    currentTurnSpeed_ = 0.0f;
    slope_ = 0.0f;
    mode_ = ModeFlying;
    if (owner_) {
      if (Interaction::eEntityHandler* handler = owner_->CreateInteractionHandler()) {
        Entity::InteractionCalls().setTaggedFlag(handler, eTaggedFlags::FindOrAdd(eTag("takeoff")), true);
      }
      // Obstacles are off while flying and come back on below, as soon as the landing starts
      // rather than at touchdown.
      owner_->EnableObstacles(false);
    }
  } else if (wasLanding && groundContacts_ > 0) {
    OnLanded();
  } else if (IsFlying()) {
    if (owner_) {
      Interaction::eInfo info(owner_);
      info.Raise(eTag("landing"));
    }
    mode_ = ModeLanding;
    if (owner_) owner_->EnableObstacles(true);
  }
}

void eChassisAirborne::OnLanded() {
  mode_ = ModeGround;
  eChassisManager* manager = GetChassisManager(owner_);
  if (manager && manager->IsAirborneWanted()) {
    // The wish is cleared before the switch, so the switch does not start with the old one still
    // standing.
    manager->SetAirborneWanted(false);
    manager->SwitchAirGround();
  }
}

// --- The quant ----------------------------------------------------------------------------------------

void eChassisAirborne::Tick() {
  eChassisWheel::Tick();
  const float q = AirQuant();
  const float limit = bankRateLimit_ * q;
  // The roll chases the average of the recent bank requests by at most the bank rate per quant,
  // which smooths jumps in the turn. With a limit of 0.02, a slope of 0.1 and an average of 0.3,
  // it becomes 0.12.
  slope_ += std::clamp(bankFilter_.GetAverage() - slope_, -limit, limit);
  slope_ = std::clamp(slope_, -bankLimit_, bankLimit_);
  if (checkPending_) {
    CheckTakeoffLanding(landing_);
    checkPending_ = false;
    // Remembered for the next check, which has to know whether the aircraft was already coming
    // down.
    landing_ = mode_ == ModeLanding;
  }
  if (IsOwnerSimulated() && IsComponentCheckDue(componentCheckTime_, AirNow())) {
    intact_ = FindIntactComponents(*owner_);
  }
  SetStateBits(StateMoving, true);
}

void eChassisAirborne::SteerTurnSpeed() {
  const float q = AirQuant();
  // Chosen so that the turn builds up as quickly as the bank: with 45 degrees of bank at 45
  // degrees per second, the full turn rate is reached after 1000 ms.
  const float a = steerMax_ * params_.bankRate / params_.maxBank;
  const bool left = (commands_ & CommandLeft) != 0;
  const bool right = (commands_ & CommandRight) != 0;
  float d = 0.0f;
  if (left != right) d = left ? -a : a;
  float turn = currentTurnSpeed_;
  // Without a command, or against the present turn, the turn first decays. A counter-command
  // therefore acts twice: with a step of 0.1, a turn of 0.5 falls to 0.4 and then to 0.3.
  if (d * turn <= 0.0f) turn = TowardZero(turn, a * q);
  currentTurnSpeed_ = std::clamp(turn + d * q, -steerMax_, steerMax_);
}

void eChassisAirborne::DriveTick() {
  if (IsBroken()) return;
  if (CheckSlopePhysics() || IsOwnerSimulated()) {
    mode_ = ModeGround;
    return;
  }
  // A standing aircraft is not set moving here; below this line the speed is nonzero and keeps
  // growing.
  if (currentSpeed_ == 0.0f || !owner_) return;
  UpdateSpeedOnTask(0.0f);
  if (IsDirectControl()) {
    idleTurn_ = IdleTurnNone;
  } else if (IsFlying() && idleTurn_ == IdleTurnNone) {
    // An aircraft in the air without orders cannot stop, so it circles. The side is drawn once and
    // kept until an order or direct control resets it, which avoids a draw every quant.
    idleTurn_ = Core::RandomUnit() > 0.5f ? IdleTurnLeft : IdleTurnRight;
  }
  if (idleTurn_ == IdleTurnLeft) commands_ = (commands_ | CommandLeft) & ~CommandRight;
  if (idleTurn_ == IdleTurnRight) commands_ = (commands_ | CommandRight) & ~CommandLeft;
  const float before = currentTurnSpeed_;
  SteerTurnSpeed();
  // The bank asked for is the same share of the maximum as the turn speed is of steerMax_: half
  // the turn with 45 degrees gives 22.5. Tick does the actual rolling.
  bankFilter_.Add(AirNow(), currentTurnSpeed_ / steerMax_ * params_.maxBank);
  const float q = AirQuant();
  if (currentTurnSpeed_ != before && !IsFlying()) SetSteerAngle(currentTurnSpeed_ * q);
  UpdateControls();
  Vec2 heading = heading_;
  if (currentTurnSpeed_ != 0.0f) {
    const float alpha = currentTurnSpeed_ * q;
    const float c = std::cos(alpha);
    const float s = std::sin(alpha);
    heading = Vec2(heading.x * c - heading.y * s, heading.x * s + heading.y * c);
  }
  const float step = q * currentSpeed_;
  const Vec3 at = owner_->GetPosition();
  MoveTo(Vec3(at.x + heading.x * step, at.y + heading.y * step, at.z), heading, step);
  // The circling commands are this function's own and are taken back, or they would later pass for
  // manual ones.
  if (idleTurn_ != IdleTurnNone) commands_ = 0;
}

int32_t eChassisAirborne::OrderMove(Order::eOrder&, int32_t request) {
  // Any order ends the circling, so the side is drawn anew once the aircraft is left without
  // orders.
  idleTurn_ = IdleTurnNone;
  if (request == RequestStop) return ResultDone;
  eMovePath* moving = GetMovePath();
  if (!moving || moving->path.IsEmpty() || !owner_) return ResultDone;
  Locomotion::eCursor& cursor = moving->cursor;
  // The cursor is tied to a path by pointer and starts over only when it belongs to another one;
  // otherwise it goes on from where it stood.
  if (cursor.GetPath() != &moving->path) cursor.Init(&moving->path);
  const int32_t check = CheckTaskStep(cursor, request);
  if (check != ResultDriveOn) return check;
  const Locomotion::ePath& path = moving->path;
  auto atEnd = [&] { return cursor.GetEntry() >= path.GetCount() - 1 && cursor.GetT() >= 1.0f; };
  Vec2 t0 = heading_;
  (void)cursor.GetDirection(t0);
  UpdateSpeedOnTask(0.0f);
  const float q = AirQuant();
  const float fz = std::clamp(owner_->GetWorldMatrix().R0.z, -1.0f, 1.0f);
  const float v = currentSpeed_;
  // The horizontal part of the step, since the path is flat while the nose may point up or down.
  // At 0.2 units per ms with a nose z of 0.6, a 50 ms quant covers 8 units instead of 10.
  const float s = AirSign(v) * std::sqrt(std::max(v * v - (v * fz) * (v * fz), 0.0f)) * q;
  const Vec3 at = owner_->GetPosition();
  auto groundDistance = [&](const Vec2& p) { return std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y)); };
  Vec2 p(at.x, at.y);
  cursor.Advance(s);
  (void)cursor.GetPoint(p);
  // The cursor moves along the curve, but the step is measured in a straight line from the
  // aircraft. What the curve lost is made up by one further advance, unless the gap is under one
  // unit.
  float r = s - groundDistance(p);
  for (int advances = 1;; ++advances) {
    if (atEnd()) {
      // The path ends within the step: the rest of it goes on past the end.
      const float d = groundDistance(p);
      Vec2 away = d > kAirLeast ? Vec2((p.x - at.x) / d, (p.y - at.y) / d) : t0;
      p = Vec2(p.x + away.x * r, p.y + away.y * r);
      break;
    }
    if (advances >= 2 || std::fabs(r) < 1.0f) break;
    cursor.Advance(r);
    (void)cursor.GetPoint(p);
    r = s - groundDistance(p);
  }
  Vec2 t1 = t0;
  (void)cursor.GetDirection(t1);
  const float c = std::clamp(t0.x * t1.x + t0.y * t1.y, -1.0f, 1.0f);
  const float dx = p.x - at.x;
  const float dy = p.y - at.y;
  const float squared = dx * dx + dy * dy;
  const float d = squared <= kAirLeast ? 0.0f : std::sqrt(squared);
  // Two unit directions an angle apart are sqrt(2 - 2c) from each other, and the step is the same
  // chord on the real circle. A step of 10 turning by 0.1 radians gives a radius of about 100.
  // Nearly equal directions would divide by almost zero and count as straight.
  const float radius = std::fabs(c - 1.0f) > 1e-7f ? d / std::sqrt(2.0f - 2.0f * c) : kAirNone;
  const float bounded = std::max(turnRadius_, std::min(radius, kAirNone));
  const float side = AirSign(t0.x * t1.y - t0.y * t1.x);
  // A path as tight as the turn radius or tighter asks for the full bank, one twice as wide for
  // half, and a straight one for practically none.
  bankFilter_.Add(AirNow(), turnRadius_ / bounded * params_.maxBank * side);
  currentTurnSpeed_ = std::acos(c) * side;
  if (!IsFlying()) SetSteerAngle(currentTurnSpeed_);
  UpdateControls();
  MoveTo(Vec3(p.x, p.y, at.z), t0, s);
  return atEnd() ? ResultDone : ResultRunning;
}

// --- The flight step ------------------------------------------------------------------------------------

void eChassisAirborne::FlightStep(const Vec3& point, const Vec2& heading) {
  groundContacts_ = 0;
  // From here on PlaceOnGround returns flightTransform_, which both branches below fill in before
  // the step ends.
  transformValid_ = true;
  if (mode_ != ModeFlying) {
    GroundStep(point, heading);
    return;
  }
  const float q = AirQuant();
  const float height = owner_ ? owner_->GetPosition().z : point.z;
  // Altitude hold: climb or sink toward the target, braking in time to stop
  // on it.
  const float e = altitude_ * kAirMetres - height;
  const float a = params_.elevationAcceleration;
  const float t = zSpeed_ / a;
  // With t as the time to stop, the right side is the braking distance, z squared over 2a. At 0.1
  // units per ms and an acceleration of 0.0001 that is 50 units: farther away the aircraft
  // accelerates toward the target, nearer it brakes.
  if (std::fabs(e) > (zSpeed_ - t * a * 0.5f) * t) {
    zSpeed_ = std::clamp(zSpeed_ + (e > 0.0f ? 1.0f : -1.0f) * a * q, -params_.maxElevationSpeed,
                         params_.maxElevationSpeed);
  } else {
    zSpeed_ = TowardZero(zSpeed_, a * q);
  }
  float newHeight;
  // Snaps onto the target when this step would pass it and the old speed can be shed within one
  // quant; otherwise the height would swing around the target in small steps.
  if (std::fabs(e) < std::fabs(zSpeed_) * q && std::fabs(t) < q) {
    zSpeed_ = 0.0f;
    newHeight = altitude_ * kAirMetres;
  } else {
    newHeight = height + zSpeed_ * q;
  }
  // Attitude: along the step's path, rolled by the slope.
  const Vec3 level(heading.x, heading.y, 0.0f);
  Vec3 up(0.0f, 0.0f, 1.0f);
  Vec3 f = level;
  const bool still = std::fabs(velocity_.x) <= kAirLeast && std::fabs(velocity_.y) <= kAirLeast &&
                     std::fabs(velocity_.z) <= kAirLeast;
  // With no velocity there is no path to point along, so the aircraft stays level and unrolled.
  if (!still) {
    f = AirNormalised(Vec3(currentSpeed_ * heading.x * q, currentSpeed_ * heading.y * q, zSpeed_ * q), level);
    const Vec3 s(heading.y, -heading.x, 0.0f);
    // The level right-hand axis crossed with the flight direction gives an up axis square to the
    // path; the slope is then rolled about that path.
    up = AirCross(s, f);
    climbRatio_ = zSpeed_ / params_.maxElevationSpeed;
    Mat3 roll;
    MakeAxisAngleRotation(roll, f, slope_);
    RotateVector(up, up, roll);
  }
  Vec3 forward = f;
  forward.SetAddScaled(f, up, -AirDot(f, up));
  forward = AirNormalised(forward, std::fabs(up.x) < 0.9f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f));
  if (std::fabs(AirDot(forward, up)) > 0.5f) {
    // f along up: any axis perpendicular to up.
    forward = AirNormalised(AirCross(Vec3(0.0f, 1.0f, 0.0f), up), Vec3(1.0f, 0.0f, 0.0f));
  }
  flightTransform_.R0 = forward;
  flightTransform_.R1 = AirCross(up, forward);
  flightTransform_.R2 = up;
  flightTransform_.T = Vec3(point.x, point.y, newHeight);
}

void eChassisAirborne::GroundStep(const Vec3& point, const Vec2& heading) {
  const float q = AirQuant();
  const Vec2 h = heading;
  const Vec2 left(-h.y, h.x);
  const Mat34* current = owner_ ? &owner_->GetWorldMatrix() : nullptr;
  const bool landing = mode_ == ModeLanding;
  ePlaneFit fit;
  fit.Reset();
  Vec3 sum(0.0f, 0.0f, 0.0f);
  int32_t contacts = 0;
  auto test = [&](const Vec3& support, bool average) {
    const float x = point.x + h.x * support.x + left.x * support.y;
    const float y = point.y + h.y * support.x + left.y * support.y;
    const float ground = Scene::GetCurrentTerritory() ? Scene::GetTerrainHeight(Vec3(x, y, 0.0f)) : 0.0f;
    // The height the origin needs for this support to touch: ground at 100 under a support at z
    // -20 asks for 120.
    const float needed = ground - support.z;
    fit.Add(support.x, support.y, needed);
    // Just the front supports enter the average that sets the position; the back ones count for
    // contacts and the plane fit.
    if (average) sum.Add(Vec3(x, y, needed));
    Vec3 now = support;
    if (current) TransformPoint(now, support, *current);
    if (now.z < ground + kContactReach) ++contacts;
  };
  for (const Vec3& support : frontSupports_) test(support, true);
  if (landing) {
    for (const Vec3& support : backSupports_) test(support, false);
  }
  Vec3 target(0.0f, 0.0f, 1.0f);
  if (landing && contacts > 0 && fit.Solve() && std::isfinite(fit.A) && std::isfinite(fit.B)) {
    target = AirNormalised(Vec3(-fit.A, -fit.B, 1.0f), target);
  }
  // The up axis turns toward the ground's at the ground tilt rate.
  const Vec3 was = current ? AirNormalised(current->R2, Vec3(0.0f, 0.0f, 1.0f)) : Vec3(0.0f, 0.0f, 1.0f);
  const float angle = std::acos(std::clamp(AirDot(was, target), -1.0f, 1.0f));
  const float most = params_.groundTiltRate * kGroundTiltShare * q;
  Vec3 up = target;
  // Turns by the allowed angle along the arc between the two axes, with weights that add up to a
  // unit vector: for 0.2 radians with 0.05 allowed they are about 0.75 and 0.25. The sine test
  // avoids dividing by zero when the axes are opposite; the target is then taken at once.
  if (angle > most && std::sin(angle) > kAirLeast) {
    const float k0 = std::sin(angle - most) / std::sin(angle);
    const float k1 = std::sin(most) / std::sin(angle);
    up = AirNormalised(Vec3(was.x * k0 + target.x * k1, was.y * k0 + target.y * k1, was.z * k0 + target.z * k1),
                       target);
  }
  // Crossing the level left axis with up tilts the nose along the slope without changing the
  // heading.
  const Vec3 forward = AirNormalised(AirCross(Vec3(left.x, left.y, 0.0f), up), Vec3(h.x, h.y, 0.0f));
  Vec3 position(point.x, point.y, point.z);
  if (contacts > 0 && !frontSupports_.empty()) {
    const float n = static_cast<float>(frontSupports_.size());
    const Vec3 mean(sum.x / n, sum.y / n, sum.z / n);
    // Signed along the heading, so supports behind the origin place it
    // ahead of them.
    const float along = (mean.x - point.x) * h.x + (mean.y - point.y) * h.y;
    position = Vec3(mean.x - forward.x * along, mean.y - forward.y * along, mean.z - forward.z * along);
  } else {
    // With nothing to stand on, the aircraft sinks faster each quant, up to the greatest elevation
    // speed, starting from the skeleton root's present height rather than the given point's.
    const float a = params_.elevationAcceleration;
    zSpeed_ = std::max(zSpeed_ - a * q, -params_.maxElevationSpeed);
    float rootHeight = point.z;
    if (owner_) rootHeight = owner_->GetSkeleton() ? owner_->GetSkeleton()->GetWorldMatrix().T.z : owner_->GetPosition().z;
    position.z = rootHeight + zSpeed_ * q;
  }
  // With two front supports and two back ones, three contacts give 1, two give 0 and none gives
  // -2. A positive count thus needs more than the front supports could give, and those are the
  // only ones tested outside landing.
  groundContacts_ = contacts - static_cast<int32_t>(frontSupports_.size());
  flightTransform_.R0 = forward;
  flightTransform_.R1 = AirCross(up, forward);
  flightTransform_.R2 = up;
  flightTransform_.T = position;
  // Comes last, once the pose is stored, because OnLanded may switch the owner to another chassis.
  if (landing && groundContacts_ > 0) OnLanded();
}

void eChassisAirborne::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  // Without front supports GroundStep has nothing to rest the aircraft on, so on the ground the
  // wheeled placement takes over.
  if (mode_ == ModeGround && frontSupports_.empty()) {
    eChassisWheel::PlaceOnGround(transform, position, direction);
    return;
  }
  if (transformValid_) {
    transform = flightTransform_;
    return;
  }
  const Mat34* world = owner_ ? &owner_->GetWorldMatrix() : nullptr;
  const Vec3 up = world ? AirNormalised(world->R2, Vec3(0.0f, 0.0f, 1.0f)) : Vec3(0.0f, 0.0f, 1.0f);
  Vec3 along = direction ? *direction : (world ? world->R0 : Vec3(heading_.x, heading_.y, 0.0f));
  // Removes the part of the direction along up, so the axes stay perpendicular even when the
  // caller's direction is not.
  along.SetAddScaled(along, up, -AirDot(along, up));
  const Vec3 forward = AirNormalised(along, AirNormalised(AirCross(Vec3(0.0f, 1.0f, 0.0f), up), Vec3(1.0f, 0.0f, 0.0f)));
  Vec3 at = position ? *position : (world ? world->T : transform.T);
  // The height follows the target altitude whatever z was passed in: 30 m gives 600.
  at.z = altitude_ * kAirMetres;
  transform.R0 = forward;
  transform.R1 = AirCross(up, forward);
  transform.R2 = up;
  transform.T = at;
}

void eChassisAirborne::UpdateControls() {
  if (mode_ == ModeFlying) {
    for (eRevoluteBone* bone : ailerons_) SetSurface(bone, slope_);
    float e = -climbRatio_;
    // A banked aircraft needs extra elevator to hold its turn. At a climb ratio of 0.5 and half
    // the maximum bank the sum is -1, which is one full half-span of the surface; anything beyond
    // is clamped by SetSurface.
    if (std::fabs(slope_) > 0.1f) e -= std::fabs(slope_) / params_.maxBank;
    for (eRevoluteBone* bone : elevators_) SetSurface(bone, e * SurfaceRange(*bone));
  }
  // Unlike the ailerons and elevators, the rudders and flaps are set in every mode. The flaps
  // swing a quarter turn one way for take-off and the other way for landing, within their limits,
  // and return to zero otherwise.
  for (eRevoluteBone* bone : rudders_) SetSurface(bone, slope_);
  float flap = 0.0f;
  if (mode_ == ModeTakeoff) flap = -kAirPi / 2.0f;
  if (mode_ == ModeLanding) flap = kAirPi / 2.0f;
  for (eRevoluteBone* bone : flaps_) SetSurface(bone, flap);
}

}  // namespace Actor
