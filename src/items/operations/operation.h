// Inventory operations move an item on behalf of an owner (as a rule a
// soldier): from the ground into the right hand, from a hand into the box,
// from one hand to the other, from one entity to another, onto the ground.
//
// An operation is a small state machine. Its state is 1 when it is made and
// -1 once it has finished; the values between are the steps of the
// particular operation. The owner's inventory manager runs each queued
// operation once per quant (Run); one pass steps the operation for as long
// as each step changes the state, so a pass may go through several steps and
// stops at the first step that leaves the state as it was: the operation is
// waiting (for its owner's state machine to reach a pick-up, mount, unmount
// or drop state). A composite operation starts a child (StartChild) and is
// not stepped again until the child has finished.
//
// While it waits an operation keeps the places involved reserved, so that no
// other operation (of this owner or another) moves the same item or fills the
// same place, and sets "finish pending"; OnFinish releases what it holds and
// withdraws its state-machine requests, whether the operation ends or is
// abandoned (Abort). Requests carry one shared text per requester ("pick",
// "mount", ...) because the state machine cancels them by that text's
// identity, not its spelling.
//
// Operations are made by name from the registry that every operation class
// fills with one prototype at start-up (CreateOperation).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/soft_link.h"
#include "core/tag.h"
#include "items/location.h"
#include "platform/counted_ref.h"

class eGameEntity;

namespace Inventory {

class eHolder;
class eItem;

// The question a running operation answers (human animation asks running
// operations about its state-machine events): {kind, value}.
struct eOperationQuery {
  int32_t first = 0;
  int32_t second = 0;
};

// Named text parameters handed to an operation ("put_by_fsm", ...).
class eParams : public eReferenced {
 public:
  void Set(const eTag& name, const std::string& value) { values_[name.GetText()] = value; }
  // The value, or empty.
  std::string Get(const eTag& name) const;
  // The value, or null when the key is not there.
  const std::string* Find(const eTag& name) const;

 private:
  std::map<std::string, std::string> values_;
};

// The texts that name the requesters of state-machine requests. Requests
// are cancelled by the identity of the text: always pass these pointers.
namespace RequestText {
extern const char* const kPick;
extern const char* const kMount;
extern const char* const kUnmount;
extern const char* const kChange;
extern const char* const kDrop;
extern const char* const kNone;
}  // namespace RequestText

class eOperation {
 public:
  static constexpr int32_t kStart = 1;
  static constexpr int32_t kFinished = -1;

  eOperation() = default;
  virtual ~eOperation();
  eOperation(const eOperation&) = delete;
  eOperation& operator=(const eOperation&) = delete;

  // A new operation of the same class in state 1.
  virtual eOperation* Create() const { return new eOperation; }
  virtual const char* GetName() const { return "generic"; }
  // An exclusive operation holds the operations queued after it in the same
  // pass.
  virtual bool IsExclusive() const { return false; }
  virtual void Query(eOperationQuery& query) { (void)query; }
  // The manager's pass: true once the operation has finished.
  virtual bool Run() { return !RunSteps(); }
  // Aborts and deletes the child chain (innermost first), then releases
  // what this operation holds.
  virtual void Abort();
  // The innermost running operation (queries go there).
  virtual eOperation* GetInnermost();

  // One pass of stepping: true while the operation is unfinished.
  bool RunSteps();
  // Starts the named operation with this one's owner and parameters as the
  // child.
  void StartChild(const char* name, const eLocation& source, const eLocation& target);
  // The parameter of the key, or null.
  const std::string* GetParam(const eTag& key) const;

  // --- Set up by CreateOperation -----------------------------------------------------
  void Setup(eGameEntity* owner, const eLocation& source, const eLocation& target, eParams* params);
  eLocation& Source() { return source_; }
  eLocation& Target() { return target_; }
  eGameEntity* GetOwner() const;
  int32_t GetState() const { return state_; }
  bool IsFinishPending() const { return finishPending_; }
  const eOperation* GetChild() const { return child_.get(); }

 protected:
  // Advances the state machine; the base finishes at once.
  virtual void Step() { state_ = kFinished; }
  // Releases what the operation holds; runs when it ends or is abandoned
  // while finish pending is set.
  virtual void OnFinish() {}

  void Finish() { state_ = kFinished; }
  // Reserves the location for this operation and remembers it, so that the
  // same place is released whatever happens to the location meanwhile.
  void ReserveSource();
  void ReserveTarget();
  void ReleaseSource();
  void ReleaseTarget();

  eLocation source_;
  eLocation target_;
  SoftLink<eGameEntity> owner_;
  int32_t state_ = kStart;
  bool finishPending_ = false;
  tRef<eParams> params_;
  std::unique_ptr<eOperation> child_;

 private:
  struct eHeld {
    eLocation where;
    bool held = false;
  };
  void Hold(eHeld& held, const eLocation& location);
  void Let(eHeld& held);

  eHeld heldSource_;
  eHeld heldTarget_;
};

// The registry of operations by name: one global instance that every
// operation class fills with a prototype at start-up. An entry may instead
// name an operation of another registry (resolved once, on the first
// lookup). Names compare without regard to case.
class eOperationRegistry {
 public:
  static eOperationRegistry& Global();

  void Add(const eOperation* prototype, const char* name);
  void AddAlias(const char* name, eOperationRegistry* other);
  // The prototype, or null.
  const eOperation* Find(const std::string& name);

 private:
  struct eEntry {
    const eOperation* prototype;
    std::string name;
    eOperationRegistry* alias;
  };
  std::vector<eEntry> entries_;
};

// Registers a prototype of the class under its name, from a static object.
template <class T>
class tOperationRegistrar {
 public:
  tOperationRegistrar() { eOperationRegistry::Global().Add(&prototype_, prototype_.GetName()); }

 private:
  T prototype_;
};

// The registry's prototype of the name, or null.
const eOperation* FindOperation(const std::string& name);
// A new operation of the name with the locations, the owner (else the
// source's owner, else the target's) and a reference to the parameters. A
// name no operation has is fatal: "unknown inventory operation <name>".
eOperation* CreateOperation(const char* name, eGameEntity* owner, const eLocation& source, const eLocation& target,
                            eParams* params);

// Binds the manager's OperationCalls().create to CreateOperation (done at
// start-up; tests that bind a double call it to put the real ones back).
void BindOperations();

// --- Placing items in the world and moving them -----------------------------------------
// Moves the source's amount (one unit when unspecified) into the target;
// what does not fit goes back. Nothing when the source is empty or the
// target reserved.
void MoveItem(eLocation& source, eLocation& target);
// DropToWorld of the location's item for its owner, not at the owner.
eGameEntity* DropItemAt(const eLocation& location);
// Takes the item out of its box into the world beside the owner (at the
// owner with the flag) and raises "drop_item" for it. An item whose stuff
// names no world entity stays where it is, with the warning "item <item> has
// no entity to drop"; null then.
eGameEntity* DropToWorld(eItem* item, eGameEntity* owner, bool atOwner);

}  // namespace Inventory
