/*
 * Holds what vehicle chassis have in common: reading and saving their description, gears, fuel,
 * movement modes, slopes and the speed model. Locomotion values are read into one parameter set
 * and turned into rates by SetLocomotion, which derived chassis extend. Tick decides whether the
 * vehicle is crashing and calls DriveTick, which a derived class must supply; path orders begin
 * with CheckTaskStep and take their speed from UpdateSpeedOnTask, key driving from DriveSpeedStep.
 * Both speed steps work on currentSpeed_, which is measured along the gear direction, so gear
 * direction and speed sign have to change together.
 */
#include "chassis/chassis_vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "actor/actor.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "pather/locomotion_path.h"
#include "pather/trajectory.h"

namespace {

constexpr const char* kVehicleSource = "eChassisVehicle";
// Below this a length, a speed or a vector counts as none.
constexpr float kVehicleLeast = 0.00001f;
constexpr float kPi = 3.14159265358979f;
// Description units to engine units.
constexpr float kKmh = 1.0f / 180.0f;
// Times are kept in milliseconds, the unit of the quant clock.
constexpr float kSeconds = 1000.0f;
// 20 units a metre. With milliseconds, 1 km/h is 20000 units in 3600000 ms, which is the 1/180
// above.
constexpr float kMetres = 20.0f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kDegreesPerSecond = kPi / 180000.0f;
// A kilometre is 20000 units, so a consumption per kilometre becomes one per unit travelled.
constexpr float kPerKm = 1.0f / 20000.0f;

// Read accepts kCurrentSpeed to kDontUseSlope as one range, so those ids must stay together. Id 0
// stands for "no keyword" there.
enum eVehicleKeyword : int32_t {
  kLocomotion = 1169,
  kMaxSpeed = 1170,
  kStartTime = 1171,
  kBrakeTime = 1172,
  kStopTime = 1173,
  kTurnRadius = 1174,
  kTurnTime = 1175,
  kTurnStart = 1176,
  kTurnStop = 1177,
  kGears = 1178,
  kRearGears = 1179,
  kSteerOn = 1180,
  kSteerOff = 1181,
  kSplineRadius = 1182,
  kMaxSlope = 1183,
  kFallSlope = 1184,
  kFuelBag = 1185,
  kFuel = 1186,
  kRate = 1187,
  kRemain = 1188,
  kVolume = 1189,
  kSpeed = 1190,
  kModeSpeedSlow = 1191,
  kModeSpeedNormal = 1192,
  kModeSpeedFast = 1193,
  kCurrentSpeed = 1194,
  kCurrentGear = 1195,
  kCurrentGearDir = 1196,
  kCurrentTurnSpeed = 1197,
  kDontUseSlope = 1198,
};

// Head of the list that the keyword objects below are given and that Read and Write push; it has
// to be defined before them.
eSDLKeyword* g_vehicleKeywords = nullptr;
const eSDLKeyword g_vkLocomotion(g_vehicleKeywords, "Locomotion", kLocomotion);
const eSDLKeyword g_vkMaxSpeed(g_vehicleKeywords, "MaxSpeed", kMaxSpeed);
const eSDLKeyword g_vkStartTime(g_vehicleKeywords, "StartTime", kStartTime);
const eSDLKeyword g_vkBrakeTime(g_vehicleKeywords, "BrakeTime", kBrakeTime);
const eSDLKeyword g_vkStopTime(g_vehicleKeywords, "StopTime", kStopTime);
const eSDLKeyword g_vkTurnRadius(g_vehicleKeywords, "TurnRadius", kTurnRadius);
const eSDLKeyword g_vkTurnTime(g_vehicleKeywords, "TurnTime", kTurnTime);
const eSDLKeyword g_vkTurnStart(g_vehicleKeywords, "TurnStart", kTurnStart);
const eSDLKeyword g_vkTurnStop(g_vehicleKeywords, "TurnStop", kTurnStop);
const eSDLKeyword g_vkGears(g_vehicleKeywords, "Gears", kGears);
const eSDLKeyword g_vkRearGears(g_vehicleKeywords, "RearGears", kRearGears);
const eSDLKeyword g_vkSteerOn(g_vehicleKeywords, "SteerOn", kSteerOn);
const eSDLKeyword g_vkSteerOff(g_vehicleKeywords, "SteerOff", kSteerOff);
const eSDLKeyword g_vkSplineRadius(g_vehicleKeywords, "SplineRadius", kSplineRadius);
const eSDLKeyword g_vkMaxSlope(g_vehicleKeywords, "MaxSlope", kMaxSlope);
const eSDLKeyword g_vkFallSlope(g_vehicleKeywords, "FallSlope", kFallSlope);
const eSDLKeyword g_vkFuelBag(g_vehicleKeywords, "FuelBag", kFuelBag);
const eSDLKeyword g_vkFuel(g_vehicleKeywords, "Fuel", kFuel);
const eSDLKeyword g_vkRate(g_vehicleKeywords, "Rate", kRate);
const eSDLKeyword g_vkRemain(g_vehicleKeywords, "Remain", kRemain);
const eSDLKeyword g_vkVolume(g_vehicleKeywords, "Volume", kVolume);
const eSDLKeyword g_vkSpeed(g_vehicleKeywords, "Speed", kSpeed);
const eSDLKeyword g_vkSlow(g_vehicleKeywords, "Slow", kModeSpeedSlow);
const eSDLKeyword g_vkNormal(g_vehicleKeywords, "Normal", kModeSpeedNormal);
const eSDLKeyword g_vkFast(g_vehicleKeywords, "Fast", kModeSpeedFast);
const eSDLKeyword g_vkCurrentSpeed(g_vehicleKeywords, "CurrentSpeed", kCurrentSpeed);
const eSDLKeyword g_vkCurrentGear(g_vehicleKeywords, "CurrentGear", kCurrentGear);
const eSDLKeyword g_vkCurrentGearDir(g_vehicleKeywords, "CurrentGearDir", kCurrentGearDir);
const eSDLKeyword g_vkCurrentTurnSpeed(g_vehicleKeywords, "CurrentTurnSpeed", kCurrentTurnSpeed);
const eSDLKeyword g_vkDontUseSlope(g_vehicleKeywords, "DontUseSlope", kDontUseSlope);

// How much heavier a pushed body counts than its own mass in GetPushRatio; 1 would make it count
// for nothing.
Core::eConsoleVariable g_pushedMassScale("g_pushedMassScale", 3.0f);
// Upper limit of the speed ratio while the vehicle is push-blocked.
Core::eConsoleVariable g_blockedSpeedRatio("g_blockedSpeedRatio", 0.2f);
// Share of the top speed allowed for a while after crushing something; the time below is in
// seconds.
Core::eConsoleVariable g_crushSpeedRatio("g_crushSpeedRatio", 0.1f);
Core::eConsoleVariable g_crushSlowTime("g_crushSlowTime", 1.3f);

[[noreturn]] void VehicleUnexpected(int line) { Error::Report(kVehicleSource, line, "unexpected token"); }

// A rate's divisor: at or below 0 it is the fatal error naming the key.
float Positive(float value, const char* key, int line) {
  // Negated so that a NaN is refused along with 0 and negative values.
  if (!(value > 0.0f)) Error::Raise(kVehicleSource, line, eFormat("Locomotion: %1% must be positive") << key);
  return value;
}

float Quant() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }
int32_t Now() { return Core::GetQuantControl().GetTime(); }

