// The brain: the part of an actor that decides what it does. It keeps the
// modes that the player, the mission and the editor set (who controls the
// unit, when it may fire, whether it may leave its position or zone, how
// fast it moves), the actor's order queue and the orders held back for a
// due time, the brain-state tree with the state order its active state
// hands over, the status flags each pass rebuilds from the sensor, the
// squad link, the actor's own waypoint route, named constants and a debug
// event log.
//
// Two rhythms drive it. Every quant the actor calls UpdateStateOrder, which
// advances the state order, hands over the held orders that are due and
// advances the order queue; only one of the state order and the queue
// drives the actor (status bit 14 says the queue does). At the sensor's
// thinking rate, or at once when bit 27 asks, the actor calls Update, the
// brain pass: it reads the sensor, refreshes what it derives (the attack
// range once a second), shares sightings of fresh corpses and ticks the
// brain states, whose deepest one chooses new work when nothing runs.
//
// Brains are made by name from the brain registry ("actor" is this class;
// the humans', vehicles' and aircraft's derive from it):
//
//   const Actor::eBrainRegistration g_actorBrain("actor", &Actor::CreateBrain<eBrain>);
//
// Quant step; the editor's changes on the main thread while play is paused.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actor/brain_state.h"
#include "actor/waypoint_follower.h"
#include "core/tag.h"
#include "dda/server.h"
#include "io/resource.h"
#include "math/vec2.h"
#include "mission/commands/enumerations.h"
#include "order/complex_order.h"
#include "order/order_flags.h"

class eActor;
class eChecksum;
class eSDLKeyword;

namespace Scene {
struct eSignalInfo;
}

namespace Actor {

class eSquad;
class eWeapon;
namespace Sensor {
struct eEntry;
}

// The "ai_move" setting: whether the AI moves the unit (1, the default; 0
// disabled; -1 only while being reset) and, while disabled, what enables it
// again (bit EnableOnInjure: attacked, bit EnableOnEnemy: an enemy seen).
struct eMoveControl {
  eMoveControlMode mode = MoveControlEnable;
  uint8_t enableOn = 0;
};

class eBrain : public eResource, public DDA::eServer {
 public:
  // --- The mode word -------------------------------------------------------------------
  static constexpr uint32_t ModeControlMask = 0x3;
  static constexpr int ModeMovementTypeShift = 2;
  static constexpr uint32_t ModeMovementTypeMask = 0xFu << ModeMovementTypeShift;
  static constexpr int ModeMovementModeShift = 6;
  static constexpr uint32_t ModeMovementModeMask = 0xFu << ModeMovementModeShift;
  static constexpr int ModeFireShift = 10;
  static constexpr uint32_t ModeFireMask = 0x3u << ModeFireShift;
  static constexpr int ModeMoveShift = 12;
  static constexpr uint32_t ModeMoveMask = 0x3u << ModeMoveShift;
  static constexpr uint32_t ModeSlow = 1u << 14;
  // Other actors' sensors may count this one as an enemy; cleared while it
  // occupies a place of another entity.
  static constexpr uint32_t ModeExposed = 1u << 15;
  static constexpr uint32_t kInitialModes = 0x80C0;

  // --- The status word -----------------------------------------------------------------
  static constexpr uint32_t StatusLockMask = 0x3F;
  static constexpr uint32_t StatusMoveTask = 1u << 6;
  static constexpr uint32_t StatusSquadMovement = 1u << 7;
  static constexpr uint32_t StatusMoveTaskRequest = 1u << 8;
  static constexpr uint32_t StatusSpread = 1u << 9;
  static constexpr uint32_t StatusSpreadRequest = 1u << 10;
  static constexpr uint32_t StatusReturnToSlot = 1u << 11;
  static constexpr uint32_t StatusReturnRequest = 1u << 12;
  static constexpr uint32_t StatusHolding = 1u << 13;
  static constexpr uint32_t StatusQueueRuns = 1u << 14;
  static constexpr uint32_t StatusEnemyInSight = 1u << 15;
  static constexpr uint32_t StatusSensorAttacking = 1u << 16;  // the sensor's 0x100
  static constexpr uint32_t StatusAttacked = 1u << 17;
  static constexpr uint32_t StatusSensorThreat = 1u << 18;  // the sensor's 0x80
  static constexpr uint32_t StatusFiredUpon = 1u << 19;
  static constexpr uint32_t StatusUnderFire = 1u << 20;
  static constexpr uint32_t StatusIncapacitated = 1u << 21;
  static constexpr uint32_t StatusOff = 1u << 22;
  static constexpr uint32_t StatusChainChanged = 1u << 23;
  static constexpr uint32_t StatusOrderInstalled = 1u << 24;
  static constexpr uint32_t StatusDestroying = 1u << 25;
  static constexpr uint32_t StatusInStateOrder = 1u << 26;
  static constexpr uint32_t StatusUpdateRequested = 1u << 27;
  static constexpr uint32_t StatusAttackingBySelector = 1u << 28;
  static constexpr uint32_t StatusKeepsFormation = 1u << 29;
  static constexpr uint32_t StatusStayInCover = 1u << 30;
  static constexpr uint32_t kInitialStatus = 0x20004000;
  // What each pass rebuilds from the sensor.
  static constexpr uint32_t StatusFromSensor = 0xF8000;

