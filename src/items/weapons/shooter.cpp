/*
 * Turns a weapon's trigger into shots and predicts where they would go. CreateShooter picks a
 * shooter by the kind text of the weapon's stuff and ties it to the weapon. SetFiring carries the
 * trigger: a bullet shooter counts out the rounds of a pull and fires them through FireStep, while
 * a throwing shooter waits for aim and hand before it releases the held item. Bomb and flame
 * shooters bring their own Shoot. PredictPath works from the weapon's present state without
 * firing, and PredictHits traces the path it returns. In FireStep, Shoot must come before the
 * counters advance, because they select the barrel and the deviation.
 */
#include "items/weapons/shooter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/unit_constants.h"
#include "device/sound/sound_front_end.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/body_simulator.h"
#include "geometry/interaction_info.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/grid_box.h"
#include "items/holders.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ballistic_probe.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"
#include "scene/terrain/line_trace.h"
#include "scene/terrain/territory.h"

namespace Actor::Weapon {

namespace {

constexpr float kTwoPi = 6.2831855f;
// The actor flag of a unit with a side (it fires at its targets).
constexpr uint32_t kActorSide = 0x100;
// The actor event of a changed inventory.
constexpr int32_t kEventInventory = 22;
// Serves as the generic state's name and as the name under which requests are made and cancelled;
// both sides must use the same text.
constexpr const char* kFireText = "fire";

bool AmmoBusy(const eWeapon* weapon) { return AmmoCalls().isBusy(weapon); }
int32_t LoadedCount(const eWeapon* weapon) { return AmmoCalls().getLoadedCount(weapon); }

const eStuff* LoadedStuff(const eWeapon* weapon) {
  // Without a bound ammunition service the answer comes straight from the weapon item's filling,
  // or is null without an item.
  if (AmmoCalls().getLoadedStuff.IsBound()) return AmmoCalls().getLoadedStuff(weapon);
  const Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
  return item ? item->GetData().filling : nullptr;
}

bool HasSide(const eGameEntity* actor) {
  return actor && (Entity::ActorCalls().getActorFlags(actor) & kActorSide) != 0;
}

Vec3 ShotScaled(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
Vec3 ShotSum(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

// Guards conversions and powers: an infinite or NaN setting becomes 0 instead of reaching lround
// or the shot's direction.
float ShotFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The registry, in the order the kinds are looked up.
std::vector<eShooterKind>& Kinds() {
  static std::vector<eShooterKind> kinds{
      {"weapon_bombing", []() -> eShooter* { return new eBombShooter(); }},
      {"weapon_bullet", []() -> eShooter* { return new eBulletShooter(); }},
      {"weapon_flame", []() -> eShooter* { return new eFlameShooter(); }},
      {"weapon_throwing", []() -> eShooter* { return new eThrowingShooter(); }},
  };
  return kinds;
}

// Held in a function so that it exists whenever an eShooterOverride is built, even during static
// construction.
tShooterCreator& Override() {
  static tShooterCreator create = nullptr;
  return create;
}

bool SameText(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  // Both texts must end together: "Weapon_Bullet" matches "weapon_bullet", but "weapon_bull" does
  // not.
  return a[i] == 0 && i == b.size();
}

}  // namespace

// --- The registry ---------------------------------------------------------------------------

std::unique_ptr<eShooter> CreateShooter(eWeapon* weapon) {
  const eStuffWeapon* stuff = weapon ? weapon->GetStuff() : nullptr;
  // A missing weapon or stuff gives an empty kind, which matches no entry and so ends in the error
  // below.
  const std::string kind = stuff ? stuff->GetKind().GetText() : std::string();
  std::unique_ptr<eShooter> shooter;
  for (const eShooterKind& entry : Kinds()) {
    if (!SameText(entry.name, kind)) continue;
    // The override replaces the creator of a known kind; an unknown kind still fails.
    shooter.reset(Override() ? Override()() : entry.create());
    break;
  }
  if (!shooter) ERROR_RAISE(eFormat("Unknown shooter %1%") << kind);
  // The shooter is tied to its weapon only here, after construction, so a creator must not rely on
  // the weapon.
  shooter->Init(weapon);
  return shooter;
}

// There is one slot: a second override replaces the first, and destroying either one empties the
// slot.
eShooterOverride::eShooterOverride(tShooterCreator create) { Override() = create; }
eShooterOverride::~eShooterOverride() { Override() = nullptr; }

bool BombFallTime(float h, float vz, float g, float& t) {
  t = 0.0f;
  // Written as a negation so that NaN is refused along with zero and negative gravity.
  if (!(g > 0.0f)) return false;
  const float root = 2.0f * g * h + vz * vz;
  // For level flight, h 9 and g 2 give the root of 36 over 2, so t is 3. A root term that is not
  // positive leaves t at 0, and the call still succeeds.
  if (root > 0.0f) t = (std::sqrt(root) - vz) / g;
  return true;
}

// --- eShooter -------------------------------------------------------------------------------

void eShooter::Init(eWeapon* weapon) {
  weapon_ = weapon;
  shots_ = 0;
  firing_ = false;
  holdFire_ = false;
  firePending_ = false;
}

// Pairs with SetLive; a field added to the live state must go into both or it is lost on
// restoring.
void eShooter::GetLive(eShooterLive& live) const {
  live.shots = shots_;
  live.firing = firing_;
  live.holdFire = holdFire_;
  live.firePending = firePending_;
}

void eShooter::SetLive(const eShooterLive& live) {
  shots_ = live.shots;
  firing_ = live.firing;
  holdFire_ = live.holdFire;
  firePending_ = live.firePending;
}

bool eShooter::IsReady() const {
  const eAimer* aimer = weapon_ ? weapon_->GetAimer() : nullptr;
  // The order matters for a null weapon: without an aimer the ammunition is not asked at all.
  return aimer && aimer->GetAimBone() && !AmmoBusy(weapon_) && LoadedCount(weapon_) > 0;
}

void eShooter::SetFiring(bool on) { BaseSetFiring(on); }

void eShooter::BaseSetFiring(bool on) {
  // A release while not firing changes nothing, whatever the ammunition
  // would answer (its questions only read): the weaponry releases every
  // weapon that does not fire, every quant.
  if (!on && !firing_) return;
  // Both answers are taken before anything changes, because the reload requested below could alter
  // them.
  const bool busy = AmmoBusy(weapon_);
  const bool loaded = LoadedCount(weapon_) > 0;
  // Ammunition that is busy freezes the trigger in either direction, and an empty weapon cannot
  // start firing. A release of an empty idle weapon still goes through.
  if (on != firing_ && !busy && !(on && !loaded)) firing_ = on;
  // Pulling the trigger on an empty idle weapon asks for a reload instead of firing; firing_ stays
  // as it was, so a later pull has to start the fire.
  if (on && !loaded && !busy) AmmoCalls().reload(weapon_);
}

bool eShooter::PredictPath(std::vector<Vec3>& path, uint32_t flags) {
  (void)path;
  (void)flags;
  // The result tells whether a hit was found, not whether points were added: the bomb's version
  // adds a path and returns false.
  return false;
}

bool eShooter::ProbePath(std::vector<Vec3>& path, const Vec3& start, const Vec3& velocity, float gravity,
                         uint32_t flags) const {
  // The caller's list may already hold points, so the new ones are recognised by the size from
  // before.
  const size_t first = path.size();
  std::vector<Scene::eTraceHit> hits;
  eBallisticProbe probe;
  probe.Init(weapon_ ? weapon_->GetActor() : nullptr, &hits, start, velocity);
  probe.SetGravity(gravity);
  probe.SetFlags(flags);
  probe.SetRecorder(&path);
  probe.Run();
  // Nothing was recorded, so the probe refused a launch without horizontal speed. A straight line
  // along the velocity, as long as the weapon's range but at least 1 unit, stands in for the path;
  // a zero velocity adds nothing.
  if (path.size() == first) {
    Vec3 leg = velocity;
    if (leg.ScaleToLength(std::max(weapon_ ? weapon_->GetRange() : 0.0f, 1.0f)) <= 0.0f) return false;
    path.push_back(start);
    path.push_back(ShotSum(start, leg));
    return false;
  }
  // The probe records the start of each chord and a hit; the end of the
  // last chord, where the path left the scene area, is the path's end.
  if (hits.empty() && (path.back().x != probe.GetCurrent().x || path.back().y != probe.GetCurrent().y ||
                       path.back().z != probe.GetCurrent().z)) {
    path.push_back(probe.GetCurrent());
  }
  return !hits.empty();
}

bool eShooter::PredictHits(std::vector<Vec3>& path, std::vector<Scene::eTraceHit>& records, uint32_t flags) {
  records.clear();
  const size_t first = path.size();
  (void)PredictPath(path, flags);
  // A chord needs two new points: with 3 points already in the list, fewer than 5 afterwards means
  // there is nothing to trace.
  if (path.size() < first + 2) return false;
  eBallisticProbe probe;
  // The velocity can be zero because TraceSegment goes from point to point and does not use the
  // parabola.
  probe.Init(weapon_ ? weapon_->GetActor() : nullptr, &records, path[first], Vec3());
  probe.SetFlags(flags);
  for (size_t i = first + 1; i < path.size(); ++i) {
    // Each miss moves the probe's start to this point, so the chords must be traced in order and
    // none left out.
    if (probe.TraceSegment(path[i])) return true;
  }
  return false;
}

// More than a lookup: it also hides a round and raises the shot event, so it belongs in a shot
// once and not in a prediction. It reads shots_ as the number of shots before this one.
eBone* eShooter::SelectLaunchBone() {
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  const ePlace* place = weapon_ ? weapon_->GetPlace() : nullptr;
  // The round leaving the magazine disappears from the weapon's model.
  if (const Inventory::eItem* item = weapon_ ? weapon_->GetItem() : nullptr) {
    if (eGameEntity* model = item->GetEntity()) {
      if (eSkeleton* skeleton = model->GetSkeleton()) {
        eStuffObject::SetFillingBoneVisible(skeleton, item->GetData().filling, shots_, false);
      }
    }
  }
  eBone* bone = weapon_ && weapon_->GetAimer() ? weapon_->GetAimer()->GetAimBone() : nullptr;
  if (place && place->GetBarrels() > 1) {
    const std::string stem = place->GetShooter().IsEmpty() ? std::string("shooter") : place->GetShooter().GetText();
    char index[16];
    // Barrels take turns: with 3 barrels and the default stem, shots 0, 1, 2, 3 use shooter00,
    // shooter01, shooter02, shooter00.
    std::snprintf(index, sizeof(index), "%02d", shots_ % place->GetBarrels());
    const std::string name = stem + index;
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    if (eBone* barrel = skeleton ? skeleton->FindBone(eTag(name)) : nullptr) {
      bone = barrel;
    } else {
      // The aim bone chosen above stays in use, so a model lacking a barrel bone still fires.
      ERROR_WARNING_FMT(eFormat("Can't find bone %1% in entity %2%")
                        << name << (actor ? actor->GetDescName() : std::string()));
    }
  }
  RaiseShotEvent(bone);
  return bone;
}

void eShooter::RaiseShotEvent(eBone* bone) {
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  const ePlace* place = weapon_ ? weapon_->GetPlace() : nullptr;
  // Without an actor, place or bone the shot passes silently; SelectLaunchBone still returns its
  // bone to the caller.
  if (!actor || !place || !bone) return;
  const Mat34& world = bone->GetWorldMatrix();
  Interaction::eInfo info(actor);
  info.SetBone(bone);
  info.SetPosition(world.T);
  // The event points against the bone's first axis, that is, back from the muzzle.
  info.SetDirection(Opposite(world.R0));
  if (const eStuffWeapon* stuff = weapon_->GetStuff()) info.SetStuff(stuff);
  info.SetName(place->GetName());
  // The place's name is both the name carried in the event and the event raised.
  info.Raise(place->GetName());
}

void eShooter::PlayFireSound() const {
  const eStuffWeapon* stuff = weapon_ ? weapon_->GetStuff() : nullptr;
  const eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  if (stuff && actor && !stuff->GetFireSound().empty()) {
    (void)Device::Sound::Play(stuff->GetFireSound(), actor->GetPosition(), actor);
  }
}

// --- eSpread --------------------------------------------------------------------------------

void eSpread::CopyFrom(const eModifier& modifier) {
  // Only the plain values are taken; a setting's operation and nested entries stay behind in the
  // modifier.
  radiusFunction = modifier.radiusFunction;
  spreadRadius = modifier.spreadRadius.value;
  spreadXYRatio = modifier.spreadXYRatio.value;
  spreadYAdjust = modifier.spreadYAdjust.value;
  spreadPower = modifier.spreadPower.value;
  burstAccuracy = modifier.burstAccuracy.value;
  burstRecoveryTime = modifier.burstRecoveryTime.value;
  burstSpreadDelta = modifier.burstSpreadDelta.value;
  burstSpreadCount = modifier.burstSpreadCount.value;
  burstSpreadWidth = modifier.burstSpreadWidth.value;
}

void eSpread::Scale(float a) {
  // A zero, negative, infinite or NaN factor changes nothing, which keeps the divisions below
  // valid.
  if (!(a > 0.0f) || !std::isfinite(a)) return;
  // A factor above 1 tightens the spread, the radius far less than the times. With a = 2, b is
  // about 1.23: a radius of 30 becomes about 24.4, while a recovery of 0.5 s becomes 0.25 s.
  const float b = std::pow(a, 0.3f);
  spreadRadius /= b;
  burstRecoveryTime /= a;
  burstSpreadDelta /= b;
  burstSpreadWidth /= a;
  // Accuracy is a fraction, so it stops at 1: 0.6 doubled is 1.2 and is stored as 1.
  for (float& entry : burstAccuracy) entry = std::clamp(entry * a, 0.0f, 1.0f);
  eCurve scaled;
  // The x values are kept, so the points stay in sorted order and no new sort is needed.
  for (const eCurvePoint& point : radiusFunction.Points()) scaled.Add(point.x, point.y / b);
  radiusFunction = scaled;
}

// --- eBulletShooter -------------------------------------------------------------------------

void eBulletShooter::Init(eWeapon* weapon) {
  eShooter::Init(weapon);
  roundsLeft_ = 0;
  burstIndex_ = 0;
  burstDeadline_ = 0;
  // Stuff that is not a bullet weapon leaves spread_ untouched.
  if (const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon ? weapon->GetStuff() : nullptr)) {
    spread_.CopyFrom(stuff->GetModifier());
  }
}

void eBulletShooter::GetLive(eShooterLive& live) const {
  eShooter::GetLive(live);
  live.roundsLeft = roundsLeft_;
  live.burstIndex = burstIndex_;
  live.burst = burstDeadline_ != 0;
  // The time left is saved, not the moment, because the clock may read differently on restoring. A
  // deadline of 12500 at time 12000 is kept as 500; restored at 300 it becomes 800. Unsigned
  // arithmetic lets the difference wrap without signed overflow.
  live.burstIn =
      live.burst ? static_cast<int32_t>(static_cast<uint32_t>(burstDeadline_) - static_cast<uint32_t>(Core::GetTime())) : 0;
  for (int i = 0; i < 2; ++i) {
    live.centre[i] = centre_[i];
    live.step[i] = step_[i];
  }
  live.walkLimit = walkLimit_;
}

void eBulletShooter::SetLive(const eShooterLive& live) {
  eShooter::SetLive(live);
  roundsLeft_ = live.roundsLeft;
  burstIndex_ = live.burstIndex;
  burstDeadline_ = 0;
  if (live.burst) {
    burstDeadline_ = static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) + static_cast<uint32_t>(live.burstIn));
    // A deadline of exactly 0 would read as none.
    if (burstDeadline_ == 0) burstDeadline_ = 1;
  }
  // The centre and step of a burst's walk are restored together with burstIndex_ and walkLimit_,
  // so a burst cut off in the middle goes on from its last point.
  for (int i = 0; i < 2; ++i) {
    centre_[i] = live.centre[i];
    step_[i] = live.step[i];
  }
  walkLimit_ = live.walkLimit;
}

