/*
 * Fills a table of weighted entity entries from the description and, quant by quant, spawns
 * entities from it on the emitter's disk and throws them with an impulse. Read passes an Entity
 * block to ReadEntity, which adds to the table and to its total weight; CopyFrom carries both over
 * together, since ChooseEntry draws below the total and then walks the entries. Emit counts down
 * the time and calls SpawnOne for each spawn that is due. The table has to be read or copied
 * before the first Emit.
 */
#include "view/particle/entity_generator.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/error.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "math/rotation.h"
#include "view/services.h"

namespace {

enum : int32_t {
  kEntityGeneratorEntity = 28,
  kEntityGeneratorFx = 29,
  kEntityGeneratorFrequency = 30,
};

eSDLKeyword* g_entityGeneratorKeywords = nullptr;
const eSDLKeyword g_entityGeneratorEntity(g_entityGeneratorKeywords, "Entity", kEntityGeneratorEntity);
const eSDLKeyword g_entityGeneratorFx(g_entityGeneratorKeywords, "Fx", kEntityGeneratorFx);
const eSDLKeyword g_entityGeneratorFrequency(g_entityGeneratorKeywords, "Frequency", kEntityGeneratorFrequency);

constexpr float kEntityGeneratorFullTurn = 6.2831855f;
constexpr float kEntityGeneratorHalfPi = 1.5707964f;
// Speeds are kept per ms; an impulse wants them per 20 ms.
constexpr float kEntityGeneratorSpeedScale = 0.05f;

// Callers add or subtract in 64 bits and narrow the result here, so a countdown or a weight total
// stops at the int32 limits instead of overflowing.
int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// trunc(value) inside the int32 range; NaN gives 0.
int32_t EntityGeneratorTrunc(double value) {
  if (!(value == value)) return 0;
  // The limits are tested before the cast because converting a double outside the int32 range is
  // undefined. A tiny rate whose 1 / rate is infinite gives INT32_MAX.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

namespace ParticleSystem {

void eEntityGenerator::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    reader.PushKeywordList(g_entityGeneratorKeywords);
    const bool entity = reader.Peek(eSDLToken::Keyword, kEntityGeneratorEntity);
    if (entity) {
      reader.Next();
      ReadEntity(reader);
    }
    // The list is popped before the base class reads, so a block that is not an Entity is read
    // without these keywords. Peek has consumed nothing in that case.
    reader.PopKeywordList();
    if (entity) return;
  }
  eGenerator::Read(phase, reader);
}

void eEntityGenerator::ReadEntity(eSDLReader& reader) {
  const eResourceName name(reader.GetString());
  // A name read again goes on with its entry.
  eEntry& entry = entries_[name.str()];
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kEntityGeneratorFx: {
        const std::string effect = reader.GetString();
        // An empty name clears an effect set by an earlier Fx block.
        entry.effect = effect.empty() ? eTag() : eTag(eResourceName(effect).str());
        break;
      }
      case kEntityGeneratorFrequency:
        entry.frequency = reader.GetInt();
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  // The weight is added after the nested blocks because a Frequency block may have replaced the
  // default of 1. An entry with Frequency 3 and one without the block make a total of 4.
  totalFrequency_ = ClampToInt32(static_cast<int64_t>(totalFrequency_) + entry.frequency);
}

tRef<eResource> eEntityGenerator::New() const { return tRef<eResource>(new eEntityGenerator(), kAdoptRef); }

eResource* eEntityGenerator::CopyFrom(const eResource& source, uint32_t flags) {
  eGenerator::CopyFrom(source, flags);
  // A source of another generator type leaves the table as it was. The countdown is not copied
  // here.
  if (const auto* other = dynamic_cast<const eEntityGenerator*>(&source)) {
    entries_ = other->entries_;
    totalFrequency_ = other->totalFrequency_;
  }
  return this;
}

// Walks the running sum of weights until it passes a random k below the total. With "debris/beam"
// at 1 and "debris/brick" at 3, k = 0 picks the beam and k = 1 to 3 the brick. An entry of weight
// 0 does not raise the sum and so is not picked. A total of 0 or less uses k = 0 and draws no
// random number.
const std::pair<const std::string, eEntityGenerator::eEntry>* eEntityGenerator::ChooseEntry() const {
  const int64_t k =
      totalFrequency_ > 0 ? static_cast<int64_t>(Core::Random() % static_cast<uint32_t>(totalFrequency_)) : 0;
  int64_t sum = 0;
  for (const auto& entry : entries_) {
    sum += entry.second.frequency;
    if (sum > k) return &entry;
  }
  return nullptr;
}

bool eEntityGenerator::Emit() {
  if (live_ >= totalCount_) return false;
  // Nothing is ever spawned at no rate.
  if (rate_ == 0.0f) return false;
  const int32_t quantMs = Core::GetQuantControl().GetQuantStep();
  countdown_ = ClampToInt32(static_cast<int64_t>(countdown_) - quantMs);
  // At least 1 ms between spawns, so the loop always ends.
  const int32_t interval = rate_ > 0.0f ? std::max(1, EntityGeneratorTrunc(1.0f / rate_)) : 0;
  while (countdown_ < 1 && live_ < totalCount_) {
    SpawnOne(BuildFrame());
    if (rate_ < 0.0f) break;  // one per quant
    // The interval is added to what is left, so time overshot in one quant counts in the next.
    // With rate 0.125 (interval 8) and a 20 ms quant, the countdown goes from 0 to -20, then -12,
    // -4 and 4: three spawns, with 4 ms carried over.
    countdown_ = ClampToInt32(static_cast<int64_t>(countdown_) + interval);
  }
  return true;
}

void eEntityGenerator::SpawnOne(const Mat34& frame) {
  ++live_;
  const auto* chosen = ChooseEntry();
  const float radius = Draw(radius_);
  const float phi = Core::RandomUnit() * kEntityGeneratorFullTurn;
  // A point of the disk around the emission axis.
  const Vec3 local(radius * std::cos(phi) * std::sin(kEntityGeneratorHalfPi),
                   radius * std::sin(phi) * std::sin(kEntityGeneratorHalfPi),
                   radius * std::cos(kEntityGeneratorHalfPi));
  Vec3 point;
  TransformPoint(point, local, frame);

  const View::eEntityCalls& entities = View::EntityCalls();
  eEntity* spawned = chosen != nullptr ? entities.spawnGameEntity(chosen->first, owner_, point) : nullptr;
  if (spawned == nullptr) ERROR_REPORT("Entity in EntityGenerator must be eGameEntity");
  if (owner_ != nullptr && entities.asActor(owner_) != nullptr) View::SceneCalls().setOriginator(spawned, owner_);

  const eEntry& entry = chosen->second;
  if (!entry.effect.IsEmpty()) {
    const eTag fxBone("fx");
    entities.attachViewToBone(spawned, entry.effect.GetText(), fxBone);
    entities.processView(spawned, 0, eTag(), fxBone);
    // The drawn lifetime is cut to whole milliseconds and handed on in seconds: 12 becomes 12000
    // and then 12.0. Below one millisecond no delete effect is added.
    const int32_t lifetime = EntityGeneratorTrunc(static_cast<double>(Draw(particleLifetime_)) * 1000.0);
    if (lifetime >= 1) {
      const eTag deleteEvent("delete");
      View::InteractionCalls().addEffect(spawned, deleteEvent, static_cast<float>(lifetime) / 1000.0f);
    }
  }

  const float a1 = Draw(alpha1_);
  const float a0 = Draw(alpha0_);
  const float speed = Draw(particleSpeed_);
  // From Alpha0 at the centre of the disk to Alpha1 at its rim; a disk of
  // no size throws at Alpha1.
  const float rim = radius_.center + radius_.spread;
  const float t = std::fabs(rim) < 0.00001f ? 1.0f : radius / rim;
  const float polar = a0 + t * (a1 - a0);
  // The angle phi is the one that placed the point on the disk, so with a positive polar angle the
  // entity flies outward from the axis. Half way to the rim, with Alpha0 at 0 and Alpha1 at 0.8
  // radians, polar is 0.4.
  const Vec3 direction(std::cos(phi) * std::sin(polar), std::sin(phi) * std::sin(polar), std::cos(polar));
  Vec3 impulse;
  RotateVector(impulse, direction, frame);
  // Multiplying by the mass makes heavy and light entities leave at the same speed. Speed 0.008
  // and mass 10 give 0.08 / 0.05 = 1.6.
  impulse.Scale(speed * entities.getMass(spawned) / kEntityGeneratorSpeedScale);
  entities.applyImpulse(spawned, point, impulse);
}

}  // namespace ParticleSystem