  // --- Reset bits ------------------------------------------------------------------------
  static constexpr uint32_t ResetQueue = 0x1;
  static constexpr uint32_t ResetHeld = 0x2;
  static constexpr uint32_t ResetWaypoint = 0x4;
  static constexpr uint32_t ResetSensor = 0x40;
  static constexpr uint32_t ResetExternalTarget = 0x80;
  static constexpr uint32_t ResetTellState = 0x100;
  static constexpr uint32_t ResetLeaveSubState = 0x200;
  static constexpr uint32_t ResetSquadMovement = 0x400;

  // The hold zone's radius at first: 7 m.
  static constexpr float kZoneRadius = 140.0f;
  // The lock counter's bound (six bits).
  static constexpr uint32_t kMaxLocks = 63;
  // Entries the debug event log keeps.
  static constexpr size_t kMaxLogEvents = 1000;

  // One debug log entry.
  struct eLogEvent {
    int32_t time = 0;
    std::string text;
  };
  // An order held back until it is due.
  struct eHeldOrder {
    int32_t due = 0;
    uint32_t flags = 0;
    tRef<Order::eOrder> order;
  };

  eBrain();
  // Orders and states go in the Part's order: the queue cleared, the held
  // orders stopped, the state order and the root state dropped.
  ~eBrain() override;

  // The property enumerations (brain_serialize.cpp holds their names).
  enum eControl : int32_t {};
  enum eFireMode : int32_t {};
  enum eMoveMode : int32_t {};
  enum eMoveSpeed : int32_t {};

  // The brain keywords.
  enum : int32_t {
    kBrainProperties = 100,
    kBrainConst = 101,
    kBrainState = 102,
    kBrainControl = 103,
    kBrainOrders = 104,
    kBrainOrder = 105,
    kBrainReturnFire = 106,
    kBrainHoldFire = 107,
    kBrainHoldPosition = 108,
    kBrainHoldZone = 109,
    kBrainWalker = 110,
    kBrainIdleMovement = 111,
    kBrainSeenCorpse = 112,
    kBrainMoveTask = 113,
    kBrainMovePosition = 114,
    kBrainZonePosition = 115,
    kBrainGuard = 116,
    kBrainStayInCover = 117,
    kBrainStayHere = 118,
  };
  static const eSDLKeyword* GetKeywords();

