// The order framework: the work an actor carries out over many quanta (wait,
// move, aim, fire, play an animation, take an item) as orders, and the
// machinery around them. It owns the order base (eOrder) with its two kinds
// on which every concrete order stands, the single order (single_order.h:
// one action stepped in phases with retries and an optional child) and the
// complex order (complex_order.h: a queue of children pushed at layers
// counted from the back); the status cell through which an issuer follows
// its order's result; the query that other parts pass down the running
// orders; the registry that makes every saveable order class by its name
// (order_registry.h); the flags record with which orders are given
// (order_flags.h); the orders' share of the simulation checksum, saved
// queues in the text data language and a debug dump. It calls the core
// (errors, game time, the random generator, the checksum) and the text data
// language; every library that makes, keeps or saves orders lies above it,
// and the actors' brains own the queues.
//
// Orders are counted objects (eReferenced) that travel in tRef handles:
// each container that keeps an order (a complex order's queue, a single
// order's child slot, a brain's queue, held list or state order) holds one
// reference, and a container stops an order before it releases it. An order
// is updated once per quant by its container (Update), stopped when the
// work is abandoned (Stop) and released only after it was stopped or before
// its first Update.
//
// Everything here runs on the quant thread; nothing is locked.
#pragma once

#include <cstdint>
#include <string>

#include "core/referenced.h"
#include "platform/counted_ref.h"

class eActor;
class eChecksum;
class eSDLReader;
class eSDLWriter;

namespace Order {

class eOrder;

// Whatever takes orders. Orders keep a pointer to their owner's interface;
// the one owner that matters to them is an actor, which answers itself.
class eOrdered {
 public:
  virtual ~eOrdered() = default;
  // The actor behind the interface, or null for an owner that is no actor.
  virtual eActor* GetActor() { return nullptr; }
};

// The issuer's view of an order's outcome: the order it follows and the
// latest result of a single order (0 running, 1 done, 2 failed). The issuer
// owns the cell and binds it to its order (eOrder::SetStatusCell); the order
// writes its results into it and nulls the order word when it goes. A cell
// stays where it was made (neither copied nor moved), and destroying a
// bound cell first unbinds it from its order, so an order never writes into
// a cell that is gone.
class eOrderStatus {
 public:
  eOrderStatus() = default;
  ~eOrderStatus();
  eOrderStatus(const eOrderStatus&) = delete;
  eOrderStatus& operator=(const eOrderStatus&) = delete;

  // Still running: bound to an order that has not given a final result.
  bool IsRunning() const { return order != nullptr && result == 0; }

  eOrder* order = nullptr;
  int32_t result = 1;
};

// A question passed down the running orders. Kinds: 1 a started repair
// order, 2 a movement order's route data, 3 counted by every movement order
// it passes, 4 a bind order, 5 whether an order of a class runs (words[0]:
// the class name as a const char*, compared without regard to case), 6 a
// started air attack order. The payload words hold pointers on this build,
// so they are pointer-sized.
struct eOrderQuery {
  static constexpr int32_t KindClassRuns = 5;

  // Kind 5 for the class name (which must outlive the query).
  static eOrderQuery ClassRuns(const char* className);

  int32_t kind = 0;
  intptr_t words[3] = {};
};

class eOrder : public eReferenced {
 public:
  // --- The flag word -------------------------------------------------------------------
  // Retries left: how often a failed single order starts again.
  static constexpr uint32_t RetriesMask = 0xFFFF;
  // The step was called with phase 0 and the order was not stopped since.
  static constexpr uint32_t FlagStarted = 0x10000;
  // The final result is reached: Update only returns it from now on.
  static constexpr uint32_t FlagFinished = 0x20000;
  // The step began something that Stop must undo with phase 2; a step sets
  // it itself, a complex order carries it from construction.
  static constexpr uint32_t FlagActive = 0x40000;
  // A complex order pushed an order in front of this started child and
  // stops it before its next update.
  static constexpr uint32_t FlagStopPending = 0x80000;
  // A retry delay runs.
  static constexpr uint32_t FlagWaiting = 0x100000;

  // Results.
  static constexpr int32_t Running = 0;
  static constexpr int32_t Done = 1;
  static constexpr int32_t Failed = 2;

  eOrder() = default;
  // Nulls the order word of the bound status cell.
  ~eOrder() override;
  eOrder(const eOrder&) = delete;
  eOrder& operator=(const eOrder&) = delete;

  // --- What every order does ---------------------------------------------------------------
  // One quant of work; the base is done at once (1).
  virtual int32_t Update() { return Done; }
  // Abandons the work; the base has none.
  virtual void Stop() {}
  // The name saved queues and queries know the class by.
  virtual const char* GetClassName() const { return "eGenericOrder"; }
  // The order's share of the simulation checksum; the base adds nothing.
  virtual void AddToChecksum(eChecksum& checksum) const;
  // Whether the class is in the order registry (only such orders are saved
  // and loaded).
  virtual bool IsRegistered() const;
  // The order's own fields in a saved queue; the base has none.
  virtual void Load(eSDLReader& reader);
  virtual void Save(eSDLWriter& writer) const;
  // The base answers kind 5 when the class name matches.
  virtual bool Query(eOrderQuery& query);
  // Releases the bound cell as {null, 1} and binds the new one (or none);
  // the new cell names this order.
  virtual void SetStatusCell(eOrderStatus* cell);
  // After the owner changed; nothing here.
  virtual void OnOwnerSet() {}
  // Appends the order's line to the text at the indent (two blanks a step):
  // "[<class>] " and the debug text; kinds add their children's lines.
  virtual void Dump(std::string& text, int indent) const;
  // What the order adds to its line of the dump; nothing here.
  virtual void GetDebugText(std::string& text) const { (void)text; }

  // --- Fields --------------------------------------------------------------------------------
  // Stores the owner (not held), then OnOwnerSet.
  void SetOwner(eOrdered* owner);
  eOrdered* GetOwner() const { return owner_; }
  eOrderStatus* GetStatusCell() const { return cell_; }
  uint32_t GetFlags() const { return flags_; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  uint32_t GetRetries() const { return flags_ & RetriesMask; }
  void SetRetries(uint32_t retries) { flags_ = (flags_ & ~RetriesMask) | (retries & RetriesMask); }
  // Dump at indent 0 as a new text.
  std::string DumpText() const;

 protected:
  // The flags as kinds keep them (a complex order starts active).
  uint32_t flags_ = 0;
  // Kept by a single order when it is an actor's (OnOwnerSet).
  eOrdered* owner_ = nullptr;

 private:
  friend class eOrderStatus;
  eOrderStatus* cell_ = nullptr;
};

// Stops the order in the slot, if any, releases the slot's reference and
// empties the slot (the orders' child slots).
void StopAndRelease(tRef<eOrder>& slot);

}  // namespace Order
