/*
 * Runs one mounted weapon of an actor: it builds an aimer, a shooter and ammunition for the item's
 * stuff and turns orders into a target, a fire slot and a shot count to stop at. Fire goes through
 * Aim, which drops the previous order and asks the place's weaponry for a slot. Update retries a
 * slot that was refused, tracks motion and ends the order once the shooter's count reaches
 * stopCount_. For a game saved in play, WriteLive stores this state and the Read methods gather it
 * in savedLive_, which the next Update puts back before its other steps.
 */
#include "items/weapons/weapon.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "items/item.h"
#include "items/services.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/shooter.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"

namespace Actor {

namespace {

// The actor's parameter kind that adjusts the rounds of a burst.
constexpr int32_t kBurstParameter = 6;
// The aim-state event an actor hears when a weapon starts or stops aiming.
constexpr int32_t kEventAimChanged = 34;

// The flags a game saved in play keeps (whether the item is owned is the
// place's own to say).
constexpr uint16_t kLiveFlags = eWeapon::Firing | eWeapon::BurstDone | eWeapon::ForcedFire | eWeapon::AimedShot;
// More samples than any aim history holds (500 ms of quants of 1 ms).
constexpr int32_t kMaxLiveSamples = 1024;

// A number of the saved fire: finite, or the block is bad.
float ReadLiveFloat(eSDLReader& reader) {
  const float value = reader.GetFloat();
  if (!std::isfinite(value)) ERROR_RAISE(eFormat("unexpected token"));
  return value;
}

Vec3 ReadLiveVector(eSDLReader& reader) {
  // Read into locals one by one, because C++ leaves the order of evaluating function arguments
  // open. Three reads inside the Vec3 call could swap the coordinates.
  const float x = ReadLiveFloat(reader);
  const float y = ReadLiveFloat(reader);
  return Vec3(x, y, ReadLiveFloat(reader));
}

// Both bounds are allowed values. Callers rely on the check before they narrow the number or use
// it as a count.
int32_t ReadLiveInt(eSDLReader& reader, int32_t low, int32_t high) {
  const int32_t value = reader.GetInt();
  if (value < low || value > high) ERROR_RAISE(eFormat("unexpected token"));
  return value;
}

void WriteLiveVector(eSDLWriter::eWriteStream& out, const Vec3& v) {
  out.WriteFloat(v.x);
  out.WriteFloat(v.y);
  out.WriteFloat(v.z);
}

}  // namespace

// Live state read from a save but not yet applied. It exists from the first block read until
// PutBackLive or Stop, and WriteLive writes from it meanwhile, so saving again before an update
// keeps what was loaded.
struct eWeapon::eSavedLive {
  // The game time the state was read at, the time of the save: its
  // deadlines and ages are counted from it, and the first update comes a
  // quant later.
  int32_t readAt = Core::GetTime();
  // The defaults stand for blocks that were absent: no slot, not prepared, and a shooter and aimer
  // left as Mount built them.
  int16_t slot = -1;
  bool prepared = false;
  bool hasShooter = false;
  Weapon::eShooterLive shooter;
  bool hasAimer = false;
  Weapon::eAimerLive aimer;
};

eWeapon::eWeapon(Weapon::ePlace* place) : place_(place) {
  if (place) name_ = place->GetName();
}

eWeapon::~eWeapon() {
  // Done while place_ is still usable, so the weaponry can give the slot to another weapon.
  ReleaseSlot();
  target_.Clear();
  if (aimer_) aimer_->LockChain(false);
  aimer_.reset();
  shooter_.reset();
  ammo_.reset();
  Inventory::eItem* item = item_;
  if (item && Has(OwnsItem)) {
    // Cleared before Detach, so that a RemoveItem call coming back from it finds no match and
    // returns, instead of telling the place to remove a weapon that is already being destroyed.
    item_ = nullptr;
    item->Detach();
    delete item;
  }
}

// --- The holder -----------------------------------------------------------------------------

void eWeapon::RemoveItem(Inventory::eItem* item) {
  if (item != item_) return;
  item_ = nullptr;
  // The item is leaving and no longer belongs to this weapon. With the flag and item_ cleared, the
  // destructor will not delete it.
  flags_ &= static_cast<uint16_t>(~OwnsItem);
  // The place deletes this weapon: nothing may follow.
  if (place_) place_->OnWeaponRemoved(item);
}

void eWeapon::SetItem(Inventory::eItem* item, bool on) {
  if (on) {
    // Switching off only clears the item named, so a late notice about an earlier item cannot drop
    // the one held now.
    item_ = item;
  } else if (item_ == item) {
    item_ = nullptr;
  }
}

// --- Mounting -------------------------------------------------------------------------------

void eWeapon::Mount(Inventory::eItem* item, bool owns) {
  item_ = item;
  SetFlag(OwnsItem, owns);
  // An item whose stuff is no weapon gives null here. The weapon then has no aimer or shooter,
  // IsReadyToAim stays false and the range is 0.
  stuff_ = item ? Stuff::AsWeapon(item->GetStuff()) : nullptr;
  aimer_.reset();
  shooter_.reset();
  ammo_.reset();
  if (stuff_) {
    // The factories receive nothing but this weapon, so item_ and stuff_ have to be set before
    // they run.
    aimer_ = Weapon::CreateAimer(this);
    shooter_ = Weapon::CreateShooter(this);
  }
  (void)GetAmmo();
  // Comes last, so that a call the item makes back to its holder meets a fully mounted weapon.
  if (owns && item) item->AttachToHolder(this);
}

void eWeapon::MountCopy(const eWeapon& other) {
  if (!other.item_) return;
  // The copy gets a new item built from the same data and owns it, so the destructor deletes it.
  // Accuracy and scaled ranges live in the weapon, not in the item, and are copied separately.
  Mount(new Inventory::eItem(other.item_->GetData()), true);
  accuracy_ = other.accuracy_;
  ownRanges_ = other.ownRanges_;
  aimRange_ = other.aimRange_;
  maxRange_ = other.maxRange_;
}

void eWeapon::SetActor(eGameEntity* actor) {
  actor_ = actor;
  if (aimer_) aimer_->OnItemSet();
}

void eWeapon::SetupBones() {
  if (actor_ && aimer_) aimer_->SetupBones();
}

// --- Orders ---------------------------------------------------------------------------------

void eWeapon::TakeSlot() {
  // A negative number from the weaponry means that no slot was free, and Update then asks again.
  // Without a weaponry there is nothing to wait for. A slot still held must be released before
  // this call, since its number is overwritten.
  eWeaponry* weaponry = place_ ? place_->GetWeaponry() : nullptr;
  const int32_t slot = weaponry ? weaponry->TakeFireSlot() : -1;
  waitingForSlot_ = weaponry && slot < 0;
  slot_ = static_cast<int16_t>(slot);
  if (slot_ >= 0 && aimer_) aimer_->Restart();
}

void eWeapon::ReleaseSlot() {
  // Makes repeated calls harmless: after the first one slot_ is -1.
  if (slot_ < 0) return;
  if (eWeaponry* weaponry = place_ ? place_->GetWeaponry() : nullptr) weaponry->ReleaseFireSlot(slot_);
  slot_ = -1;
}

void eWeapon::Aim(const eTarget& target) {
  // Taken before Stop clears the target. The light Stop sends no event itself, so comparing before
  // and after tells the actor only about a real change, not about a switch between targets.
  const bool wasAiming = IsReadyToAim() && target_.GetKind() != eTarget::kNone;
  Stop(false);
  // Stop has emptied target_ by now, so the argument must not be a reference to this weapon's own
  // target.
  target_.Assign(target);
  if (target_.GetKind() != eTarget::kNone) TakeSlot();
  const bool aiming = IsReadyToAim() && target_.GetKind() != eTarget::kNone;
  if (aiming != wasAiming && actor_) actor_->SendEvent(kEventAimChanged);
}

void eWeapon::SetTarget(const eTarget& target) {
  if (target.GetKind() == eTarget::kNone) {
    Stop(true);
    return;
  }
  Aim(target);
  // Set after Aim, because the Stop inside it resets the source and the mode.
  source_ = SourcePlayer;
  mode_ = ModeDefault;
  stopCount_ = 0;
}

float eWeapon::BurstRounds(bool longBurst) const {
  const eRandomParameter burst = stuff_ ? stuff_->GetBurst(longBurst) : eRandomParameter(1.0f, 0.0f);
  // The added half turns the truncation in Fire into rounding: 3 - 0.4 + 0.5 = 3.1 gives 3 rounds,
  // 3 + 0.6 + 0.5 = 4.1 gives 4. A burst without spread draws no random number.
  if (burst.spread != 0.0f) return burst.center + burst.spread * Core::RandomSigned() + 0.5f;
  return burst.center + 0.5f;
}

void eWeapon::Fire(const eTarget& target, int32_t mode, int32_t source) {
  if (!IsReadyToAim()) return;
  if (target.GetKind() == eTarget::kNone) {
    Stop(true);
    return;
  }
  Aim(target);
  SetFlag(BurstDone, false);
  source_ = source;
  mode_ = mode;
  // The stop count is absolute: it starts from the shots the shooter has already counted. After 12
  // shots, a burst of 3 ends at 15.
  stopCount_ = shooter_ ? shooter_->GetShotCount() : 0;
  float rounds = 0.0f;
  switch (mode) {
    case ModeSingle:
      rounds = 1.0f;
      break;
    case ModeShortBurst:
    case ModeLongBurst:
      rounds = BurstRounds(mode == ModeLongBurst);
      break;
    case ModeByDistance: {
      // Squared distances avoid a square root. With a range of 6000 units, a target within 1980
      // gets a long burst, one up to 6000 a short burst and one beyond that a single round.
      const Vec3 from = aimer_ ? aimer_->GetAimPosition() : Vec3();
      const Vec3 to = target_.GetAimPoint();
      const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      const float range = GetRange();
      if (d2 > (0.33f * range) * (0.33f * range)) {
        rounds = d2 > range * range ? 1.0f : BurstRounds(false);
      } else {
        rounds = BurstRounds(true);
      }
      break;
    }
    case ModeContinuous:
      // 0 means no limit to Update, so the fire lasts until it is stopped. The early return skips
      // the minimum of one round below, which would set a limit.
      stopCount_ = 0;
      return;
    default:
      rounds = 0.0f;
      break;
  }
  if (actor_) rounds = Weapon::ActorCalls().modifyParameter(actor_, kBurstParameter, rounds);
  // Covers modes that set no rounds as well as an actor parameter that lowers them too far. With
  // less than one round the stop count could equal the present shot count, and Update would end
  // the order before a shot.
  if (rounds < 1.0f) rounds = 1.0f;
  stopCount_ = static_cast<int32_t>(static_cast<float>(stopCount_) + rounds);
}

void eWeapon::AimWithoutFire(const eTarget& target, int32_t source) {
  if (!IsReadyToAim()) return;
  if (target.GetKind() == eTarget::kNone) {
    Stop(true);
    return;
  }
  Aim(target);
  SetFlag(BurstDone, false);
  source_ = source;
  mode_ = ModeDefault;
  // No stop count: the weaponry pulls no trigger for a weapon without a fire
  // mode and a round asked for.
  stopCount_ = 0;
}

// Comes in two strengths. With false, as Aim calls it between targets, the shooter is left as it
// is and the actor hears nothing; with true, the trigger and the held fire are released too and
// the actor gets the event.
void eWeapon::Stop(bool withShooter) {
  // A stopped weapon has no saved fire left to put back.
  savedLive_.reset();
  ReleaseSlot();
  waitingForSlot_ = false;
  target_.Clear();
  // BurstDone and OwnsItem are left out on purpose of this mask: the item stays owned, and a
  // finished burst can still be seen after the stop.
  flags_ &= static_cast<uint16_t>(~(Firing | ForcedFire | AimedShot));
  source_ = SourceNone;
  mode_ = ModeDefault;
  stopCount_ = 0;
  if (aimer_) aimer_->Reset(withShooter ? 1 : 0);
  if (withShooter) {
    if (shooter_) {
      shooter_->SetFiring(false);
      shooter_->SetHoldFire(false);
    }
    if (actor_) actor_->SendEvent(kEventAimChanged);
  }
}

void eWeapon::Update() {
  // Must come before the other steps: they work on the slot, the aimer and the shooter it
  // restores, and a Stop among them would discard the saved state.
  if (savedLive_) PutBackLive();
  // The target has gone while a slot is still held, so the slot is given back for others.
  if (target_.GetKind() == eTarget::kNone && slot_ >= 0) Stop(true);
  // An Aim that found the queue full asks again.
  if (waitingForSlot_ && target_.GetKind() != eTarget::kNone) TakeSlot();
  if (aimer_) aimer_->TrackMotion();
  if (ammo_) ammo_->Update();
  // A stop count of 0 is never reached, as in continuous fire. BurstDone is set after Stop and
  // lasts until the next Fire or AimWithoutFire clears it.
  if (stopCount_ != 0 && shooter_ && shooter_->GetShotCount() >= stopCount_) {
    Stop(true);
    SetFlag(BurstDone, true);
    stopCount_ = 0;
  }
}

// --- Ammunition -----------------------------------------------------------------------------

Weapon::eAmmo& eWeapon::GetAmmo(bool force) {
  // Built on first need. A weapon whose stuff names no filling gets one shared empty object, which
  // is not stored in ammo_, so a later call with `force` can still create its own. A change made
  // to the shared object would be seen by the others that use it.
  if (ammo_) return *ammo_;
  const bool namesNone = !stuff_ || stuff_->GetFillingTags().IsEmpty();
  if (namesNone && !IsThrowing() && !force) {
    return Weapon::eAmmo::SharedEmpty();
  }
  ammo_ = std::make_unique<Weapon::eAmmo>(this);
  return *ammo_;
}

bool eWeapon::IsAmmoIdle() const { return !ammo_ || ammo_->IsIdle(); }

// --- Queries --------------------------------------------------------------------------------

bool eWeapon::IsReadyToAim() const {
  // Without a bone to aim or a root for its chain the weapon is not ready, and Fire then returns
  // without touching the order in progress.
  return place_ && place_->Has(Weapon::ePlace::FlagEnabled) && aimer_ && aimer_->GetAimBone() && aimer_->GetChainRoot();
}

bool eWeapon::IsThrowing() const {
  static const eTag throwing("weapon_throwing");
  return stuff_ && stuff_->GetKind() == throwing;
}

float eWeapon::GetRange() const {
  if (!stuff_) return 0.0f;
  // A thrown weapon reaches as far as what it holds allows. This path asks the stuff directly and
  // does not look at the weapon's own scaled ranges.
  if (IsThrowing() && item_ && item_->GetData().filling) return stuff_->GetRange(item_->GetData().filling);
  return GetAimRange();
}

float eWeapon::GetReach(const eGameEntity* entity) const { return GetRange() + (entity ? entity->GetRadius() : 0.0f); }

float eWeapon::GetRangeFor(const Vec3& target) const {
  const float range = GetRange();
  const Vec3 from = aimer_ ? aimer_->GetAimPosition() : (actor_ ? actor_->GetPosition() : Vec3());
  const float dx = target.x - from.x, dy = target.y - from.y, dz = target.z - from.z;
  // With ranges of 6000 and 16000, a target at 5000 gives 6000 and one at 7000 gives 16000.
  return dx * dx + dy * dy + dz * dz > range * range ? GetMaxRange() : range;
}

float eWeapon::GetAimRange() const {
  if (ownRanges_) return aimRange_;
  return stuff_ ? stuff_->GetParams().aimRange : 0.0f;
}

float eWeapon::GetMaxRange() const {
  if (ownRanges_) return maxRange_;
  return stuff_ ? stuff_->GetParams().maxRange : 0.0f;
}

void eWeapon::ScaleAimRange(float scale) {
  // The first scaling copies the stuff's ranges into the weapon, before ownRanges_ makes the
  // getters return these very members. Other weapons of the same stuff are not affected. Later
  // calls multiply further: 0.5 twice turns 6000 into 1500.
  if (!ownRanges_) {
    aimRange_ = GetAimRange();
    maxRange_ = GetMaxRange();
    ownRanges_ = true;
  }
  aimRange_ *= scale;
  maxRange_ *= scale;
}

void eWeapon::ResetAimRange(const eWeapon* prototype) {
  if (!ownRanges_) return;
  // A prototype with ranges of its own supplies them again; otherwise the weapon goes back to
  // following its stuff's parameters.
  if (prototype && prototype->ownRanges_) {
    aimRange_ = prototype->aimRange_;
    maxRange_ = prototype->maxRange_;
    return;
  }
  ownRanges_ = false;
}

void eWeapon::SaveBinary(IO::eStream& stream) const {
  stream.WriteInt(2, flags_);
  target_.SaveBinary(stream);
}

// --- A game saved in play -------------------------------------------------------------------

void eWeapon::WriteLive(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  const eWeaponry* weaponry = place_ ? place_->GetWeaponry() : nullptr;
  // While a loaded state still waits for its first update, the weapon's slot, shooter and aimer do
  // not show it yet, so those values are written from the saved copy.
  const eSavedLive* saved = savedLive_.get();
  writer.OpenBlock(Weapon::ePlace::kFire);
  // The numbers carry no names: their order here must match the order in which ReadFire, ReadBurst
  // and ReadAim take them.
  out.WriteInt(mode_);
  out.WriteInt(source_);
  out.WriteInt(stopCount_);
  out.WriteInt(flags_ & kLiveFlags);
  out.WriteInt(saved ? saved->slot : slot_);
  out.WriteInt(waitingForSlot_ ? 1 : 0);
  out.WriteInt((saved ? saved->prepared : weaponry && weaponry->GetPreparedWeapon() == this) ? 1 : 0);
  target_.Save(writer);
  writer << eSDLWriter::EndBlock;
  Weapon::eShooterLive shooter;
  const bool hasShooter = saved ? saved->hasShooter : shooter_ != nullptr;
  if (saved) {
    shooter = saved->shooter;
  } else if (shooter_) {
    shooter_->GetLive(shooter);
  }
  if (hasShooter) {
    writer.OpenBlock(Weapon::ePlace::kBurst);
    out.WriteInt(shooter.shots);
    out.WriteInt(shooter.firing ? 1 : 0);
    out.WriteInt(shooter.holdFire ? 1 : 0);
    out.WriteInt(shooter.firePending ? 1 : 0);
    out.WriteInt(shooter.roundsLeft);
    out.WriteInt(shooter.burstIndex);
    out.WriteInt(shooter.burst ? 1 : 0);
    out.WriteInt(shooter.burstIn);
    for (const float value : {shooter.centre[0], shooter.centre[1], shooter.step[0], shooter.step[1]}) {
      out.WriteFloat(value);
    }
    out.WriteInt(shooter.walkLimit);
    writer << eSDLWriter::EndBlock;
  }
  const bool hasAimer = saved ? saved->hasAimer : aimer_ != nullptr;
  if (hasAimer) {
    const Weapon::eAimerLive aimer = saved ? saved->aimer : aimer_->GetLive();
    writer.OpenBlock(Weapon::ePlace::kAim);
    out.WriteInt(aimer.state);
    out.WriteInt(aimer.settleIn);
    out.WriteInt(aimer.waiting ? 1 : 0);
    out.WriteInt(aimer.locked ? 1 : 0);
    WriteLiveVector(out, aimer.velocity);
    WriteLiveVector(out, aimer.lastPosition);
    WriteLiveVector(out, aimer.lastVelocity);
    // The count goes first, since ReadAim uses it to know how many samples follow.
    out.WriteInt(static_cast<int32_t>(aimer.history.size()));
    for (const Weapon::eAimerLive::eSample& sample : aimer.history) {
      out.WriteInt(sample.age);
      WriteLiveVector(out, sample.area);
    }
    writer << eSDLWriter::EndBlock;
  }
}

void eWeapon::ReadFire(eSDLReader& reader) {
  mode_ = ReadLiveInt(reader, ModeDefault, ModeContinuous);
  source_ = ReadLiveInt(reader, SourceNone, SourceOrder);
  stopCount_ = reader.GetInt();
  // Replaces only the bits a save may carry. The others, OwnsItem among them, keep what mounting
  // gave them.
  flags_ = static_cast<uint16_t>((flags_ & ~kLiveFlags) | (reader.GetInt() & kLiveFlags));
  // Whichever of the three blocks comes first creates the holder, and with it the time stamp that
  // the saved times are counted from.
  if (!savedLive_) savedLive_ = std::make_unique<eSavedLive>();
  // -1 stands for no slot. The upper bound keeps the number within the weaponry's slots, and so
  // also within 16 bits.
  savedLive_->slot = static_cast<int16_t>(ReadLiveInt(reader, -1, eWeaponry::kFireSlots - 1));
  waitingForSlot_ = reader.GetInt() != 0;
  savedLive_->prepared = reader.GetInt() != 0;
  // Read as the orders read theirs: the actors are there by now.
  target_.Clear();
  target_.Load(reader);
}

void eWeapon::ReadBurst(eSDLReader& reader) {
  if (!savedLive_) savedLive_ = std::make_unique<eSavedLive>();
  Weapon::eShooterLive& live = savedLive_->shooter;
  live.shots = ReadLiveInt(reader, 0, INT32_MAX);
  live.firing = reader.GetInt() != 0;
  live.holdFire = reader.GetInt() != 0;
  live.firePending = reader.GetInt() != 0;
  live.roundsLeft = ReadLiveInt(reader, 0, INT32_MAX);
  live.burstIndex = ReadLiveInt(reader, 0, INT32_MAX);
  live.burst = reader.GetInt() != 0;
  live.burstIn = reader.GetInt();
  live.centre[0] = ReadLiveFloat(reader);
  live.centre[1] = ReadLiveFloat(reader);
  live.step[0] = ReadLiveFloat(reader);
  live.step[1] = ReadLiveFloat(reader);
  live.walkLimit = reader.GetInt();
  // Set once the block has been read to its end, so a partly read state is not marked as present.
  savedLive_->hasShooter = true;
}

void eWeapon::ReadAim(eSDLReader& reader) {
  if (!savedLive_) savedLive_ = std::make_unique<eSavedLive>();
  Weapon::eAimerLive& live = savedLive_->aimer;
  live.state = reader.GetInt();
  live.settleIn = reader.GetInt();
  live.waiting = reader.GetInt() != 0;
  live.locked = reader.GetInt() != 0;
  live.velocity = ReadLiveVector(reader);
  live.lastPosition = ReadLiveVector(reader);
  live.lastVelocity = ReadLiveVector(reader);
  // Checked before the loop, so a damaged count cannot make the history grow without limit.
  const int32_t count = ReadLiveInt(reader, 0, kMaxLiveSamples);
  live.history.clear();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t age = ReadLiveInt(reader, 0, INT32_MAX);
    // Oldest first: a sample younger than the one before it is bad.
    if (!live.history.empty() && age > live.history.back().age) ERROR_RAISE(eFormat("unexpected token"));
    live.history.push_back({age, ReadLiveVector(reader)});
  }
  savedLive_->hasAimer = true;
}