// Rounding can push a cosine slightly past 1, for which acos gives NaN.
float ClampUnit(float value) { return std::clamp(value, -1.0f, 1.0f); }

float Sign(float value) {
  if (value > kVehicleLeast) return 1.0f;
  if (value < -kVehicleLeast) return -1.0f;
  return 0.0f;
}

// A saved float as it stands in the file: an infinity or a NaN (a number
// past the float range) comes back as such for the caller to refuse, where
// GetFloat would end the load.
float ReadSavedFloat(eSDLReader& reader) {
  const eSDLToken& token = reader.Next();
  // Anything but a number goes back to the reader, and GetFloat deals with it as usual.
  if (token.kind != eSDLToken::Int && token.kind != eSDLToken::Float) {
    reader.PutBack();
    return reader.GetFloat();
  }
  return token.floatValue;
}

// The gear sign of a direction: forward +1, reverse -1, none 0.
int32_t SignOfDirection(int32_t direction) {
  if (direction == Actor::eChassisVehicle::GearForward) return 1;
  if (direction == Actor::eChassisVehicle::GearReverse) return -1;
  return 0;
}

}  // namespace

namespace Actor {

float GetPushedMassScale() { return g_pushedMassScale.GetFloat(); }
float GetBlockedSpeedRatio() { return g_blockedSpeedRatio.GetFloat(); }
float GetCrushSpeedRatio() { return g_crushSpeedRatio.GetFloat(); }
float GetCrushSlowTime() { return g_crushSlowTime.GetFloat(); }

// --- Gears and fuel --------------------------------------------------------------------------

float eGearTable::Ratio(int32_t gear) const {
  // A table without gears acts as a single gear of ratio 1. Otherwise gears past the end use the
  // last one: gear 7 of 4 takes ratios[3].
  if (count <= 0) return 1.0f;
  return ratios[std::clamp(gear, 0, count - 1)];
}

float eFuelBag::Add(float amount) {
  if (!std::isfinite(amount)) return 0.0f;
  // Limited to the free space: at 90 of 100, adding 25 adds 10 and returns 10.
  const float added = std::min(amount, volume - remain);
  remain += added;
  Notify();
  return added;
}

float eFuelBag::Take(float amount) {
  if (!std::isfinite(amount)) return 0.0f;
  // Limited to what is there: taking 8 from a remainder of 5 returns 5 and leaves 0.
  const float taken = std::min(amount, remain);
  remain -= taken;
  Notify();
  return taken;
}

float eFuelBag::SetRemain(float value) {
  if (!std::isfinite(value)) return remain;
  // The inner max keeps the clamp's bounds in order should the volume be negative. A value that is
  // not finite changes nothing and notifies nobody.
  remain = std::clamp(value, 0.0f, std::max(volume, 0.0f));
  Notify();
  return remain;
}

void eFuelBag::Notify() const {
  // A fuel bag without a chassis, or on a chassis without an owner, changes silently.
  const eActor* actor = owner ? owner->GetOwner() : nullptr;
  if (actor) actor->NotifyInterface(eChassisVehicle::InterfaceFuel, 0);
}

// --- Life --------------------------------------------------------------------------------------

eChassisVehicle::eChassisVehicle() {
  // The bag needs its chassis to reach the actor it notifies.
  fuel_.owner = this;
  // The construction defaults: a 2 s start and stop, a 0.5 s brake.
  stopDeceleration_ = maxSpeed_ / 2000.0f;
  // Stored as the excess over the stop deceleration, because braking applies both. With a top
  // speed V the total is V/500, the excess 3V/2000.
  brakeDeceleration_ = maxSpeed_ / 500.0f - stopDeceleration_;
  // The stop deceleration is added because the speed steps subtract it again as drag; what remains
  // reaches the top speed in the start time.
  startAcceleration_ = maxSpeed_ / 2000.0f + stopDeceleration_;
}

eChassisVehicle::~eChassisVehicle() = default;

eChassisVehicle* eChassisVehicle::From(eResource* resource) { return dynamic_cast<eChassisVehicle*>(resource); }
const eChassisVehicle* eChassisVehicle::From(const eResource* resource) {
  return dynamic_cast<const eChassisVehicle*>(resource);
}

eResource* eChassisVehicle::CopyFrom(const eResource& source, uint32_t flags) {
  eChassis::CopyFrom(source, flags);
  const eChassisVehicle* other = From(&source);
  // Another kind of chassis, or the object itself, contributes nothing beyond the base's copy.
  if (!other || other == this) return this;
  maxSpeed_ = other->maxSpeed_;
  startAcceleration_ = other->startAcceleration_;
  brakeDeceleration_ = other->brakeDeceleration_;
  stopDeceleration_ = other->stopDeceleration_;
  turnRate_ = other->turnRate_;
  turnRadius_ = other->turnRadius_;
  wheelRadius_ = other->wheelRadius_;
  maxSlope_ = other->maxSlope_;
  fallSlope_ = other->fallSlope_;
  forwardGears_ = other->forwardGears_;
  reverseGears_ = other->reverseGears_;
  std::copy(std::begin(other->modeSpeeds_), std::end(other->modeSpeeds_), std::begin(modeSpeeds_));
  fuel_.rate = other->fuel_.rate;
  fuel_.volume = other->fuel_.volume;
  fuel_.remain = other->fuel_.remain;
  fuel_.kinds = other->fuel_.kinds;
  // The bag is copied field by field and stays tied to this chassis, not to the source.
  fuel_.owner = this;
  // The mode stays but its speed may have changed with the table just copied.
  if (movementMode_ >= MovementSlow && movementMode_ <= MovementFast) movementSpeed_ = modeSpeeds_[movementMode_];
  // The three lowest flags come from the source; the others describe this object and stay.
  kindFlags_ = static_cast<uint8_t>((kindFlags_ & ~7u) | (other->kindFlags_ & 7u));
  return this;
}

// Expects positive times, since it divides by them. At 36 km/h (0.2 units/ms) with 2 s start and
// stop and 0.5 s brake, the stop deceleration is 0.0001, the extra braking 0.0003 and the start
// acceleration 0.0002 units/ms^2.
void eChassisVehicle::SetLocomotion(const eLocomotionParams& params) {
  maxSpeed_ = params.maxSpeed;
  stopDeceleration_ = params.maxSpeed / params.stopTime;
  brakeDeceleration_ = params.maxSpeed / params.brakeTime - stopDeceleration_;
  startAcceleration_ = params.maxSpeed / params.startTime + stopDeceleration_;
  turnRadius_ = params.turnRadius;
  turnRate_ = 2.0f * kPi / params.turnTime;
  maxSlope_ = params.maxSlope;
  fallSlope_ = params.fallSlope;
  // Replaces the mode speeds, so a "Speed" block has an effect only when it follows "Locomotion".
  // For 0.2 units/ms the three are 0.184, 0.134 and 0.09.
  modeSpeeds_[MovementFast] = 0.92f * params.maxSpeed;
  modeSpeeds_[MovementNormal] = 0.67f * params.maxSpeed;
  modeSpeeds_[MovementSlow] = 0.45f * params.maxSpeed;
}

// --- Reading and writing -------------------------------------------------------------------------

void eChassisVehicle::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eChassis::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_vehicleKeywords);
  int32_t keyword = 0;
  if (reader.Peek(eSDLToken::Keyword)) keyword = reader.GetKeywordId();
  // The other keywords in the list belong inside a block; at this level they are left to the base.
  const bool mine = keyword == kLocomotion || keyword == kFuelBag || keyword == kSpeed ||
                    (keyword >= kCurrentSpeed && keyword <= kDontUseSlope);
  if (!mine) {
    // Put back before the list is popped so that the base reads the same word again with its own
    // keywords.
    if (keyword != 0) reader.PutBack();
    reader.PopKeywordList();
    eChassis::Read(phase, reader);
    return;
  }
  ReadItem(keyword, reader);
  reader.PopKeywordList();
}

