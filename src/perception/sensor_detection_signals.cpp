// The sensor's reactions to what it hears: shots, hits, injuries, movement,
// explosions and deaths around its owner, and the reports of its allies,
// with the inform step that sends such a report to one ally.
#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "perception/sensor.h"
#include "perception/sensor_detection.h"
#include "scene/players.h"

namespace Actor {

namespace {

using eEntry = Sensor::eMemoryEntry;
using Scene::Signal::eType;

// At most this many friends are tried per inform step.
constexpr size_t kInformTries = 5;

float HeardDistance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// These kinds end the calm, and when their source is unknown they are still remembered as a noise.
// Movement and injury do neither.
bool Wakes(eType kind) {
  return kind == eType::Shot || kind == eType::Hit || kind == eType::Explosion || kind == eType::ManDie;
}

// The entries the inform step shares: one list for every sensor.
std::vector<eEntry*>& Shared() {
  static std::vector<eEntry*> shared;
  return shared;
}

}  // namespace

// Sorts a signal by its source. Without one, or for a death, only a noise may remain; an ally's
// report is merged; a friend's signal refreshes its entry; anything else is treated as coming from
// a possible foe and updates threat, weapon and position in that order.
void eSensor::HandleSignal(const Sensor::eSignal& signal) {
  if (!owner_ || !owner_->HasActorState(kOperatableFlag)) return;
  const eType kind = signal.kind;
  // Calm ends before the source is checked, so the owner's own shots wake the sensor too.
  if (Wakes(kind)) SetCalm(false);
  const Vec3 self = owner_->GetPosition();
  eGameEntity* source = signal.source;
  if (!source || kind == eType::ManDie) {
    if (Wakes(kind)) (void)AddNoise(signal.position, 0.5f * HeardDistance(signal.position, self), false);
    return;
  }
  if (source == owner_ || source->HasState(eEntity::StateShutDown)) return;
  if (kind == eType::AllyInfo) {
    if (signal.entries) Merge(*signal.entries);
    return;
  }
  Touch();
  const int32_t now = Core::GetTime();
  eEntry& c = *GetEntry(source);
  const Vec3 at = source->GetPosition();
  // Before recognition the TrueFriend bit says nothing yet, so the players' relation decides. This
  // keeps an ally that has just been heard out of the threat handling below.
  const bool friendly = c.Is(eEntry::TrueFriend) ||
                        (!c.Is(eEntry::Classified) &&
                         Scene::GetPlayerRelation(
                             Scene::ePlayerId(owner_->GetPlayer()),
                             Scene::ePlayerId(Actor::FromEntity(source) ? Actor::FromEntity(source)->GetPlayer()
                                                                        : eActor::kNoPlayer)) == Scene::RelationAlly);
  if (friendly) {
    if (kind == eType::Shot) c.lastAttackTime = now;
    c.position = at;
    c.state |= eEntry::PositionKnown;
    c.positionTime = now;
    c.uncertainty = 0.0f;
    Classify(c);
    return;
  }
  Reveal(source);
  const Entity::eLinker& linker = source->GetLinker();
  // What carries the source, and what the source carries, is revealed along with it.
  Reveal(linker.GetParent());
  for (eGameEntity* child : linker.GetChildren()) Reveal(child);

  c.state |= eEntry::FirstHand;
  if (kind == eType::Movement) {
    if (!c.Has(eEntry::Visible) && !c.Is(eEntry::Classified)) {
      // A guess from sound is 0.3 of the distance, so a movement 200 away gives 60. It replaces a
      // known uncertainty only when it is smaller.
      const float u = 0.3f * HeardDistance(at, self);
      if (!c.Has(eEntry::PositionKnown) || u < c.uncertainty) c.uncertainty = u;
    }
    // Heard where it moves: the entry is kept until the uncertainty or age
    // lets it go.
    c.position = at;
    c.state |= eEntry::PositionKnown;
    c.state &= ~eEntry::Quiet;
    return;
  }
  // For these kinds the source's own position is used further down. A shot only gives the place
  // where it was heard.
  const bool exact = kind == eType::Hit || kind == eType::Injure || kind == eType::Explosion;
  const bool attack = exact || kind == eType::Shot;
  if (exact) {
    const float h = HeardDistance(signal.position, self);
    const bool injure = kind == eType::Injure;
    // An injury counts as threat and attack at any distance. For hits and explosions the attack
    // zone is checked inside the threat zone, so both distances have to fit.
    if (h < threatZone_ || injure) {
      lastThreatTime_ = now;
      c.threatTime = now;
      c.classification |= eEntry::Threat | eEntry::ThreatKnown;
      if (h < attackZone_ || injure) {
        c.classification |= eEntry::Attack;
        Unmask(c);
        if (injure) {
          c.classification |= eEntry::Injury;
          lastInjuryTime_ = now;
        }
      }
    }
  }
  if (attack) {
    c.lastAttackTime = now;
    RefreshWeapon(c);
  }
  // A visible unit gets its position from the look, so the estimates from sound below are left to
  // unseen ones.
  if (c.Has(eEntry::Visible)) return;
  const Vec3 heard = exact ? at : signal.position;
  if (!c.Has(eEntry::PositionKnown)) {
    c.position = heard;
    c.state |= eEntry::PositionKnown;
    c.state &= ~eEntry::Quiet;
    c.uncertainty = 0.5f * HeardDistance(heard, self);
  } else {
    // One report reduces the uncertainty by at most 30 percent, and a distant one raises it. From
    // 100, news 60 away gives max(70, 30) = 70, and news 300 away gives 150. The old position is
    // needed here, so it is replaced afterwards.
    c.uncertainty = std::max(0.7f * c.uncertainty, 0.5f * HeardDistance(c.position, heard));
    c.position = heard;
    // Once the uncertainty is smaller than the unit itself, the unit counts as recognised even
    // though it was not seen.
    if (source->GetRadius() > c.uncertainty) Classify(c);
    c.state &= ~eEntry::Quiet;
  }
  c.positionTime = now;
}

void eSensor::Inform() {
  if (!owner_) return;
  std::vector<eEntry*>& shared = Shared();
  shared.clear();
  for (const eList& list : lists_) {
    for (eEntry* entry : list) {
      // Merge does not set FirstHand, so taking in a report does not by itself make an entry one
      // to pass on.
      if (entry->unit && entry->Has(eEntry::FirstHand) && entry->Has(eEntry::PositionKnown) &&
          !entry->Has(eEntry::ForgetNext) && !entry->Is(eEntry::TrueFriend) && entry != externalEntry_) {
        shared.push_back(entry);
      }
    }
  }
  if (shared.empty()) return;
  Sensor::eSignal signal;
  signal.kind = eType::AllyInfo;
  signal.position = owner_->GetPosition();
  signal.source = owner_;
  signal.range = informRange_;
  signal.entries = &shared;
  const eList& friends = lists_[eEntry::ListFriend];
  // With no friends the number of tries is zero, so the remainder by the list size below is not
  // reached. The same friend may be drawn more than once.
  const size_t tries = std::min(kInformTries, friends.size());
  for (size_t i = 0; i < tries; ++i) {
    const eEntry* pick = friends[Core::Random() % friends.size()];
    if (!pick->actor || !pick->Is(eEntry::TrueFriend)) continue;
    eSensor* ally = AsSensor(pick->actor->GetSensor());
    if (!ally || ally == this || ally->disabled_) continue;
    if (HeardDistance(pick->actor->GetPosition(), signal.position) <= informRange_) {
      // The ally merges the report inside this call, so the shared list only has to last until it
      // returns.
      ally->HandleSignal(signal);
      break;
    }
  }
  shared.clear();
}

// The entries belong to the sender and are only read; values are copied into this sensor's own
// entries.
void eSensor::Merge(const std::vector<eEntry*>& shared) {
  Touch();
  for (const eEntry* q : shared) {
    if (!q->unit) continue;
    eEntry* r = FindEntry(q->unit);
    if (!r) {
      const auto category = static_cast<size_t>(q->GetCategory());
      // A full list still takes a unit that scores no worse than the last one marked for
      // forgetting, measured from this owner's position.
      if (lists_[category].size() >= Sensor::kListCapacity[category] && GetForgetScore(*q) > forgetScore_[category]) {
        continue;
      }
      r = CreateEntry(q->unit);
    }
    // Only these two bits are taken over. Whether the unit is hostile or a friend is worked out
    // again by this sensor's own Classify.
    r->classification |= q->classification & (eEntry::ThreatKnown | eEntry::Unmasked);
    if (!r->Has(eEntry::PositionKnown) && q->Has(eEntry::PositionKnown)) {
      r->position = q->position;
      r->uncertainty = q->uncertainty;
      r->positionTime = q->positionTime;
      r->state |= eEntry::PositionKnown;
    }
    if (q->lastAttackTime > r->lastAttackTime) {
      r->lastAttackTime = q->lastAttackTime;
      r->weaponStuff = q->weaponStuff;
      r->attackRates[0] = q->attackRates[0];
      r->attackRates[1] = q->attackRates[1];
      r->weaponRange = q->weaponRange;
    }
    // The newer sighting wins as a whole, including its Quiet bit. With equal times the own data
    // stays.
    if (q->positionTime > r->positionTime) {
      r->positionTime = q->positionTime;
      r->position = q->position;
      r->uncertainty = q->uncertainty;
      r->state = (r->state & ~eEntry::Quiet) | (q->state & eEntry::Quiet);
    }
    const bool qClassified = q->Is(eEntry::Classified);
    if ((!r->Is(eEntry::Classified) && qClassified) ||
        (!r->Has(eEntry::Visible) && q->Has(eEntry::Visible) && qClassified)) {
      Classify(*r);
    }
  }
}

}  // namespace Actor
