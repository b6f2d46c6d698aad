// The brain's modes, flags, orders, squad link, route, constants, debug log,
// checksum, post-load step and per-quant order step. The brain pass is in
// brain_pass.cpp.
#include "actor/brain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "core/checksum.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/named_entry.h"
#include "items/weapons/weaponry.h"
#include "mission/waypoints/waypoint.h"

namespace Actor {

namespace {

// Keeps an actor's orders and modes and switches between its two sources of work, the state order
// and the queue. UpdateStateOrder first advances the state order, then hands over held orders that
// are due, and last advances the queue if StatusQueueRuns is set and StatusOff is clear.
// SetStateOrder is the switch: installing an order clears StatusQueueRuns and dropping it sets the
// bit again. New orders enter through AddOrder, which passes them to GiveOrder at once or parks
// them in held_. Modes and status are packed bit words, and changes that concern the brain states
// are sent to the root as events.
Core::eConsoleVariable dbg_ai("dbg_ai", 0);

struct eBrainList {
  eBrainRegistration* head = nullptr;
  eBrainRegistration* tail = nullptr;
};

// A function-local static is built on first use, so registrations from static initialisers in
// other source files find a ready list whatever order those initialisers run in.
eBrainList& Brains() {
  static eBrainList list;
  return list;
}

const eBrainRegistration g_actorBrain("actor", &CreateBrain<eBrain>);

// The slot is emptied before Stop runs, so code that Stop triggers already finds no order there;
// the local reference keeps the order alive until the call is over.
void StopAndReleaseState(tRef<Order::eComplexOrder>& slot) {
  if (!slot) return;
  const tRef<Order::eComplexOrder> order = std::move(slot);
  order->Stop();
}

// The lookup happens once, on the first call, and its result is kept even when it is null. A
// missing variable counts as level 1.
int32_t SyncLevel() {
  static Core::eConsoleVariable* const level = Core::FindVariable("mp_syncLevel");
  return level ? level->GetInt() : 1;
}

// The length counts the terminating zero: "abc" adds the 32-bit value 4 and then four bytes.
void AddName(eChecksum& checksum, const char* name) {
  const auto length = static_cast<int32_t>(std::strlen(name) + 1);
  checksum.Add(&length, sizeof length);
  checksum.Add(name, static_cast<size_t>(length));
}

}  // namespace

// --- Registry --------------------------------------------------------------------------------

eBrainRegistration::eBrainRegistration(const char* brainName, eCreator creator) : name(brainName), create(creator) {
  // The list stores the address of the record itself, so a record must live as long as lookups are
  // made. Appending at the tail keeps registration order, which is what lets Find return the
  // earliest record of a name.
  eBrainList& list = Brains();
  if (list.tail) {
    list.tail->next = this;
  } else {
    list.head = this;
  }
  list.tail = this;
}

const eBrainRegistration* eBrainRegistration::Find(const char* brainName) {
  if (!brainName || !*brainName) return nullptr;
  for (const eBrainRegistration* record = Brains().head; record; record = record->next) {
    if (Core::NamesEqualNoCase(record->name, brainName)) return record;
  }
  return nullptr;
}

tRef<eBrain> eBrain::CreateByName(const char* name) {
  const eBrainRegistration* record = eBrainRegistration::Find(name);
  return record ? record->create() : tRef<eBrain>();
}

// --- Life --------------------------------------------------------------------------------------

eBrain::eBrain() = default;

eBrain::~eBrain() {
  status_ |= StatusDestroying;
  // The owner is taken from the queue before its orders are cleared. The root state goes after all
  // orders because a dropped order may still report to its state, and active_ points into the
  // root's tree, so it is nulled with it.
  queue_.SetOwner(nullptr);
  queue_.ClearFromLayer(0);
  for (eHeldOrder& held : held_) Order::StopAndRelease(held.order);
  held_.clear();
  status_ |= StatusDestroying;
  StopAndReleaseState(stateOrder_);
  root_.reset();
  active_ = nullptr;
}

// Makes a plain eBrain, so a derived class has to override this to get copies of its own class.
tRef<eResource> eBrain::New() const { return tRef<eResource>(new eBrain(), kAdoptRef); }

eResource* eBrain::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  // A source that is no brain still gets the base class copy above; the brain's own fields then
  // stay as they are.
  const auto* brain = dynamic_cast<const eBrain*>(&source);
  if (!brain) return this;
  constants_ = brain->constants_;
  rootStateName_ = brain->rootStateName_;
  modes_ = brain->modes_;
  moveControl_ = brain->moveControl_;
  return this;
}