void eChassisVehicle::ReadItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kLocomotion:
      ReadLocomotion(reader);
      break;
    case kFuelBag:
      ReadFuelBag(reader);
      break;
    case kSpeed:
      ReadSpeeds(reader);
      break;
    case kCurrentSpeed: {
      const float value = ReadSavedFloat(reader);
      // An unusable saved speed costs a warning and leaves the present speed; the load goes on.
      if (std::isfinite(value)) {
        currentSpeed_ = value;
      } else {
        WarnSaved("%1%: saved %2% is not a number", "CurrentSpeed", 0);
      }
      break;
    }
    case kCurrentGear: {
      const int32_t value = reader.GetInt();
      // Checked against the table of the present direction. Write puts the gear before the
      // direction, so the check is repeated once the direction is known.
      if (value >= 0 && value < GetActiveGears().count) {
        gear_ = value;
      } else {
        WarnSaved("%1%: saved gear %2% out of range", nullptr, value);
        gear_ = 0;
      }
      break;
    }
    case kCurrentGearDir: {
      const int32_t value = reader.GetInt();
      if (value >= GearForward && value <= GearNone) {
        gearDirection_ = value;
      } else {
        WarnSaved("%1%: saved gear direction %2% out of range", nullptr, value);
        gearDirection_ = GearNone;
      }
      // The sign is not saved; it must follow each change of direction.
      gearSign_ = SignOfDirection(gearDirection_);
      // The gear read before belongs to the direction's table.
      if (gear_ >= GetActiveGears().count) {
        WarnSaved("%1%: saved gear %2% out of range", nullptr, gear_);
        gear_ = 0;
      }
      break;
    }
    case kCurrentTurnSpeed: {
      const float value = ReadSavedFloat(reader);
      if (std::isfinite(value)) {
        currentTurnSpeed_ = value;
      } else {
        WarnSaved("%1%: saved %2% is not a number", "CurrentTurnSpeed", 0);
      }
      break;
    }
    case kDontUseSlope:
      // UpdateSlope then treats the ground as level, whatever the owner's tilt.
      kindFlags_ |= KindDontUseSlope;
      break;
    default:
      VehicleUnexpected(__LINE__);
  }
}

void eChassisVehicle::WarnSaved(const char* format, const char* what, int32_t value) const {
  // Before the chassis has an owner, the description's kind has to identify it.
  const std::string where = owner_ ? Entity::GetDebugName(owner_) : "chassis \"" + kind_.GetText() + "\"";
  eFormat message(format);
  message << where;
  // The format's second placeholder takes the text when there is one, otherwise the number.
  if (what) {
    message << what;
  } else {
    message << value;
  }
  Error::WarningFmt(kVehicleSource, __LINE__, message);
}

