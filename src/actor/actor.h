// The actor library: the entity that acts, its orders' owner and its brain.
// It owns eActor (this file) with its parts and per-quant update, its
// visibility per player with the fade, its selection marker and the tests
// of who may select, command, crew or board it, its handling of entity
// events and scene signals; its animation state machine (fsm.h) with its
// handlers (fsm_handler.h) and the names code speaks to it with
// (state_names.h); the brain (brain.h) with its modes, order queue, held
// orders, state order and pass; the brain states' base and registry
// (brain_state.h); the actor's own waypoint route (waypoint_follower.h);
// the bind orders that bring an actor to the spot where it acts
// (bind_order.h and its kinds) and the basic orders that examine, collect,
// take cover, hide and wake the brain (examine_order.h, collect_order.h,
// move_to_cover_order.h, hideout_order.h, brain_update_order.h);
// and the parts later texts fill in (squad.h, vitality.h, talk.h,
// components.h); target and ammunition selection with the aiming at a
// chosen target (target_select.h, target_selector.h, target_ammo.h,
// target_aim.h). It calls every library below
// it directly (the entities, the scene, the mission logic and its commands,
// the interaction rules, the items, the rules' words, the editor, the order
// framework) and binds the entries those declare for the actors
// (actor_bindings.cpp) and their state machines (fsm_bindings.cpp); it
// reaches the chassis, perception, cover and game
// control above it through the groups of services.h.
//
// An actor is a game entity that adds a player (its side), a mission
// identifier (MID), named flags (ables, script/ables.h), its parts (state
// machine, cover, brain, sensor, weaponry, chassis), a per-player
// visibility with a 300 ms fade and a selection marker. The parts owned
// above it (chassis, sensor, cover) are counted handles to their owners'
// objects; an empty handle is the description's shared empty part, which
// answers through the accessors here. An actor without a brain takes no
// orders.
//
// Each quant it runs its parts in a fixed order (NextQuant, see
// actor_quant.cpp): the chassis' reset; for an active actor the visibility
// refresh when due, the state machine, the chassis' movement, the sensor
// (and the brain pass when it asks), the brain's order step, the weaponry,
// and while it is still active the game entity's update and the chassis'
// post-quant update.
//
// Quant step; the editor's changes on the main thread while play is paused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/components.h"
#include "core/tag.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "order/order.h"
#include "order/order_flags.h"
#include "platform/counted_ref.h"
#include "script/ables.h"

class eSpriteView;

namespace Interaction {
class eInfo;
}

namespace Actor {
class eBrain;
class eFsm;
class eWeaponry;
}  // namespace Actor

class eActor : public eGameEntity, public Order::eOrdered {
 public:
  // --- The actor's state word ---------------------------------------------------------
  // The index of the path network kind the actor uses.
  static constexpr uint32_t StatePatherMask = 0xFF;
  // The cached answer of CanAct: an actor without it has no side.
  static constexpr uint32_t StateOperatable = 1u << 8;
  // The selection marker is rebuilt at the next bone update.
  static constexpr uint32_t StateMarkerPending = 1u << 9;
  // The mark passed on to the actors linked to it; the scene's registry
  // frees the identifier of a marked actor that leaves it.
  static constexpr uint32_t StateMarkDeleted = 1u << 10;
  // A unit under the player's control boarded it while it could not act.
  static constexpr uint32_t StateCapturedByUser = 1u << 11;
  // Without a crew it can act by itself.
  static constexpr uint32_t StateAutoOperatable = 1u << 12;
  // Game control's temporary manual control; never saved.
  static constexpr uint32_t StateManualControl = 1u << 13;
  // Never hidden by the fog of war.
  static constexpr uint32_t StateNeverConcealed = 1u << 14;
  // Set by the fog of war's update while the actor stands in a zone the
  // mission opened; never saved.
  static constexpr uint32_t StateInFogZone = 1u << 15;
  static constexpr uint32_t StateSelected = 1u << 17;
  static constexpr uint32_t kInitialState = StateAutoOperatable;

  static constexpr uint8_t kNoPlayer = 255;
  static constexpr int kPlayers = 18;
  // The visibility fade's length, game ms.
  static constexpr int32_t kFadeMs = 300;

