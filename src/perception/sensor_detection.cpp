// The sensor's working side: its schedule, and the look that decides which
// units it sees, recognises, keeps and forgets.
#include "perception/sensor_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/game_entity/linker.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "items/damage/damage_tables.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "perception/sensor.h"
#include "perception/services.h"
#include "perception/sighting_store.h"
#include "perception/view_cone.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "scene/players.h"
#include "scene/scene_storage.h"

namespace Actor {

namespace Sensor {

float ByLoad(float low, float high, int32_t quantStep) {
  if (quantStep <= 20) return low;
  if (quantStep >= 100) return high;
  // The factor 0.0125 is 1/80, one over the span from 20 to 100. For low 0.25, high 0.75 and a
  // step of 60 this gives 0.25 + 0.5 * 40 * 0.0125 = 0.5.
  return low + (high - low) * static_cast<float>(quantStep - 20) * 0.0125f;
}

}  // namespace Sensor

namespace {

using eEntry = Sensor::eMemoryEntry;

// Units within this of the owner (2D) are near: 30 m.
constexpr float kNearRadius = 600.0f;
// Added to the largest visor range for recognition: 5 m.
constexpr float kScanMargin = 100.0f;
// The bits of the state word that the target selection ranks with; a look
// clears them.
constexpr uint32_t kRankBits = 0xFF00u;
// An apparent friend nearer than 8 m comes close; it stays close up to 16 m.
constexpr float kFriendClose = 160.0f;
constexpr float kFriendFar = 320.0f;
// The owner's attack rates are taken again every second.
constexpr int32_t kRatesPeriod = 1000;
// An entry registered in the sighting store counts as lost after 0.3 s
// without news.
constexpr int32_t kLostAfter = 300;
// Threat bits last 0.4 s (injury), 1 s (attack) and 2 s (threat).
constexpr float kInjuryHold = 0.4f;
constexpr float kAttackHold = 1.0f;
constexpr float kThreatHold = 2.0f;
// The weapon range of a unit without a weapon: 10 m.
constexpr float kUnarmedRange = 200.0f;
// The dead flag of an entity.
constexpr uint32_t kDead = eEntity::StateHidden;

// One unit a look may see: a scratch record shared by every sensor.
struct eCandidate {
  eGameEntity* unit = nullptr;
  eActor* actor = nullptr;
  // Set by TestCandidates as soon as one visor sees the unit. Look then makes entries for the seen
  // candidates alone.
  bool seen = false;
};

// Look empties this list before the scan and again once its entries are made, so the unit pointers
// in it do not outlive the look.
std::vector<eCandidate>& Candidates() {
  static std::vector<eCandidate> candidates;
  return candidates;
}

std::vector<eEntry*>& WalkScratch() {
  static std::vector<eEntry*> walk;
  return walk;
}

std::vector<eSpatialStorage::eHandle*>& Handles() {
  static std::vector<eSpatialStorage::eHandle*> handles;
  return handles;
}

float Distance2D(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

float Distance3D(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// now + jitter x the load's interpolation of (low, high) seconds.
int32_t Later(float lowSeconds, float highSeconds) {
  // The random factor spreads the due times, so sensors that start together do not keep running
  // their steps in the same update.
  const float jitter = 0.8f + 0.4f * Core::RandomUnit();
  const float seconds = jitter * Sensor::ByLoad(lowSeconds, highSeconds, Core::GetQuantControl().GetQuantStep());
  return Core::GetTime() + Core::SecondsToMs(seconds);
}

// A unit without an actor counts as belonging to no player, so the relation helpers below accept
// plain objects too.
uint8_t PlayerOf(const eActor* actor) { return actor ? actor->GetPlayer() : eActor::kNoPlayer; }

// The player the unit shows to others: its mask until it is unmasked.
uint8_t ShownPlayer(const eActor* actor, bool unmasked) {
  if (!actor) return eActor::kNoPlayer;
  if (!unmasked && actor->GetMaskPlayer() != eActor::kNoPlayer) return actor->GetMaskPlayer();
  return actor->GetPlayer();
}

int32_t Relation(uint8_t from, uint8_t to) {
  return Scene::GetPlayerRelation(Scene::ePlayerId(from), Scene::ePlayerId(to));
}

// Compares the real players and ignores masks, unlike ApparentRelation. A masked ally is therefore
// still a true friend, whatever it looks like.
int32_t TrueRelation(const eActor* owner, const eGameEntity* unit) {
  return Relation(PlayerOf(owner), PlayerOf(Actor::FromEntity(unit)));
}

int32_t ApparentRelation(const eActor* owner, const eEntry& entry) {
  return Relation(PlayerOf(owner), ShownPlayer(entry.actor, entry.Is(eEntry::Unmasked)));
}

Vec3 PositionOf(const eGameEntity& unit) { return unit.GetPosition(); }

}  // namespace

// --- The schedule --------------------------------------------------------------------------

bool eSensor::Update() {
  if (!owner_) return false;
  // Zero means that no calm is pending. The time is cleared before the call, so one request calms
  // the sensor once and not on every later update.
  if (calmAt_ != 0 && Core::GetTime() >= calmAt_) {
    calmAt_ = 0;
    SetCalm(true);
  }
  // This runs before the working check, so the rates stay fresh in a sensor that is not working.
  // RefreshWeapon of other sensors copies them from here when their owner takes this one for a
  // friend.
  if (Core::CheckPeriod(&nextRatesTime_, kRatesPeriod)) {
    const Damage::eRates rates = Damage::GetBestAttackRate(owner_);
    attackRates_[0] = rates.human;
    attackRates_[1] = rates.tank;
  }
  if (!IsWorking()) return false;
  for (const std::unique_ptr<eVisor>& visor : visors_) {
    if (::Weapon::eAimRecord* aim = visor->GetAim()) Perception::AimCalls().followOwner(aim, owner_);
  }
  // Informing comes before looking, so when both fall due together the report carries what the
  // previous look left in the lists. A calm sensor waits 2 to 4 s between reports instead of 0.25
  // to 0.75 s, before jitter.
  if (Core::GetTime() >= nextInformTime_) {
    Inform();
    nextInformTime_ = calm_ ? Later(2.0f, 4.0f) : Later(0.25f, 0.75f);
  }
  if (Core::GetTime() >= nextLookTime_) {
    Look();
    nextLookTime_ = calm_ ? Later(1.0f, 3.0f) : Later(0.1f, 0.5f);
  }
  // The result is true just when the notify period has run out. This period does not depend on
  // calm, and looks and reports above happen whatever is returned.
  if (Core::GetTime() < nextNotifyTime_) return false;
  nextNotifyTime_ = Later(0.1f, 0.3f);
  return true;
}

// --- The look ------------------------------------------------------------------------------

void eSensor::Look() {
  if (!owner_) return;
  Candidates().clear();
  for (eList& list : lists_) {
    for (eEntry* entry : list) {
      // HasActor doubles as a mark for this look: SettleCarried clears it on its first visit to an
      // entry. It has to be set again here, or carried units would no longer take over the
      // visibility of their carriers.
      entry->state = entry->actor ? (entry->state | eEntry::HasActor) : (entry->state & ~eEntry::HasActor);
      // Candidate and Visible are earned anew in every look. WasVisible is left alone, because
      // Settle compares it with the new Visible to find changes.
      entry->state &= ~(eEntry::Candidate | eEntry::Visible | kRankBits);
    }
  }
  ScanUnits();
  TestCandidates();
  // The margin is added after the visor tests, so it does not widen what can be seen. It slightly
  // shortens recognition in Settle and keeps the divisor there above zero even when no active
  // visor has a vision.
  scanRadius_ += kScanMargin;
  // Entries for new units are made after the visor tests, so an unknown unit that no visor saw
  // leaves no trace in the lists.
  for (const eCandidate& candidate : Candidates()) {
    if (candidate.seen) CreateEntry(candidate.unit)->state |= eEntry::Visible;
  }
  Candidates().clear();
  const auto decayMs = static_cast<float>(Core::GetTime() - lastLookTime_);
  for (int list = 0; list < kLists; ++list) WalkList(list, decayMs);
  lastLookTime_ = Core::GetTime();
  Touch();
}

void eSensor::ScanUnits() {
  eSpatialStorage& storage = Scene::GetSpatialStorage(0);
  std::vector<eSpatialStorage::eHandle*>& handles = Handles();
  const Vec3 origin = PositionOf(*owner_);
  // Aimed visors look round their sight; the others add their bones'
  // changes to the stamp that says when the scan box is out of date.
  int32_t stamp = owner_->GetMoveCounter();
  for (const std::unique_ptr<eVisor>& visor : visors_) {
    if (!visor->IsActive()) continue;
    const eVision* vision = visor->GetVision();
    // An aimed visor gets its own sphere query round its position in every look, outside the
    // cached box. Here "near" means within the visor's range, not within 30 m of the owner.
    if (visor->GetAim()) {
      if (!vision) continue;
      const Vec3 at = visor->GetPosition();
      eBoundingSphere3 sphere(vision->range, at);
      eSpatialStorage::eHandle query;
      query.Init(&storage, &sphere, 0, eGameEntityZone::MaskBody);
      handles.clear();
      query.Query(handles);
      for (eSpatialStorage::eHandle* handle : handles) {
        eGameEntity* unit = static_cast<Entity::eZoneHandle*>(handle)->owner;
        if (unit) Notice(unit, Distance2D(PositionOf(*unit), at) <= vision->range);
      }
    } else if (const eBone* bone = visor->GetBone()) {
      stamp += bone->GetChangeCounter();
    }
  }
  // The box is computed again when the sum of the owner's move counter and the bones' change
  // counters differs from the last one. While nothing moves, the previous box is reused.
  if (stamp != scanStamp_) {
    scanStamp_ = stamp;
    RecomputeScanBox();
  }
  eBoundingBox2 box(scanBox_.min, scanBox_.max);
  eSpatialStorage::eHandle query;
  query.Init(&storage, &box, 0, eGameEntityZone::MaskBody);
  handles.clear();
  query.Query(handles);
  for (eSpatialStorage::eHandle* handle : handles) {
    eGameEntity* unit = static_cast<Entity::eZoneHandle*>(handle)->owner;
    // The box reaches further than the near circle even without visors. A unit 500 east and 500
    // north lies inside it, but at about 707 it is not near.
    if (unit) Notice(unit, Distance2D(PositionOf(*unit), origin) <= kNearRadius);
  }
  handles.clear();
}

void eSensor::RecomputeScanBox() {
  const Vec3 origin = PositionOf(*owner_);
  // The box starts as the square round the near circle and from there can only grow, so near units
  // are found whichever way the visors point.
  Box2 box(Vec2(origin.x - kNearRadius, origin.y - kNearRadius), Vec2(origin.x + kNearRadius, origin.y + kNearRadius));
  const auto extend = [&box](float x, float y) {
    box.min.x = std::min(box.min.x, x);
    box.min.y = std::min(box.min.y, y);
    box.max.x = std::max(box.max.x, x);
    box.max.y = std::max(box.max.y, y);
  };
  for (const std::unique_ptr<eVisor>& visor : visors_) {
    const eVision* vision = visor->GetVision();
    if (!visor->IsActive() || visor->GetAim() || !vision) continue;
    const Vec3 at = visor->GetPosition();
    const Vec3 look = visor->GetDirection();
    const float heading = std::atan2(look.y, look.x);
    extend(at.x, at.y);
    const float half = vision->hFov / 2.0f;
    // Seventeen points from one edge of the view to the other stand for the arc. With a view of
    // 160 degrees they lie 10 degrees apart.
    for (int i = 0; i <= 16; ++i) {
      const float angle = heading - half + vision->hFov * static_cast<float>(i) / 16.0f;
      extend(at.x + vision->range * std::cos(angle), at.y + vision->range * std::sin(angle));
    }
    if (!vision->wide) continue;
    // The curved front forward = k |lateral|^power through the arc's ends.
    const float halfWidth = std::fabs(vision->range * std::sin(half));
    const float endForward = vision->range * std::cos(half);
    // k makes the curve pass through the end of the arc. With range 100, a half angle of 60
    // degrees and power 2, the end lies 86.6 aside and 50 ahead, so k is 50 / 7500; halfway out,
    // at 43.3, the front is 12.5 ahead. A zero width would divide by zero, hence the check.
    const float k = halfWidth > 0.0f ? endForward / std::pow(halfWidth, vision->power) : 0.0f;
    const float cx = std::cos(heading);
    const float sx = std::sin(heading);
    for (int i = 0; i <= 10; ++i) {
      const float lateral = halfWidth * static_cast<float>(i) / 10.0f;
      const float forward = k * std::pow(lateral, vision->power);
      // The curve is the same on both sides, so each point is mirrored and then turned from the
      // visor's axes into world axes by the heading.
      for (const float side : {-1.0f, 1.0f}) {
        extend(at.x + forward * cx - side * lateral * sx, at.y + forward * sx + side * lateral * cx);
      }
    }
  }
  scanBox_ = box;
}

void eSensor::Notice(eGameEntity* unit, bool near) {
  if (unit == owner_) return;
  eEntry* entry = FindEntry(unit);
  if (!entry) {
    // A true ally without an entry skips the visor test. If it is near, it is entered as visible
    // and classified at once, with no recognition time; if not, it is ignored.
    const bool friendly = TrueRelation(owner_, unit) == Scene::RelationAlly;
    if (!friendly) {
      eActor* actor = Actor::FromEntity(unit);
      // A stranger has to be shown to be considered. Without an actor it also has to be near,
      // which keeps distant objects out of the visor tests.
      if (!unit->HasState(eEntity::StateShown) || (!actor && !near)) return;
      std::vector<eCandidate>& candidates = Candidates();
      // The sphere queries and the box query can return the same unit, so it is looked up before
      // being added.
      const bool listed = std::any_of(candidates.begin(), candidates.end(),
                                      [unit](const eCandidate& candidate) { return candidate.unit == unit; });
      if (!listed) candidates.push_back({unit, actor, false});
      return;
    }
    if (!near) return;
    entry = CreateEntry(unit);
    entry->state |= eEntry::Visible | eEntry::Candidate;
    Classify(*entry);
    return;
  }
  // Friends and recognised units that are neither hostile nor apparent friends are followed by
  // nearness alone, without a visor test. Once out of reach they get no Visible bit, and WalkList
  // may then forget them.
  const bool keptInSight =
      entry->Is(eEntry::TrueFriend) ||
      (entry->Is(eEntry::Classified) && !entry->Is(eEntry::Hostile) && !entry->Is(eEntry::ApparentFriend));
  if (keptInSight) {
    if (near) entry->state |= eEntry::Visible | eEntry::Candidate;
  } else if (entry->actor || near) {
    // The remaining known units are only marked here. TestCandidates has to find them in a cone
    // before they count as visible.
    entry->state |= eEntry::Candidate;
  }
}

void eSensor::TestCandidates() {
  scanRadius_ = 0.0f;
  std::vector<eCandidate>& candidates = Candidates();
  Visibility::eOccluder* own = owner_->GetOccluder();
  for (const std::unique_ptr<eVisor>& visor : visors_) {
    const eVision* vision = visor->GetVision();
    if (!visor->IsActive() || !vision) continue;
    scanRadius_ = std::max(scanRadius_, vision->range);
    const Visibility::eEye eye = visor->GetEye();
    // BeginCone and EndCone enclose the tests of one visor and are given the owner's own occluder
    // both times. The IsEntityInCone calls rely on the cone opened here, so they must stay between
    // the two.
    Visibility::BeginCone(eye, vision->range, own);
    const auto inRange = [&](eActor* actor) {
      // The range depends on the actor that is looked at. A unit without an actor passes this
      // check and is left to the cone test alone.
      return !actor || Distance3D(PositionOf(*actor), eye.position) < vision->GetRangeFor(actor);
    };
    for (eCandidate& candidate : candidates) {
      // What an earlier visor has seen is not tested again, and the range check comes before the
      // cone test, so the visors add up: one sighting is enough.
      if (!candidate.seen && inRange(candidate.actor) && Visibility::IsEntityInCone(*candidate.unit)) {
        candidate.seen = true;
      }
    }
    for (eList& list : lists_) {
      for (eEntry* entry : list) {
        if (!entry->Has(eEntry::Candidate) || entry->Has(eEntry::Visible) || !entry->unit) continue;
        if (!entry->unit->HasState(eEntity::StateShown)) continue;
        if (inRange(entry->actor) && Visibility::IsEntityInCone(*entry->unit)) entry->state |= eEntry::Visible;
      }
    }
    Visibility::EndCone(own);
  }
}

void eSensor::WalkList(int list, float decayMs) {
  const auto index = static_cast<size_t>(list);
  // The size has to be taken before the swap empties the list. It includes entries that earlier
  // passes of the same look moved here.
  const bool over = lists_[index].size() > Sensor::kListCapacity[index];
  // The walk reads the list (with what earlier passes moved into it) from
  // the shared scratch, and the list is built again in place: entries of
  // its own category go back, others are appended to their lists and walked
  // there if those come later. Swapping keeps both buffers, so a look does
  // not allocate.
  std::vector<eEntry*>& walk = WalkScratch();
  walk.clear();
  walk.swap(lists_[index]);
  eEntry* weakest = nullptr;
  float weakestScore = 0.0f;
  for (eEntry* entry : walk) {
    Settle(*entry, decayMs);
    // Visible entries and the external entry are kept however full the list is, and they are not
    // considered as the weakest either.
    const bool keep = entry->Has(eEntry::Visible) || entry == externalEntry_;
    if (!keep) {
      const float score = over ? GetForgetScore(*entry) : 0.0f;
      const bool stale = Core::GetTime() - entry->positionTime > Core::SecondsToMs(rememberTime_);
      const bool forget = !entry->Has(eEntry::PositionKnown) || entry->Has(eEntry::ForgetNext) || stale ||
                          (!entry->unit && entry->Has(eEntry::Quiet));
      // An unseen entry goes when it has no known position, was marked by an earlier walk, is
      // older than the remember time, or is quiet and has lost its unit. After the release the
      // pointer must not be used, so the loop moves on at once.
      if (forget) {
        ReleaseEntry(entry);
        continue;
      }
      if (over && (!weakest || score > weakestScore)) {
        weakest = entry;
        weakestScore = score;
      }
    }
    // The category is read after Settle, because recognition during this look may have changed it,
    // for example from the enemy or unknown list to the friends.
    const int category = entry->GetCategory();
    entry->SetList(category);
    lists_[static_cast<size_t>(category)].push_back(entry);
  }
  walk.clear();
  // The weakest entry is marked and not released. It goes in a later look, unless it is seen again
  // by then, so this route takes at most one entry per walk. The stored score is the bar that
  // Merge holds newcomers to when the list is full.
  if (over && weakest) {
    forgetScore_[index] = weakestScore;
    weakest->state |= eEntry::ForgetNext;
  }
}

void eSensor::SettleCarried(eEntry& entry) {
  if (!entry.Has(eEntry::HasActor)) return;
  // Clearing the bit before the recursion means an entry is resolved once per look, and a loop of
  // parents would end here as well.
  entry.state &= ~eEntry::HasActor;
  if (entry.Has(eEntry::Visible) || !entry.unit) return;
  eGameEntity* parent = entry.unit->GetLinker().GetParent();
  eEntry* carrier = Actor::FromEntity(parent) ? FindEntry(parent) : nullptr;
  if (!carrier || carrier == &entry) return;
  // The carrier is settled first, so visibility passes down a chain. If A rides in B, B in C, and
  // only C was seen, then B becomes visible from C and A from B.
  SettleCarried(*carrier);
  if (carrier->Has(eEntry::Visible)) entry.state |= eEntry::Visible;
}

void eSensor::Settle(eEntry& entry, float decayMs) {
  // A carried unit is seen with its carrier.
  SettleCarried(entry);
  // This comes first because a change restarts the time that recognition measures below. A unit
  // just seen starts at zero seconds.
  if (entry.Has(eEntry::Visible) != entry.Has(eEntry::WasVisible)) OnVisibilityChange(entry);
  if (entry.Has(eEntry::Visible) && entry.unit) {
    entry.state |= eEntry::FirstHand | eEntry::PositionKnown;
    entry.position = PositionOf(*entry.unit);
    entry.positionTime = Core::GetTime();
    entry.uncertainty = 0.0f;
    if (!entry.Has(eEntry::Quiet) && ApparentRelation(owner_, entry) == Scene::RelationNeutral) {
      entry.state |= eEntry::Quiet;
    }
    if (!entry.Is(eEntry::Classified)) {
      const float seen = Core::MsToSeconds(Core::GetTime() - entry.visibilityChangeTime);
      const float d = Distance3D(entry.position, PositionOf(*owner_));
      // At least (not more than) the time, so that a unit at the observer's
      // feet is recognised in the look that first sees it.
      if (seen >= d / scanRadius_ * recognizeTime_) Classify(entry);
    }
  }
  AccumulateUnmask(entry, decayMs);
  // The external entry follows its unit even while it is out of sight. FirstHand is not set here,
  // so this alone does not make it a sighting of the owner.
  if (&entry == externalEntry_ && entry.unit) {
    entry.position = PositionOf(*entry.unit);
    entry.state |= eEntry::PositionKnown;
    entry.positionTime = Core::GetTime();
  }
  // The store step has to follow the position updates, since it judges by positionTime whether the
  // sighting is lost.
  UpdateStore(entry);
  // The three bits run out one after another: 0.5 s after the threat Injury is gone, after 1.5 s
  // Attack too, and after 2 s Threat itself. ThreatKnown is not touched here.
  if (entry.Is(eEntry::Threat)) {
    const float t = Core::MsToSeconds(Core::GetTime() - entry.threatTime);
    if (t > kInjuryHold) entry.classification &= ~eEntry::Injury;
    if (t > kAttackHold) entry.classification &= ~eEntry::Attack;
    if (t > kThreatHold) entry.classification &= ~eEntry::Threat;
  }
}

void eSensor::OnVisibilityChange(eEntry& entry) {
  const bool visible = entry.Has(eEntry::Visible);
  entry.state = visible ? (entry.state | eEntry::WasVisible) : (entry.state & ~eEntry::WasVisible);
  entry.visibilityChangeTime = Core::GetTime();
  if (!visible) {
    // A unit that slips out of sight stops being quiet if it is unrecognised or hostile, not inert
    // and not neutral in appearance. UpdateStore can then report it as lost, which it does not do
    // for quiet entries.
    const bool wary = !entry.Is(eEntry::Classified) || entry.Is(eEntry::Hostile);
    if (!entry.Is(eEntry::Inert) && wary && entry.Has(eEntry::Quiet) &&
        ApparentRelation(owner_, entry) != Scene::RelationNeutral) {
      entry.state &= ~eEntry::Quiet;
    }
  } else if (entry.unit && owner_->IsUserControlled()) {
    entry.unit->SetState(eEntity::StateFoggedAtSpawn, true);
  }
  if (!entry.actor) return;
  // Both directions are counted, so a unit that goes out of sight gives back the observer it
  // gained when it was seen.
  CountSeeing(entry, visible);
  if (visible && ApparentRelation(owner_, entry) == Scene::RelationEnemy) {
    // The unit learns that an enemy sees it.
    Perception::BrainCalls().seenByEnemy(entry.actor, owner_);
  }
}

void eSensor::UpdateStore(eEntry& entry) {
  // Units with an actor enter the store once their position is known, others only with the Recon
  // bit. Apparent friends are not added.
  if (entry.Has(eEntry::PositionKnown) && !entry.Is(eEntry::ApparentFriend) &&
      (entry.actor || entry.Has(eEntry::Recon))) {
    SetInStore(entry, true);
  }
  if (!entry.Has(eEntry::InStore)) return;
  const eSightingStore* store = SightingStores::Get(owner_);
  // A newer sighting in the store ends the quiet of this entry, so the age test below can flag it
  // as lost in the same pass.
  if (store && entry.Has(eEntry::Quiet) && store->IsNewer(entry.storeIndex, entry.positionTime)) {
    entry.state &= ~eEntry::Quiet;
  }
  const bool lost = !entry.Has(eEntry::Quiet) && Core::GetTime() - entry.positionTime > kLostAfter;
  SetStoreFlag(entry, lost);
}

// The higher the score, the sooner an entry is forgotten. At a distance of 1000, with uncertainty
// 200 and news 30 s old, it is 1600 / 2000 + 30 / 60 = 1.3, or 1.8 if the unit is not recognised
// yet.
float eSensor::GetForgetScore(const eEntry& entry) const {
  const float d = owner_ ? Distance3D(PositionOf(*owner_), entry.position) : 0.0f;
  float score =
      (d + 3.0f * entry.uncertainty) / 2000.0f + Core::MsToSeconds(Core::GetTime() - entry.positionTime) / 60.0f;
  if (!entry.Is(eEntry::Classified)) score += 0.5f;
  return score;
}

// --- Recognition -----------------------------------------------------------------------------

void eSensor::Classify(eEntry& entry) {
  entry.classification |= eEntry::Classified;
  const int32_t apparent = ApparentRelation(owner_, entry);
  // Looking like an enemy is not enough: the unit needs an actor, and the brain has to call it
  // exposed. Otherwise it ends up classified but not hostile, and quiet.
  const bool hostile =
      apparent == Scene::RelationEnemy && entry.actor && Perception::BrainCalls().isExposed(entry.actor);
  const bool trueFriend = TrueRelation(owner_, entry.unit) == Scene::RelationAlly;
  const bool inert = entry.actor && (!entry.actor->HasActorState(kOperatableFlag) || entry.actor->HasState(kDead));
  const auto put = [&entry](uint32_t bit, bool on) {
    entry.classification = on ? (entry.classification | bit) : (entry.classification & ~bit);
  };
  // The bits are written before the weapon data is refreshed, because RefreshWeapon chooses its
  // source by ApparentFriend.
  put(eEntry::Hostile, hostile);
  put(eEntry::ApparentFriend, apparent == Scene::RelationAlly);
  put(eEntry::TrueFriend, trueFriend);
  put(eEntry::Inert, inert);
  if (inert || !hostile) entry.state |= eEntry::Quiet;
  if (entry.actor) {
    const Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(entry.actor);
    const auto stamp = static_cast<int16_t>(weaponry ? weaponry->GetChangeCounter() : 0);
    // The weapon data is taken again only when the weaponry's change counter has moved, which
    // spares the damage lookups on repeated calls.
    if (stamp != entry.unitStamp) {
      entry.unitStamp = stamp;
      RefreshWeapon(entry);
    }
  }
  const bool wasNear = entry.Has(eEntry::NearFriend);
  if (!entry.Is(eEntry::ApparentFriend) || !entry.actor) {
    entry.state &= ~eEntry::NearFriend;
  } else {
    const float d = owner_ ? Distance2D(PositionOf(*entry.actor), PositionOf(*owner_)) : kFriendFar + 1.0f;
    // Between the two limits the bit keeps its value. A friend at 200 stays near if it was near
    // before, but does not become near there, so one that wavers round 160 does not trigger
    // friendCameClose again and again.
    if (d > kFriendFar) entry.state &= ~eEntry::NearFriend;
    if (d <= kFriendClose) entry.state |= eEntry::NearFriend;
  }
  if (!wasNear && entry.Has(eEntry::NearFriend) && !entry.Is(eEntry::Inert) && owner_) {
    Perception::BrainCalls().friendCameClose(owner_, entry.actor);
  }
}

void eSensor::RefreshWeapon(eEntry& entry) const {
  const Actor::eWeaponry* weaponry = entry.unit ? Actor::eWeaponry::Of(entry.unit) : nullptr;
  const Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  entry.weaponStuff = weapon ? weapon->GetStuff() : nullptr;
  entry.weaponRange = weapon ? weapon->GetRange() : kUnarmedRange;
  // An apparent friend's rates are copied from its own sensor, which keeps them up to date in
  // Update, or set to zero if it has none. For other units they are computed here.
  const eSensor* friendSensor =
      entry.Is(eEntry::ApparentFriend) && entry.actor ? AsSensor(entry.actor->GetSensor()) : nullptr;
  if (friendSensor) {
    entry.attackRates[0] = friendSensor->attackRates_[0];
    entry.attackRates[1] = friendSensor->attackRates_[1];
  } else if (entry.Is(eEntry::ApparentFriend) && entry.actor) {
    entry.attackRates[0] = 0.0f;
    entry.attackRates[1] = 0.0f;
  } else {
    const Damage::eRates rates = Damage::GetActorAttackRate(entry.unit);
    entry.attackRates[0] = rates.human;
    entry.attackRates[1] = rates.tank;
  }
  const Damage::eRates hitPoints = Damage::GetHitpoints(entry.unit);
  entry.hitPoints[0] = hitPoints.human;
  entry.hitPoints[1] = hitPoints.tank;
}

// --- The per-player visibility and the sighting store ---------------------------------------

void eSensor::CountSeeing(eEntry& entry, bool seen) {
  // The CountedSeeing bit records whether this entry is in the unit's observer count. Repeated
  // calls with the same value do nothing, so an entry adds at most one and takes away what it
  // added.
  if (!owner_ || !entry.actor || seen == entry.Is(eEntry::CountedSeeing) || skipPlayerVisibility_) return;
  entry.classification =
      seen ? (entry.classification | eEntry::CountedSeeing) : (entry.classification & ~eEntry::CountedSeeing);
  const uint8_t player = PlayerOf(owner_);
  if (player == eActor::kNoPlayer) return;
  eActor::eVisibility* record = entry.actor->GetVisibility(player);
  if (!record) return;
  record->observers = static_cast<int16_t>(record->observers + (seen ? 1 : -1));
  // With no observers left, the unit stays visible to the player until visibleUntil has passed.
  const bool visible = record->observers > 0 || Core::GetTime() < record->visibleUntil;
  if (visible != record->visible) entry.actor->SetVisibleFlag(player, visible);
}

void eSensor::SetInStore(eEntry& entry, bool in) {
  if (in == entry.Has(eEntry::InStore)) return;
  eSightingStore* store = SightingStores::Get(owner_);
  if (!store) return;
  if (in) {
    entry.storeIndex = store->Add({entry.unit, entry.position, entry.uncertainty, entry.positionTime});
    entry.state |= eEntry::InStore;
    return;
  }
  // The lost flag has to be cleared while the entry still has its index and its InStore bit,
  // because SetStoreFlag needs both.
  SetStoreFlag(entry, false);
  store->Remove(entry.storeIndex);
  entry.storeIndex = -1;
  entry.state &= ~eEntry::InStore;
}

void eSensor::SetStoreFlag(eEntry& entry, bool lost) {
  // Nothing is written unless the flag flips. The store therefore gets the entry's position and
  // time from here at the moment a sighting is lost or regained, not in every look.
  if (!entry.Has(eEntry::InStore) || lost == entry.Has(eEntry::StoreLost)) return;
  eSightingStore* store = SightingStores::Get(owner_);
  if (!store) return;
  entry.state = lost ? (entry.state | eEntry::StoreLost) : (entry.state & ~eEntry::StoreLost);
  store->SetLost(entry.storeIndex, lost);
  store->Update(entry.storeIndex, {entry.unit, entry.position, entry.uncertainty, entry.positionTime});
}

}  // namespace Actor
