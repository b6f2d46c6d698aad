// The actor's animation state machine: a graph of named states joined by
// exits, defined in the actor's description (the actor keyword "Fsm"), that
// code drives by requests. A request is a name; any state whose tags hold
// it fulfils it. The machine chooses which active request to serve by
// priority and ownership, finds the shortest usable path to a state that
// fulfils it and walks it state by state, telling its handler
// (fsm_handler.h) of every state it enters or leaves; the handler plays
// the animations and holds the machine with locks while they run. Orders,
// brain states, weapons, inventory operations, boarding and the chassis
// all speak to a unit this way, and code names the states and requests
// through the interned names of state_names.h.
//
// The definition (fsm_definition.cpp) is read inside the actor's "Fsm"
// block: an optional handler name, then blocks of this machine's keywords
// (state, start, request, subset, split, switch) or the resource keyword
// "Extension" naming a file of further blocks. When it has been read the
// closing checks warn about states named but never declared, states
// without an exit, exits to the "dying" states other than one, and states
// the start cannot reach. A definition without any state block leaves the
// machine unloaded, and an unloaded machine answers every request as
// fulfilled.
//
// The run (fsm_runtime.cpp). The machine has a current state and a phase:
// 0 enter pending, 1 entered and waiting for locks, 2 entered (the resting
// point), 3 leave pending, 4 left and waiting for locks, 5 left. A planned
// path is a stack of state indices (the next state last, the final target
// first). Once per quant the actor calls Update: it ages the requests
// (kind 1 must be repeated between two updates, kind 2 at least every
// `duration` updates), then walks as far as the locks let it, several
// states in one update when nothing holds it, and plans again where it
// comes to rest. Ownership: the machine carries an owner text, "none"
// (kOwnerNone) when free; a request is a candidate only while its owner
// (its text, or "none" for owner mode 0) is the machine's, and a client
// ends its own requests by its text (CancelRequests). A reached held
// request keeps the machine where it is against candidates of its priority
// or below. Switches jump between paired states (a split machine pairs the
// states that differ in one part), and subsets disable states.
//
// Copies: every actor runs its own copy of its description's machine. The
// states' exits and lists of names, which only reading a definition
// changes, are shared between the copies.
//
// Bounds: one Update passes at most one state more than the machine has
// and then stops for the quant with a warning (a ring of transit states
// that no lock holds); a split machine has at most kMaxParts parts. The
// path search keeps its scratch in the states and in a queue the machine
// keeps, so serving requests allocates nothing once the queue has grown.
//
// Before Attach there is no current state: requests are recorded as usual
// and answered unreached (the empty name is still fulfilled), and nothing
// plans, reaches or steps until Attach makes the start state (state 0
// without a start) current. ForceState before Attach makes its state
// current the way Attach would.
//
// Fatal errors: a request name no request block defines ("unknown request -
// %s"), a next state needed where none is ("next state not found"), a step
// in phase 2 or 5 ("wrong phase"), and the loading errors. They are errors
// between the program and its own descriptions.
//
// Quant step; the definition is read on the main thread with the actor's
// description.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "actor/fsm_handler.h"
#include "actor/fsm_records.h"
#include "core/tag.h"
#include "io/resource.h"

class eActor;
class eChecksum;
class eTags;
struct eEntityEvent;

namespace Actor {

class eFsm : public eResource {
 public:
  // The keywords of a definition.
  enum : int32_t {
    kKeywordState = 145,
    kKeywordPriority = 146,
    kKeywordTag = 147,
    kKeywordTransit = 148,
    kKeywordTo = 149,
    kKeywordFrom = 150,
    kKeywordFromTagged = 151,
    kKeywordExit = 152,
    kKeywordStart = 153,
    kKeywordRequest = 154,
    kKeywordInterrupt = 155,
    kKeywordDuration = 156,
    kKeywordSubset = 157,
    kKeywordDisable = 158,
    kKeywordEnable = 159,
    kKeywordSplit = 160,
    kKeywordSwitch = 161,
    kKeywordLink = 162,
    kKeywordCondition = 163,
  };

  // The phases of the current state.
  enum : int32_t {
    PhaseEnterPending = 0,
    PhaseEnterWaiting = 1,
    PhaseEntered = 2,
    PhaseLeavePending = 3,
    PhaseLeaveWaiting = 4,
    PhaseLeft = 5,
  };

