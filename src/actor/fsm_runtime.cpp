// The state machine at run time: requests and their ownership, reaching,
// planning and the path search, the walk with its handler calls and locks,
// switch jumps and subsets.
//
// A request goes inactive -> active (unreached) -> reached, and back to
// inactive when it is released or deactivated; planning may take the
// reached flag from a held request whose states a new path leaves, which
// stays active and is reached again later. Reaching happens only where the
// machine stands entered (phase 2): at rest, and on the way at every
// intermediate state for the requests that are not held (kinds 0 and 1).
#include <algorithm>
#include <string>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "core/tags.h"
#include "entity/entity.h"

namespace Actor {

namespace {

using Fsm::eNames;
using Fsm::eRequest;
using Fsm::eState;

constexpr const char* kRunSource = "eActorFSM";

void RemoveName(eNames& names, const eTag& name) {
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

const eNames& NoNames() {
  static const eNames none;
  return none;
}

}  // namespace

namespace Fsm {

eTag NewPrivateOwner() {
  static int32_t next = 0;
  return eTag("#owner" + std::to_string(++next));
}

}  // namespace Fsm

eFsm::eFsm() : ownerText_(Fsm::kOwnerNone) {}

eFsm::~eFsm() = default;

// --- Attaching ------------------------------------------------------------------------------

void eFsm::Attach(eActor* actor) {
  owner_ = actor;
  AttachHandler();
  if (states_.empty()) return;
  MakeCurrent(start_ >= 0 ? start_ : 0);
}

void eFsm::SetHandler(std::unique_ptr<Fsm::eHandler> handler) {
  if (handler.get() != handler_.get()) handler_ = std::move(handler);
  AttachHandler();
}

void eFsm::AttachHandler() {
  if (!handler_ || !owner_ || handler_->owner_ == owner_) return;
  handler_->owner_ = owner_;
  handler_->Attach();
}

void eFsm::HandleEvent(const eEntityEvent& event) { GetHandler()->HandleEvent(event); }

// --- Observers -------------------------------------------------------------------------------

bool eFsm::IsBusy() const {
  if (inTransition_) return true;
  for (const eRequest& request : requests_) {
    if (request.active) return true;
  }
  return false;
}

const Fsm::eState* eFsm::GetCurrentState() const {
  return current_ >= 0 ? &states_[static_cast<size_t>(current_)] : nullptr;
}

const Fsm::eNames& eFsm::GetCurrentStateTags() const {
  return current_ >= 0 ? states_[static_cast<size_t>(current_)].Tags() : NoNames();
}

int32_t eFsm::FindState(const eTag& name) const {
  for (const eState& state : states_) {
    if (state.name == name) return state.index;
  }
  return -1;
}

const Fsm::eRequest* eFsm::FindRequest(const eTag& name) const {
  for (const eRequest& request : requests_) {
    if (request.name == name) return &request;
  }
  return nullptr;
}

Fsm::eRequest* eFsm::FindRequestRecord(const eTag& name) {
  for (eRequest& request : requests_) {
    if (request.name == name) return &request;
  }
  return nullptr;
}

bool eFsm::Carries(int32_t state, const eTag& name) const {
  return state >= 0 && Fsm::Holds(states_[static_cast<size_t>(state)].Tags(), name);
}

int32_t eFsm::RequestStatus(const eTag& name) const {
  const eRequest* request = name.IsEmpty() ? nullptr : FindRequest(name);
  if (!request) return StatusUndefined;
  if (!request->active) return StatusInactive;
  return request->reached ? StatusReached : StatusActive;
}

int32_t eFsm::FindStateWithTags(const eTags& tags) const {
  const eNames wanted(tags.begin(), tags.end());
  for (auto state = states_.rbegin(); state != states_.rend(); ++state) {
    if (Fsm::HoldsAll(state->Tags(), wanted)) return state->index;
  }
  return -1;
}

const eTag& eFsm::StateNameAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= states_.size()) return eTag::Empty();
  return states_[static_cast<size_t>(index)].name;
}

