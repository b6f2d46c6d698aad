// The brain's states: a tree of named behaviours under the brain's root
// state, of which one chain (the root, its sub-state, that one's sub-state
// ...) is active. Each brain pass ticks the chain from the root down, and
// the deepest state thinks (chooses new work) when nothing runs; states
// hear events (eBrainEvent: 1 entered, 5 the chain changed below, 6 a route
// started or ended, 7 a reset asked to be told, 8 the move control
// changed) and leave when the chain is cut. This file declares what the
// brain calls of a state; the behaviours themselves derive from it and
// register by name:
//
//   const Actor::eBrainStateRegistration g_idleState("idle", &Actor::CreateState<eIdle>);
//
// A state owns its sub-state; the root state is the brain's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Actor {

class eBrain;

struct eBrainEvent {
  int32_t id = 0;
  intptr_t a = 0;
  intptr_t b = 0;
};

class eBrainState {
 public:
  eBrainState() = default;
  virtual ~eBrainState() = default;
  eBrainState(const eBrainState&) = delete;
  eBrainState& operator=(const eBrainState&) = delete;

  // One brain pass's update of the state, from the root down.
  virtual void Tick() {}
  // The deepest state chooses new work: nothing is installed or queued.
  virtual void Think() {}
  // An event for the state; the base hands it down the chain.
  virtual void Send(const eBrainEvent& event);
  // The state leaves the active chain (its sub-state first).
  virtual void Leave(int32_t how);
  // The registry name (interned lower-case).
  virtual const char* GetName() const = 0;

  eBrain* GetBrain() const { return brain_; }
  void SetBrain(eBrain* brain) { brain_ = brain; }
  eBrainState* GetParent() const { return parent_; }
  void SetParent(eBrainState* parent) { parent_ = parent; }
  eBrainState* GetSubState() const { return sub_.get(); }
  // Takes the state over as the sub-state (the old one goes), or clears it.
  void SetSubState(std::unique_ptr<eBrainState> sub);

  // A new state of the registered name (without regard to case); an
  // unknown name is the fatal error "Unknown brain state %1%".
  static std::unique_ptr<eBrainState> CreateByName(const std::string& name);

 private:
  eBrain* brain_ = nullptr;
  eBrainState* parent_ = nullptr;
  std::unique_ptr<eBrainState> sub_;
};

struct eBrainStateRegistration {
  using eCreator = std::unique_ptr<eBrainState> (*)();

  // Appends the state at the end of the list.
  eBrainStateRegistration(const char* name, eCreator create);
  eBrainStateRegistration(const eBrainStateRegistration&) = delete;
  eBrainStateRegistration& operator=(const eBrainStateRegistration&) = delete;

  static const eBrainStateRegistration* Find(const char* name);

  const char* name;
  eCreator create;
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
