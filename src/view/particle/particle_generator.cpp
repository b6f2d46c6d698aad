/*
 * Reads the description of a particle emitter and turns it, quant by quant, into new particles
 * handed to the current particle manager. Read fills the description and CopyFrom carries it into
 * copies; Start must then run before Emit, because it binds the view and draws the numbers of this
 * run. Emit saves up fractions of particles in an accumulator, takes the emission frame from
 * BuildFrame, draws every particle and lets CountDown decide whether the emitter goes on. The live
 * count is shared with the manager: Emit raises it and OnParticleFreed lowers it.
 */
#include "view/particle/particle_generator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "core/error.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "math/mat3.h"
#include "math/rotation.h"
#include "render/video_settings.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_view.h"
#include "view/services.h"
#include "view/view.h"

namespace {

enum : int32_t {
  kGeneratorTotalParticles = 72,
  kGeneratorTimeToLive = 73,
  kGeneratorParticlesInBlock = 74,
  kGeneratorEmissionArea = 75,
  kGeneratorRadius = 76,
  kGeneratorAlpha0 = 77,
  kGeneratorAlpha1 = 78,
  kGeneratorPsi = 79,
  kGeneratorTheta = 80,
  kGeneratorParticleInit = 81,
  // One id serves two blocks: in EmissionArea the word sets the emission rate, in ParticleInit the
  // speed of the particles.
  kGeneratorSpeed = 82,
  kGeneratorLifetime = 83,
  kGeneratorAutoTurn = 84,
  kGeneratorAxisZ = 85,
  kGeneratorColor = 86,
  kGeneratorDistributionLaw = 87,
};

eSDLKeyword* g_generatorKeywords = nullptr;
const eSDLKeyword g_generatorTotalParticles(g_generatorKeywords, "TotalParticles", kGeneratorTotalParticles);
const eSDLKeyword g_generatorTimeToLive(g_generatorKeywords, "TimeToLive", kGeneratorTimeToLive);
const eSDLKeyword g_generatorParticlesInBlock(g_generatorKeywords, "ParticlesInBlock", kGeneratorParticlesInBlock);
const eSDLKeyword g_generatorEmissionArea(g_generatorKeywords, "EmissionArea", kGeneratorEmissionArea);
const eSDLKeyword g_generatorRadius(g_generatorKeywords, "Radius", kGeneratorRadius);
const eSDLKeyword g_generatorAlpha0(g_generatorKeywords, "Alpha0", kGeneratorAlpha0);
const eSDLKeyword g_generatorAlpha1(g_generatorKeywords, "Alpha1", kGeneratorAlpha1);
const eSDLKeyword g_generatorPsi(g_generatorKeywords, "Psi", kGeneratorPsi);
const eSDLKeyword g_generatorTheta(g_generatorKeywords, "Theta", kGeneratorTheta);
const eSDLKeyword g_generatorParticleInit(g_generatorKeywords, "ParticleInit", kGeneratorParticleInit);
const eSDLKeyword g_generatorSpeed(g_generatorKeywords, "Speed", kGeneratorSpeed);
const eSDLKeyword g_generatorLifetime(g_generatorKeywords, "Lifetime", kGeneratorLifetime);
const eSDLKeyword g_generatorAutoTurn(g_generatorKeywords, "AutoTurn", kGeneratorAutoTurn);
const eSDLKeyword g_generatorAxisZ(g_generatorKeywords, "AxisZ", kGeneratorAxisZ);
const eSDLKeyword g_generatorColor(g_generatorKeywords, "Color", kGeneratorColor);
const eSDLKeyword g_generatorDistributionLaw(g_generatorKeywords, "DistributionLaw", kGeneratorDistributionLaw);

constexpr float kGeneratorDegrees = 0.017453292f;
// One unit per 20 ms is 50 units per second, or 0.05 per ms.
constexpr float kGeneratorSpeedScale = 50.0f / 1000.0f;  // units per 20 ms into units per ms
constexpr float kGeneratorFullTurn = 6.2831855f;
constexpr float kGeneratorHalfPi = 1.5707964f;

// Entity flag bits that say whether the owner's particles hide in the fog.
constexpr uint32_t kGeneratorOwnerFogable = 0x40000;
constexpr uint32_t kGeneratorOwnerFogOn = 0x80000;
constexpr uint32_t kGeneratorOwnerFogOff = 0x100000;

// trunc(value), held inside the int32 range (NaN gives 0): data may ask for
// anything.
int32_t GeneratorTrunc(float value) {
  // NaN is the one value that differs from itself. The limits are tested before the cast because
  // converting a float outside the int32 range is undefined; 2147483520 is the largest float below
  // 2^31.
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Centre and spread are scaled alike, so the drawn range keeps its shape: 30 degrees becomes about
// 0.5236 radians.
eRandomParameter ReadGeneratorAngle(eSDLReader& reader) {
  eRandomParameter value;
  value.Load(reader);
  value.center *= kGeneratorDegrees;
  value.spread *= kGeneratorDegrees;
  return value;
}

// Also used for the emission rate, where 0.4 particles per 20 ms becomes 0.02 per ms. As a
// particle speed, "2 0.5" becomes a centre of 0.1 and a spread of 0.025.
eRandomParameter ReadGeneratorSpeed(eSDLReader& reader) {
  eRandomParameter value;
  value.Load(reader);
  value.center *= kGeneratorSpeedScale;
  value.spread *= kGeneratorSpeedScale;
  return value;
}

}  // namespace

namespace ParticleSystem {

float eGenerator::Draw(const eRandomParameter& parameter) {
  // The early return must stay: a draw multiplied by zero would give the same value here but shift
  // every later draw.
  if (parameter.spread == 0.0f) return parameter.center;
  return parameter.center + parameter.spread * Core::RandomSigned();
}

void eGenerator::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    // The default colour is added only at the end of the block, so it never stands in front of
    // colours from the data, and the list is not empty once reading is done.
    if (colors_.empty()) colors_.push_back(0xFFFFFFFFu);
    eResource::Read(phase, reader);
    return;
  }
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_generatorKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kGeneratorTotalParticles:
      totalParticles_.Load(reader);
      break;
    case kGeneratorTimeToLive:
      timeToLive_.Load(reader);
      break;
    case kGeneratorParticlesInBlock:
      particlesInBlock_.Load(reader);
      break;
    case kGeneratorEmissionArea:
      ReadEmissionArea(reader);
      break;
    case kGeneratorParticleInit:
      ReadParticleInit(reader);
      break;
    case kGeneratorAutoTurn:
      flags_ |= FlagAutoTurn;
      break;
    case kGeneratorAxisZ:
      flags_ |= FlagAxisZ;
      break;
    case kGeneratorColor:
      colors_.push_back(static_cast<uint32_t>(reader.GetInt()));
      break;
    default:
      // The emission area's and the particles' own words stand only in
      // their blocks.
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

// Settings that are not given keep their member defaults. Without a Speed block the rate stays at
// -1, which tells Emit to derive one from the particle count and lifetime.
void eGenerator::ReadEmissionArea(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kGeneratorRadius:
        radius_.Load(reader);
        break;
      case kGeneratorAlpha0:
        alpha0_ = ReadGeneratorAngle(reader);
        break;
      case kGeneratorAlpha1:
        alpha1_ = ReadGeneratorAngle(reader);
        break;
      case kGeneratorPsi:
        psi_ = ReadGeneratorAngle(reader);
        // The flag records that the angle was given, even as 0, and makes BuildFrame rebuild the
        // axis from its two angles.
        flags_ |= FlagAngles;
        break;
      case kGeneratorTheta:
        theta_ = ReadGeneratorAngle(reader);
        flags_ |= FlagAngles;
        break;
      case kGeneratorSpeed:
        emissionRate_ = ReadGeneratorSpeed(reader);
        break;
      case kGeneratorDistributionLaw: {
        const std::string law = reader.GetIdent(true);
        if (law == "sphere") {
          distributionLaw_ = LawSphere;
        } else if (law == "disk") {
          distributionLaw_ = LawDisk;
        } else {
          ERROR_REPORT("unexpected token");
        }
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eGenerator::ReadParticleInit(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kGeneratorSpeed:
        particleSpeed_ = ReadGeneratorSpeed(reader);
        break;
      case kGeneratorLifetime:
        particleLifetime_.Load(reader);
        // A lifetime that could be drawn negative.
        if (particleLifetime_.center < particleLifetime_.spread) ERROR_REPORT("Incorrect particle init lifetime");
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

tRef<eResource> eGenerator::New() const { return tRef<eResource>(new eGenerator(), kAdoptRef); }

eResource* eGenerator::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  // A source of another class passes on only its base part. A new description field has to be
  // added to the list below, or view instances would run with its default.
  const auto* other = dynamic_cast<const eGenerator*>(&source);
  if (!other) return this;
  totalParticles_ = other->totalParticles_;
  timeToLive_ = other->timeToLive_;
  particlesInBlock_ = other->particlesInBlock_;
  flags_ = other->flags_;
  offset_ = other->offset_;
  radius_ = other->radius_;
  alpha0_ = other->alpha0_;
  alpha1_ = other->alpha1_;
  emissionRate_ = other->emissionRate_;
  psi_ = other->psi_;
  theta_ = other->theta_;
  distributionLaw_ = other->distributionLaw_;
  particleSpeed_ = other->particleSpeed_;
  particleLifetime_ = other->particleLifetime_;
  colors_ = other->colors_;
  return this;
}

// A null view, or one without a bone, leaves the owner null; BuildFrame then works from the
// identity and Emit adds no owner velocity.
void eGenerator::Start(eParticleView* view) {
  view_ = view;
  eBone* bone = view != nullptr ? view->GetOwner() : nullptr;
  owner_ = bone != nullptr ? View::BoneCalls().getEntity(bone) : nullptr;
  // The draws in this order, each only when its spread is not 0.
  ttlMs_ = GeneratorTrunc(Draw(timeToLive_) * 1000.0f);
  blockCount_ = GeneratorTrunc(Draw(particlesInBlock_));
  totalCount_ = GeneratorTrunc(Draw(totalParticles_));
  rate_ = Draw(emissionRate_);
  live_ = 0;
  // Starting with a full block in hand lets the first Emit release it at once: with blocks of 10
  // the accumulator begins at 10. Without blocks it begins at 0.
  accumulator_ = static_cast<float>(blockCount_);
}

// Although const, this advances the random sequence when Psi or Theta has a spread, so Emit calls
// it once and uses the frame for all particles of the quant.
Mat34 eGenerator::BuildFrame() const {
  eBone* bone = view_ != nullptr ? view_->GetOwner() : nullptr;
  const Mat34 world = bone != nullptr ? View::BoneCalls().getWorldMatrix(bone) : Mat34::Identity;
  // The offset is not turned with the bone.
  const Vec3 origin(world.T.x + offset_.x, world.T.y + offset_.y, world.T.z + offset_.z);
  Vec3 axis = (flags_ & FlagAxisZ) ? Vec3::UnitZ : world.R0;
  if (flags_ & FlagAngles) {
    const float azimuth = std::atan2(axis.y, axis.x) + Draw(psi_);
    // The elevation is measured from the Z axis, not from the ground. An axis of (1, 0, 0) has
    // azimuth 0 and elevation 90 degrees, and a Theta of -90 degrees turns it straight up.
    const float elevation = std::acos(axis.z / axis.Length()) + Draw(theta_);
    axis = Vec3(std::cos(azimuth) * std::sin(elevation), std::sin(azimuth) * std::sin(elevation), std::cos(elevation));
  }
  Vec3 turnAxis = CrossProduct(axis, Vec3::UnitZ);
  const float turnAxisSquared = turnAxis.LengthSquared();
  if (turnAxisSquared <= 1e-10f) {
    turnAxis = Vec3::UnitZ;
  } else {
    turnAxis.Scale(1.0f / std::sqrt(turnAxisSquared));
  }
  // Rounding can carry the product of two unit vectors slightly past 1, where acos would give NaN.
  const float cosine = std::fmax(-1.0f, std::fmin(1.0f, DotProduct(axis, Vec3::UnitZ)));
  // Under the row-vector convention this carries the local Z axis onto the
  // emission axis: the disk's normal and the sphere's pole point along it.
  Mat34 frame;
  MakeAxisAngleRotation(frame, turnAxis, std::acos(cosine));
  frame.T = origin;
  return frame;
}

// With 50 ms left and quanta of 20 ms the calls leave 30, 10 and 0 and return true, true, false.
// The caller must stop at the first false, because a remaining time of 0 reads as endless on the
// next call.
bool eGenerator::CountDown(int32_t quantMs) {
  if (ttlMs_ < 1) return true;  // runs until the view stops it
  ttlMs_ -= std::min(quantMs, ttlMs_);
  return ttlMs_ >= 1;
}

bool eGenerator::Emit() {
  const int32_t quantMs = Core::GetQuantControl().GetQuantStep();
  float rate = rate_;
  if (rate <= 0.0f) {
    // So many per ms that on average totalCount particles live at once. A
    // lifetime of no length gives no such rate: nothing is emitted.
    const float lifetimeMs = particleLifetime_.center * 1000.0f;
    // A total of 100 with a lifetime of 2 seconds gives 100 / 2000 = 0.05 per ms, one particle in
    // a 20 ms quant. Only the centre of the lifetime counts, so this makes no draw.
    rate = lifetimeMs > 0.0f ? static_cast<float>(totalCount_) / lifetimeMs : 0.0f;
  }
  accumulator_ += rate * static_cast<float>(quantMs);
  // A total caps the particles alive at once; without one there is no cap.
  // A full system emits nothing, rather than all it carried meanwhile.
  const int64_t room = std::max<int64_t>(static_cast<int64_t>(totalCount_) - live_, 0);
  // The fraction stays behind for later quanta. At 0.02 per ms and 20 ms the accumulator goes 0.4,
  // 0.8, 1.2, so the third quant emits one particle and carries 0.2 on.
  int32_t count = GeneratorTrunc(accumulator_);
  if (totalCount_ > 0 && count > room) count = static_cast<int32_t>(room);
  // A block is released whole or not at all: with blocks of 10 and room for 3 the emitter waits.
  // Its own time still runs while it waits.
  if (count < blockCount_) return CountDown(quantMs);
  if (blockCount_ != 0) {
    // At most one block goes out in a quant. With 25 saved up and blocks of 10, the accumulator is
    // set to 10 and the loop takes it down to 0, so the other 15 are dropped.
    count = blockCount_;
    accumulator_ = static_cast<float>(blockCount_);
  }
  // More than the pool holds would only evict what this quant made.
  count = std::min(count, eParticleManager::kMaxLive);

  // The frame and its draws come even when no particle does.
  const Mat34 frame = BuildFrame();
  const Vec3 ownerVelocity = owner_ != nullptr ? View::EntityCalls().getVelocity(owner_) : Vec3::Zero;
  bool fogable = true;
  if (owner_ != nullptr) {
    const uint32_t ownerFlags = View::EntityCalls().getFlags(owner_);
    // The On and Off bits override the plain Fogable bit. On alone gives fogable; Off, or both
    // together, gives not fogable.
    if (ownerFlags & (kGeneratorOwnerFogOn | kGeneratorOwnerFogOff)) {
      fogable = (ownerFlags & (kGeneratorOwnerFogOn | kGeneratorOwnerFogOff)) == kGeneratorOwnerFogOn;
    } else {
      fogable = (ownerFlags & kGeneratorOwnerFogable) != 0;
    }
  }
  eActor* ownerActor = owner_ != nullptr ? View::EntityCalls().asActor(owner_) : nullptr;
  const float density = Render::VideoSettings().fxFactor;
  // Small systems are exempt from thinning by the video setting, since losing a few particles
  // would show.
  const bool keepAll = density == 1.0f || totalCount_ < eParticleManager::MinCount();
  // The heading is the emission axis seen from above: an axis along Y gives about 1.5708.
  const float heading = (flags_ & FlagAutoTurn) ? std::atan2(frame.R2.y, frame.R2.x) : 0.0f;
  eParticleManager* manager = eParticleManager::Current();

  // The draws of each particle come exactly in this order.
  for (int32_t i = 0; i < count; ++i) {
    const float phi = Core::RandomUnit() * kGeneratorFullTurn;
    const float radius = Draw(radius_);
    Vec3 local;
    Vec3 direction;
    if (distributionLaw_ == LawSphere) {
      const float a0 = Draw(alpha0_);
      const float a1 = Draw(alpha1_);
      // An even draw of the cosine, not of the angle, keeps the poles from crowding. Between 0 and
      // 90 degrees a draw of 0.5 gives a cosine of 0.5, so 60 degrees and not 45.
      const float u = Core::RandomUnit();
      // Even by area over the zone between the two polar angles.
      const float polar = std::acos(std::cos(a0) + (std::cos(a1) - std::cos(a0)) * u);
      direction = Vec3(std::cos(phi) * std::sin(polar), std::sin(phi) * std::sin(polar), std::cos(polar));
      local.SetScaled(direction, radius);
    } else {
      const float rim = radius_.center + radius_.spread;
      // The rim is the largest radius that can be drawn. With a radius of "4 1" and a draw of 3, t
      // is 3 / 5 = 0.6, so angles from 0 to 30 degrees give 18. A rim of almost zero would divide
      // by zero, so it counts as the edge.
      const float t = std::fabs(rim) < 0.00001f ? 1.0f : radius / rim;
      // Alpha1 is drawn before Alpha0 here, the reverse of the sphere's order; swapping them would
      // change the results whenever both have a spread.
      const float a1 = Draw(alpha1_);
      const float a0 = Draw(alpha0_);
      // Alpha0 at the centre of the disk, Alpha1 at its rim.
      const float polar = a0 + t * (a1 - a0);
      local = Vec3(radius * std::cos(phi) * std::sin(kGeneratorHalfPi),
                   radius * std::sin(phi) * std::sin(kGeneratorHalfPi), radius * std::cos(kGeneratorHalfPi));
      direction = Vec3(std::cos(phi) * std::sin(polar), std::sin(phi) * std::sin(polar), std::cos(polar));
    }
    Vec3 position;
    TransformPoint(position, local, frame);
    const float speed = Draw(particleSpeed_);
    direction.Scale(speed);
    Vec3 velocity;
    // The velocity is only rotated, while the position above is also moved to the frame's origin.
    RotateVector(velocity, direction, frame);
    velocity.Add(ownerVelocity);
    // Spread the quant's particles along their path.
    position.SetAddScaled(position, velocity, Core::RandomUnit() * static_cast<float>(quantMs));
    accumulator_ -= 1.0f;
    int32_t lifetime = GeneratorTrunc(Draw(particleLifetime_) * 1000.0f);
    // A lifetime under one millisecond truncates to 0 and is raised to 1.
    if (lifetime == 0) lifetime = 1;
    // The draw stands first so that it is made even when keepAll holds; with the operands swapped,
    // the random sequence would depend on the video setting. A thinned particle is still created
    // and counted, only not visible.
    const bool visible = Core::RandomUnit() < density || keepAll;
    if (manager != nullptr) {
      manager->AddSystemParticle(ownerActor, view_, lifetime, position, velocity, heading, fogable, visible);
    }
    ++live_;
  }
  // The time is counted after the emission, so the quant in which it runs out still emits.
  return CountDown(quantMs);
}

}  // namespace ParticleSystem