void eBrain::SetActor(eActor* actor) {
  if (actor == actor_) return;
  actor_ = actor;
  queue_.SetOwner(actor);
  // With no actor CheckWeapons would set FireHold, so detaching the actor skips it and keeps the
  // fire mode.
  if (actor_) CheckWeapons();
}

// --- The brain's operations ------------------------------------------------------------------

void eBrain::StopOrders() {
  // StatusInStateOrder is set while UpdateInstalledStateOrder runs the state order. An order that
  // gets here from its own update is therefore left installed, and just the queue stops.
  if (!HasStatus(StatusInStateOrder) && stateOrder_) SetStateOrder(nullptr);
  queue_.Stop();
}

void eBrain::SetState(std::unique_ptr<eBrainState> state) {
  // The state order goes before the tree it may report to: a notify order
  // dropped with it tells its state, which must still be there.
  if (stateOrder_) SetStateOrder(nullptr);
  root_.reset();
  active_ = nullptr;
  root_ = std::move(state);
  active_ = root_.get();
  if (!root_) return;
  // The brain, the parent and active_ are set before the first event, since the state may choose
  // work or ask the brain for its active state while handling it.
  root_->SetBrain(this);
  root_->SetParent(nullptr);
  root_->HandleEvent({1, 0, 0});
}

void eBrain::SetStateOrder(tRef<Order::eComplexOrder> order) {
  // The old order goes last: a notify order it drops tells its state, which
  // may hand over new work at once and must find the brain as this call
  // leaves it.
  const tRef<Order::eComplexOrder> old = std::move(stateOrder_);
  // stateOrder_ is already empty here, so a StopOrders or Reset call made from within this Stop
  // does not stop the same order twice.
  if (old) old->Stop();
  installedKey_ = 0;
  if (!order) {
    status_ |= StatusQueueRuns;
    return;
  }
  stateOrder_ = std::move(order);
  // Records which request of the ticking state this order answers; wantedKey_ is 0 outside a pass,
  // so an order installed then carries no key.
  installedKey_ = wantedKey_;
  // The queue is stopped just on the change from queue to state order. Replacing one state order
  // by another leaves the bit clear and does not stop the queue again.
  if (HasStatus(StatusQueueRuns)) {
    status_ &= ~StatusQueueRuns;
    queue_.Stop();
  }
  stateOrder_->SetOwner(actor_);
}

void eBrain::CheckWeapons() {
  const eWeaponry* weaponry = actor_ ? actor_->GetWeaponry() : nullptr;
  // This can lower the fire mode to hold but does not raise it again when the actor gets a weapon
  // later.
  if (!weaponry || weaponry->GetWeapons().empty()) SetFireMode(FireHold);
  queue_.SetOwner(actor_);
}

void eBrain::ApplyIncapacity() {
  // Each call moves the lock counter by one, so call this once per change of the bit: two calls
  // with the bit set need two calls with it clear to unlock. A call with the bit clear and no lock
  // held just gives Lock's warning.
  if (HasStatus(StatusIncapacitated)) {
    if (actor_ && actor_->HasActorState(eActor::StateSelected)) actor_->Deselect();
    Lock(true);
  } else {
    Lock(false);
  }
}

void eBrain::ResetState() {
  if (root_ && Core::NamesEqualNoCase(root_->GetName().c_str(), rootStateName_.c_str())) return;
  SetState(eBrainState::CreateByName(rootStateName_));
}

void eBrain::EndSubState() {
  if (!root_) return;
  root_->EndSubState();
  // The sub-state has left, so active_ must go back to the root and not keep pointing at it.
  active_ = root_.get();
}

