// The sensor: an actor's perception. It owns the actor's visors, keeps the
// parameters its description's sensor block gives (how long it takes to
// recognise a unit and to forget one, its threat, attack and inform zones,
// whether it needs its owner to be operatable), the unmasking profile it
// sees through disguises with, and whether it is switched off, calm or
// working. Actors hold it as a part: read from the description, copied for
// each actor, attached once the actor is loaded, reset when the actor's
// player changes and when the scene goes.
//
// Its memory is one entry per unit it knows of (sensor_entry.h), kept in a
// map ordered by the unit's entity id (then its address) so that walking it
// repeats from run to run, and in four lists by category: neutral, enemy or
// unknown, friend, object. It subscribes to every unit it remembers and
// forgets the unit when it goes. A saved game keeps the hostile entries
// with a known position (`Subject`) and the unit designated from outside
// (`External`). It looks through its visors on a randomised schedule that
// lengthens with the quant step, recognises what it sees, forgets the
// weakest entry of a list that is over its capacity, reacts to the scene's
// signals and tells one ally per step what it learnt first-hand
// (sensor_detection.cpp, sensor_detection_signals.cpp); it answers how dangerous a
// place is and which way is safest (sensor_threat.cpp).
//
// Units: world units (20 to the metre), game time in ms; the block gives
// metres and seconds. Quant thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "actor/services.h"
#include "core/tag.h"
#include "io/resource.h"
#include "math/box2.h"
#include "math/vec2.h"
#include "items/delivery.h"
#include "perception/sensor_detection.h"
#include "perception/sensor_entry.h"
#include "perception/visor.h"
#include "platform/counted_ref.h"

class eActor;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Unmasking {
class eProfile;
}  // namespace Unmasking

namespace Actor {

class eSensor : public eResource, public Entity::Delivery::eReceiver {
 public:
  using eEntry = Sensor::eMemoryEntry;
  using eList = std::vector<eEntry*>;
  static constexpr int kLists = 4;

  // Bit 0x100 of the actor flags: the actor can act on its own side.
  static constexpr uint32_t kOperatableFlag = 0x100;

  eSensor();
  ~eSensor() override;

  // --- The resource ------------------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  // The profile's name, the only item that is not the description's.
  void Write(eSDLWriter& writer, uint32_t context) override;
  // Every actor gets a copy of its description's sensor.
  [[nodiscard]] bool WantsCopy(uint32_t flags) const override;
  tRef<eResource> New() const override;
  // The parameters and the visors (shared profiles, no aiming records);
  // the remember time varies by 0.8 to 1.2 with one draw of the current
  // generator. Neither the profile nor the owner is copied.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The life cycle ----------------------------------------------------------------------
  // After the owner is loaded: the visors find their bones, the sensor is
  // not calm and looks and informs 0.1 s from now.
  void Attach(eActor* owner);
  // The visors find their bones again (the owner's skeleton changed).
  void AttachVisors();
  // Forgets everything: the external entry goes, every entry of the lists
  // is released, the threat and injury times are cleared.
  void Reset();

  // --- The memory --------------------------------------------------------------------------
  // The entry of the unit, or null.
  eEntry* FindEntry(const eGameEntity* unit) const;
  // The entry of the unit, made when there is none (Create Entry).
  eEntry* GetEntry(eGameEntity* unit);
  // A new entry of the unit (null: a noise without a source), not yet
  // classified, at the end of the enemy list with one reference. A unit
  // being shut down is let go again at once: the entry stays without it and
  // without a known position, to be forgotten at the next look.
  eEntry* CreateEntry(eGameEntity* unit);
  // Forgets the entry: out of the sighting store, its unit let go, marked
  // released, and the list's reference given back. The caller takes it out
  // of its list.
  void ReleaseEntry(eEntry* entry);
  // A noise heard at the position (or a point to reconnoitre, with the
  // recon flag): a sourceless enemy entry, known first-hand. Four such
  // entries are the most: a fifth reuses the one with the oldest position.
  eEntry* AddNoise(const Vec3& position, float uncertainty, bool recon);
  const std::array<eList, kLists>& GetLists() const { return lists_; }
  eEntry* GetExternalEntry() const { return externalEntry_; }
  void ReleaseExternal();
  // --- Detection (sensor_detection.cpp, sensor_detection_signals.cpp) ----------------------------------
  // The owner's tick: turns calm when its alert time is over, refreshes the
  // owner's attack rates every second, and when working informs an ally and
  // looks when each is due. True when the brain should read the sensor
  // again (every 0.1 to 0.3 s by the load, jittered).
  bool Update();
  // One look through the active visors: which units are seen, recognised,
  // kept and forgotten.
  void Look();
  // A scene signal the owner heard, its own injury, or an ally's report.
  void HandleSignal(const Sensor::eSignal& signal);
  // Tells one ally in range (of at most five random tries in the friends'
  // list) what this sensor knows first-hand.
  void Inform();
  // Takes over an ally's shared entries; first-hand knowledge is never
  // taken over, so it is not passed on again.
  void Merge(const std::vector<eEntry*>& shared);
  // Recognises the entry: hostile, friendly, inert by the relation as the
  // owner sees it (the true player once unmasked), its weapon data when
  // the unit's equipment changed, and whether a friend came close.
  void Classify(eEntry& entry);
  // The weapon the unit carries, its range, its attack rates and its hit
  // points.
  void RefreshWeapon(eEntry& entry) const;
  // Higher is weaker: distance and uncertainty, age, and unclassified.
  float GetForgetScore(const eEntry& entry) const;
  // Registers the entry in (or takes it out of) the owner's player's
  // sighting store, and tells the store whether the unit counts as lost.
  void SetInStore(eEntry& entry, bool in);
  void SetStoreFlag(eEntry& entry, bool lost);
  // Counts the sensor in (or out of) the unit's visibility for the owner's
  // player.
  void CountSeeing(eEntry& entry, bool seen);
  bool IsSkippingPlayerVisibility() const { return skipPlayerVisibility_ != 0; }
  void SetSkipPlayerVisibility(bool skip) { skipPlayerVisibility_ = skip ? 1 : 0; }
  float GetScanRadius() const { return scanRadius_; }
  int32_t GetLastThreatTime() const { return lastThreatTime_; }
  float GetListForgetScore(int list) const { return forgetScore_[static_cast<size_t>(list)]; }
  const float* GetAttackRates() const { return attackRates_; }
  void SetAttackRates(float first, float second) {
    attackRates_[0] = first;
    attackRates_[1] = second;
  }