  // Entity events the actor adds to the game entity's.
  enum eActorEventKind : int32_t {
    EventEditorMoved = 9,
    EventSelectionChanged = 20,
    EventMovement = 21,
    EventInterfaceChanged = 22,
    EventOperatableChanged = 23,
    EventWeaponryChanged = 24,
    EventWeaponChanged = 25,
    EventPlacer = 28,
    EventWeaponNotice = 36,
  };

  // One player's view of the actor.
  struct eVisibility {
    int16_t observers = 0;  // that player's sensors that see it now
    bool visible = false;
    int32_t changeTime = 0;    // game ms when `visible` last changed, moved to keep a fade going
    int32_t visibleUntil = 0;  // visible until then without observers
  };

  // The actor keywords of descriptions and scene files.
  enum : int32_t {
    kActorPatherId = 83,
    kActorMid = 84,
    kActorBrain = 85,
    kActorFsm = 86,
    kActorSensor = 87,
    kActorChassis = 88,
    kActorPlayer = 89,
    kActorMaskPlayer = 90,
    kActorWeaponry = 91,
    kActorAble = 92,
    kActorComponent = 93,
    kActorCapturedByUser = 94,
    kActorAutoOperatable = 95,
    kActorChassisManager = 96,
    kActorTargetClass = 97,
    kActorTargetSelector = 98,
    kActorOperatable = 99,
    kActorVisibilityCheck = 100,
  };
  static const eSDLKeyword* GetActorKeywords();

  // The fields' initial values: player 255, the auto-operatable bit, the
  // "actor" kind bit, no brain and empty parts.
  eActor();
  ~eActor() override;

  // --- Resource slots -----------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  using eGameEntity::Write;
  void Write(eSDLWriter& writer, const eEntity& reference) override;
  tRef<eResource> New() const override;
  // The game entity's copy, then the actor's own (see the .cpp).
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The entity's operations --------------------------------------------------------
  void UpdateState() override;
  bool IsHiddenByFog() override;
  void UpdateFogState() override;
  void NextQuant() override;
  void Constrain(Mat34& out, const Vec3* position, const Vec3* direction) override;
  void AddToChecksum(eChecksum& checksum) const override;
  bool IsQuantable() const override;
  void Refresh() override;
  void OnTransformChanged(int change, int flag) override;
  void HandleEvent(eEntityEvent& event) override;
  void HandleSignal(const Entity::eSignal& signal) override;
  void ApplyModifiers() override;
  const char* GetServerName() const override { return "actor"; }
  // The actor's properties, then the game entity's (actor_properties.cpp).
  void DDA_Handle() override;

  // --- Order::eOrdered ----------------------------------------------------------------
  eActor* GetActor() override { return this; }

  // --- The actor's own operations -----------------------------------------------------
  // Changes the player (0 to 17, or 255); another value warns and keeps it.
  virtual void SetPlayer(uint8_t player);
  // Keeps game control's selection in step with the selected bit.
  virtual void NotifySelection();
  // An interaction context hit the actor: the sensor is told.
  virtual void OnDamaged(const Interaction::eInfo& info);
  // The scene's difficulty modifier of the kind applied to the value.
  virtual void ModifyParameter(int32_t kind, float& value) const;
  // Whether it can act: a brain, a crew or the auto-operatable bit, and no
  // incapacity.
  virtual bool CanAct() const;

  // The order for the brain: refused (null) without a brain, while
  // incapacitated, inactive or linked (unless forced), or without a
  // position bit; otherwise the brain holds it and it is returned.
  tRef<Order::eOrder> AddOrder(tRef<Order::eOrder> order, const Order::eOrderFlags& flags);
  // SetPlayer when the player differs; the player now.
  uint8_t ChangePlayer(uint8_t player);
  bool IsUserControlled() const;
  bool IsAIControlled() const;
  // Stores CanAct in the operatable bit; a change sends event 23.
  void UpdateOperatable();
  // Sets or clears the mark on the actor and every actor linked to it.
  void MarkDeleted(bool on);
  bool IsMarkedDeleted() const { return HasActorState(StateMarkDeleted); }
  // An active order's answer to the query; false without one.
  bool QueryActiveOrder(Order::eOrderQuery& query);
  // The parent's position while linked, else the chassis'.
  using eEntity::GetPosition;
  void GetPosition(Vec3& out) const {
    const eGameEntity* parent = GetLinker().GetParent();
    out = parent ? parent->GetPosition() : GetChassisPosition();
  }
  // The bone update: the marker rebuilt when it waits for it.
  void UpdateBones();
  // The chassis forgets its target.
  void ResetMotion();
  // Bit 10 of the record's 16-bit flag word.
  static void MarkChanged(uint16_t& flags) { flags |= 0x400; }