void eBrain::SetSquad(eSquad* squad) {
  // Null just forgets the link and tells the squad nothing. Moving to another squad first removes
  // the actor from the old one, and squad_ is written after that call so that the new squad stands
  // whatever the removal did to the field.
  if (!squad) {
    squad_ = nullptr;
    return;
  }
  if (squad_ && squad_ != squad) squad_->RemoveMember(actor_);
  squad_ = squad;
}

void eBrain::Reset(uint32_t bits) {
  if (bits & ResetQueue) {
    queue_.ClearFromLayer(0);
    if (stateOrder_) SetStateOrder(nullptr);
  }
  if (bits & ResetHeld) {
    // The list is moved to a local first, so an order whose stop adds or clears held orders does
    // not change the vector being walked.
    std::vector<eHeldOrder> held = std::move(held_);
    held_.clear();
    for (eHeldOrder& entry : held) Order::StopAndRelease(entry.order);
  }
  if (bits & ResetWaypoint) ClearWaypoint();
  if (bits & ResetSquadMovement) {
    ClearSquadMovement();
    // IsCommander is true just when squad_ is set, so the pointer needs no test of its own.
    if (IsCommander()) squad_->DropCommanderDestination();
  }
  eResource* sensor = actor_ ? actor_->GetSensor() : nullptr;
  if ((bits & ResetSensor) && sensor) SensorCalls().reset(sensor);
  if ((bits & ResetExternalTarget) && sensor) SensorCalls().releaseExternalTarget(sensor);
  if ((bits & ResetTellState) && root_) SendToChain({7, 0, 0});
  // Leaving the sub-state comes last, so the root chooses again after the orders, route and
  // targets asked for have been cleared.
  if (bits & ResetLeaveSubState) EndSubState();
}

void eBrain::PostLoad() {
  // The root state is made before the loaded state order is installed: SetState drops the current
  // state order, so the other way round the loaded one would be lost.
  if (!rootStateName_.empty()) ResetState();
  route_.iterator.Resolve();
  if (loadedStateOrder_) {
    if (eResource* chassis = actor_ ? actor_->GetChassis() : nullptr) {
      // Movement mode and type are unpacked from the mode word. The initial word 0x80C0 gives mode
      // 3 (bits 6 to 9) and type 0 (bits 2 to 5).
      ChassisCalls().setMovementMode(chassis, static_cast<int32_t>((modes_ & ModeMovementModeMask) >> ModeMovementModeShift));
      ChassisCalls().setMovementType(chassis, static_cast<int32_t>((modes_ & ModeMovementTypeMask) >> ModeMovementTypeShift));
      if (idleSpeed_ != 0.0f) ChassisCalls().setMovementSpeed(chassis, idleSpeed_);
    }
    tRef<Order::eOrder> loaded = std::move(loadedStateOrder_);
    auto* complex = dynamic_cast<Order::eComplexOrder*>(loaded.Get());
    if (complex && complex != stateOrder_.Get()) SetStateOrder(tRef<Order::eComplexOrder>(complex));
  }
  // A centre within 1e-5 of the origin on both axes counts as not set and is replaced by the
  // actor's position.
  if (std::fabs(zoneCentre_.x) < 1e-5f && std::fabs(zoneCentre_.y) < 1e-5f) SetZoneCentreHere();
}

void eBrain::UpdateStateOrder() {
  // Without a state order or held orders each costs one test here; their
  // work lies apart.
  if (stateOrder_) UpdateInstalledStateOrder();
  if (!held_.empty()) HandOverDueOrders();
  // Tested after the two steps above, so when the state order ends in this quant the queue already
  // runs in the same one.
  if ((status_ & (StatusOff | StatusQueueRuns)) != StatusQueueRuns) return;
  queue_.Update();
  // While the queue holds orders the zone centre follows the actor, so a unit that was sent
  // somewhere holds its zone there and not where it started.
  if (!queue_.IsEmpty()) SetZoneCentreHere();
}