void eBulletShooter::ApplyAccuracy(float factor) {
  if (const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon_ ? weapon_->GetStuff() : nullptr)) {
    // Starting again from the stuff's own values keeps repeated calls from piling up: factor 2
    // applied twice halves the recovery time once, not twice.
    spread_.CopyFrom(stuff->GetModifier());
  }
  spread_.Scale(factor);
}

void eBulletShooter::SetFiring(bool on) {
  // A release with no rounds left, while neither firing nor waiting for the
  // Fire state, changes nothing: the weaponry releases every weapon that
  // does not fire, every quant, and is answered without the rest's stack.
  if (!on && roundsLeft_ == 0 && !firing_ && !firePending_) return;
  ChangeFiring(on);
}

void eBulletShooter::ChangeFiring(bool on) {
  // A release with no rounds left in the pull ends it. (With a Fire state
  // still pending, refilling the pull here would start the next burst from
  // the last shot of this one, and that again from its last: without end.)
  if (!on && roundsLeft_ == 0) {
    // Calls the base step directly, since SetFiring would lead back into this method.
    BaseSetFiring(false);
    if (firePending_) {
      firePending_ = false;
      // Withdraws the Fire state request that FireStep left open; otherwise the actor could still
      // enter the state after the trigger was released.
      if (eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr) ActorCalls().fsmCancel(actor, kFireText);
    }
    return;
  }
  // A release while rounds are left in the pull keeps firing.
  if (roundsLeft_ == 0) {
    BaseSetFiring(on);
    // Asked after the base step, which may just have started a reload. The pull then gets no
    // rounds until a later call finds the ammunition free.
    if (!AmmoBusy(weapon_)) {
      const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon_ ? weapon_->GetStuff() : nullptr);
      // A minimum burst of 3 makes one press fire three shots over the following calls, even if
      // the trigger is released after the first. A negative minimum counts as 0.
      roundsLeft_ = stuff ? std::max(0, stuff->GetBurstMin()) : 0;
    }
  }
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  const bool hasTarget = weapon_ && weapon_->GetTarget().GetKind() != eTarget::kNone;
  // Two ways to shoot: rounds are owed by the pull, or a unit with a side holds the trigger on a
  // target. The second goes on without a round count.
  if (IsReady() && (roundsLeft_ > 0 || (firing_ && hasTarget && HasSide(actor)))) {
    FireStep();
    return;
  }
  if (firePending_) {
    firePending_ = false;
    if (actor) ActorCalls().fsmCancel(actor, kFireText);
  }
}