  // --- The brains' view of the memory (sensor_bindings.cpp) -------------------------------
  // The entries of a list as the brains' records, and the external entry's
  // record among them (null when there is none). The records are copies
  // made again only after the memory changed, so that a record's address
  // stays the same between a brain's questions.
  const std::vector<Sensor::eEntry>& GetRecords(int list) const;
  const Sensor::eEntry* GetExternalRecord() const;

  // --- Threat (sensor_threat.cpp) ------------------------------------------------------------
  // The threat of the entry at the point, one value per target class: its
  // attack rates, twice over at its position and falling to nothing at
  // twice its weapon range (at least 1 unit), faded by the age of its
  // position over a minute.
  static Vec2 GetThreatAt(const eEntry& entry, const Vec2& point);
  // The summed threat at the point of the hostile side (the enemy list's
  // hostile entries and its unclassified ones with a known position) or,
  // friendly, of the friends' list and the owner itself.
  Vec2 GetPower(const Vec2& point, bool friendly) const;
  // The owner as a fresh friendly entry: its position, its own attack
  // rates, weapon range and hit points.
  eEntry MakeSelfEntry() const;
  // Our side's power against the hit points of the enemies we know, and
  // the owner's share of every enemy's threat.
  std::pair<float, float> GetDanger() const;
  // Of sixteen directions at the distance from the owner, the one farthest
  // from danger and nearest to friends' support.
  Vec2 FindSafeDirection(float distance) const;

  // --- Unmasking (unmask_sensor.cpp) ------------------------------------------------------------
  // One look's unmask progress of a disguised entry (apparent and true
  // friendliness differ): the profile's rate while the unit is visible and
  // marked to be unmasked, the unit unmasked at 100; without a gain the
  // progress falls by 3 a second.
  void AccumulateUnmask(eEntry& entry, float elapsedMs);
  // Sees through the entry's disguise: from now on the true player counts.
  // The unit's tags gain "unmasked". Nothing for an entry whose disguise is
  // seen through or a unit that cannot be unmasked.
  void Unmask(eEntry& entry);
  // Shows a noticed unit to the owner's player for a while (2 s a human,
  // 5 s another actor, the console's g_revealTimeHuman and
  // g_revealTimeVehicle) while the fog of war is on; a user-controlled
  // owner marks it spotted by a player's unit.
  void Reveal(eGameEntity* unit);

  // The sensor's part of its owner's binary state record, which runs of one
  // game compare: as much as the console variable mp_syncLevel asks (1
  // nothing, 2 the counts and times, 0 and 3 or more everything), 32-bit
  // words little-endian; nothing without an owner.
  void WriteSyncState(std::vector<uint8_t>& record) const;

  // A remembered unit went away (bit 4: forgotten at once, the other
  // entries keeping their order) or changed (bit 1: no longer the external
  // unit).
  void OnSenderLost(const Entity::Delivery::eNotification& notification) override;