void eBrain::UpdateInstalledStateOrder() {
  status_ |= StatusInStateOrder;
  // Held for the call: the order's update may drop it.
  const tRef<Order::eComplexOrder> running = stateOrder_;
  // The comparison with running matters: if the update itself installed another order, that new
  // order must not be dropped because the old one ended.
  if (running->Update() != Order::eOrder::Running && stateOrder_ == running) SetStateOrder(nullptr);
  if (HasStatus(StatusOff) && stateOrder_ == running) SetStateOrder(nullptr);
  status_ &= ~StatusInStateOrder;
}

void eBrain::HandOverDueOrders() {
  const int32_t now = Core::GetTime();
  while (!held_.empty()) {
    const eHeldOrder& front = held_.front();
    if (now < front.due) break;
    // A due order waits until the queue is empty unless it carries Now or Reset. The loop stops at
    // the first entry that must wait, so later entries do not overtake it.
    if (!queue_.IsEmpty() && !(front.flags & (Order::eOrderFlags::Now | Order::eOrderFlags::Reset))) break;
    // The entry is taken out of the list before it is given, because giving it can run code that
    // changes held_ and would leave a reference to the front dangling.
    eHeldOrder entry = std::move(held_.front());
    held_.erase(held_.begin());
    GiveOrder(std::move(entry.order), entry.flags);
  }
}

void eBrain::Stop(bool keep) {
  if (keep) return;
  queue_.Stop();
  // The state order is stopped but stays installed, unlike in StopOrders, and StatusQueueRuns does
  // not change.
  if (stateOrder_) stateOrder_->Stop();
}

void eBrain::AddToChecksum(eChecksum& checksum) const {
  checksum.Add(&status_, sizeof status_);
  // Level 1 adds the status word alone, level 2 also the modes, state names and state order, level
  // 3 also the queue and held orders; level 0 adds everything, like 3. The sequence of the fields
  // is part of the result.
  const int32_t level = SyncLevel();
  if (level == 0 || level >= 2) {
    const int32_t control = GetControl();
    checksum.Add(&control, sizeof control);
    const uint8_t hold = GetMoveMode() == MoveHold ? 1 : 0;
    checksum.Add(&hold, sizeof hold);
    const int32_t fire = GetFireMode();
    checksum.Add(&fire, sizeof fire);
    AddName(checksum, rootStateName_.c_str());
    if (active_) AddName(checksum, active_->GetName().c_str());
    if (stateOrder_) stateOrder_->AddToChecksum(checksum);
  }
  if (level == 0 || level >= 3) {
    queue_.AddToChecksum(checksum);
    for (const eHeldOrder& held : held_) held.order->AddToChecksum(checksum);
  }
}

void eBrain::SetWaypoint(const Helper::eRemapableId& name, bool skipMove) {
  // 0x107 clears the queue, the held orders and the old waypoint and tells the states. With a root
  // state the events therefore arrive as {6, 0, 0}, {7, 0, 0} and, once the new route has started,
  // {6, 0, 1}.
  Reset(0x107);
  route_.Start(name, actor_, skipMove);
  if (root_) SendToChain({6, 0, 1});
}

void eBrain::ClearWaypoint() {
  route_.Clear();
  if (root_) SendToChain({6, 0, 0});
}

// --- Modes --------------------------------------------------------------------------------------

void eBrain::SetControl(int32_t control) {
  modes_ = (modes_ & ~ModeControlMask) | (static_cast<uint32_t>(control) & ModeControlMask);
}

void eBrain::SetFireMode(int32_t mode) {
  // The value is shifted into bits 10 and 11 and then masked, so mode 2 becomes 0x800 and bits
  // above the field cannot spill into the move mode.
  modes_ = (modes_ & ~ModeFireMask) | ((static_cast<uint32_t>(mode) << ModeFireShift) & ModeFireMask);
}

void eBrain::SetMoveMode(int32_t mode) {
  if (mode == GetMoveMode()) return;
  modes_ = (modes_ & ~ModeMoveMask) | ((static_cast<uint32_t>(mode) << ModeMoveShift) & ModeMoveMask);
  if (mode == MoveZone) SetZoneCentreHere();
  EndSubState();
}

