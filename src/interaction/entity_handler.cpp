/*
 * Keeps what one entity needs for its interaction rules between events: delayed effects and action
 * calls, bone watches, extender hooks, tagged flags and linked sounds. Update, run once per quant,
 * fires what is due and then compares each watched bone with its last known state to run the begin
 * and end columns. Handlers run from here can call back and change the same lists, so the loops
 * work on swapped-out copies or by index. UpdateNeeds follows changes to the delayed work and the
 * watches and tells the entity whether it must go on being updated. All living handlers form a
 * linked list, through which ForgetRulesOfAll drops everything that refers to the loaded rules.
 */
#include "interaction/entity_handler.h"

#include <utility>

#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "device/sound/sound_front_end.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_info.h"

namespace Interaction {

namespace {

// Returns the head by reference, so that the constructor and destructor can replace it. As a
// function-local static it is ready at its first use.
eEntityHandler*& LiveHandlers() {
  static eEntityHandler* head = nullptr;
  return head;
}

// Now plus the delay, on the 32-bit circle of game time.
int32_t DueAfter(float seconds) {
  // Added as unsigned numbers, where wrapping is defined; signed overflow would not be. At time
  // 2147483000 a delay of 1500 ms gives the due time -2147482796.
  return static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) +
                              static_cast<uint32_t>(Core::SecondsToMs(seconds)));
}

// Whether the due time has come. The difference is compared, as deadlines
// are, so that a due time just before now (a saved delay that was overdue)
// counts as reached.
bool IsDue(const std::optional<int32_t>& due) {
  // With that due time and the clock still at 2147483000, the difference is -1500, so it is not
  // yet due, although a plain comparison would say it was. This holds for delays below 2^31 ms,
  // about 24.8 days. An empty due time is never reached.
  return due && static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(*due)) >= 0;
}

const eTag& ForwardTag() {
  static const eTag tag("forward");
  return tag;
}

const eTag& ReverseTag() {
  static const eTag tag("reverse");
  return tag;
}

}  // namespace

int GetFlagIndex(const eTag& name) { return eTaggedFlags::FindOrAdd(name); }

// Links itself in at the head of the live list. RefreshBones runs no end handlers here, as there
// are no watches yet, and the entity is not notified, because it does not have the pointer to this
// handler until construction is over.
eEntityHandler::eEntityHandler(eGameEntity* entity) : entity_(entity) {
  eEntityHandler*& head = LiveHandlers();
  next_ = head;
  if (head) head->previous_ = this;
  head = this;
  RefreshBones();
  UpdateNeeds(false);
}

// No previous handler means this one is the head, so the head itself has to move on.
eEntityHandler::~eEntityHandler() {
  if (previous_) {
    previous_->next_ = next_;
  } else {
    LiveHandlers() = next_;
  }
  if (next_) next_->previous_ = previous_;
}

const eEntityInfo* eEntityHandler::Table() const {
  const eGameEntity::eGeneric* generic = entity_ ? entity_->GetGeneric() : nullptr;
  return generic ? generic->interactionType : nullptr;
}

// Works out whether the handler needs its Update. The entity is told only when the answer changes
// and the caller asks for it. Call it after every change to the calls, effects or watches.
void eEntityHandler::UpdateNeeds(bool notify) {
  bool needs = !calls_.empty() || !effects_.empty() || bonesMoving_;
  // Pending work or a moving bone is enough by itself. Bones at rest count only if they could
  // start moving, which for an actor means that it is operatable; for other entities, having
  // watches suffices.
  if (!needs && !watches_.empty()) {
    // An actor moves its bones only while it can be operated.
    needs = !entity_ || !(entity_->GetKind() & eEntity::KindActor) || Entity::ActorCalls().isOperatable(entity_);
  }
  if (needs == needsUpdate_) return;
  needsUpdate_ = needs;
  if (notify && entity_) entity_->UpdateQuantable();
}

// --- Per quant ---------------------------------------------------------------------------------