  // The kinds of a request.
  enum : int32_t {
    KindOneShot = 0,   // ends by itself once reached
    KindRepeated = 1,  // held while repeated between every two updates
    KindTimed = 2,     // held while repeated at least every `duration` updates
    KindHeld = 3,      // held until released
  };

  // What RequestStatus answers.
  enum : int32_t { StatusUndefined = 0, StatusInactive = 1, StatusActive = 2, StatusReached = 3 };

  // The parts a split machine may have at most.
  static constexpr int32_t kMaxParts = 16;

  // Unloaded, with the default handler, phase 5 and the owner text "none".
  eFsm();
  ~eFsm() override;

  // --- The resource (fsm_definition.cpp) ----------------------------------------------
  // Begin: the optional handler name. Block: one keyword block of the
  // definition, or "Extension". End: the closing checks.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The definition and the enabled flags, and a new handler made by the
  // source handler's registry name; none of the run (no owner, no current
  // state, phase 5, nothing planned or locked, the owner text "none").
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The run (fsm_runtime.cpp) --------------------------------------------------------
  // Sets the owner, attaches the handler and makes the start state current
  // (phase 0, in transition).
  void Attach(eActor* actor);
  // The per-quant update: ageing, then the walk.
  void Update();
  // An entity event for the handler.
  void HandleEvent(const eEntityEvent& event);

  // A request of the name (an empty name is always fulfilled) of the kind,
  // with the owner mode (0: nobody's, 1: frees the machine when it ends, 2:
  // keeps it owned) and the owner text; whether it is fulfilled. An
  // unloaded machine answers true.
  bool Request(int32_t kind, const eTag& name, int32_t ownerMode, const eTag& ownerText);
  // A one-shot request that sends the entity event {5, id} to the actor
  // when it ends; a pending event of the same request is sent first.
  void RequestWithEvent(const eTag& name, int32_t eventId);
  // Ends the named request; the empty name and undefined names are ignored.
  void ReleaseRequest(const eTag& name);
  // Deactivates every request (no exit requests, no planning) and frees the
  // machine.
  void ReleaseAll();
  // Deactivates every active request of the owner text (no exit requests,
  // no planning); a machine owned by that text is freed.
  void CancelRequests(const eTag& ownerText);
  // StatusUndefined (also for the empty name), StatusInactive,
  // StatusActive or StatusReached.
  int32_t RequestStatus(const eTag& name) const;

  // Leaves the current state at once and makes the named one current (phase
  // 0, in transition); the planned path stays. The state's index, or -1
  // without such a state (then nothing changes).
  int32_t ForceState(const eTag& name);
  // Advances the current state's phase (the handler is told of an entry in
  // phase 0 and of an exit in phase 3); in phase 2 or 5 it is the fatal
  // error "wrong phase".
  void Step();
  // Reaches what the current state fulfils, then, at rest, serves the best
  // candidate that has a path.
  void Plan();

  // The lock list holds the current phase (1 or 4) while it is not empty.
  void AddLock(const eTag& name);
  void RemoveLock(const eTag& name);

  // Enables the states by the subset's rules; an unknown name warns and
  // changes nothing. What is planned is walked unchanged.
  void SelectSubset(const eTag& name);
  // The state becomes the start state and the owner text is set; the
  // state's index, or -1 without such a state.
  int32_t SetStartState(const eTag& name, const eTag& ownerText);
  // The highest index of a state whose tags hold all the tags, or -1.
  int32_t FindStateWithTags(const eTags& tags) const;
  // The state's name; empty beyond the list.
  const eTag& StateNameAt(int32_t index) const;
  // A loaded machine adds its current state's index (4 bytes, little
  // endian; -1 before Attach).
  void AddToChecksum(eChecksum& checksum) const;
  // Takes the handler over (null: the default handler) and attaches it to
  // the owner when there is one.
  void SetHandler(std::unique_ptr<Fsm::eHandler> handler);

