// The single order: one action, advanced once per quant by its step, with a
// result (0 running, 1 done, 2 failed), an optional child order it runs for
// a sub-task, and a budget of retries that restart a failed step after a
// growing random delay. Every concrete order derives from it and writes its
// Step:
//
//   phase 0  the first call after a start (initialise, maybe hand a sub-task
//            to the child)
//   phase 1  each later quant
//   phase 2  the stop call, made only when the step set the active flag
//            (undo what was begun; its value is ignored)
//
// returning 0 while running, 1 done, 2 failed. A final value at phase 0
// ends the order in the same quant; a finished order never steps again.
//
// Retry waits: the first is 200 to 800 ms, each further one that much plus
// twice the one before, capped at 60 seconds (computed in 64 bits, so no
// count of retries overflows it); the order still retries as often as its
// count says.
#pragma once

#include <cstdint>
#include <string>

#include "order/order.h"

namespace Order {

class eSingleOrder : public eOrder {
 public:
  // The longest retry wait, in game milliseconds.
  static constexpr int64_t kMaxRetryWait = 60000;

  eSingleOrder() = default;
  // Never throws: an order released while still started and active, or
  // still holding a child, is a caller's mistake that is warned about
  // ("Destructor called for unfinished order", "Undone child order in
  // destructor: <dump>"); the child is then stopped and released.
  ~eSingleOrder() override;

  // --- eOrder ---------------------------------------------------------------------------
  // The step driver: retry wait, then phase 0 or 1, the result stored;
  // a final result stops the order and either waits for a retry or
  // finishes it.
  int32_t Update() override;
  // For a started order: phase 2 when active, the child stopped and
  // released, started and stop pending cleared.
  void Stop() override;
  const char* GetClassName() const override { return "eSingleOrder"; }
  // The class name's length + 1, the name with its zero, the flags, the
  // result; kinds with more state add it after calling this.
  void AddToChecksum(eChecksum& checksum) const override;
  // Kind 5 for this class, else the child's answer.
  bool Query(eOrderQuery& query) override;
  // Binds the cell and writes the current result into it.
  void SetStatusCell(eOrderStatus* cell) override;
  // Keeps the owner only when it is an actor, and gives the child the same.
  void OnOwnerSet() override;
  // The line, then the child's at indent + 1.
  void Dump(std::string& text, int indent) const override;

  // One step of the work (see the top of this file); the base is done.
  virtual int32_t Step(int32_t phase);

  // --- Fields ---------------------------------------------------------------------------
  // Stops and releases the current child, then takes the new one (or none)
  // and gives it this order's owner.
  void SetChild(tRef<eOrder> child);
  eOrder* GetChild() const { return child_.Get(); }
  // Stores the result and copies it into the bound cell.
  void SetResult(int32_t result);
  int32_t GetResult() const { return result_; }
  // The actor behind the owner, or null.
  eActor* GetActor() const;
  int32_t GetRetryTimer() const { return retryTimer_; }
  int32_t GetPreviousRetryWait() const { return previousWait_; }

 private:
  // After a final step value: the order stopped, then waiting for a retry
  // (0) or finished with its result. Once per run of the step against a
  // step every quant, so cold: inlined, it made every quant's update save
  // and restore registers for it (the brain benchmark's ratio to its plain
  // loop gained well over 5 % with it apart).
  [[gnu::cold]] int32_t End();

  int32_t result_ = Running;
  int32_t retryTimer_ = 0;
  int32_t previousWait_ = 0;
  tRef<eOrder> child_;
};

}  // namespace Order