void eFsm::AddToChecksum(eChecksum& checksum) const {
  if (!loaded_) return;
  const auto value = static_cast<uint32_t>(current_);
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  checksum.Add(bytes, sizeof bytes);
}

// --- Requests -----------------------------------------------------------------------------------

Fsm::eRequest* eFsm::RequestOf(const eTag& name) {
  if (name.IsEmpty()) return &emptyRequest_;
  eRequest* request = FindRequestRecord(name);
  if (!request) Error::Raise(kRunSource, __LINE__, eFormat("unknown request - %1%") << name.GetText());
  return request;
}

bool eFsm::IsOwnersTurn(const Fsm::eRequest& request) const { return request.EffectiveOwner() == ownerText_; }

bool eFsm::Request(int32_t kind, const eTag& name, int32_t ownerMode, const eTag& ownerText) {
  if (!loaded_) return true;
  eRequest& request = *RequestOf(name);
  if (&request == &emptyRequest_) {
    request.active = 1;
    request.reached = 1;
    request.eventId = 0;
  }
  if (!request.active) {
    request.ownerText = ownerText;
    request.ownerMode = ownerMode;
    Activate(request, kind, kind == KindTimed || kind == KindHeld);
  }
  switch (kind) {
    case KindRepeated:
      request.counter = 1;
      if (!request.reached) return false;
      ReleaseRecord(request);
      return true;
    case KindTimed:
      request.counter = 0;
      return request.reached != 0;
    case KindHeld:
      return request.reached != 0;
    default:
      // Before Attach nothing is reached; the empty name always is.
      return current_ >= 0 || &request == &emptyRequest_;
  }
}

void eFsm::RequestWithEvent(const eTag& name, int32_t eventId) {
  if (!loaded_) return;
  eRequest& request = *RequestOf(name);
  SendEvent(request);
  request.eventId = eventId;
  // The empty name is fulfilled at once, so its one-shot request ends at
  // once.
  if (&request == &emptyRequest_) {
    SendEvent(request);
    return;
  }
  if (!request.active) Activate(request, KindOneShot, false);
}

void eFsm::ReleaseRequest(const eTag& name) {
  if (name.IsEmpty()) return;
  if (eRequest* request = FindRequestRecord(name)) ReleaseRecord(*request);
}

void eFsm::ReleaseAll() {
  for (eRequest& request : requests_) Deactivate(request);
  ownerText_ = Fsm::kOwnerNone;
}

void eFsm::CancelRequests(const eTag& ownerText) {
  for (eRequest& request : requests_) {
    if (request.active && request.ownerText == ownerText) Deactivate(request);
  }
  if (ownerText_ == ownerText) ownerText_ = Fsm::kOwnerNone;
}

void eFsm::Activate(Fsm::eRequest& request, int32_t kind, bool persistent) {
  bool jumped = false;
  if (current_ >= 0) {
    if (request.interrupt) {
      bool outranked = false;
      for (const eRequest& other : requests_) {
        if (&other != &request && other.active && other.interrupt && other.priority >= request.priority) {
          outranked = true;
          break;
        }
      }
      if (!outranked) {
        ownerText_ = request.ownerText;
        if (FindPath(current_, request.name, found_) && !found_.empty()) StartPath();
      }
    }
    if (request.switchIndex >= 0) jumped = SwitchJump(request.switchIndex, request.switchDirection);
  }
  request.kind = kind;
  request.persistent = persistent ? 1 : 0;
  request.active = 1;
  request.reached = 0;
  if (jumped) MarkReached(request);
  Plan();
}

bool eFsm::SwitchJump(int32_t switchIndex, uint8_t direction) {
  if (switchIndex < 0 || static_cast<size_t>(switchIndex) >= switches_.size()) return false;
  const Fsm::eSwitch& jump = switches_[static_cast<size_t>(switchIndex)];
  const int32_t to = jump.Map(current_, direction);
  if (to < 0) return false;
  // All or nothing: every planned state must have its image.
  for (const int32_t state : path_) {
    if (jump.Map(state, direction) < 0) return false;
  }
  for (int32_t& state : path_) state = jump.Map(state, direction);
  carriedLocks_ = locks_;
  LeaveAtOnce();
  MakeCurrent(to);
  enteredBySwitch_ = true;
  for (eRequest& other : requests_) {
    if (other.active && other.reached && !Carries(current_, other.name)) ReleaseRecord(other);
  }
  return true;
}