void eChassisVehicle::ReadLocomotion(eSDLReader& reader) {
  // Starts from the parameter defaults, so a key left out of the block gets its default and not
  // the value from an earlier block.
  eLocomotionParams params;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t key = reader.GetKeywordId();
    switch (key) {
      case kMaxSpeed:
        params.maxSpeed = Positive(reader.GetFloat(), "MaxSpeed", __LINE__) * kKmh;
        break;
      case kStartTime:
        params.startTime = Positive(reader.GetFloat(), "StartTime", __LINE__) * kSeconds;
        break;
      case kBrakeTime:
        params.brakeTime = Positive(reader.GetFloat(), "BrakeTime", __LINE__) * kSeconds;
        break;
      case kStopTime:
        params.stopTime = Positive(reader.GetFloat(), "StopTime", __LINE__) * kSeconds;
        break;
      case kTurnRadius:
        params.turnRadius = Positive(reader.GetFloat(), "TurnRadius", __LINE__) * kMetres;
        break;
      case kTurnTime:
        params.turnTime = Positive(reader.GetFloat(), "TurnTime", __LINE__) * kSeconds;
        break;
      case kTurnStart:
        params.turnStart = Positive(reader.GetFloat(), "TurnStart", __LINE__) * kSeconds;
        break;
      case kTurnStop:
        params.turnStop = Positive(reader.GetFloat(), "TurnStop", __LINE__) * kSeconds;
        break;
      case kGears:
        // Gear tables are filled directly and do not pass through the parameter set.
        ReadGears(reader, forwardGears_);
        break;
      case kRearGears:
        ReadGears(reader, reverseGears_);
        break;
      case kSteerOn:
        params.steerOn = reader.GetFloat() * kDegreesPerSecond;
        break;
      case kSteerOff:
        params.steerOff = reader.GetFloat() * kDegreesPerSecond;
        break;
      case kSplineRadius:
        params.splineRadius = reader.GetFloat() * kMetres;
        break;
      case kMaxSlope:
        // No divisor check here: GetClimbFactor copes with a maximum slope of 0 or less.
        params.maxSlope = reader.GetFloat() * kDegrees;
        break;
      case kFallSlope:
        params.fallSlope = reader.GetFloat() * kDegrees;
        break;
      default:
        VehicleUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
  // Done once after the last key, because the rates combine several of them and the keys may come
  // in any order. The call is virtual and lets derived chassis derive their own rates.
  SetLocomotion(params);
}

void eChassisVehicle::ReadGears(eSDLReader& reader, eGearTable& table) {
  // A second list replaces the first instead of extending it.
  table.count = 0;
  while (reader.Peek(eSDLToken::Number)) {
    const float ratio = reader.GetFloat();
    if (table.count == eGearTable::kMaxGears) Error::Report(kVehicleSource, __LINE__, "Too many gears specified");
    if (!(ratio > 0.0f)) Error::Report(kVehicleSource, __LINE__, "Gear ratios must be positive");
    // Strictly ascending, as in 0.3 0.6 1.0: SelectGear relies on the gear below having the lower
    // top speed.
    if (table.count > 0 && !(ratio > table.ratios[table.count - 1])) {
      Error::Report(kVehicleSource, __LINE__, "Gear ratios must have ascending order");
    }
    table.ratios[table.count++] = ratio;
  }
  if (table.count == 0) Error::Report(kVehicleSource, __LINE__, "No gears specified");
}

void eChassisVehicle::ReadFuelBag(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kFuel:
        // Kinds are appended, so those already present, for instance from a copy, remain.
        fuel_.kinds.emplace_back(reader.GetString());
        break;
      case kRate:
        // Per kilometre in the description, per unit of travel in the bag.
        fuel_.rate = reader.GetFloat() * kPerKm;
        break;
      case kRemain: {
        const float value = ReadSavedFloat(reader);
        if (std::isfinite(value)) {
          fuel_.remain = value;
        } else {
          WarnSaved("%1%: saved %2% is not a number", "Remain", 0);
        }
        break;
      }
      case kVolume:
        fuel_.volume = reader.GetFloat();
        break;
      default:
        VehicleUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
}

void eChassisVehicle::ReadSpeeds(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kModeSpeedSlow:
        // Overrides one of the speeds derived from the maximum speed; modes that are not named
        // keep theirs.
        modeSpeeds_[MovementSlow] = reader.GetFloat() * kKmh;
        break;
      case kModeSpeedNormal:
        modeSpeeds_[MovementNormal] = reader.GetFloat() * kKmh;
        break;
      case kModeSpeedFast:
        modeSpeeds_[MovementFast] = reader.GetFloat() * kKmh;
        break;
      default:
        VehicleUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
}

void eChassisVehicle::Write(eSDLWriter& writer, const eChassis& reference) const {
  eChassis::Write(writer, reference);
  const eChassisVehicle* base = From(&reference);
  // When the reference is no vehicle, a newly made chassis supplies the default. This reference
  // keeps it alive while base points into it.
  const tRef<eChassis> fresh = base ? tRef<eChassis>() : CreateNew();
  if (!base) base = From(fresh.Get());
  const float defaultRemain = base ? base->fuel_.remain : 0.0f;
  writer.PushKeywordList(g_vehicleKeywords);
  // Only a remainder that differs from the default is written.
  if (HasFuelKinds() && fuel_.remain != defaultRemain) {
    writer.OpenBlock(kFuelBag);
    writer.OpenBlock(kRemain);
    writer.Stream().WriteFloat(fuel_.remain);
    writer << eSDLWriter::EndBlock << eSDLWriter::EndBlock;
  }
  // Motion is written only when the save asks for instance state. Values equal to a standing
  // vehicle's are left out.
  if (Entity::SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState) {
    if (std::fabs(currentSpeed_) >= kVehicleLeast) {
      writer.OpenBlock(kCurrentSpeed);
      writer.Stream().WriteFloat(currentSpeed_);
      writer << eSDLWriter::EndBlock;
    }
    if (gear_ != 0) {
      writer.OpenBlock(kCurrentGear);
      writer.Stream().WriteInt(gear_);
      writer << eSDLWriter::EndBlock;
    }
    // Follows the gear; the reader checks the gear once more when it meets the direction.
    if (gearDirection_ != GearNone) {
      writer.OpenBlock(kCurrentGearDir);
      writer.Stream().WriteInt(gearDirection_);
      writer << eSDLWriter::EndBlock;
    }
    if (std::fabs(currentTurnSpeed_) >= kVehicleLeast) {
      writer.OpenBlock(kCurrentTurnSpeed);
      writer.Stream().WriteFloat(currentTurnSpeed_);
      writer << eSDLWriter::EndBlock;
    }
  }
  writer.PopKeywordList();
}

// --- The base's operations -------------------------------------------------------------------------

void eChassisVehicle::Activate() { BindBones(); }

void eChassisVehicle::UpdateTracks() {
  eChassis::UpdateTracks();
  // The bones are looked up again after the base has renewed its tracks.
  BindBones();
}

void eChassisVehicle::ResetVelocity(bool keep) {
  // Keeping the velocity only ends the track trace and the collision track; speed, heading and
  // commands stay.
  if (keep) {
    StopTrackTrace(true);
    RemoveCollisionTrackIfAny();
    return;
  }
  velocity_ = Vec3(0.0f, 0.0f, 0.0f);
  if (owner_) {
    const Vec3& forward = owner_->GetWorldMatrix().R0;
    Vec2 heading(forward.x, forward.y);
    // An owner standing on end has no horizontal forward direction, so the x axis is used.
    if (!(heading.LengthSquared() >= kVehicleLeast * kVehicleLeast)) {
      heading = Vec2(1.0f, 0.0f);
    } else {
      heading.ScaleToLength(1.0f);
    }
    heading_ = heading;
  }
  currentSpeed_ = 0.0f;
  currentTurnSpeed_ = 0.0f;
  // Held keys are normally dropped with the speed, but not while the owner has its start option
  // flag.
  const bool keepControls = owner_ && owner_->HasFlag(eGameEntity::FlagStartOption);
  if (IsDirectControl() && !keepControls) commands_ &= ~CommandKeys;
}

// By magnitude, so a vehicle rolling against its gear also counts as moving.
bool eChassisVehicle::IsMoving() const { return std::fabs(currentSpeed_) >= kVehicleLeast; }

bool eChassisVehicle::IsWorking() const {
  // Without fuel kinds a vehicle needs no fuel, and an empty bag does not stop it.
  return (!HasFuelKinds() || fuel_.remain > 0.0f) && IsNotOverturned() && eChassis::IsWorking();
}

bool eChassisVehicle::IsNotOverturned() const {
  if (!owner_) return true;
  return GetUpTilt() <= kUprightTilt;
}

void eChassisVehicle::GetManualCommands(uint8_t& mask) const { mask |= static_cast<uint8_t>(CommandKeys); }

float eChassisVehicle::GetModeSpeed(int32_t mode, int32_t) const {
  // Unknown modes, and the "none" below slow, have no speed.
  if (mode < MovementSlow || mode > MovementFast) return 0.0f;
  return modeSpeeds_[mode];
}

void eChassisVehicle::SetMovementSpeed(float speed) {
  float cap = maxSpeed_;
  // A limit below fast also caps a speed given directly.
  if (modeLimit_ >= MovementSlow && modeLimit_ < MovementFast) cap = std::min(cap, modeSpeeds_[modeLimit_]);
  // A NaN would pass through clamp unchanged, so it is turned into 0 first.
  const float v = std::isnan(speed) ? 0.0f : std::clamp(speed, 0.0f, std::max(cap, 0.0f));
  int32_t mode = MovementFast;
  for (int32_t m = MovementSlow; m <= MovementFast; ++m) {
    // The first mode fast enough is chosen: with 0.09, 0.134 and 0.184, a speed of 0.1 is normal.
    // Above the last one it stays fast.
    if (modeSpeeds_[m] >= v) {
      mode = m;
      break;
    }
  }
  movementMode_ = mode;
  effectiveMode_ = mode;
  movementSpeed_ = v;
}

void eChassisVehicle::SetMovementMode(int32_t mode) {
  // Modes a vehicle does not have are mapped to one of its own three before the limit applies.
  if (mode == MovementBow || mode == MovementAssault) mode = MovementFast;
  if (mode == MovementWalk || mode == MovementSneak || mode == MovementSpot) mode = MovementSlow;
  if (mode > modeLimit_) mode = modeLimit_;
  if (mode < MovementSlow) {
    // No mode (a limit of none): standing.
    movementMode_ = mode;
    effectiveMode_ = mode;
    movementSpeed_ = 0.0f;
    return;
  }
  movementMode_ = mode;
  effectiveMode_ = mode;
  movementSpeed_ = modeSpeeds_[mode];
}

void eChassisVehicle::SetMovementModeLimit(int32_t limit) {
  modeLimit_ = limit;
  // Reapplies the present mode under the new limit. A lowered mode replaces the effective one, so
  // raising the limit later does not bring the faster mode back.
  SetMovementMode(effectiveMode_);
}

void eChassisVehicle::OnCollide(int32_t, eGameEntity*) {
  if (!owner_) return;
  const Mat34& world = owner_->GetWorldMatrix();
  Vec3 f = world.R0;
  if (!(f.Length() >= kVehicleLeast)) return;
  f.ScaleToLength(1.0f);
  Vec3 side;
  // Side and up are rebuilt at right angles to the forward axis, since the matrix may be scaled or
  // skewed; on a degenerate axis the old heading stays.
  side.SetCross(world.R2, f);
  if (!(side.Length() >= kVehicleLeast)) return;
  side.ScaleToLength(1.0f);
  Vec3 u;
  u.SetCross(f, side);
  u.ScaleToLength(1.0f);
  if (std::fabs(u.z) < kVehicleLeast) return;
  // Slides the forward axis along the up axis until its z is 0, which also accounts for roll. For
  // f (0.8, 0, 0.6) and u (-0.6, 0, 0.8) this gives (1.25, 0), normalised to (1, 0).
  Vec2 heading(f.x - u.x * f.z / u.z, f.y - u.y * f.z / u.z);
  if (!(heading.LengthSquared() >= kVehicleLeast * kVehicleLeast)) return;
  heading.ScaleToLength(1.0f);
  heading_ = heading;
}

void eChassisVehicle::HandleProperties() {
  if (!HasFuelKinds()) return;
  // Starts from the present remainder; SetRemain then holds the new value within the volume and
  // notifies.
  float value = fuel_.remain;
  if (DDA::Parameter<float>("fuel", &value)) fuel_.SetRemain(value);
}

void eChassisVehicle::OnEvent(int32_t code, intptr_t, intptr_t) {
  // Only a request: Tick looks at the crew while the vehicle is moving.
  if (code == EventDriverCheck) crashWord_ |= CrashDriverCheck;
  // At the default of 1.3 s, DriveSpeedStep limits the speed for the next 1300 ms.
  if (code == EventCrush) crushSlowEnd_ = Now() + static_cast<int32_t>(GetCrushSlowTime() * 1000.0f);
}

void eChassisVehicle::CopyParams(const eChassis& other) {
  eChassis::CopyParams(other);
  if (const eChassisVehicle* vehicle = From(&other)) {
    // Carries over the motion of the moment, not the description, so that a replaced chassis
    // drives on in the same gear and at the same speed.
    gear_ = vehicle->gear_;
    gearDirection_ = vehicle->gearDirection_;
    gearSign_ = vehicle->gearSign_;
    slopeAngle_ = vehicle->slopeAngle_;
    slopeHeading_ = vehicle->slopeHeading_;
    currentSpeed_ = vehicle->currentSpeed_;
    currentTurnSpeed_ = vehicle->currentTurnSpeed_;
    rotateFirst_ = vehicle->rotateFirst_;
    nextTrackTime_ = vehicle->nextTrackTime_;
    slopeTimer_ = vehicle->slopeTimer_;
  }
  // Bones are found anew for this chassis instead of being copied.
  BindBones();
}

void eChassisVehicle::Stop() {
  eChassis::Stop();
  if (!IsDirectControl()) return;
  // With the gear set to forward, the speed along the forward axis can be taken over unchanged: a
  // vehicle rolling backward gets a negative one.
  gearDirection_ = GearForward;
  gearSign_ = 1;
  const Vec3 forward = owner_ ? owner_->GetWorldMatrix().R0 : Vec3(heading_.x, heading_.y, 0.0f);
  currentSpeed_ = velocity_.x * forward.x + velocity_.y * forward.y + velocity_.z * forward.z;
  currentTurnSpeed_ = 0.0f;
}

void eChassisVehicle::RemoveCollisionTrack() {
  eChassis::RemoveCollisionTrack();
  nextTrackTime_ = Now();
}

// Tick calls this for an idle drive state, so a chassis that ticks has to override it.
void eChassisVehicle::DriveTick() { Error::Report(kVehicleSource, __LINE__, "unimplemented function"); }

void eChassisVehicle::SetCrashTimer2(int32_t ms) {
  // The clock holds two 16-bit values. This replaces the lower one, limited to 65535 ms, and
  // leaves the crash's elapsed time above it.
  crashClock_ = (crashClock_ & 0xFFFF0000u) | static_cast<uint32_t>(std::clamp(ms, 0, 0xFFFF));
}

// --- Owner helpers ----------------------------------------------------------------------------------

bool eChassisVehicle::IsOwnerSimulated() const { return owner_ && owner_->HasFlag(eGameEntity::FlagSimulated); }

const eChassisVehicle::eUpAxis& eChassisVehicle::UpAxisOfOwner() const {
  static const eUpAxis vertical{Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 0.0f, 1.0f), std::acos(1.0f), true};
  if (!owner_) return vertical;
  const Vec3& raw = owner_->GetWorldMatrix().R2;
  // The root and arc cosine are computed again only when the matrix's up axis has changed by at
  // least one bit.
  if (upAxis_.known && std::memcmp(&upAxis_.raw, &raw, sizeof(Vec3)) == 0) return upAxis_;
  Vec3 up = raw;
  // A vanished or NaN axis counts as upright.
  if (!(up.Length() >= kVehicleLeast)) {
    up = Vec3(0.0f, 0.0f, 1.0f);
  } else {
    up.ScaleToLength(1.0f);
  }
  upAxis_.raw = raw;
  upAxis_.unit = up;
  upAxis_.tilt = std::acos(ClampUnit(up.z));
  upAxis_.known = true;
  return upAxis_;
}