void eBulletShooter::FireStep() {
  if (holdFire_ || !weapon_) return;
  ePlace* place = weapon_->GetPlace();
  // Without its gunners the weapon does not fire; no counter has changed yet, so a later call can
  // try again.
  if (place && !place->ReserveGunners()) return;
  eGameEntity* actor = weapon_->GetActor();
  if (actor) {
    // Set before asking and cleared once the state is granted or the weapon names none. While the
    // request is refused it stays set, which tells ChangeFiring there is something to cancel. The
    // shot below does not wait for it.
    firePending_ = true;
    const eTag& fire = weapon_->GetStuff() ? weapon_->GetStuff()->GetStates().fire : eTag();
    static const eTag generic(kFireText);
    if (fire.IsEmpty() || ActorCalls().fsmRequest(actor, 1, fire, kFireText)) {
      (void)ActorCalls().fsmRequest(actor, 3, generic, kFireText);
      firePending_ = false;
    }
  }
  const int32_t now = Core::GetTime();
  if (burstDeadline_ != 0) {
    // Shots within the recovery time belong to one burst. With 0.5 s, a shot at 1000 sets the
    // deadline to 1500: a shot at 1400 continues the burst, one at 1500 starts a new one.
    if (now >= burstDeadline_) {
      burstDeadline_ = 0;
      burstIndex_ = 0;
    }
  } else {
    burstIndex_ = 0;
  }
  Shoot();
  // Cleared after Shoot, which has copied the flag to the bullet, so it marks a single shot.
  weapon_->SetFlag(eWeapon::AimedShot, false);
  ++burstIndex_;
  ++shots_;
  burstDeadline_ = now + static_cast<int32_t>(std::lround(ShotFinite(spread_.burstRecoveryTime) * 1000.0f));
  // A deadline of exactly 0 would read as none.
  if (burstDeadline_ == 0) burstDeadline_ = 1;
  // The count drops to 0 before the release, so ChangeFiring takes its ending branch and does not
  // come back here. A unit firing without a count skips this.
  if (roundsLeft_ > 0 && --roundsLeft_ == 0) SetFiring(false);
  PlayFireSound();
  // Taken after Shoot, which still needs the loaded stuff to make the bullet.
  AmmoCalls().consumeRound(weapon_);
  static const eTag vehicle("vehicle");
  if (LoadedCount(weapon_) <= 0 && actor && actor->GetTags().Contains(vehicle)) {
    AmmoCalls().reload(weapon_);
    // A vehicle that has run dry reloads at once, and the rest of its pull is dropped rather than
    // fired after the reload.
    roundsLeft_ = 0;
  }
}