void eFsm::MarkReached(Fsm::eRequest& request) {
  request.reached = 1;
  if (request.kind == KindOneShot) ReleaseRecord(request);
}

void eFsm::SendEvent(Fsm::eRequest& request) {
  const int32_t id = request.eventId;
  request.eventId = 0;
  if (id <= 0 || !owner_) return;
  eEntityEvent event;
  event.kind = eEntity::EventAnimation;
  event.first = id;
  owner_->HandleEvent(event);
}

void eFsm::Deactivate(Fsm::eRequest& request) {
  if (request.reached && !(request.ownerText == Fsm::kOwnerNone)) {
    ownerText_ = request.ownerMode == 1 ? Fsm::kOwnerNone : request.ownerText;
  }
  request.active = 0;
  request.reached = 0;
  SendEvent(request);
}

void eFsm::ReleaseRecord(Fsm::eRequest& request) {
  const bool wasReached = request.reached != 0;
  Deactivate(request);
  if (wasReached) {
    // An empty exit would be fulfilled at once: it is not asked for.
    if (request.kind == KindTimed && !request.exit.IsEmpty() && Carries(current_, request.name) &&
        !Carries(current_, request.exit)) {
      (void)Request(KindOneShot, request.exit, 2, Fsm::kOwnerNone);
    }
    Plan();
    return;
  }
  // A timed request given up on the way turns the rest of the way through
  // its exit's switch.
  if (request.kind != KindTimed || request.exit.IsEmpty() || path_.empty() || !Carries(path_.front(), request.name)) {
    return;
  }
  const eRequest* exit = FindRequest(request.exit);
  if (!exit || exit->switchIndex < 0 || static_cast<size_t>(exit->switchIndex) >= switches_.size()) return;
  const Fsm::eSwitch& jump = switches_[static_cast<size_t>(exit->switchIndex)];
  for (int32_t& state : path_) {
    const int32_t image = jump.Map(state, exit->switchDirection);
    if (image >= 0) state = image;
  }
}

// --- Reaching and planning ----------------------------------------------------------------------

void eFsm::Reach() {
  if (current_ < 0) return;
  for (eRequest& request : requests_) {
    if (phase_ != PhaseEntered) return;
    if (!request.active || request.reached || !Carries(current_, request.name)) continue;
    // A held request is reached only where the machine comes to rest.
    if (request.persistent && inTransition_) continue;
    if (IsOwnersTurn(request) || ownerText_ == request.ownerText) {
      ownerText_ = request.ownerText;
      MarkReached(request);
    }
  }
}

void eFsm::Plan() {
  Reach();
  if (inTransition_ || current_ < 0) return;
  candidates_.clear();
  for (const eRequest& request : requests_) {
    if (request.active && !request.reached && IsOwnersTurn(request)) {
      candidates_.push_back(static_cast<int32_t>(&request - requests_.data()));
    }
  }
  // Higher priorities first; equal ones in the order of their blocks. The
  // candidates are few, and sorting them in place allocates nothing.
  for (size_t i = 1; i < candidates_.size(); ++i) {
    const int32_t moving = candidates_[i];
    const int32_t priority = requests_[static_cast<size_t>(moving)].priority;
    size_t at = i;
    for (; at > 0 && requests_[static_cast<size_t>(candidates_[at - 1])].priority < priority; --at) {
      candidates_[at] = candidates_[at - 1];
    }
    candidates_[at] = moving;
  }
  for (const int32_t index : candidates_) {
    eRequest& candidate = requests_[static_cast<size_t>(index)];
    if (!FindPath(current_, candidate.name, found_)) continue;
    // The held requests the path would leave: one of the candidate's
    // priority or higher keeps the machine where it is.
    auto leaves = [this](const eRequest& held) {
      for (const int32_t state : found_) {
        if (!Carries(state, held.name)) return true;
      }
      return false;
    };
    bool blocked = false;
    for (const eRequest& held : requests_) {
      if (&held == &candidate || !held.active || !held.reached || !held.persistent || !leaves(held)) continue;
      if (held.priority >= candidate.priority) {
        blocked = true;
        break;
      }
    }
    if (blocked) continue;
    for (eRequest& held : requests_) {
      if (&held != &candidate && held.active && held.reached && held.persistent && leaves(held)) held.reached = 0;
    }
    ownerText_ = candidate.ownerText;
    StartPath();
    return;
  }
}