float eChassisVehicle::QuantLength() const { return Quant(); }

// --- Speed model ------------------------------------------------------------------------------------

float eChassisVehicle::GetPushRatio() const {
  float ratio = 1.0f;
  if (owner_) {
    const float mass = owner_->GetMass();
    const float contact = owner_->GetPushingMass();
    // The vehicle's mass plus a weighted share of what it pushes: mass 10 against 5 at a scale of
    // 3 gives 10 / (10 + 2 * 5) = 0.5.
    const float denominator = mass + (GetPushedMassScale() - 1.0f) * contact;
    if (contact != 0.0f && denominator > 0.0f) ratio = mass / denominator;
  }
  // Blocking lowers the ratio but never raises one that is already smaller.
  if (HasFlag(FlagPushBlocked)) ratio = std::min(ratio, GetBlockedSpeedRatio());
  return ratio;
}

void eChassisVehicle::UpdateSlope() {
  if ((kindFlags_ & KindDontUseSlope) || !owner_) {
    slopeAngle_ = 0.0f;
    slopeHeading_ = 0.0f;
    return;
  }
  const eUpAxis& up = UpAxisOfOwner();
  SetSlopeFromUp(up.unit, up.tilt);
}

void eChassisVehicle::SetSlopeFromUp(const Vec3& up) { SetSlopeFromUp(up, std::acos(ClampUnit(up.z))); }