  // --- eResource ---------------------------------------------------------------------------
  const char* GetServerName() const override { return "brain"; }
  // The brain block of descriptions and scene files (brain_serialize.cpp).
  void Read(int32_t phase, eSDLReader& reader) override;
  // The scene file's brain block: the properties, then what the save mode
  // asks for (mission data 0x8: orders and positions; game state 0x20: the
  // state order, idle movement, corpses seen, cover and formation), then
  // the route.
  using eResource::Write;
  void Write(eSDLWriter& writer, uint32_t context) override;
  // control, fire_mode, move_mode, move_radius, move_speed, the "ai_move"
  // group and the function Debug, which prints the event log.
  void DDA_Handle() override;
  // The event log on the debug channel.
  void PrintEvents() const;
  // A new brain of the same class.
  tRef<eResource> New() const override;
  // The constants, the root state's name, the mode word and the move
  // control; status, orders, states and squad start fresh.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The brain's operations ------------------------------------------------------------
  // Drops the state order unless it is the one running, then stops the
  // order queue.
  virtual void StopOrders();
  // Replaces the root state (null: none); the state order is dropped
  // first.
  virtual void SetState(std::unique_ptr<eBrainState> state);
  // Replaces the state order (null: none; the queue runs again).
  virtual void SetStateOrder(tRef<Order::eComplexOrder> order);
  // An actor whose weaponry has no weapon holds fire; the order queue gets
  // the actor as owner.
  virtual void CheckWeapons();
  // Applies status bit 21 (incapacitated): locks the states and deselects,
  // or unlocks.
  virtual void ApplyIncapacity();
  // Creates the root state from its name (unless it is the root already).
  virtual void ResetState();
  virtual void SetSquad(eSquad* squad);
  // The reset steps of the bits, in their order (see the .cpp).
  virtual void Reset(uint32_t bits);
  // The attack range (1e38 for the base).
  virtual float GetAttackRange() const { return 1e38f; }
  // After loading: the root state, the route, a saved state order, the zone.
  virtual void PostLoad();
  // The per-quant order step.
  virtual void UpdateStateOrder();
  virtual void OnSignal(const Scene::eSignalInfo& signal) { (void)signal; }
  // Unless kept, the order queue and the state order stop.
  virtual void Stop(bool keep);
  virtual void AddToChecksum(eChecksum& checksum) const;
  // Morale belongs to the human brain; nothing here.
  virtual void ChangeMorale(float delta) { (void)delta; }
  virtual void ShareMorale(eActor* actor) { (void)actor; }
  virtual void UpdateMorale() {}
  virtual void LimitMoraleByHealth() {}
  // A boarding notice (1159 arrived at a place, 1991 took over control or
  // player); the human brain hears it.
  virtual void Notify(int32_t code) { (void)code; }
  virtual void SetWaypoint(const Helper::eRemapableId& name, bool skipMove);
  virtual void ClearWaypoint();
  virtual void OnInterfaceRequest(int32_t* request) { (void)request; }
  // The brain pass.
  virtual void Update();

  // --- Target selection (target_candidate.cpp) ---------------------------------------
  // The weapon the brain would use against a sensed unit; the base, the
  // human and the airborne brains answer none.
  virtual eWeapon* SelectWeapon(const Sensor::eEntry& subject) const {
    (void)subject;
    return nullptr;
  }
  // Whether the sensed unit may be engaged at all: the sensor's external
  // subject always; nothing last seen more than 20 s ago (10 s under user
  // control); a recognised unit when hostile; otherwise one that fired at
  // the owner or was seen with a weapon less than 5 s ago.
  bool IsTargetCandidate(const Sensor::eEntry& subject) const;
  // The same for a subject known not to be the external subject (a loop
  // over the sensor's records that has set it apart asks no sensor again).
  bool IsOtherTargetCandidate(const Sensor::eEntry& subject) const;

  // --- Modes ---------------------------------------------------------------------------------
  uint32_t GetModes() const { return modes_; }
  void SetModes(uint32_t modes) { modes_ = modes; }
  int32_t GetControl() const { return static_cast<int32_t>(modes_ & ModeControlMask); }
  void SetControl(int32_t control);
  int32_t GetFireMode() const { return static_cast<int32_t>((modes_ & ModeFireMask) >> ModeFireShift); }
  void SetFireMode(int32_t mode);
  int32_t GetMoveMode() const { return static_cast<int32_t>((modes_ & ModeMoveMask) >> ModeMoveShift); }
  // Nothing when unchanged; the hold zone starts at the actor; the active
  // sub-state leaves so that the root chooses again.
  void SetMoveMode(int32_t mode);
  void SetMoveSpeed(int32_t speed);
  // Mode bit 15, "exposed".
  void SetTargetable(bool on) { modes_ = on ? (modes_ | ModeExposed) : (modes_ & ~ModeExposed); }
  // Status bit 13; refused under user control.
  void SetHolding(bool on);
  bool IsOutsideZone() const;
  void SetZoneCentreHere();
  bool MayFire() const;
  bool IsSelectedUnderUser() const;
  bool IsCommanderSelectedUnderUser() const;
  // Up or down by one; at the bounds (0 and 63) nothing changes and the
  // warning "brain lock counter out of range" is given.
  void Lock(bool up);
  uint32_t GetLockCount() const { return status_ & StatusLockMask; }
  void DropStateOrder();
  // The root's active sub-state, if any, leaves (reason 0, the brain asked)
  // and the root is the active state again, so that it chooses anew.
  void EndSubState();
  void SetMoveControl(const eMoveControl& control);
  void EnableMoveControl(bool on);
  const eMoveControl& GetMoveControl() const { return moveControl_; }