  // --- Queries and switches ----------------------------------------------------------------
  eActor* GetOwner() const { return owner_; }
  // An owner, not switched off, and operatable when it has to be.
  bool IsWorking() const;
  // The visor of the name, or null (no owner, or the empty name).
  eVisor* FindVisor(const eTag& name) const;
  const eVisorList& GetVisors() const { return visors_; }
  // Not calm again brings the next look and inform forward to 0.1 s from
  // now; calm clears the time at which the sensor would turn calm, not calm
  // sets it 3 s ahead.
  void SetCalm(bool calm);
  bool IsCalm() const { return calm_ != 0; }
  int32_t GetCalmAt() const { return calmAt_; }
  // The placer's mode: 1 switches the sensor off, 0 on.
  void SetMode(int32_t mode) { disabled_ = mode == 1 ? 1 : 0; }
  void SetDisabled(bool disabled) { disabled_ = disabled ? 1 : 0; }
  bool IsDisabled() const { return disabled_ != 0; }
  bool IsOperatableRequired() const { return operatableRequired_ != 0; }
  int32_t GetNextLookTime() const { return nextLookTime_; }
  int32_t GetNextInformTime() const { return nextInformTime_; }
  float GetRecognizeTime() const { return recognizeTime_; }
  float GetRememberTime() const { return rememberTime_; }
  float GetThreatZone() const { return threatZone_; }
  float GetAttackZone() const { return attackZone_; }
  float GetInformRange() const { return informRange_; }
  // Seconds since the sensor's owner was last hurt.
  float GetSecondsSinceInjury() const;

  // The profile by its name: resolved on every use, so that a profile the
  // scene released is never read ("" or an unknown name: none).
  Unmasking::eProfile* GetUnmaskProfile() const;
  const std::string& GetUnmaskProfileName() const { return unmaskProfile_; }
  void SetUnmaskProfile(const Unmasking::eProfile* profile);
  void SetUnmaskProfileName(const std::string& name) { unmaskProfile_ = name; }

 private:
  using eUnitKey = std::pair<uint32_t, uintptr_t>;
  static eUnitKey KeyOf(const eGameEntity* unit);

  void ReadItem(int32_t keyword, eSDLReader& reader);
  void ReadSubject(eSDLReader& reader);
  void ReadExternal(eSDLReader& reader);
  void WriteSubject(eSDLWriter& writer, const eEntry& entry) const;
  // The unit's link: out of the store and the map, unsubscribed, cleared.
  void DropUnit(eEntry& entry);
  void ReadVisor(eSDLReader& reader);
  void BringLooksForward();
  // The look's steps (sensor_detection.cpp).
  void ScanUnits();
  void Notice(eGameEntity* unit, bool near);
  void RecomputeScanBox();
  void TestCandidates();
  void WalkList(int list, float decayMs);
  void Settle(eEntry& entry, float decayMs);
  void SettleCarried(eEntry& entry);
  void OnVisibilityChange(eEntry& entry);
  void UpdateStore(eEntry& entry);
  // The memory changed: the brains' records are made again when next read.
  void Touch() { ++memoryVersion_; }

  uint8_t disabled_ = 0;
  uint8_t operatableRequired_ = 1;
  uint8_t calm_ = 0;
  uint8_t skipPlayerVisibility_ = 0;
  int32_t nextLookTime_ = 0;
  int32_t nextNotifyTime_ = 0;
  eActor* owner_ = nullptr;
  std::map<eUnitKey, eEntry*> unitMap_;
  std::array<eList, kLists> lists_;
  eVisorList visors_;
  std::array<float, kLists> forgetScore_{};
  eEntry* externalEntry_ = nullptr;
  int32_t lastThreatTime_ = 0;
  int32_t lastInjuryTime_ = 0;
  float scanRadius_ = 0.0f;
  float recognizeTime_ = 2.0f;  // s
  float rememberTime_ = 120.0f;  // s
  float threatZone_ = 300.0f;
  float attackZone_ = 100.0f;
  std::string unmaskProfile_;
  int32_t scanStamp_ = -1;
  Box2 scanBox_{Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f)};
  int32_t maxSourceless_ = 4;
  int32_t lastLookTime_ = 0;
  int32_t nextInformTime_ = 0;
  float informRange_ = 400.0f;
  int32_t calmAt_ = 0;
  int32_t nextRatesTime_ = 0;
  // The owner's own attack rates, refreshed every second from its weapons.
  float attackRates_[2] = {0.0f, 0.0f};
  // The brains' copies of the lists, made again when the version moved.
  uint32_t memoryVersion_ = 0;
  mutable uint32_t recordsVersion_ = ~0u;
  mutable std::array<std::vector<Sensor::eEntry>, kLists> records_;
  mutable const Sensor::eEntry* externalRecord_ = nullptr;
};

// The one empty sensor that the actor kinds loading no sensor share: no
// owner, no visors, switched off. Made at start-up, kept for the whole
// program and never changed: AsSensor does not give it out, so every
// entry answers for it as for an actor without a sensor.
const eSensor& GetEmptySensor();

// The sensor of a resource an actor holds, or null (also for the shared
// empty sensor).
eSensor* AsSensor(eResource* resource);
const eSensor* AsSensor(const eResource* resource);

}  // namespace Actor