void eChassisVehicle::SetSlopeFromUp(const Vec3& up, float tilt) {
  // The tilt is the slope angle itself; the heading computed below says how the vehicle stands on
  // it.
  slopeAngle_ = tilt;
  // k: the horizontal axis the up axis tilted about (vertical x up), the
  // vertical itself on level ground.
  Vec3 k(-up.y, up.x, 0.0f);
  if (k.Length() < kVehicleLeast) {
    k = Vec3(0.0f, 0.0f, 1.0f);
  } else {
    k.ScaleToLength(1.0f);
  }
  // h: the up axis turned by -90 degrees about k, pointing up the slope.
  Vec3 kxu;
  // For up (-0.6, 0, 0.8), k is (0, -1, 0) and h becomes (0.8, 0, 0.6), which leads uphill along
  // +x.
  kxu.SetCross(k, up);
  const float ku = k.x * up.x + k.y * up.y + k.z * up.z;
  const Vec3 h(-kxu.x + k.x * ku, -kxu.y + k.y * ku, -kxu.z + k.z * ku);
  Vec3 forward = owner_ ? owner_->GetWorldMatrix().R0 : Vec3(heading_.x, heading_.y, 0.0f);
  if (forward.Length() >= kVehicleLeast) forward.ScaleToLength(1.0f);
  // 0 when facing straight uphill, pi downhill, pi/2 along the slope.
  slopeHeading_ = std::acos(ClampUnit(forward.x * h.x + forward.y * h.y + forward.z * h.z));
}

float eChassisVehicle::GetSlopeAcceleration() const {
  // Along the gear direction, like the speed: facing straight up 30 degrees it is -0.5 g in a
  // forward gear and +0.5 g in reverse. Without a gear direction it is 0.
  return -kGravity * std::sin(slopeAngle_) * std::cos(slopeHeading_) * static_cast<float>(gearSign_);
}

float eChassisVehicle::GetClimbFactor() const {
  // Only climbing weakens the engine, and a maximum slope of 0 or less switches this off.
  if (!(GetSlopeAcceleration() < 0.0f) || !(maxSlope_ > 0.0f)) return 1.0f;
  const float share = std::min(slopeAngle_, maxSlope_) / maxSlope_;
  // With a maximum of 40 degrees, a slope of 20 leaves 0.75 of the change; at 40 and above nothing
  // is left.
  return 1.0f - share * share;
}