void eWeapon::PutBackLive() {
  // Moved out first, so the state is applied once, and a Stop reached from the calls below cannot
  // destroy it while it is in use.
  const std::unique_ptr<eSavedLive> saved = std::move(savedLive_);
  eWeaponry* weaponry = place_ ? place_->GetWeaponry() : nullptr;
  // The slot of a weapon still aiming, unless an order since the load has
  // given it one.
  if (target_.GetKind() != eTarget::kNone && slot_ < 0 && saved->slot >= 0 && weaponry) {
    // The number returned is kept, not the one asked for.
    slot_ = static_cast<int16_t>(weaponry->TakeFireSlotAt(saved->slot));
  }
  if (saved->prepared && weaponry) weaponry->RestorePrepared(this);
  // Counted from now, the times read stand where the save left them.
  const uint32_t elapsed = static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(saved->readAt);
  // Read at 1000 and applied at 1020, a burst due in 150 ms is now due in 130, which is still
  // 1150. The unsigned arithmetic wraps where signed overflow would be undefined.
  const auto earlier = [elapsed](int32_t in) {
    return static_cast<int32_t>(static_cast<uint32_t>(in) - elapsed);
  };
  // A saved block is dropped if the weapon as mounted now has no shooter to take it; the aimer
  // below is treated the same way.
  if (saved->hasShooter && shooter_) {
    saved->shooter.burstIn = earlier(saved->shooter.burstIn);
    shooter_->SetLive(saved->shooter);
  }
  if (saved->hasAimer && aimer_) {
    saved->aimer.settleIn = earlier(saved->aimer.settleIn);
    for (Weapon::eAimerLive::eSample& sample : saved->aimer.history) {
      // Ages grow with the elapsed time while deadlines shrink: a sample 40 ms old at the load is
      // 60 ms old after 20 more.
      sample.age = static_cast<int32_t>(static_cast<uint32_t>(sample.age) + elapsed);
    }
    aimer_->SetLive(saved->aimer);
  }
}

}  // namespace Actor
