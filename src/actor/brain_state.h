// The brain's states: a tree of named behaviours under the brain's root
// state. Each kind of unit has a root, created by the name its brain's
// definition gives; the root creates the sub-states it needs (again by name,
// AddSubState) and enters one of them at a time (EnterSubState), which may
// enter one of its own. The states from the root down to the deepest entered
// one form the active chain: each brain pass ticks it from the root down,
// and when nothing runs the deepest state (the brain's active state) thinks
// and usually hands the brain a fresh complex order, its state order, whose
// steps carry out what the state decided.
//
// States hear small events (eBrainEvent {kind, a, b}); the kinds the tree
// and the brain send:
//
//   1  entered the tree      the new root (SetState), each new sub-state
//   2  became active         entered (a = 0) or resumed (a = 1)
//   3  a child left          the parent; a = the reason
//   4  leaving               the state that leaves; a = the reason
//   5  your tick changed the chain (brain status bit 23)
//   6  route set (b = 1) or cleared (b = 0), to the whole chain
//   7  the brain was reset (reset bit 0x100), to the whole chain
//   8  move control enabled (b = 1) or disabled (b = 0), to the whole chain
//
// and whatever kind a state gave a notify order (notify_state_order.h),
// with a = 1 when the steps before it are done and a = 0 when the order
// was dropped first. Leave reasons: 0 the brain asked, 1 replaced by another
// sub-state, 2 the parent left. States' own kinds start at 10.
//
// Handing work over, the pattern of every concrete state: ask WantOrder
// with a key of the state's own (any pointer-sized value, compared for
// equality); when it answers false the same work is installed already;
// otherwise NewStateOrder and push the steps at layer 0, ending with a
// notify order when the outcome matters.
//
// Ownership: a state owns every sub-state it created, entered or not;
// leaving deletes nothing, and the whole tree goes with the root. States
// register by name, beside their class (kind 2 marks a root that the editor
// offers as a breed's behaviour, other states register kind 0; a
// sub-state's registry name is its root's, a point and its own word):
//
//   const Actor::eBrainStateRegistration g_soldier("soldier", &Actor::CreateState<eSoldier>, 2);
//
// Chain operations outside the contract (Leave on a root, a state without a
// brain) do nothing and warn "brain state "<name>" cannot leave without a
// parent". Quant thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"

namespace Order {
class eComplexOrder;
}

namespace Actor {

class eBrain;

struct eBrainEvent {
  int32_t kind = 0;
  int32_t a = 0;
  int32_t b = 0;
};

class eBrainState {
 public:
  // Leave reasons.
  static constexpr int32_t LeaveAsked = 0;
  static constexpr int32_t LeaveReplaced = 1;
  static constexpr int32_t LeaveParentLeft = 2;

  eBrainState() = default;
  // Deletes the owned sub-states.
  virtual ~eBrainState();
  eBrainState(const eBrainState&) = delete;
  eBrainState& operator=(const eBrainState&) = delete;

  // --- What a state does (nothing in the base) ---------------------------------------------
  virtual void HandleEvent(const eBrainEvent& event) { (void)event; }
  // The active state chooses new work: no state order and no queued order.
  virtual void Think() {}
  // Each brain pass, on every state of the active chain, root first.
  virtual void Tick() {}

  // --- The tree --------------------------------------------------------------------------------
  // A new state of the registered name (without regard to case). An
  // unknown name, or a creator that gives none, is the fatal error "try to
  // create unknown state - "<name>"".
  static std::unique_ptr<eBrainState> CreateByName(const std::string& name);
  // Adopts the state (this state's brain, this state as parent, event 1)
  // and keeps it; returns it.
  eBrainState* AddSubState(std::unique_ptr<eBrainState> state);
  // The active child (if any) leaves with reason 1; the state becomes the
  // active child and the brain's active state and hears event 2 (a = 0).
  void EnterSubState(eBrainState* state);
  // The active child becomes the brain's active state again and hears
  // event 2 (a = 1).
  void ResumeSubState();
  // Event 4 (a = reason), the active child leaves with reason 2, the
  // parent forgets this state as its active child, brain bit 23, the
  // parent becomes the brain's active state and hears event 3 (a = reason).
  void Leave(int32_t reason);
  // The active child, if any, leaves with reason 0 (the brain asked).
  void EndSubState();
  // Sets brain bit 23, drops the brain's state order and makes this state
  // the brain's active state (the sub-states below leave the chain as they
  // are). TakeOverIf does so only for true and answers the flag.
  void TakeOver();
  bool TakeOverIf(bool flag);