float eBulletShooter::AccuracyFactor() const {
  if (spread_.burstAccuracy.empty()) return 1.0f;
  const size_t last = spread_.burstAccuracy.size() - 1;
  // Shots beyond the list use its last entry. Accuracies 1, 0.8, 0.6 give 0, 0.2, 0.4, and 0.4
  // from then on; an empty list gives 1, the full cone.
  const size_t index = std::min(static_cast<size_t>(std::max(burstIndex_, 0)), last);
  return 1.0f - spread_.burstAccuracy[index];
}

Vec3 eBulletShooter::ShotVelocity() {
  const eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  const Vec3 from = actor ? actor->GetPosition() : Vec3();
  const float d = weapon_ ? std::sqrt(Vec3::DistanceSquared(from, weapon_->GetTarget().GetPosition())) : 0.0f;
  float range = weapon_ ? weapon_->GetRange() : 0.0f;
  // Forced fire beyond the range widens it to twice the distance: range 400 and distance 500 give
  // 1000, so the distance ratio below is 0.5, not 1.25.
  if (weapon_ && weapon_->Has(eWeapon::ForcedFire) && range < 2.0f * d) range = 2.0f * d;

  const int32_t count = spread_.burstSpreadCount;
  bool walking = false;
  if (count != 0) {
    // Later shots of a burst do not scatter afresh: the centre moves one step from the last
    // shot's, up to the limit drawn at the start.
    if (burstIndex_ != 0 && burstIndex_ <= walkLimit_) {
      centre_[0] += step_[0];
      centre_[1] += step_[1];
      walking = true;
    } else {
      // Restarting at 0 makes this the first shot of a new walk, and FireStep's increment makes
      // the next one its second.
      burstIndex_ = 0;
      const int32_t rest = count - count / 2;
      // The length of the walk varies from burst to burst: a count of 5 gives 2 plus 0 to 2, so 2
      // to 4 steps follow the first shot.
      walkLimit_ = count / 2 + (rest != 0 ? static_cast<int32_t>(Core::Random() % static_cast<uint32_t>(rest)) : 0);
    }
  }
  float theta = 0.0f, phi = 0.0f;
  if (!walking) {
    const float a = AccuracyFactor();
    // Without a radius function the cone grows in line with distance. A radius of 30, range 1000
    // and distance 500 give f = 0.5 and a half angle of about 0.015 radians.
    float f = range > 0.0f ? d / range : 1.0f;
    if (!spread_.radiusFunction.IsEmpty()) {
      float value = 0.0f;
      // The lookup has no value beyond the last point; the spread radius is then used unchanged.
      f = spread_.radiusFunction.Get(range > 0.0f ? d / range : 0.0f, value) ? value : 1.0f;
    }
    const float thetaMax = std::atan2(spread_.spreadRadius * f, range);
    // The power shapes the scatter: at 1 the exponent is one half, which spreads shots evenly over
    // the disc; higher powers draw them to the middle. A draw of 0.25 gives 0.5 at power 1 and
    // 0.25 at power 2.
    theta = ShotFinite(std::pow(Core::RandomUnit() * a, spread_.spreadPower * 0.5f)) * thetaMax;
    phi = Core::RandomUnit() * kTwoPi;
    if (count != 0) {
      // The deviation as a distance from the aim line in the plane at full range, where the walk
      // is measured.
      const float reach = std::cos(theta) != 0.0f ? std::sin(theta) * range / std::cos(theta) : 0.0f;
      centre_[0] = std::cos(phi) * reach;
      centre_[1] = std::sin(phi) * reach;
      (void)Core::Random();
      // The walk heads for a second point on the same circle. From (10, 0) towards (0, 10) with a
      // delta of 5, each step is about (-3.5, 3.5).
      const float phi2 = Core::RandomUnit() * kTwoPi;
      const float dx = std::cos(phi2) * reach - centre_[0], dy = std::sin(phi2) * reach - centre_[1];
      const float length2 = dx * dx + dy * dy;
      // The two points nearly coincide, so there is no direction to divide out and the burst stays
      // on its centre.
      if (length2 <= 0.00001f) {
        step_[0] = step_[1] = 0.0f;
      } else {
        const float s = spread_.burstSpreadDelta / std::sqrt(length2);
        step_[0] = dx * s;
        step_[1] = dy * s;
      }
    }
  }

  // The frame: forward along the aim bone's axis lowered by SpreadYAdjust,
  // x across it on the horizontal, y across it upwards.
  const eAimer* aimer = weapon_ ? weapon_->GetAimer() : nullptr;
  Vec3 axis = aimer ? aimer->GetAimAxis() : Vec3::UnitX;
  const float length = axis.Length();
  if (!(length > 0.00001f)) axis = Vec3::UnitX;
  const float yaw = std::atan2(axis.y, axis.x);
  // A positive adjustment lowers the shot. The clamp keeps rounding from pushing the sine past 1,
  // where asin gives NaN.
  const float pitch = std::asin(std::clamp(axis.z / std::max(length, 0.00001f), -1.0f, 1.0f)) - spread_.spreadYAdjust;
  const Vec3 forward(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
  const Vec3 side(-std::sin(yaw), std::cos(yaw), 0.0f);
  const Vec3 up(-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw), std::cos(pitch));
  float sx = 1.0f, sy = 1.0f;
  // The ratio only narrows: 2 halves the width and keeps the height, 0.5 halves the height and
  // keeps the width.
  if (spread_.spreadXYRatio > 1.0f) {
    sx = 1.0f / spread_.spreadXYRatio;
  } else {
    sy = spread_.spreadXYRatio;
  }

  Vec3 local;
  if (count == 0) {
    local = Vec3(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
  } else {
    // Every shot of a walking burst also scatters around the moving centre, up to burstSpreadWidth
    // away, and the point is then turned back into angles at full range.
    const float r = Core::RandomUnit() * spread_.burstSpreadWidth;
    const float psi = Core::RandomUnit() * kTwoPi;
    const float qx = centre_[0] + std::cos(psi) * r, qy = centre_[1] + std::sin(psi) * r;
    const float phi1 = std::atan2(qy, qx);
    const float theta1 = std::atan2(std::sqrt(qx * qx + qy * qy), range);
    local = Vec3(std::cos(phi1) * std::sin(theta1), std::sin(phi1) * std::sin(theta1), std::cos(theta1));
  }
  const Vec3 world = ShotSum(ShotSum(ShotScaled(side, ShotFinite(local.x * sx)), ShotScaled(up, ShotFinite(local.y * sy))),
                         ShotScaled(forward, ShotFinite(local.z)));
  float speed = aimer ? aimer->Speed() : -1.0f;
  // An aimer that is missing or has no positive speed leaves the weapon's own speed in force.
  if (!(speed > 0.0f)) {
    const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon_ ? weapon_->GetStuff() : nullptr);
    speed = stuff ? stuff->GetSpeed() : 0.0f;
  }
  return ShotScaled(world, speed);
}