  // --- Constants and the debug log --------------------------------------------------------
  static constexpr float kNoDefault = 1e38f;
  // The constant's value; the default when the name is missing (not
  // 1e38); else the warning "constant '<name>' not declared in brain", and 0.
  float GetConst(const eTag& name, float fallback = kNoDefault) const;
  // Seconds to milliseconds (a negative default: none).
  int32_t GetConstTime(const eTag& name, float seconds) const;
  // Metres to world units.
  float GetConstDistance(const eTag& name, float metres) const;
  void SetConst(const eTag& name, float value) { constants_[name] = value; }
  // While dbg_ai is not 0: one entry {now, text}; the oldest goes past
  // kMaxLogEvents.
  void LogEvent(const std::string& text);
  // Whether dbg_ai is on (what LogEvent keeps).
  static bool IsLogging();
  const std::deque<eLogEvent>& GetEvents() const { return events_; }

  // --- Perception ------------------------------------------------------------------------------
  // The enemy's sensor perceived this actor: the time is noted when this
  // actor sees the enemy too.
  void OnSeenByEnemy(const eActor* enemy);
  // Of the sensor's stage-1 records, the position-known one of a threat
  // nearest to the squad's shared target within 10 m, or null.
  const Sensor::eEntry* FindEnemyNearSquadTarget() const;

  // --- Orders -------------------------------------------------------------------------------
  // Takes an order with its flags: reset first when asked, then at once or
  // held back for the delay (after every held order).
  void AddOrder(tRef<Order::eOrder> order, const Order::eOrderFlags& flags);
  // Queue (bit 0) appends, now (bit 1) puts the order in front; an order
  // with neither is stopped and dropped.
  void GiveOrder(tRef<Order::eOrder> order, uint32_t flags);
  // The state order while the queue does not run; else the queue when it
  // holds orders; else null.
  Order::eOrder* GetActiveOrder();
  Order::eComplexOrder& GetQueue() { return queue_; }
  const std::vector<eHeldOrder>& GetHeldOrders() const { return held_; }
  Order::eComplexOrder* GetStateOrder() const { return stateOrder_.Get(); }
  void SetLoadedStateOrder(tRef<Order::eOrder> order) { loadedStateOrder_ = std::move(order); }

  // --- Squad ---------------------------------------------------------------------------------
  eSquad* GetSquad() const { return squad_; }
  bool IsCommander() const;
  bool HasCommander() const;
  eActor* GetCommander() const;
  void MoveInFormation(const Vec2& point);
  void SpreadTo(const Vec2& point);
  void ClearSquadMovement();
  void ReturnToSlot(bool on);
  bool IsInSlot() const;
  void CheckReturnToSlot();

  // --- The route ------------------------------------------------------------------------------
  eWaypointFollower& GetRoute() { return route_; }
  bool HasWaypoint() const;
  bool IsWaypointStopped() const;
  std::string GetWaypointText() const { return route_.GetWaypointText(); }

  // --- Fields --------------------------------------------------------------------------------
  eActor* GetActor() const { return actor_; }
  // The brain's actor; a new actor checks its weapons.
  void SetActor(eActor* actor);
  uint32_t GetStatus() const { return status_; }
  bool HasStatus(uint32_t bits) const { return (status_ & bits) != 0; }
  void SetStatus(uint32_t bits, bool on) { status_ = on ? (status_ | bits) : (status_ & ~bits); }
  eBrainState* GetRootState() const { return root_.get(); }
  eBrainState* GetActiveState() const { return active_; }
  void SetActiveState(eBrainState* state) { active_ = state; }
  const std::string& GetRootStateName() const { return rootStateName_; }
  void SetRootStateName(const std::string& name) { rootStateName_ = name; }
  float GetZoneRadius() const { return zoneRadius_; }
  void SetZoneRadius(float radius) { zoneRadius_ = radius; }
  const Vec2& GetZoneCentre() const { return zoneCentre_; }
  void SetZoneCentre(const Vec2& centre) { zoneCentre_ = centre; }
  const Vec2& GetMovePoint() const { return movePoint_; }
  Vec2& SlotPoint() { return slotPoint_; }
  float GetCachedAttackRange() const { return attackRange_; }
  int32_t GetNextRangeRefresh() const { return nextRangeRefresh_; }
  uint32_t GetCorpseSeenMask() const { return corpseSeen_; }
  int32_t GetSeenByEnemyTime() const { return seenByEnemy_; }
  float GetIdleSpeed() const { return idleSpeed_; }
  void SetIdleSpeed(float speed) { idleSpeed_ = speed; }
  // The keys of brain states' work (eBrainState::WantOrder): the one the
  // installed state order was asked for and the one the ticking state asks
  // for (0 outside a pass).
  uintptr_t GetInstalledOrderKey() const { return installedKey_; }
  uintptr_t GetWantedOrderKey() const { return wantedKey_; }
  void SetWantedOrderKey(uintptr_t key) { wantedKey_ = key; }