  // --- Observers --------------------------------------------------------------------------
  bool IsLoaded() const { return loaded_; }
  // In transition, or any request of the list active.
  bool IsBusy() const;
  eActor* GetOwner() const { return owner_; }
  Fsm::eHandler* GetHandler() const { return handler_ ? handler_.get() : &Fsm::DefaultHandler(); }
  // The current state, null before Attach.
  const Fsm::eState* GetCurrentState() const;
  int32_t GetStateIndex() const { return current_; }
  // The current state's tags (none before Attach).
  const Fsm::eNames& GetCurrentStateTags() const;
  int32_t GetPhase() const { return phase_; }
  bool IsInTransition() const { return inTransition_; }
  bool IsStarted() const { return started_; }
  bool IsEnteredBySwitch() const { return enteredBySwitch_; }
  const eTag& GetOwnerText() const { return ownerText_; }
  const std::vector<int32_t>& GetPath() const { return path_; }
  const Fsm::eNames& GetLocks() const { return locks_; }
  const Fsm::eNames& GetCurrentPartNames() const { return currentPartNames_; }
  int32_t GetStart() const { return start_; }
  int32_t GetPartCount() const { return partCount_; }
  const Fsm::eNames& GetDefaultPartNames() const { return defaultPartNames_; }
  const std::vector<Fsm::eState>& GetStates() const { return states_; }
  const std::vector<Fsm::eRequest>& GetRequests() const { return requests_; }
  const std::vector<Fsm::eSwitch>& GetSwitches() const { return switches_; }
  const std::vector<Fsm::eSubset>& GetSubsets() const { return subsets_; }
  // The state or request of the name, -1 / null without one.
  int32_t FindState(const eTag& name) const;
  const Fsm::eRequest* FindRequest(const eTag& name) const;
  // A shortest usable path from the state to a state that fulfils the name
  // (the target first, the origin left out; empty when the origin fulfils
  // it), into `path`; false without one.
  bool FindPath(int32_t from, const eTag& name, std::vector<int32_t>& path);

 private:
  // --- Definition (fsm_definition.cpp) ---
  void ReadHeader(eSDLReader& reader);
  void ReadTopLevel(int32_t keyword, eSDLReader& reader);
  void ReadState(eSDLReader& reader);
  void ReadRequest(eSDLReader& reader);
  void ReadSubset(eSDLReader& reader);
  void ReadSwitch(eSDLReader& reader);
  void ReadSplit(eSDLReader& reader);
  void RunClosingChecks();
  int32_t FindOrCreateState(const eTag& name);
  // The links made the machine's own when a copy shares them; the state's
  // links then.
  void OwnLinks();
  Fsm::eStateLinks& MutableLinks(int32_t state);
  int32_t FindOrCreateSwitch(const eTag& name);

  // --- Run (fsm_runtime.cpp) ---
  Fsm::eRequest* RequestOf(const eTag& name);
  Fsm::eRequest* FindRequestRecord(const eTag& name);
  void Activate(Fsm::eRequest& request, int32_t kind, bool persistent);
  bool SwitchJump(int32_t switchIndex, uint8_t direction);
  void Deactivate(Fsm::eRequest& request);
  void ReleaseRecord(Fsm::eRequest& request);
  void MarkReached(Fsm::eRequest& request);
  void SendEvent(Fsm::eRequest& request);
  void Reach();
  void Age();
  void StartPath();
  void LeaveAtOnce();
  void MakeCurrent(int32_t state);
  void TakeNextState();
  void TellHandler(int32_t state, bool entering);
  void AttachHandler();
  bool Carries(int32_t state, const eTag& name) const;
  bool IsOwnersTurn(const Fsm::eRequest& request) const;

  // The run's fields that every request and update touches first, then
  // the rest of the run, then the definition.
  int32_t current_ = -1;
  int32_t phase_ = PhaseLeft;
  bool inTransition_ = false;
  bool started_ = false;
  bool enteredBySwitch_ = false;
  bool cycleWarned_ = false;
  bool loaded_ = false;
  eTag ownerText_;
  std::vector<Fsm::eRequest> requests_;
  std::vector<Fsm::eState> states_;
  std::vector<int32_t> path_;
  Fsm::eNames locks_;
  // The path search's reused scratch: its queue, the path it found, and the
  // candidates of a planning.
  std::vector<int32_t> queue_;
  std::vector<int32_t> found_;
  std::vector<int32_t> candidates_;

  eActor* owner_ = nullptr;
  Fsm::eNames carriedLocks_;
  Fsm::eNames currentPartNames_;
  int32_t currentSubset_ = -1;
  Fsm::eRequest emptyRequest_;

  // The definition.
  std::unique_ptr<Fsm::eHandler> handler_;  // null: the default handler
  int32_t start_ = -1;
  int32_t partCount_ = 0;
  Fsm::eNames defaultPartNames_;
  // The states' links, by index; a deque, so that a record's pointer into
  // it stays valid while states are added.
  std::shared_ptr<std::deque<Fsm::eStateLinks>> links_;
  std::vector<Fsm::eSwitch> switches_;
  std::vector<Fsm::eSubset> subsets_;
};

}  // namespace Actor