void eBulletShooter::Shoot() {
  const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon_->GetStuff());
  const eAimer* aimer = weapon_->GetAimer();
  const bool reactive = stuff && (stuff->GetFlags() & eStuffWeapon::kFlagReactive) != 0;
  // A shot carries the speed of what it is fired from; for weapons flagged reactive that speed is
  // left out.
  const Vec3 carrier = aimer && !reactive ? aimer->GetVelocity() : Vec3();
  const Vec3 velocity = ShotSum(ShotVelocity(), carrier);
  eBone* bone = SelectLaunchBone();
  // Without a launch bone the aimer's position serves, and without an aimer the origin.
  const Vec3 start = bone ? bone->GetWorldMatrix().T : (aimer ? aimer->GetAimPosition() : Vec3());
  eGameEntity* actor = weapon_->GetActor();
  const eStuff* loaded = LoadedStuff(weapon_);
  const eStuffBullet* projectile = Stuff::AsBullet(loaded);
  // Loaded stuff that is no bullet launches nothing, yet the shot is still reported to the
  // statistics and counted by FireStep.
  if (projectile && stuff) {
    eBullet* bullet = Bullets::New(actor, projectile);
    bullet->SetWeapon(stuff);
    bullet->Launch(start, velocity, aimer ? aimer->GravityFactor() : -1.0f);
    // The distance to the target at launch is handed over now, as the target may change while the
    // bullet flies.
    bullet->SetMissDistance(std::sqrt(Vec3::DistanceSquared(start, weapon_->GetTarget().GetPosition())));
    bullet->SetFlag(eBullet::kForcedFire, weapon_->Has(eWeapon::ForcedFire));
    bullet->SetFlag(eBullet::kAimedShot, weapon_->Has(eWeapon::AimedShot));
  }
  Scene::Stats::eEvent shot(Scene::Stats::kEventShot);
  shot.entity = actor;
  shot.firstItem = weapon_->GetStuff();
  shot.secondItem = loaded;
  if (actor) shot.who.Set(actor);
  Scene::GetStatisticsCollector().Process(shot);
}