bool eFsm::FindPath(int32_t from, const eTag& name, std::vector<int32_t>& path) {
  path.clear();
  if (from < 0 || static_cast<size_t>(from) >= states_.size()) return false;
  for (eState& state : states_) {
    state.distance = -1;
    state.predecessor = -1;
  }
  queue_.clear();
  states_[static_cast<size_t>(from)].distance = 0;
  queue_.push_back(from);
  for (size_t head = 0; head < queue_.size(); ++head) {
    const int32_t at = queue_[head];
    const eState& state = states_[static_cast<size_t>(at)];
    if (Fsm::Holds(state.Tags(), name)) {
      for (int32_t step = at; step != from; step = states_[static_cast<size_t>(step)].predecessor) path.push_back(step);
      return true;
    }
    // The later exits first: of equally short paths the one through the
    // later-added exit wins.
    const std::vector<int32_t>& exits = state.Exits();
    for (auto exit = exits.rbegin(); exit != exits.rend(); ++exit) {
      eState& next = states_[static_cast<size_t>(*exit)];
      if (!next.IsEnabled()) continue;
      const eNames& conditions = next.Conditions();
      if (!conditions.empty() && !Fsm::Holds(conditions, name)) continue;
      if (next.distance == -1 || next.distance > state.distance + 1) {
        next.distance = state.distance + 1;
        next.predecessor = at;
        queue_.push_back(*exit);
      }
    }
  }
  return false;
}

// --- The walk -----------------------------------------------------------------------------------

void eFsm::MakeCurrent(int32_t state) {
  current_ = state;
  phase_ = PhaseEnterPending;
  inTransition_ = true;
}

void eFsm::LeaveAtOnce() {
  if (current_ < 0) return;
  phase_ = PhaseLeavePending;
  Step();
}

// The path found (found_) becomes the planned path and its first state
// current. It is taken over before the handler hears of the exit, so that
// what the handler asks meanwhile cannot change it.
void eFsm::StartPath() {
  path_.swap(found_);
  LeaveAtOnce();
  if (path_.empty()) return;
  const int32_t next = path_.back();
  path_.pop_back();
  MakeCurrent(next);
}

void eFsm::TakeNextState() {
  int32_t next = -1;
  if (!path_.empty()) {
    next = path_.back();
    path_.pop_back();
  } else {
    next = states_[static_cast<size_t>(current_)].transit;
  }
  if (next < 0) Error::Report(kRunSource, __LINE__, "next state not found");
  MakeCurrent(next);
}

void eFsm::Step() {
  if (current_ < 0) return;
  switch (phase_) {
    case PhaseEnterPending:
      TellHandler(current_, true);
      phase_ = PhaseEnterWaiting;
      [[fallthrough]];
    case PhaseEnterWaiting:
      if (locks_.empty()) phase_ = PhaseEntered;
      return;
    case PhaseLeavePending:
      TellHandler(current_, false);
      phase_ = PhaseLeaveWaiting;
      [[fallthrough]];
    case PhaseLeaveWaiting:
      if (locks_.empty()) phase_ = PhaseLeft;
      return;
    default:
      Error::Report(kRunSource, __LINE__, "wrong phase");
  }
}