void eBrain::SetMoveSpeed(int32_t speed) {
  const bool slow = speed == SpeedSlow;
  if (slow != ((modes_ & ModeSlow) != 0)) modes_ = slow ? (modes_ | ModeSlow) : (modes_ & ~ModeSlow);
}

void eBrain::SetHolding(bool on) {
  // Just switching on is refused under user control; switching off works under every control.
  if (on && GetControl() == ControlUser) return;
  SetStatus(StatusHolding, on);
}

bool eBrain::IsOutsideZone() const {
  if (GetMoveMode() != MoveZone || !actor_) return false;
  Vec3 at;
  actor_->GetPosition(at);
  const float dx = at.x - zoneCentre_.x;
  const float dy = at.y - zoneCentre_.y;
  // Squares are compared to save the root, and height is ignored. With the initial radius 140, an
  // actor 100 off on both axes gives 20000 against 19600 and is outside; one exactly on the edge
  // is inside.
  return dx * dx + dy * dy > zoneRadius_ * zoneRadius_;
}

void eBrain::SetZoneCentreHere() {
  if (!actor_) return;
  Vec3 at;
  actor_->GetPosition(at);
  zoneCentre_ = Vec2(at.x, at.y);
}

bool eBrain::MayFire() const {
  const int32_t fire = GetFireMode();
  if (fire == FireOpen) return true;
  const eResource* sensor = actor_ ? actor_->GetSensor() : nullptr;
  // An external target permits fire in every fire mode, even on hold.
  if (sensor && SensorCalls().hasExternalTarget(sensor)) return true;
  return fire == FireReturn && HasStatus(StatusUnderFire);
}

bool eBrain::IsSelectedUnderUser() const {
  return GetControl() == ControlUser && actor_ && actor_->HasActorState(eActor::StateSelected);
}

bool eBrain::IsCommanderSelectedUnderUser() const {
  const eActor* commander = GetCommander();
  return GetControl() == ControlUser && commander && commander->HasActorState(eActor::StateSelected);
}

void eBrain::Lock(bool up) {
  const uint32_t count = GetLockCount();
  if ((up && count >= kMaxLocks) || (!up && count == 0)) {
    Error::Warning("eActorBrain", __LINE__, "brain lock counter out of range");
    return;
  }
  const uint32_t next = up ? count + 1 : count - 1;
  // The counter sits in the lowest six bits, so next needs no shift; the bounds test above keeps
  // it from running into StatusMoveTask.
  status_ = (status_ & ~StatusLockMask) | next;
  if ((count == 0) != (next == 0)) OnLockChanged();
}

void eBrain::OnLockChanged() {
  // Reached on the changes 0 to 1 and 1 to 0. The first lock gives the actor to the queue; the
  // last unlock changes nothing here.
  if (GetLockCount() != 0) status_ |= StatusQueueRuns;
}

void eBrain::DropStateOrder() {
  if (stateOrder_) SetStateOrder(nullptr);
  // Asks for a brain pass at once, so the states react without waiting for the next thinking time.
  status_ |= StatusUpdateRequested;
}

void eBrain::SetMoveControl(const eMoveControl& control) {
  moveControl_ = control;
  NotifyMoveControl();
}

void eBrain::EnableMoveControl(bool on) {
  moveControl_.mode = on ? MoveControlEnable : MoveControlDisable;
  // The conditions for enabling again are cleared too, so a unit disabled here is not woken by
  // ones set earlier.
  moveControl_.enableOn = 0;
  NotifyMoveControl();
}

void eBrain::NotifyMoveControl() {
  if (root_) SendToChain({8, 0, moveControl_.mode == MoveControlEnable ? 1 : 0});
}

// root_ is used without a test, so a caller must check it first, as the callers here do.
void eBrain::SendToChain(const eBrainEvent& event) { root_->Broadcast(event); }

// --- Constants and the log ---------------------------------------------------------------------------