  // --- Visibility (actor_visibility.cpp) ------------------------------------------------
  // The fade for the current player, 0 hidden to 1 seen.
  float GetVisibilityFade();
  // The fade as the given player sees it.
  float GetVisibilityFadeFor(uint8_t player) const;
  bool IsVisibleTo(uint8_t player) const;
  void RevealTo(uint8_t player, int32_t duration);
  void SetVisibleFlag(uint8_t player, bool visible);
  void RefreshVisibility();
  // A player's record (null for an id beyond the table).
  eVisibility* GetVisibility(uint8_t player);
  const eVisibility* GetVisibility(uint8_t player) const;
  int32_t GetVisibilityNextCheck() const { return visibilityNextCheck_; }

  // --- Selection and control (actor_selection.cpp) ------------------------------------
  void UpdateSelectionMarker();
  void StopManualUse();
  void ApplySelectFlag();
  eSpriteView* GetSelectionMarker() const;
  // Sends the interface event to its subscribers when the actor is game
  // control's active unit.
  void NotifyInterface(int32_t id, intptr_t parameter) const;
  bool BelongsToCurrentPlayer() const;
  bool IsEnemyOfCurrentPlayer() const;
  bool IsFreeHuman() const;
  bool IsSelectableBy(uint8_t player) const;
  bool IsSelectableByCurrentPlayer() const;
  bool AcceptsCrewOf(uint8_t player) const;
  bool AcceptsCrewOfUnit(const eGameEntity* unit) const;
  bool CanBeBoardedBy(uint8_t player) const;
  bool CanBeBoardedByUnit(const eGameEntity* unit) const;
  // Deselects (the bit cleared, the selection told).
  void Deselect();

  // --- The ables -------------------------------------------------------------------------
  const Actor::eAbles& GetAbles() const { return ables_; }
  void SetAbles(const Actor::eAbles& ables) { ables_ = ables; }
  bool GetAbility(int32_t index) const { return ables_.Test(index); }
  void SetAbility(int32_t index, bool on) { ables_.Set(index, on); }
  // By name; a name that is not registered is never set.
  bool HasTaggedFlag(const eTag& name) const { return ables_.Test(name); }
  void SetTaggedFlag(const eTag& name, bool on);

  // --- Parts -----------------------------------------------------------------------------
  Actor::eBrain* GetBrain() const { return brain_.Get(); }
  void SetBrain(tRef<Actor::eBrain> brain);
  Actor::eFsm* GetFsm() const { return fsm_.Get(); }
  bool HasRealFsm() const;
  Actor::eWeaponry* GetWeaponry() const;
  bool HasWeaponPlaces() const;
  eResource* GetChassis() const { return chassis_.Get(); }
  void SetChassis(tRef<eResource> chassis) { chassis_ = std::move(chassis); }
  // The actor's own sensor, or for a kind that loads none the one shared
  // empty sensor (null when nobody made one).
  eResource* GetSensor() const;
  void SetSensor(tRef<eResource> sensor) { sensor_ = std::move(sensor); }
  eResource* GetCover() const { return cover_.Get(); }
  void SetCover(tRef<eResource> cover) { cover_ = std::move(cover); }
  Actor::eComponentList& GetComponents() { return components_; }
  const Actor::eComponentList& GetComponents() const { return components_; }
  // A component's look must change: the components-changed mark is set
  // and the quantable state recomputed.
  void MarkComponentsChanged();
  bool HaveComponentsChanged() const { return componentsChanged_; }
  // Clears the mark and updates the looks whose change is pending.
  void RefreshComponentViews() {
    componentsChanged_ = false;
    components_.UpdateViews();
  }
  // The scene file's brain block (the brain's state), read and written.
  void ReadBrainBlock(eSDLReader& reader);
  void WriteBrainBlock(eSDLWriter& writer);
  // The answers of the chassis, or of the empty chassis.
  Vec3 GetChassisPosition() const { return chassis_ ? GetRealChassisPosition() : eEntity::GetPosition(); }
  bool IsChassisWorking() const;
  bool CanChassisTakeDriver() const;
  std::string GetMovementModeName() const;