void eFsm::TellHandler(int32_t index, bool entering) {
  locks_.clear();
  Fsm::eHandler& handler = *GetHandler();
  // The records do not change while the machine runs.
  const eState& state = states_[static_cast<size_t>(index)];
  if (entering && partCount_ > 0) {
    // Only the parts that change, each left before its new name is entered.
    const eNames& parts = state.PartNames();
    for (size_t i = 0; i < static_cast<size_t>(partCount_); ++i) {
      const eTag& now = i < currentPartNames_.size() ? currentPartNames_[i] : eTag::Empty();
      const eTag& next = i < parts.size() ? parts[i] : eTag::Empty();
      if (now == next) continue;
      const eTag left = now;
      (void)handler.HandleState(static_cast<int32_t>(i), left, false);
      (void)handler.HandleState(static_cast<int32_t>(i), next, true);
    }
    currentPartNames_ = parts;
  }
  (void)handler.HandleState(-1, state.name, entering);
  if (entering && !carriedLocks_.empty()) {
    locks_ = carriedLocks_;
    carriedLocks_.clear();
  }
  enteredBySwitch_ = false;
}

void eFsm::Age() {
  for (eRequest& request : requests_) {
    if (!request.active) continue;
    if (request.kind == KindRepeated) {
      if (request.counter == 0) ReleaseRecord(request);
      request.counter = 0;
    } else if (request.kind == KindTimed) {
      ++request.counter;
      if (request.counter > request.duration) ReleaseRecord(request);
    }
  }
}

void eFsm::Update() {
  if (current_ < 0) return;
  Age();
  // A ring of transit states that no lock holds would walk for ever: one
  // update passes at most one state more than there are, and the walk goes
  // on from there next quant.
  const size_t bound = states_.size() + 1;
  size_t passed = 0;
  while (inTransition_) {
    if (phase_ == PhaseEnterPending) {
      if (passed == bound) {
        if (!cycleWarned_) {
          cycleWarned_ = true;
          Error::WarningFmt(kRunSource, __LINE__,
                            eFormat("fsm: state \"%1%\" - transit cycle")
                                << states_[static_cast<size_t>(current_)].name.GetText());
        }
        return;
      }
      ++passed;
    }
    Step();
    started_ = true;
    if (phase_ == PhaseEntered) {
      if (!path_.empty() || states_[static_cast<size_t>(current_)].transit >= 0) {
        Reach();
        // What a reached request's end set off (its event's client asking
        // for an interrupt) may have started another path already: its
        // first state is then entered, not left unentered.
        if (phase_ == PhaseEntered) phase_ = PhaseLeavePending;
        continue;
      }
      inTransition_ = false;
      cycleWarned_ = false;
      Plan();
      continue;
    }
    if (phase_ == PhaseLeft) {
      TakeNextState();
      continue;
    }
    return;
  }
}

int32_t eFsm::ForceState(const eTag& name) {
  const int32_t state = FindState(name);
  if (state < 0) return -1;
  LeaveAtOnce();
  MakeCurrent(state);
  return state;
}

// --- Locks, subsets, start --------------------------------------------------------------------

void eFsm::AddLock(const eTag& name) {
  if (!Fsm::Holds(locks_, name)) locks_.push_back(name);
}

void eFsm::RemoveLock(const eTag& name) {
  RemoveName(locks_, name);
  RemoveName(carriedLocks_, name);
}

void eFsm::SelectSubset(const eTag& name) {
  int32_t found = -1;
  for (size_t i = 0; i < subsets_.size(); ++i) {
    if (subsets_[i].name == name) {
      found = static_cast<int32_t>(i);
      break;
    }
  }
  if (found < 0) {
    Error::WarningFmt(kRunSource, __LINE__, eFormat("subset `%1%` not found") << name.GetText());
    return;
  }
  currentSubset_ = found;
  const Fsm::eSubset& subset = subsets_[static_cast<size_t>(found)];
  for (eState& state : states_) {
    bool enabled = true;
    for (const Fsm::eSubsetRule& rule : subset.rules) {
      if (Fsm::HoldsAll(state.Tags(), rule.tags)) enabled = rule.enable != 0;
    }
    state.flags =
        static_cast<uint8_t>(enabled ? (state.flags | eState::FlagEnabled) : (state.flags & ~eState::FlagEnabled));
  }
}

int32_t eFsm::SetStartState(const eTag& name, const eTag& ownerText) {
  const int32_t state = FindState(name);
  if (state < 0) return -1;
  start_ = state;
  ownerText_ = ownerText;
  return state;
}

}  // namespace Actor