bool eBulletShooter::PredictPath(std::vector<Vec3>& path, uint32_t flags) {
  const eAimer* aimer = weapon_ ? weapon_->GetAimer() : nullptr;
  if (!aimer || !aimer->GetAimBone()) return false;
  // A shot fired now without spread: from the launch point along the aim
  // bone's axis at the speed Shoot gives it, under the gravity its round
  // flies under.
  const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon_->GetStuff());
  float speed = aimer->Speed();
  if (!(speed > 0.0f)) speed = stuff ? stuff->GetSpeed() : 0.0f;
  Vec3 velocity = aimer->GetAimAxis();
  // A speed of 0 leaves no direction to follow, so no path is added.
  if (velocity.ScaleToLength(speed) <= 0.0f) return false;
  const float gravity = eBullet::GravityFor(stuff, aimer->GravityFactor());
  return ProbePath(path, aimer->GetAimPosition(), velocity, gravity, flags);
}

// --- eBombShooter ---------------------------------------------------------------------------

bool eBombShooter::PredictPath(std::vector<Vec3>& path, uint32_t flags) {
  (void)flags;
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  if (!actor) return false;
  const Vec3 at = actor->GetPosition();
  const Vec3 velocity = actor->GetVelocity();
  const eTerritory* territory = Scene::GetCurrentTerritory();
  // The height is sampled under the actor and taken as level for the whole fall; without a
  // territory the ground is at 0.
  const float ground = territory ? territory->GetHeight(at) : 0.0f;
  float t = 0.0f;
  if (!BombFallTime(at.z - ground, velocity.z, eBullet::kGravity, t)) return false;
  path.push_back(at);
  // The curve is reduced to one straight leg. Nothing is traced here, hence the false result;
  // PredictHits does the tracing.
  path.push_back(Vec3(at.x + velocity.x * t, at.y + velocity.y * t, ground));
  return false;
}

void eBombShooter::Shoot() {
  eGameEntity* actor = weapon_->GetActor();
  eBone* bone = SelectLaunchBone();
  // Without a bone there is no release point, so nothing is spawned.
  if (!bone) {
    ERROR_WARNING_FMT(eFormat("No launch bone in %1%") << (actor ? actor->GetDescName() : std::string()));
    return;
  }
  const eStuff* bomb = LoadedStuff(weapon_);
  tRef<eEntity> made;
  // The bomb is a world entity of its own, named by the loaded stuff, and not a bullet; stuff
  // without an entity name cannot be dropped.
  if (bomb && !bomb->GetEntityName().empty()) {
    Entity::eSpawn spawn;
    spawn.SetName(bomb->GetEntityName()).SetPosition(bone->GetWorldMatrix().T);
    if (actor) spawn.SetSource(actor, false);
    made = spawn.SpawnGameEntity();
  }
  if (!made) {
    ERROR_WARNING_FMT(eFormat("Cant spawn bomb %1%") << (bomb ? bomb->GetNames() : std::string()));
    return;
  }
  // The bomb falls under the physics, which gives it the carrier's speed
  // once it simulates it.
  if (auto* entity = dynamic_cast<eGameEntity*>(made.Get())) entity->SetFlag(eGameEntity::FlagSimulationAble, true);
}

// --- eFlameShooter --------------------------------------------------------------------------

namespace {

// The first item of the actor's inventory (its box, then its holders)
// whose stuff is a "balloon" with content left.
Inventory::eItem* FindFuel(const eGameEntity* actor) {
  if (!actor) return nullptr;
  static const eTag balloon("balloon");
  const auto isFuel = [](const Inventory::eItem* item) {
    const eStuff* stuff = item ? item->GetStuff() : nullptr;
    // An empty balloon is passed over, so Shoot can take one unit from the item found without
    // going below zero.
    return stuff && stuff->GetAllTags().Contains(balloon) && item->GetData().fillingAmount > 0;
  };
  const Inventory::eManager& manager = Inventory::GetManager(actor);
  if (const Inventory::eGridBox* box = manager.GetBox()) {
    for (Inventory::eItem* item : box->GetItems()) {
      if (isFuel(item)) return item;
    }
  }
  for (const Inventory::eHolder* holder : manager.GetHolders()) {
    if (holder && isFuel(holder->GetItem())) return holder->GetItem();
  }
  return nullptr;
}

}  // namespace