void eChassisVehicle::SelectGear() {
  const eGearTable& table = GetActiveGears();
  const float v = currentSpeed_;
  // Shifts down once the lower gear could carry the speed. With ratios 0.3, 0.6, 1.0 and a top
  // speed of 0.2, gear 1 drops below 0.06.
  if (gear_ > 0 && GetMaxSpeed() * table.Ratio(gear_ - 1) > v) --gear_;
  // Shifts up above 90 percent of the gear's own top speed (0.108 for gear 1 in that case), and
  // only if the engine still outweighs slope and drag. The gap between both thresholds prevents
  // constant shifting.
  if (gear_ < table.count - 1 &&
      startAcceleration_ / table.Ratio(gear_) + GetSlopeAcceleration() > stopDeceleration_ &&
      v > 0.9f * GetMaxSpeed() * table.Ratio(gear_)) {
    ++gear_;
  }
}

bool eChassisVehicle::SetGearDirection(bool reverse) {
  const int32_t direction = reverse ? GearReverse : GearForward;
  if (direction == gearDirection_) return false;
  // A speed held without a direction (an aircraft placed flying) is the way
  // the vehicle moves: only a change between forward and reverse turns it.
  if (gearDirection_ != GearNone) currentSpeed_ = -currentSpeed_;
  gearDirection_ = direction;
  // The old gear belongs to the other table, so the new direction starts in its lowest.
  gear_ = 0;
  gearSign_ = SignOfDirection(direction);
  return true;
}

void eChassisVehicle::UpdateSpeedOnTask(float distanceLeft) {
  SetStateBits(StateMoving, true);
  UpdateSlope();
  SelectGear();
  const float q = Quant();
  const float ratio = GetActiveGears().Ratio(gear_);
  // The weaker of gear and pushing limits the top speed; they are not multiplied.
  const float factor = std::min(ratio, GetPushRatio());
  const float upper = GetMaxSpeed() * factor;
  float lower = -upper;
  const float v = currentSpeed_;
  const float braking = brakeDeceleration_ + stopDeceleration_;
  float change;
  // Braking distance v^2 / (2 * deceleration): at 0.2 units/ms and 0.0004 units/ms^2 it is 50
  // units. A distance of 0 brakes in every case.
  const bool brake = v * v / (2.0f * braking) >= distanceLeft;
  if (brake) {
    change = -braking * q;
    SetStateBits(StateBraking, true);
    // Braking ends at standstill; a long quant must not turn it into driving backward.
    lower = 0.0f;
  } else {
    const float target = std::min(movementSpeed_, upper);
    const float slope = GetSlopeAcceleration();
    float push = startAcceleration_ / ratio * q;
    const float natural = (slope - stopDeceleration_) * q;
    // The push is trimmed to land on the target speed instead of passing it, and never pulls
    // backward.
    if (v + natural + push > target) push = std::max(target - v - natural, 0.0f);
    change = (push + natural) * GetClimbFactor();
    SetStateBits(StateSlow, 0.6f * movementSpeed_ > v);
  }
  if (lower <= v && v <= upper) {
    currentSpeed_ = std::clamp(v + change, lower, upper);
  } else {
    // Outside the limits, for instance after running into something heavy, the speed is led back
    // gradually; a change that would take it further out is replaced by drag.
    if (change * v > 0.0f) change = -Sign(v) * stopDeceleration_ * q;
    currentSpeed_ = v + change;
  }
}

void eChassisVehicle::DriveSpeedStep(bool throttle) {
  // Before the slope and gear are looked at, since both depend on the direction.
  if (throttle) SetGearDirection((commands_ & CommandBackward) != 0);
  UpdateSlope();
  SelectGear();
  const float q = Quant();
  const float ratio = GetActiveGears().Ratio(gear_);
  const float push = startAcceleration_ / ratio * q;
  const float slope = GetSlopeAcceleration() * q;
  float drag = stopDeceleration_ * q;
  float v = currentSpeed_;
  if (Now() < crushSlowEnd_) {
    const float cap = GetMaxSpeed() * GetCrushSpeedRatio();
    v = std::clamp(v, -cap, cap);
  }
  float upper = GetMaxSpeed() * std::min(ratio, GetPushRatio());
  // A limited wheeled vehicle is held to its mode's speed rather than to the gear's.
  if ((kindFlags_ & KindWheeled) && modeLimit_ < MovementFast) upper = movementSpeed_;
  const float lower = -upper;
  float engine;
  const bool pushes = ((IsDirectControl() && CanMove()) || IsCrashDriving()) && throttle;
  if (pushes) {
    const float keySign = (commands_ & CommandForward) ? 1.0f : -1.0f;
    // The key asks for the opposite of the actual motion, as just after a change of gear
    // direction: the vehicle brakes first and accelerates only from then on.
    if (keySign * static_cast<float>(gearSign_) * v < 0.0f) {
      drag = (brakeDeceleration_ + stopDeceleration_) * q;
      SetStateBits(StateBraking, true);
      engine = 0.0f;
    } else {
      SetStateBits(StateSlow, 0.6f * movementSpeed_ > v);
      engine = (slope + push) * GetClimbFactor();
      // Engine and drag then cancel, and a tracked vehicle holds its speed through the crash.
      if ((kindFlags_ & KindTracked) && IsCrashDriving()) engine = drag;
    }
  } else {
    // Without throttle a slope only slows the vehicle; it does not speed up a coasting one.
    engine = slope * v < 0.0f ? slope : 0.0f;
  }
  // Engine and drag are netted first so that the clamp sees the real gain: 0.003 against 0.001
  // leaves an engine of 0.002 and no drag, 0.001 against 0.003 a drag of 0.002.
  if (engine * v > 0.0f) {
    if (engine > drag) {
      engine -= drag;
      drag = 0.0f;
    } else if (engine >= -drag) {
      drag -= std::fabs(engine);
      engine = 0.0f;
    } else {
      engine += drag;
      drag = 0.0f;
    }
  }
  if (lower <= v && v <= upper) {
    // The bounds are widened by the drag because it is subtracted afterwards; the final speed then
    // lies within the limits.
    v = std::clamp(v + engine, lower - drag, upper + drag);
  } else {
    // Too fast already: no more push, only ordinary drag until the speed is back in range.
    if (engine * v > 0.0f) {
      engine = 0.0f;
      drag = stopDeceleration_ * q;
    }
    v += engine;
  }
  // Drag acts against the motion and stops at 0, so it cannot reverse the vehicle.
  if (v > drag) {
    v -= drag;
  } else if (v < -drag) {
    v += drag;
  } else {
    v = 0.0f;
  }
  currentSpeed_ = v;
}