void eEntityHandler::Update() {
  // The list is swapped out because a raised effect may add new ones while the loop runs. Those
  // land in the fresh effects_ and wait for the next Update, even with a delay of zero, so an
  // effect that raises itself cannot loop here forever.
  std::vector<eDelayedEffect> effects;
  effects.swap(effects_);
  for (eDelayedEffect& effect : effects) {
    if (IsDue(effect.due)) {
      eInfo info(entity_);
      info.Raise(effect.name);
    } else {
      effects_.push_back(std::move(effect));
    }
  }

  std::vector<eDelayedCall> calls;
  // The running call no longer stands in calls_. An action that schedules itself again therefore
  // gets a new entry, and the context it is using is not replaced under it.
  calls.swap(calls_);
  for (eDelayedCall& call : calls) {
    if (!IsDue(call.due)) {
      calls_.push_back(std::move(call));
      continue;
    }
    if (call.kept) {
      // A kept context is unfrozen and given this handler's entity before the action sees it.
      // Calls without one get a fresh context holding only the entity.
      call.kept->Freeze(false);
      call.kept->SetEntity(entity_);
      call.action->ExecuteDelayed(*call.kept);
      call.kept.reset();
    } else {
      eInfo info(entity_);
      call.action->ExecuteDelayed(info);
    }
  }

  bonesMoving_ = false;
  for (size_t i = 0; i < watches_.size(); ++i) {
    eBoneWatch& watch = watches_[i];
    // A bone counts as moving while at least 1 remains of its time. Columns run only when this
    // differs from the last quant, so a long movement gives one begin and one end.
    const bool moving = watch.bone->GetRemainingTime() >= 1;
    if (moving != watch.moving) {
      eInfo info(entity_);
      // Only the start of a movement carries a direction: a value of 30 heading for 10 is
      // "forward", 10 heading for 30 is "reverse".
      if (moving) info.SetName(watch.bone->GetValue() > watch.bone->GetSolution() ? ForwardTag() : ReverseTag());
      // The new state is stored and the column copied before the handler runs, as the run may
      // rebuild watches_ and leave the reference dangling. RefreshBones also relies on the state
      // to see that a begun movement still needs its end.
      watch.moving = moving;
      const uint8_t column = moving ? watch.begin : watch.end;
      info.RunIfValid(column);
      // The handlers may have rebuilt the watches.
      if (i >= watches_.size()) break;
    }
    if (moving) bonesMoving_ = true;
  }
  UpdateNeeds(true);
}

// --- Delayed work --------------------------------------------------------------------------------

void eEntityHandler::AddCall(eAction* action, std::unique_ptr<eInfo> kept, float delay, const eTag& name) {
  // Each action has at most one pending call per entity. Scheduling it again replaces the context
  // and restarts the delay: a 2 second delay started at 0 s and again at 1 s runs once, at 3 s.
  // The first call's name stays.
  eDelayedCall* pending = nullptr;
  for (eDelayedCall& call : calls_) {
    if (call.action == action) {
      pending = &call;
      break;
    }
  }
  if (pending) {
    pending->kept = std::move(kept);
    pending->due = DueAfter(delay);
  } else {
    calls_.push_back({DueAfter(delay), action, std::move(kept), name});
  }
  UpdateNeeds(true);
}

void eEntityHandler::AddEffect(const eTag& name, float delay) {
  // Effects are unique by name in the same way, so raising one again while it waits postpones it.
  eDelayedEffect* pending = nullptr;
  for (eDelayedEffect& effect : effects_) {
    if (effect.name == name) {
      pending = &effect;
      break;
    }
  }
  if (pending) {
    pending->due = DueAfter(delay);
  } else {
    effects_.push_back({DueAfter(delay), name});
  }
  UpdateNeeds(true);
}

void eEntityHandler::KillDelay(const eTag& name) {
  bool removed = false;
  for (auto it = effects_.begin(); it != effects_.end(); ++it) {
    if (it->name == name) {
      effects_.erase(it);
      removed = true;
      break;
    }
  }
  // Calls are told apart by action, so several can share a name; the first match is removed.
  // Leaving the loop right after erase matters, because the iterator is no longer valid.
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    if (it->name == name) {
      calls_.erase(it);
      removed = true;
      break;
    }
  }
  if (removed) UpdateNeeds(true);
}

// --- Extenders -----------------------------------------------------------------------------------

void eEntityHandler::AddExtenderHook(int column, int extender) {
  // Both numbers are stored in one byte, and a larger one would wrap, 256 becoming 0. The highest
  // column accepted is 254, the highest extender 255.
  if (column < 0 || column >= 255 || extender < 0 || extender > 255) return;
  hooks_.push_back({static_cast<uint8_t>(column), static_cast<uint8_t>(extender)});
}

void eEntityHandler::NotifyExtenders(int column, const eInfo& info) {
  // An extender may hook more columns while it hears this one.
  for (size_t i = 0; i < hooks_.size(); ++i) {
    // The size is read again on each pass, so a hook added for this same column during the loop is
    // still called in it.
    if (hooks_[i].column == column && entity_) entity_->RunExtenderBinding(hooks_[i].extender, column, info);
  }
}

