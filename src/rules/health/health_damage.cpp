/*
 * Turns a hit on an actor into lost health, an optional throw and a sequence of raised effects.
 * Execute filters out non-actors and ExecuteFor does the work, asking the derived word for the
 * force first and the damage later. One set of hit flags links the steps: the word sets them, the
 * modifiers obey them, and the throw and tear rules change or read them. Health is written before
 * any effect is raised, so handlers see the new value. Throw speed and direction travel to them in
 * the context.
 */
#include "rules/health/health_damage.h"

#include <cmath>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/random.h"
#include "entity/entity_names.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "items/bullets/bullet.h"
#include "items/services.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/play/difficulty.h"
#include "scene/play/entity_identity.h"

namespace Interaction {

namespace {

Core::eConsoleVariable dbg_health("dbg_health", 0);

// The first three are shares of maximum health lost in one hit; the last is a multiple of it that
// health must fall below. With a maximum of 100, a strong hit tears a living actor above 600
// damage, and a dead one is torn below -1200 health.
constexpr float kLightDamage = 0.00001f;
constexpr float kHeavyDamage = 0.2f;
constexpr float kTornDamage = 6.0f;
constexpr float kTornDeadHealth = -12.0f;

const eActor* ActorOf(const eGameEntity* entity) {
  return Scene::ActorCalls().fromEntity(const_cast<eGameEntity*>(entity));
}

}  // namespace

bool IsHealthLogOn() { return dbg_health.GetInt() != 0; }

// --- Parsing -----------------------------------------------------------------------------------

void eHealthDamage::Parse(eSDLReader& reader) { ParseBlocks(reader); }

// Blocks are optional, but an effects block has to precede the table, because the table's check
// counts the names read so far.
void eHealthDamage::ParseBlocks(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "effects") {
      while (reader.Peek(eSDLToken::String)) effects_.emplace_back(reader.GetString());
    } else if (word == "table") {
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        eThrowEntry entry;
        entry.force = reader.GetFloat();
        entry.speed = reader.GetFloat();
        reader.ExpectBlockEnd();
        // The lookup walks the keys upwards: a key below its predecessor
        // would make the speed jump back and forth with the force.
        if (!table_.empty() && entry.force < table_.back().force) ERROR_REPORT("Throw table keys must ascend");
        table_.push_back(entry);
      }
      if (effects_.size() < kSurvivedThrown) ERROR_REPORT("Throw effects not loaded");
    } else if (word == "explosive_treshold") {
      explosiveThreshold_ = reader.GetFloat();
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eHealthDamageCount::Parse(eSDLReader& reader) {
  damage_ = reader.GetFloat();
  ParseBlocks(reader);
}

// --- The procedure -----------------------------------------------------------------------------

void eHealthDamage::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (entity && (entity->GetKind() & eEntity::KindActor)) ExecuteFor(info, *entity);
}

// Interpolates linearly between neighbouring keys and holds the end speeds outside them. With {0
// 10} {100 30} a force of 25 gives 10 + 20 * 25 / 100 = 15, and a force of 500 gives 30.
float eHealthDamage::ThrowSpeed(float force) const {
  if (force <= table_.front().force || table_.size() == 1) return table_.front().speed;
  for (size_t i = 1; i < table_.size(); ++i) {
    if (table_[i].force >= force) {
      // Keys ascend (Parse), and the one before is below the force: no
      // division by zero.
      const eThrowEntry& a = table_[i - 1];
      const eThrowEntry& b = table_[i];
      return a.speed + (b.speed - a.speed) * (force - a.force) / (b.force - a.force);
    }
  }
  return table_.back().speed;
}

void eHealthDamage::RaiseEffect(eInfo& info, int position) const {
  if (position < static_cast<int>(effects_.size())) info.Raise(effects_[static_cast<size_t>(position)]);
}