// --- Fuel, slopes, crash driving -----------------------------------------------------------------------

void eChassisVehicle::ConsumeFuel() {
  SetStateBits(StateFuel, true);
  // The cheap test first: most vehicles carry no fuel kinds.
  if (!owner_ || !HasFuelKinds() || !owner_->IsUserControlled()) return;
  // Charged by time at the full speed, whatever the present one. At 0.2 units/ms, a 50 ms quant
  // and 1 per km, it is 10 units of travel, or 0.0005.
  fuel_.remain = std::clamp(fuel_.remain - Quant() * maxSpeed_ * fuel_.rate, 0.0f, std::max(fuel_.volume, 0.0f));
}

bool eChassisVehicle::CheckSlopePhysics() {
  const float angle = GetUpTilt();
  const bool standing = velocity_.x == 0.0f && velocity_.y == 0.0f && velocity_.z == 0.0f;
  if (angle <= fallSlope_) {
    // Back on gentle ground the timer is cleared, so the next steep slope is answered at once.
    slopeTimer_ = 0;
    return false;
  }
  if (slopeTimer_ > 0) {
    // The delay runs only while the vehicle has a velocity; until it is over, driving may go on.
    if (!standing) slopeTimer_ -= Core::GetQuantControl().GetQuantStep();
    return false;
  }
  slopeTimer_ = kSlopeDelay;
  // True stops the caller's drive step: a standing vehicle is just refused, a moving one goes over
  // to physics if that starts.
  if (standing) return true;
  return owner_ && owner_->StartSimulation(0, "StartPhysicsOnSlope");
}

void eChassisVehicle::Tick() {
  // In physics, or in another drive state, this tick must not move the vehicle as well.
  if (IsOwnerSimulated() || driveState_ != DriveIdle) return;
  if (currentSpeed_ == 0.0f) crashWord_ &= ~CrashDriverCheck;
  bool crash = false;
  if (IsMoving()) {
    bool driverLost = false;
    if ((crashWord_ & CrashDriverCheck) && owner_) {
      Entity::ePlacer& placer = owner_->GetPlacer();
      // The driver counts as lost only if the crew is incomplete and cannot be completed from
      // those available.
      driverLost = !placer.IsCrewComplete(driver_.places) && !placer.CanCompleteCrew(driver_);
    }
    if (driverLost || IsBroken()) {
      crash = true;
    } else {
      crashWord_ &= ~CrashDriverCheck;
    }
  }
  if (!crash) {
    crashWord_ &= ~CrashActive;
  } else if (crashWord_ & CrashActive) {
    // Elapsed time fills the clock's upper half and stops at 65535; wrapping to 0 would look like
    // a new crash.
    const uint32_t elapsed = std::min<uint32_t>((crashClock_ >> 16) + static_cast<uint32_t>(std::max(
                                                                          0, Core::GetQuantControl().GetQuantStep())),
                                                0xFFFFu);
    crashClock_ = (crashClock_ & 0xFFFFu) | (elapsed << 16);
  } else {
    uint32_t period = IsBroken() ? 500u : 1000u;
    // 500 to 999 ms for a broken vehicle, 1000 to 1999 ms for one without a driver. Both fit the
    // field.
    period += Core::Random() % period;
    crashWord_ &= ~(CrashChoiceMask | kCrashPeriodMask);
    crashWord_ |= (std::min(period, 0xFFFFu) << kCrashPeriodShift);
    if (Core::RandomUnit() > 0.5f) crashWord_ |= CrashChoice3;
    // Time 0 marks the first step, at which a derived chassis can make its choices.
    crashClock_ = 0;
    crashWord_ |= CrashActive;
    if (owner_) {
      // Raised once, when the crash begins, and not while it lasts.
      Interaction::eInfo info(owner_);
      info.Raise(eTag("crashDrive"));
    }
  }
  if (crashWord_ & CrashActive) {
    // The crash step presses keys of its own; putting the commands back keeps them from outlasting
    // the crash.
    const int32_t saved = commands_;
    CrashDriveStep();
    DriveTick();
    commands_ = saved;
  } else {
    DriveTick();
  }
}

// --- Path following's common start ------------------------------------------------------------------

int32_t eChassisVehicle::CheckTaskStep(Locomotion::eCursor& cursor, int32_t request) {
  if (!CanMove() || CheckSlopePhysics() || IsOwnerSimulated() || IsDirectControl()) return ResultCannot;
  const Locomotion::ePath* path = cursor.GetPath();
  const float t = cursor.GetT();
  // Direction and first turn are settled only at a task's ends, not in the middle of a run.
  if (path && (t == 0.0f || t == 1.0f)) {
    // Done at the end of the last task, or when the whole path is shorter than one unit.
    if ((cursor.GetEntry() >= path->GetCount() - 1 && t == 1.0f) || cursor.GetTotal() < 1.0f) return ResultDone;
    const Locomotion::eTask& task = (*path)[cursor.GetEntry()];
    rotateFirst_ = (task.HasFlag(Locomotion::eTask::FlagRunStart) && t == 0.0f) ? 1u : 0u;
    const Trajectory::eBasic* segment = task.GetSegment();
    // A change of direction also withdraws the reported moving state.
    if (SetGearDirection(segment && segment->GetDirectionCode() == Trajectory::eBasic::Back)) {
      reportedState_ &= ~StateMoving;
    }
  }
  if (rotateFirst_) {
    Vec2 direction;
    // A cursor without a direction has nothing to turn to, so the pivot is skipped. Otherwise the
    // vehicle stays on the spot until TurnTowards reports that it faces the path.
    if (!cursor.GetDirection(direction) || TurnTowards(direction)) {
      rotateFirst_ = 0;
    } else {
      return ResultRunning;
    }
  }
  // Tested last, so a waiting vehicle still picks its gear direction and finishes its pivot.
  if (request == RequestWait) return ResultRunning;
  return ResultDriveOn;
}

}  // namespace Actor
