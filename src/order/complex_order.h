// The complex order: a queue of child orders that runs its front child and
// moves on to the next as each finishes, in the same quant. A child is
// pushed at a layer counted from the back: layer 0 appends after all, the
// child count puts it in front of the running child, which is then marked
// stop pending and stopped before the next update (it stays queued and
// starts afresh from phase 0 when it reaches the front again). A complex
// order never finishes: its Update answers 1 whenever the queue is empty,
// and it does not report its children's failures (a failed child is popped
// like a done one; issuers learn failures through status cells).
//
// Work asked for while the queue updates waits for the update's end: a
// child that clears the queue (ClearFromLayer) or stops it does so when its
// own update and those after it are over.
//
// A saved queue is a run of blocks, one per registered child in queue order,
// each the class name and that order's own fields:
//
//   {eWait 1.5} {eFsmRequest "sit"}
//
// Loading makes each class by name (a name no class has is warned about and
// its block skipped) and pushes it at the back; loaded orders start from
// phase 0. Complex orders inside a saved queue nest at most kMaxLoadDepth
// deep: a deeper one is warned about and skipped, so a file cannot exhaust
// the stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "order/order.h"

namespace Order {

class eComplexOrder : public eOrder {
 public:
  static constexpr int kMaxLoadDepth = 32;

  // Empty, active.
  eComplexOrder();
  // Stops and releases every child.
  ~eComplexOrder() override;

  // --- eOrder ---------------------------------------------------------------------------
  // Runs the front children (see the top of this file); 1 when the queue is
  // empty, else 0.
  int32_t Update() override;
  // While updating only marks the stop pending; otherwise stops the
  // pending-stop child and the front child, which stay queued.
  void Stop() override;
  const char* GetClassName() const override { return "eComplexOrder"; }
  // The child count, then the front child's share.
  void AddToChecksum(eChecksum& checksum) const override;
  // Reads child orders while a block follows.
  void Load(eSDLReader& reader) override;
  // Writes the registered children from front to back.
  void Save(eSDLWriter& writer) const override;
  // The front child's answer; false when the queue is empty.
  bool Query(eOrderQuery& query) override;
  // Every child gets the same owner.
  void OnOwnerSet() override;
  // The line, then each child's at indent + 1, "waiting " before every
  // child after the first.
  void Dump(std::string& text, int indent) const override;

  // --- The queue ------------------------------------------------------------------------
  // Inserts the order so that `layer` queued children stay behind it. A
  // null, started or finished order is the fatal error "invalid order to
  // push"; a layer beyond the child count "specified layer is lost"; a
  // second started child displaced while one waits to be stopped "Stop
  // order overload".
  void Push(tRef<eOrder> order, uint32_t layer);
  // Stops, releases and removes the front child, when there is one.
  void PopFront();
  // Stops and removes every child except the last `keep` ones; while the
  // queue updates this waits for the update's end.
  void ClearFromLayer(uint32_t keep);

  size_t Count() const { return queue_.size(); }
  bool IsEmpty() const { return queue_.empty(); }
  eOrder* GetChild(size_t index) const { return queue_[index].Get(); }
  eOrder* Front() const { return queue_.empty() ? nullptr : queue_.front().Get(); }
  eOrder* GetPendingStop() const { return pendingStop_; }
  bool IsUpdating() const { return (control_ & ControlUpdating) != 0; }

 private:
  static constexpr uint32_t ControlUpdating = 0x1;
  static constexpr uint32_t ControlClearPending = 0x2;
  static constexpr uint32_t ControlStopPending = 0x4;
  static constexpr int ControlKeepShift = 3;
  static constexpr uint32_t ControlKeepMask = 0xFFFFu << ControlKeepShift;

  uint32_t KeepCount() const { return (control_ & ControlKeepMask) >> ControlKeepShift; }
  void SetKeepCount(uint32_t keep) {
    keep = std::min<uint32_t>(keep, 0xFFFF);
    control_ = (control_ & ~ControlKeepMask) | (keep << ControlKeepShift);
  }
  void LoadAt(eSDLReader& reader, int depth);
  // Stops, releases and removes that child (it may no longer be in front).
  void Pop(eOrder* child);

  uint32_t control_ = 0;
  // Front first. A queue holds a few orders, so a vector, whose front is
  // erased by moving the rest, is the cheapest to walk.
  std::vector<tRef<eOrder>> queue_;
  // A child displaced while started, still queued; not held.
  eOrder* pendingStop_ = nullptr;
  // The child whose update runs (not held: the queue holds it), and, when it
  // popped itself meanwhile, the reference that keeps it until it returns.
  // A child never updates the order it stands in.
  eOrder* updatingChild_ = nullptr;
  tRef<eOrder> updatingKept_;
};

}  // namespace Order