float eBrain::GetConst(const eTag& name, float fallback) const {
  const auto found = constants_.find(name);
  if (found != constants_.end()) return found->second;
  // The fallback is compared with the exact value 1e38, so that number cannot serve as a real
  // default.
  if (fallback != kNoDefault) return fallback;
  Error::WarningFmt("eActorBrain", 133, eFormat("constant '%1%' not declared in brain") << name.GetText());
  return 0.0f;
}

int32_t eBrain::GetConstTime(const eTag& name, float seconds) const {
  // 2.5 seconds become 2500, and fractions of a millisecond are cut off. A negative default makes
  // a missing constant give the warning and 0.
  return static_cast<int32_t>(GetConst(name, seconds < 0.0f ? kNoDefault : seconds) * 1000.0f);
}

// One metre is 20 world units, so 7 metres give 140; the default is in metres as well.
float eBrain::GetConstDistance(const eTag& name, float metres) const { return GetConst(name, metres) * 20.0f; }

bool eBrain::IsLogging() { return dbg_ai.GetInt() != 0; }

void eBrain::LogEvent(const std::string& text) {
  if (!IsLogging()) return;
  if (events_.size() >= kMaxLogEvents) events_.pop_front();
  events_.push_back({Core::GetTime(), text});
}

// --- Perception ------------------------------------------------------------------------------------

void eBrain::OnSeenByEnemy(const eActor* enemy) {
  const eResource* sensor = actor_ ? actor_->GetSensor() : nullptr;
  if (sensor && SensorCalls().hasVisibleRecordOf(sensor, enemy)) seenByEnemy_ = Core::GetTime();
}

const eMemoryRecord* eBrain::FindEnemyNearSquadTarget() const {
  Vec3 target;
  if (!squad_ || !squad_->GetSharedTarget(target)) return nullptr;
  const eResource* sensor = actor_ ? actor_->GetSensor() : nullptr;
  if (!sensor) return nullptr;
  const eMemoryRecord* nearest = nullptr;
  // The squared limit of 10 m. As the comparison is strict, a record at exactly that distance is
  // not taken, and of two equally near the first stays.
  float best = 200.0f * 200.0f;
  for (const eMemoryRecord& record : SensorCalls().memory(sensor, 1)) {
    if (!(record.status & 0x10000000u) || (record.relation & 0x10u)) continue;
    const float dx = record.point.x - target.x;
    const float dy = record.point.y - target.y;
    const float dz = record.point.z - target.z;
    const float distance = dx * dx + dy * dy + dz * dz;
    if (distance < best) {
      best = distance;
      nearest = &record;
    }
  }
  return nearest;
}

// --- Orders -------------------------------------------------------------------------------------

void eBrain::AddOrder(tRef<Order::eOrder> order, const Order::eOrderFlags& flags) {
  // 0x487 clears the queue, held orders, waypoint, external target and squad movement. As held_ is
  // then empty, a reset order without delay goes straight to GiveOrder.
  if (flags.Has(Order::eOrderFlags::Reset)) Reset(0x487);
  if (flags.delay < 1 && held_.empty()) {
    GiveOrder(std::move(order), flags.flags);
    return;
  }
  // Orders keep the sequence they were added in. If one added at 10000 with delay 2000 is waiting,
  // one added at 10500 with no delay gets due time 10500 but is not given before 12000.
  held_.push_back({Core::GetTime() + flags.delay, flags.flags, std::move(order)});
}

void eBrain::GiveOrder(tRef<Order::eOrder> order, uint32_t flags) {
  if (!order) return;
  // 0x485 is the mask of AddOrder without the held orders: those still waiting behind this one
  // must survive when it is handed over.
  if (flags & Order::eOrderFlags::Reset) Reset(0x485);
  // Queue is tested first, so an order with both bits is appended and not put in front.
  if (flags & Order::eOrderFlags::Queue) {
    queue_.Push(std::move(order), 0);
  } else if (flags & Order::eOrderFlags::Now) {
    queue_.Push(std::move(order), static_cast<uint32_t>(queue_.Count()));
  } else {
    Order::StopAndRelease(order);
  }
}