  // The brain of the registered name (without regard to case), or null.
  static tRef<eBrain> CreateByName(const char* name);

 protected:
  // The states' chain of this pass, from the active state up to the root.
  void TickStates();

 private:
  // Where the lock counter changed between zero and non-zero.
  void OnLockChanged();
  void ReadKeyword(int32_t keyword, eSDLReader& reader);
  void ReadConst(eSDLReader& reader, const std::string& prefix);
  void NotifyMoveControl();
  // The brain pass's steps that need a sensor or a disabled move control.
  void ReadSensor(const eResource& sensor);
  void CheckMoveControl();
  void ShareAndWake(eResource& sensor);
  void ShareCorpseSightings(bool sharing);
  // The per-quant order step's parts that most quanta skip: the state
  // order's update and the held orders that are due. Kept out of the step
  // (inlined, they made it save and restore registers every quant; with
  // them apart the benchmark's brains beside their plain loop went from
  // about 2.1 to 1.6 times): the state order, which runs for a while when
  // installed, as a call of its own, the held orders, rarely due, as cold.
  [[gnu::noinline]] void UpdateInstalledStateOrder();
  [[gnu::cold]] void HandOverDueOrders();
  void SendToChain(const eBrainEvent& event);

  // What every quant and pass reads comes first, so that a brain's step
  // touches few cache lines.
  uint32_t modes_ = kInitialModes;
  uint32_t status_ = kInitialStatus;
  eActor* actor_ = nullptr;
  tRef<Order::eComplexOrder> stateOrder_;
  std::vector<eHeldOrder> held_;
  eSquad* squad_ = nullptr;
  std::unique_ptr<eBrainState> root_;
  eBrainState* active_ = nullptr;
  uintptr_t wantedKey_ = 0;
  int32_t nextRangeRefresh_ = 0;
  float attackRange_ = 0.0f;
  Vec2 zoneCentre_{0.0f, 0.0f};
  float zoneRadius_ = kZoneRadius;
  eMoveControl moveControl_;
  // Embedded: the brain walks it every quant.
  Order::eComplexOrder queue_;
  // The rest.
  std::deque<eLogEvent> events_;
  // Ordered by name.
  struct eByName {
    bool operator()(const eTag& a, const eTag& b) const { return a.GetText() < b.GetText(); }
  };
  std::map<eTag, float, eByName> constants_;
  std::string rootStateName_;
  tRef<Order::eOrder> loadedStateOrder_;
  uintptr_t installedKey_ = 0;
  float idleSpeed_ = 0.0f;
  uint32_t corpseSeen_ = 0;
  int32_t seenByEnemy_ = 0;
  Vec2 movePoint_{0.0f, 0.0f};
  Vec2 slotPoint_{0.0f, 0.0f};
  eWaypointFollower route_;
};

// The brain registry: each brain class registers its name and creator once
// from a static initialiser; names are found without regard to case, the
// first record of a name wins.
struct eBrainRegistration {
  using eCreator = tRef<eBrain> (*)();

  eBrainRegistration(const char* name, eCreator create);
  eBrainRegistration(const eBrainRegistration&) = delete;
  eBrainRegistration& operator=(const eBrainRegistration&) = delete;

  static const eBrainRegistration* Find(const char* name);

  const char* name;
  eCreator create;
  // Mutable: the records are const objects, and the record registered after
  // one writes this link in it; without it the compiler may put a record whose
  // constructor it ran at build time in read-only memory.
  mutable eBrainRegistration* next = nullptr;
};

template <class T>
tRef<eBrain> CreateBrain() {
  return tRef<eBrain>(new T(), kAdoptRef);
}

}  // namespace Actor

template <>
struct DDA::eEnumTraits<Actor::eBrain::eControl> {
  static const DDA::eEnumeration& Get();
};
template <>
struct DDA::eEnumTraits<Actor::eBrain::eFireMode> {
  static const DDA::eEnumeration& Get();
};
template <>
struct DDA::eEnumTraits<Actor::eBrain::eMoveMode> {
  static const DDA::eEnumeration& Get();
};
template <>
struct DDA::eEnumTraits<Actor::eBrain::eMoveSpeed> {
  static const DDA::eEnumeration& Get();
};