void eHealthDamage::ExecuteFor(eInfo& info, eGameEntity& actor) {
  Rules::eActorCalls& vitality = Rules::ActorCalls();
  if (!vitality.hasVitality(&actor)) return;

  uint8_t hitFlags = 0;
  float m = 1.0f;
  // The force has to come first: GetForce may set the flags that the modifiers below and GetDamage
  // go by.
  const float force = GetForce(info, hitFlags);

  if (!(hitFlags & kSkipAiModifiers)) {
    eEntity* cause = Scene::CurrentDamageCause().who.GetEntity();
    if (cause && (cause->GetKind() & eEntity::KindActor)) {
      auto* attacker = static_cast<eGameEntity*>(cause);
      if (vitality.isAiDriven(attacker)) m = Actor::Weapon::ActorCalls().modifyParameter(attacker, 12, m);
    }
  }

  if (!(hitFlags & kSkipCover) && info.GetBullet()) {
    const Vec3 from = info.GetBullet()->GetStart();
    // The distance runs from the bullet's start to the actor's present position. Cover is tested
    // before crawling, so a crawling actor in cover gets the cover modifiers only.
    const float d = std::sqrt(Vec3::DistanceSquared(actor.GetPosition(), from));
    int32_t damageKind = -1;
    int32_t chanceKind = -1;
    if (Rules::PerceptionCalls().protects(&actor, from)) {
      damageKind = Scene::Difficulty::kCoverDamage;
      chanceKind = Scene::Difficulty::kCoverHitchance;
    } else if (Rules::ChassisCalls().getMovementType(&actor) == Rules::kMovementCrawl) {
      damageKind = Scene::Difficulty::kCrawlDamage;
      chanceKind = Scene::Difficulty::kCrawlHitchance;
    }
    if (damageKind >= 0) {
      Scene::Difficulty::ModifyByDistance(damageKind, ActorOf(&actor), d, m);
      float chance = 1.0f;
      Scene::Difficulty::ModifyByDistance(chanceKind, ActorOf(&actor), d, chance);
      // With a chance of 0.7, draws below 0.3 miss. A miss leaves before health, the damage
      // callback and the effects.
      if (Core::RandomUnit() < 1.0f - chance) return;  // missed
    }
  }

  const float maxHealth = vitality.getMaxHealth(&actor);
  float damage = 0.0f;
  switch (actor.GetImpregnability()) {
    case eGameEntity::ImpregnabilityHarmless:
      // Capped first, then cut to a hundredth: with a maximum of 100, a hit of 500 costs 1 health.
      damage = std::min(GetDamage(info, hitFlags) * m, maxHealth) * 0.01f;
      break;
    // The damage stays 0, yet the hit still runs through the callback, the throw and the effects.
    case eGameEntity::ImpregnabilityFull:
      break;
    default:
      damage = GetDamage(info, hitFlags) * m;
      break;
  }
  // Health never becomes NaN, whatever the data and the context held.
  if (std::isnan(damage)) damage = 0.0f;

  vitality.onDamaged(&actor, info);
  // Read after onDamaged, so a change made there is kept. The result is not clamped at 0, because
  // the torn test needs to know how far below it a dead actor has sunk.
  const float health = vitality.getHealth(&actor) - damage;
  vitality.setHealth(&actor, health);
  if (IsHealthLogOn()) {
    Core::eLogMessage(Core::eLogMessage::Debug)
        << eFormat("HEALTH %1% : -%2% [%3%]\n").AddString(Entity::GetDebugName(&actor)).AddFloat(damage).AddFloat(health)
               .GetText();
  }

  // Exactly 0 health still counts as survived.
  const bool killed = health < 0.0f;
  // A maximum of 0 (or less) has no share to compare with: the hit counts
  // as no relative damage.
  const float relative = maxHealth > 0.0f ? damage / maxHealth : 0.0f;

  if (force < explosiveThreshold_) hitFlags &= static_cast<uint8_t>(~kStrong);

  // A crawling actor gets no throw speed. Others need a force above the first key, or a throw
  // already flagged by the word itself.
  if (!table_.empty() && Rules::ChassisCalls().getMovementType(&actor) != Rules::kMovementCrawl &&
      (force > table_.front().force || (hitFlags & kThrown))) {
    const float speed = ThrowSpeed(force);
    Vec3 direction = info.Has(eInfo::FlagDirection) ? info.GetDirection() : Vec3();
    const float lengthSq = direction.LengthSquared();
    // A direction too short to normalise would divide by almost zero, so the throw goes along the
    // z axis instead.
    if (lengthSq <= 1e-10f) {
      direction = Vec3(0.0f, 0.0f, speed);
    } else {
      ScaleVec3(direction, direction, speed / std::sqrt(lengthSq));
    }
    info.SetDirection(direction);
    // This overwrites the data that the blow and blast words read as their damage, so it must stay
    // after GetDamage.
    info.SetData(speed);
    hitFlags |= kThrown;
  }

  if ((hitFlags & kThrown) && (actor.GetKind() & eEntity::KindHuman)) {
    // An avoidance of 0.25 cancels a quarter of the throws. Only the flag is dropped: the
    // direction and speed already written stay in the context.
    if (Core::RandomUnit() < Rules::HumanCalls().avoidance(&actor).explosive) hitFlags &= static_cast<uint8_t>(~kThrown);
  }

  const bool dead = Entity::ActorCalls().isDead(&actor);
  if ((dead && health < kTornDeadHealth * maxHealth) || (!dead && (hitFlags & kStrong) && relative > kTornDamage)) {
    RaiseEffect(info, kTorn);
    return;
  }
  // At most one of heavy and light is raised, and always before the outcome. Damage of 30 from a
  // maximum of 100 is a share of 0.3: an actor at 80 health gets heavy then survived, one at 20
  // gets heavy then killed.
  if (relative > kHeavyDamage) {
    RaiseEffect(info, kHeavy);
  } else if (relative > kLightDamage) {
    RaiseEffect(info, kLight);
  }
  if (killed) {
    RaiseEffect(info, (hitFlags & kThrown) ? kKilledThrown : kKilled);
  } else {
    RaiseEffect(info, kSurvived);
    if (hitFlags & kThrown) RaiseEffect(info, kSurvivedThrown);
  }
}

// --- Count, blow, crush ------------------------------------------------------------------------

float eHealthDamageCount::GetDamage(eInfo&, uint8_t&) { return damage_; }
// With no force and the flags untouched, this word cannot tear a living actor, nor throw one
// unless the table's first key is negative.
float eHealthDamageCount::GetForce(eInfo&, uint8_t&) { return 0.0f; }

float eHealthDamageBlow::GetDamage(eInfo& info, uint8_t&) { return info.GetData(); }
float eHealthDamageBlow::GetForce(eInfo&, uint8_t&) { return 0.0f; }

void eHealthDamageCrush::Parse(eSDLReader& reader) {
  alive_ = eTag(reader.GetString());
  dead_ = eTag(reader.GetString());
}

void eHealthDamageCrush::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity || !(entity->GetKind() & eEntity::KindActor)) return;
  // An actor without vitality is never asked whether it is dead and counts as alive.
  const bool dead = Rules::ActorCalls().hasVitality(entity) && Entity::ActorCalls().isDead(entity);
  info.Raise(dead ? dead_ : alive_);
}

}  // namespace Interaction