  // --- Events ------------------------------------------------------------------------------------
  void Send(int32_t kind, int32_t a = 0) { HandleEvent({kind, a, 0}); }
  // To this state, then to its active child, that one's, and so on.
  void Broadcast(const eBrainEvent& event);

  // --- Work ----------------------------------------------------------------------------------------
  // A new empty complex order installed as the brain's state order (which
  // replaces the previous one and stops the order queue); the state pushes
  // its steps at layer 0. Null without a brain.
  Order::eComplexOrder* NewStateOrder();
  // The brain's wanted key := key; the key of the installed state order
  // sets brain bit 24. False once bit 24 is set in this pass.
  bool WantOrder(uintptr_t key);

  // --- Debug texts -------------------------------------------------------------------------------
  // With `log`, a non-empty text puts the path in the brain's event log
  // (kept only while dbg_ai is on).
  void SetText(const std::string& text, bool log = false);
  const std::string& GetText() const { return text_; }
  // "/<root>[.<text>]/<child>[.<text>]..." up to this state.
  std::string GetPath() const;

  // --- Fields ----------------------------------------------------------------------------------
  // The state's own short name (a root's is its registry name), set by the
  // concrete state.
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  eBrain* GetBrain() const { return brain_; }
  void SetBrain(eBrain* brain) { brain_ = brain; }
  eBrainState* GetParent() const { return parent_; }
  void SetParent(eBrainState* parent) { parent_ = parent; }
  eBrainState* GetActiveChild() const { return active_; }
  const std::vector<std::unique_ptr<eBrainState>>& GetSubStates() const { return subStates_; }
  // The state's tags (the talk conditions read them through GetActiveTags).
  std::vector<eTag>& Tags() { return tags_; }
  const std::vector<eTag>& Tags() const { return tags_; }
  // The tags of the deepest state below this one along the active
  // children; a shared empty list when there is no active child (never this
  // state's own).
  const std::vector<eTag>& GetActiveTags() const;

 private:
  // Warns about a chain operation outside the contract; whether it may go on.
  bool CheckInTree() const;

  std::vector<std::unique_ptr<eBrainState>> subStates_;
  eBrainState* parent_ = nullptr;
  eBrainState* active_ = nullptr;
  eBrain* brain_ = nullptr;
  std::string name_;
  std::string text_;
  std::vector<eTag> tags_;
};

// The brain-state registry: a list of records in registration order,
// looked up without regard to case (the first record of a name wins).
struct eBrainStateRegistration {
  using eCreator = std::unique_ptr<eBrainState> (*)();
  // A root the editor offers as a breed's behaviour.
  static constexpr int32_t KindRoot = 2;

  // Appends the state at the end of the list.
  eBrainStateRegistration(const char* name, eCreator create, int32_t kind = 0);
  eBrainStateRegistration(const eBrainStateRegistration&) = delete;
  eBrainStateRegistration& operator=(const eBrainStateRegistration&) = delete;

  // The first record of the name, or null (also for the empty name).
  static const eBrainStateRegistration* Find(const char* name);
  // The first record, for walking the list.
  static const eBrainStateRegistration* First();

  const char* name;
  eCreator create;
  int32_t kind;
  // Mutable: the records are const objects, and the record registered after
  // one writes this link in it; without it the compiler may put a record whose
  // constructor it ran at build time in read-only memory.
  mutable eBrainStateRegistration* next = nullptr;
};

template <class T>
std::unique_ptr<eBrainState> CreateState() {
  return std::make_unique<T>();
}

}  // namespace Actor