bool eFlameShooter::IsReady() const {
  const eAimer* aimer = weapon_ ? weapon_->GetAimer() : nullptr;
  // Differs from the base rule: the fuel lies in the actor's inventory, so the weapon's own rounds
  // are not asked about, and the pause between shots is kept here in nextShot_.
  return aimer && aimer->GetAimBone() && Core::GetTime() >= nextShot_ && FindFuel(weapon_->GetActor()) != nullptr;
}

void eFlameShooter::Shoot() {
  const eStuffWeapon* stuff = weapon_->GetStuff();
  // Seconds become milliseconds: a recovery of 0.1 s blocks IsReady for 100 ms. Without stuff
  // there is no pause.
  nextShot_ = Core::GetTime() + static_cast<int32_t>(std::lround(stuff ? ShotFinite(stuff->GetParams().recoveryTime) * 1000.0f : 0.0f));
  eGameEntity* actor = weapon_->GetActor();
  // One unit of fuel lasts two shots. Counting from 0, the third shot takes a unit and sets the
  // count to 1, then the fifth does, and so on.
  if (++fuel_ > 2) {
    fuel_ = 1;
    if (Inventory::eItem* fuel = FindFuel(actor)) {
      fuel->SetFillingAmount(fuel->GetData().fillingAmount - 1);
      if (actor) actor->SendEvent(kEventInventory);
    }
  }
  // No bullet is made: the flame shot goes out as an event from the aim bone.
  RaiseShotEvent(weapon_->GetAimer() ? weapon_->GetAimer()->GetAimBone() : nullptr);
}

// --- eThrowingShooter -----------------------------------------------------------------------

void eThrowingShooter::Init(eWeapon* weapon) {
  eShooter::Init(weapon);
  handsBusy_ = false;
  if (const eStuffWeaponBullet* stuff = Stuff::AsWeaponBullet(weapon ? weapon->GetStuff() : nullptr)) {
    spread_.CopyFrom(stuff->GetModifier());
  }
}

void eThrowingShooter::SetFiring(bool on) {
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  // Only a unit with a side can throw; for others a throw that was waiting is forgotten.
  if (!HasSide(actor)) {
    handsBusy_ = false;
    return;
  }
  // A release is still worked through while a throw is waiting for its state; handsBusy_ carries
  // it past the end of the press.
  if (!on && !firing_ && !handsBusy_) return;
  firing_ = on;
  const eStuff* stuff = Inventory::GetRightHandStuff(actor);
  // An empty hand ends a waiting throw, as there is nothing left to release.
  if (!stuff) {
    handsBusy_ = false;
    return;
  }
  const eAimer* aimer = weapon_->GetAimer();
  const bool aimed = weapon_->GetTarget().GetKind() != eTarget::kNone && aimer && aimer->GetState() >= eAimer::StateAimed;
  // Aim is needed to begin, not to finish: once handsBusy_ is set, losing the target does not stop
  // the throw.
  if (!aimed && !handsBusy_) return;
  handsBusy_ = true;
  const Stuff::eFsmKind* fsm = stuff->GetInventoryParams().fsm;
  const eTag state = fsm ? fsm->forThrow : eTag();
  // While the throwing state is refused, handsBusy_ stays set and the next call asks again. A
  // stuff without such a state is thrown at once.
  if (!state.IsEmpty() && !ActorCalls().fsmRequest(actor, 1, state, "throw")) return;
  handsBusy_ = false;
  // Counted and heard first: the throw is the last thing this shooter does
  // (the item leaving the hand may rebuild the weaponry, and with it this
  // hand weapon).
  ++shots_;
  PlayFireSound();
  LaunchBullet();
}

bool eThrowingShooter::PredictPath(std::vector<Vec3>& path, uint32_t flags) {
  const eAimer* aimer = weapon_ ? weapon_->GetAimer() : nullptr;
  if (!aimer || !aimer->GetAimBone()) return false;
  // A throw made now: from the launch point along the aim bone's axis at
  // the aimer's speed, under the world's gravity, probed as a thrown item
  // (hits within each chord; the player's throws pass through openings).
  Vec3 velocity = aimer->GetAimAxis();
  // A negative speed counts as 0, and a throw without speed has no path.
  if (velocity.ScaleToLength(std::max(aimer->Speed(), 0.0f)) <= 0.0f) return false;
  uint32_t probe = flags | Scene::eLineTrace::kWithinLength;
  if (weapon_->GetSource() == eWeapon::SourcePlayer) probe |= Scene::eLineTrace::kNoOpenings;
  return ProbePath(path, aimer->GetAimPosition(), velocity, Core::Gravity, probe);
}