// --- Flags ---------------------------------------------------------------------------------------

void eEntityHandler::SetFlag(int index, bool on) {
  // An index outside the flag set is dropped silently.
  if (index >= 0 && index < eTaggedFlags::kMaxFlags) flags_.Set(index, on);
}

void eEntityHandler::GetState(uint8_t* state16) const {
  const uint8_t* bytes = flags_.Bytes();
  for (int i = 0; i < eTaggedFlags::kMaxFlags / 8; ++i) state16[i] = bytes[i];
}

// --- Sounds --------------------------------------------------------------------------------------

void eEntityHandler::LinkSound(const eTag& name, const std::string& file) { sounds_.push_back({name, -1, file}); }

// The pointer leads into sounds_ and is valid only until the list changes, for example by
// LinkSound.
eEntityHandler::eLinkedSound* eEntityHandler::FindLinkedSound(const eTag& name) {
  for (eLinkedSound& sound : sounds_) {
    if (sound.name == name) return &sound;
  }
  return nullptr;
}

void eEntityHandler::UpdateSoundPositions() {
  if (!entity_) return;
  for (const eLinkedSound& sound : sounds_) {
    // A handle of -1, the value LinkSound starts with, marks a sound that has nothing to move.
    if (sound.handle != -1) Device::Sound::SetPosition(sound.handle, entity_->GetPosition());
  }
}

// --- Bones ---------------------------------------------------------------------------------------

void eEntityHandler::RefreshBones() {
  // The old watches are moved out first, because the end handlers run below may call back into
  // this handler.
  const std::vector<eBoneWatch> ending = std::exchange(watches_, {});
  bonesMoving_ = false;
  for (const eBoneWatch& watch : ending) {
    // Only a bone whose begin was noticed gets its end, which keeps the two paired.
    if (!watch.moving) continue;
    eInfo info(entity_);
    info.RunIfValid(watch.end);
  }
  // Drops watches that an end handler may have built meanwhile; otherwise the loop below would add
  // them a second time.
  watches_.clear();
  const eEntityInfo* table = Table();
  eSkeleton* skeleton = entity_ ? entity_->GetSkeleton() : nullptr;
  if (!table || !skeleton) return;
  for (const eEntityInfo::eIKEntry& entry : table->GetIKEntries()) {
    // Entries whose bone is missing or is not a revolute bone are skipped. New watches start as
    // not moving, so a bone already in motion runs its begin column at the next Update.
    if (auto* bone = dynamic_cast<eRevoluteBone*>(skeleton->FindBone(entry.bone))) {
      watches_.push_back({bone, entry.begin, entry.end, false});
    }
  }
}

// --- Life ----------------------------------------------------------------------------------------

void eEntityHandler::Reset() {
  // Comes first because the end handlers it runs may schedule new work, which the following lines
  // then discard. Flags, hooks and sounds survive a reset.
  RefreshBones();
  calls_.clear();
  effects_.clear();
  UpdateNeeds(false);
}

// Unlike Reset, this runs no end handlers, and it also stops the linked sounds and drops the hooks
// and the actions' stored data.
void eEntityHandler::Clear() {
  for (const eLinkedSound& sound : sounds_) Device::Sound::Stop(sound.handle);
  sounds_.clear();
  watches_.clear();
  bonesMoving_ = false;
  effects_.clear();
  calls_.clear();
  hooks_.clear();
  DataStorage::eServer::Clear();
  UpdateNeeds(false);
}

void eEntityHandler::Notify(int32_t notice, int32_t) {
  switch (notice) {
    case Entity::eInteractionCalls::NoticeMove:
      UpdateSoundPositions();
      break;
    case Entity::eInteractionCalls::NoticeRefresh:
      RefreshBones();
      UpdateNeeds(true);
      break;
    case Entity::eInteractionCalls::NoticeShutdown:
      Clear();
      break;
    default:
      break;
  }
}

void eEntityHandler::ForgetRules() {
  // The watches name columns of tables about to go: they end without
  // running, and Reset builds them again from the new tables.
  watches_.clear();
  bonesMoving_ = false;
  // The calls hold plain pointers to actions owned by the rules, so none may remain once those are
  // deleted.
  calls_.clear();
  effects_.clear();
  // Action data is keyed by the actions' addresses, which new actions may
  // take.
  DataStorage::eServer::Clear();
  UpdateNeeds(false);
}

void eEntityHandler::ForgetRulesOfAll() {
  for (eEntityHandler* handler = LiveHandlers(); handler; handler = handler->next_) handler->ForgetRules();
}

}  // namespace Interaction