  // --- Fields -------------------------------------------------------------------------------
  uint32_t GetActorState() const { return state_; }
  bool HasActorState(uint32_t bits) const { return (state_ & bits) != 0; }
  void SetActorState(uint32_t bits, bool on) { state_ = on ? (state_ | bits) : (state_ & ~bits); }
  // SetActorState for the entities' callers: the mark goes to the linked
  // actors too (MarkDeleted), a change of the selected bit is told to the
  // selection (NotifySelection).
  void ChangeActorState(uint32_t bits, bool on);
  // ChangePlayer for a player id from another part (0 to 17 or 255; any
  // other value is warned about and changes nothing).
  void ChangePlayerChecked(int32_t player);
  // The facing of the chassis while it moves (its motion word's bits 0 and
  // 1): the entity's forward axis; false otherwise.
  bool GetMovingDirection(Vec3& direction) const;
  uint8_t GetPlayer() const { return player_; }
  uint8_t GetMaskPlayer() const { return maskPlayer_; }
  void SetMaskPlayer(uint8_t player) { maskPlayer_ = player; }
  uint16_t GetMid() const { return mid_; }
  void SetMid(uint16_t mid) { mid_ = mid; }
  const eTag& GetTargetClass() const { return targetClass_; }
  const std::vector<eTag>& GetTargetClassTags() const { return targetClassTags_; }
  const eTag& GetTargetSelector() const { return targetSelector_; }
  // The delivery bits of its entity's notices as the actor's receivers
  // hear them.
  uint32_t GetDeliveryBits(uint32_t bits) const;
  bool IsLinkedActor() const;
  int32_t GetLinkKind() const;

 private:
  Vec3 GetRealChassisPosition() const;
  void ReadActorKeyword(int32_t keyword, eSDLReader& reader);
  void ReadAble(eSDLReader& reader);
  void ReadComponentBlock(eSDLReader& reader);
  void ReadChassisBlock(eSDLReader& reader);
  void ChangeMid(int32_t mid);
  void OnOperatableChanged();
  void OnMovementNotice(int32_t subKind, intptr_t variant);
  void RunSlot(int32_t slot, const eTag* name = nullptr);
  void SetFogged(bool fogged);
  bool IsSquadFollower() const;
  void ShowMarker(eSpriteView* marker);

  Actor::eComponentList components_;
  bool componentsChanged_ = false;
  float visibilityFade_ = 1.0f;
  int32_t visibilityFadeTime_ = -1;
  int32_t visibilityNextCheck_ = 0;
  std::array<eVisibility, kPlayers> visibility_{};
  uint16_t mid_ = 0;
  uint8_t player_ = kNoPlayer;
  uint8_t maskPlayer_ = kNoPlayer;
  Actor::eAbles ables_;
  uint32_t state_ = kInitialState;
  tRef<Actor::eFsm> fsm_;
  tRef<eResource> cover_;
  tRef<Actor::eBrain> brain_;
  tRef<eResource> sensor_;
  tRef<eResource> chassis_;
  eTag targetClass_;
  std::vector<eTag> targetClassTags_;
  eTag targetSelector_;
  tRef<eSpriteView> selectionMarker_;
};

namespace Actor {

// The actor an entity is, or null.
inline eActor* FromEntity(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindActor) ? dynamic_cast<eActor*>(entity) : nullptr;
}
inline const eActor* FromEntity(const eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindActor) ? dynamic_cast<const eActor*>(entity) : nullptr;
}

}  // namespace Actor