namespace {

// The spin of a thrown item's body: one radian a second, in the body's
// units (radians a millisecond); a throw spins it at four.
constexpr float kSpinUnit = 0.001f;

// Takes the item out of the actor's inventory into the world (one unit of a
// stack in the hand, the rest staying there): its world entity, free of the
// hand, or null when nothing could show it (the item then stays).
eGameEntity* FreeThrownItem(eGameEntity* actor, Inventory::eItem* held) {
  const eStuff* stuff = held->GetStuff();
  // An item already shown in the world can be thrown as it is; otherwise its stuff must name an
  // entity to show it with.
  if (!held->GetEntity() && (!stuff || stuff->GetEntityName().empty())) {
    ERROR_WARNING_FMT(eFormat("item %1% has no entity to throw") << held->ToString());
    return nullptr;
  }
  Inventory::eItem* item = held;
  if (held->GetAmount() > 1) {
    // From a stack of 5 one unit is split off and thrown, and 4 stay in the hand, so the hands are
    // not swapped.
    item = held->Split(1);
  } else {
    // The other hand's item comes into the emptied right hand (queued: it
    // runs once the item has left).
    Inventory::eOperationCall swap("SwapHands");
    swap.SetOwner(actor);
    (void)swap.Run();
  }
  // It no longer belongs to a holder of the thrower.
  item->SetUser(eTag());
  eGameEntity* entity = item->DropOut(actor);
  if (!entity) {
    // A split-off unit has no holder, so it is deleted here; the held item itself still belongs to
    // the hand.
    if (item != held) delete item;
    return nullptr;
  }
  if (entity->IsLinked()) {
    // A linked entity would still be tied to its carrier; the link must go before LaunchBullet
    // moves it and starts the physics.
    entity->GetLinker().Unlink();
    entity->SendEvent(38);
  }
  return entity;
}

}  // namespace

void eThrowingShooter::LaunchBullet() {
  eGameEntity* actor = weapon_->GetActor();
  const eAimer* aimer = weapon_->GetAimer();
  const Vec3 start = aimer ? aimer->GetAimPosition() : (actor ? actor->GetPosition() : Vec3());
  const Inventory::eHolder* hand = Inventory::GetRightHand(actor);
  // Item and stuff are read now, while the hand still holds them; the stuff is needed again for
  // the event after the item has gone.
  Inventory::eItem* held = hand ? hand->GetItem() : nullptr;
  const eStuff* stuff = Inventory::GetRightHandStuff(actor);
  const float range = weapon_->GetRange();
  // The thrower's cone, drawn as a shot's: the deviation, then the azimuth.
  const float thetaMax = std::atan2(spread_.spreadRadius, range);
  const float theta = ShotFinite(std::pow(Core::RandomUnit(), spread_.spreadPower * 0.5f)) * thetaMax;
  const float phi = Core::RandomUnit() * kTwoPi;
  Vec3 axis = aimer ? aimer->GetAimAxis() : Vec3::UnitX;
  if (!(axis.Length() > 0.00001f)) axis = Vec3::UnitX;
  const float yaw = std::atan2(axis.y, axis.x);
  const float pitch = std::asin(std::clamp(axis.z / axis.Length(), -1.0f, 1.0f)) - spread_.spreadYAdjust;
  const Vec3 forward(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
  const Vec3 side(-std::sin(yaw), std::cos(yaw), 0.0f);
  const Vec3 up(-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw), std::cos(pitch));
  const Vec3 direction = ShotSum(ShotSum(ShotScaled(side, std::cos(phi) * std::sin(theta)), ShotScaled(up, std::sin(phi) * std::sin(theta))),
                             ShotScaled(forward, std::cos(theta)));
  // Without a side or an aimer the speed is 0, and the item falls from the start point.
  const float speed = HasSide(actor) && aimer ? std::max(aimer->Speed(), 0.0f) : 0.0f;
  const Vec3 velocity = ShotScaled(direction, speed);
  static const eTag grenade("grenade");
  // Stuff tagged as a grenade makes the thrower announce the danger at the target position before
  // it leaves the hand.
  if (stuff && stuff->GetAllTags().Contains(grenade) && actor) {
    ShotActorCalls().announceDanger(actor, weapon_->GetTarget().GetPosition(), stuff);
    ShotActorCalls().raiseTalkEvent(actor, 1);
  }
  Scene::Stats::eEvent shot(Scene::Stats::kEventShot);
  shot.entity = actor;
  shot.firstItem = weapon_->GetStuff();
  shot.secondItem = stuff;
  if (actor) shot.who.Set(actor);
  // Reported before the item is freed, so a throw that then fails to leave the hand is recorded
  // too.
  Scene::GetStatisticsCollector().Process(shot);
  RaiseShotEvent(aimer ? aimer->GetAimBone() : nullptr);

  // Last, as nothing of this shooter is read after it: the item leaves the
  // hand and flies, out of the inventory, from the start point, under the
  // physics with the throw's velocity and a tumble. (A throwable that is a
  // weapon leaving the hand rebuilds the weaponry, which may delete this
  // hand weapon.)
  eGameEntity* thrown = stuff && held ? FreeThrownItem(actor, held) : nullptr;
  if (!thrown) return;
  thrown->MoveTo(&start, nullptr);
  thrown->SetFlag(eGameEntity::FlagSimulationAble, true);
  // The body exists only under simulation, so velocity and spin have to wait for this; if it
  // fails, the item remains at the start point.
  if (!thrown->StartSimulation(0, "eThrowingShooter::LaunchBullet")) return;
  if (eBodySimulator* simulator = thrown->GetSimulator()) {
    // A random axis at 0.004 radians a millisecond, which is one turn in about 1.6 seconds.
    Vec3 spin(Core::RandomSigned(), Core::RandomSigned(), Core::RandomSigned());
    // A draw of all zeros has no direction to scale, so the item then flies without tumbling.
    if (!(DotProduct(spin, spin) > 0.0f) || spin.ScaleToLength(4.0f * kSpinUnit) <= 0.0f) spin = Vec3::Zero;
    simulator->GetBody().SetVelocity(velocity);
    simulator->GetBody().SetAngularVelocity(spin);
  }
  // Raised on the thrown item itself and not on the thrower, after its velocity is set, so
  // listeners find it already in flight.
  Interaction::eInfo info(thrown);
  info.SetStuff(stuff);
  info.SetDirection(velocity);
  static const eTag onThrow("onThrow");
  info.Raise(onThrow);
}

}  // namespace Actor::Weapon