Order::eOrder* eBrain::GetActiveOrder() {
  if (!HasStatus(StatusQueueRuns)) return stateOrder_.Get();
  // The queue is a member of the brain, so this pointer is valid no longer than the brain.
  return queue_.IsEmpty() ? nullptr : &queue_;
}

// --- Squad --------------------------------------------------------------------------------------

bool eBrain::IsCommander() const { return squad_ && squad_->GetCommander() == actor_; }

bool eBrain::HasCommander() const {
  const eActor* commander = GetCommander();
  return commander && commander != actor_;
}

eActor* eBrain::GetCommander() const { return squad_ ? squad_->GetCommander() : nullptr; }

void eBrain::MoveInFormation(const Vec2& point) {
  DropStateOrder();
  // This must come before the bits are set, since it clears StatusMoveTask itself; SpreadTo has
  // the same order for StatusSpread.
  ClearSquadMovement();
  SetHolding(false);
  status_ |= StatusMoveTask | StatusMoveTaskRequest;
  movePoint_ = point;
}

void eBrain::SpreadTo(const Vec2& point) {
  DropStateOrder();
  ClearSquadMovement();
  status_ |= StatusSpread | StatusSpreadRequest;
  movePoint_ = point;
}

void eBrain::ClearSquadMovement() {
  status_ &= ~(StatusMoveTask | StatusSquadMovement | StatusSpread | StatusReturnToSlot | StatusHolding);
}

void eBrain::ReturnToSlot(bool on) {
  if (!on) {
    status_ &= ~StatusReturnToSlot;
  } else if (HasStatus(StatusKeepsFormation)) {
    status_ |= StatusReturnToSlot | StatusReturnRequest;
  }
}

bool eBrain::IsInSlot() const {
  // An actor without a commander other than itself has no slot to return to and counts as in
  // place. Past this test squad_ is known to be set.
  if (!HasCommander() || !actor_) return true;
  const eActor* commander = GetCommander();
  Vec3 at;
  actor_->GetPosition(at);
  const auto within = [&at](const Vec3& point, float radius) {
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    return dx * dx + dy * dy < radius * radius;
  };
  const float radius = squad_->GetRadius();
  const eResource* chassis = commander->GetChassis();
  const uint32_t motion = chassis ? ChassisCalls().motionWord(chassis) : 0;
  if (!(motion & 0x10u)) {
    // The anchor: 4 m ahead of the commander.
    const Mat34& world = commander->GetWorldMatrix();
    const Vec3 anchor(world.T.x + world.R0.x * 80.0f, world.T.y + world.R0.y * 80.0f, world.T.z);
    return within(anchor, radius);
  }
  const eResource* cover = actor_->GetCover();
  // With bit 0x10 in the commander's motion word and no cover spot, the actor must be within 20
  // units (1 m) of its slot point. With a spot, the end of the commander's path and the squad's
  // radius are used.
  if (!cover || !CoverCalls().hasSpot(cover)) return within(Vec3(slotPoint_.x, slotPoint_.y, 0.0f), 20.0f);
  // chassis cannot be null here, because without one motion is 0 and the branch above has
  // returned.
  return within(ChassisCalls().pathEnd(chassis), radius);
}

void eBrain::CheckReturnToSlot() {
  if (HasStatus(StatusReturnToSlot) && IsInSlot()) ReturnToSlot(false);
}

bool eBrain::HasWaypoint() const {
  // The actor's own route is asked first; the squad's route counts when that has no waypoint.
  if (route_.HasWaypoint()) return true;
  const Helper::eWaypointIterator* squadRoute = squad_ ? squad_->GetRoute() : nullptr;
  return squadRoute && squadRoute->GetCurrent();
}

bool eBrain::IsWaypointStopped() const {
  if (route_.IsWaypointStopped()) return true;
  const Helper::eWaypointIterator* squadRoute = squad_ ? squad_->GetRoute() : nullptr;
  return squadRoute && squadRoute->IsSuspended();
}

}  // namespace Actor
