// The base of objects that are updated once per quant (animation systems,
// particle views). Each class T deriving from eQuantable<T> has one
// process-wide registry: a table of slots holding the registered objects
// (null in free slots), a stack of free slot numbers and a list of objects
// waiting to be registered. An object switches itself on and off with
// Toggle and keeps its registration state:
//
//   kOff (-1)      not registered
//   kWaiting (-2)  on the waiting list
//   k >= 0         registered in slot k
//
// The scene's quant step moves the waiting objects into slots (Flush), runs
// Update of every registered object in slot order (Run), and moves the objects
// that began waiting meanwhile in as well (Flush again). Objects may toggle or
// destroy themselves and others from inside Update.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class eChecksum;

namespace Core {

// The slot numbers are 16-bit: more registered objects of one class is a
// fatal error.
[[noreturn]] void RaiseQuantableSlotsExhausted();

}  // namespace Core

template <class T>
class eQuantable {
 public:
  static constexpr int32_t kOff = -1;
  static constexpr int32_t kWaiting = -2;
  static constexpr size_t kMaxSlots = 65536;  // the slot numbers are 16-bit

  eQuantable() = default;
  // A copy starts unregistered: a registration belongs to one object.
  eQuantable(const eQuantable&) {}
  eQuantable& operator=(const eQuantable&) { return *this; }

  // Leaves the registry whether registered or waiting.
  virtual ~eQuantable() {
    if (index_ != kOff) eQuantable::Toggle();
  }

  // Waiting: off the waiting list, kOff. Off: onto the waiting list, kWaiting.
  // Registered in slot k: the slot is emptied and k pushed on the free stack,
  // kOff.
  virtual void Toggle() {
    eRegistry& registry = Registry();
    if (index_ == kWaiting) {
      auto found = std::find(registry.waiting.begin(), registry.waiting.end(), this);
      if (found != registry.waiting.end()) registry.waiting.erase(found);
      index_ = kOff;
    } else if (index_ == kOff) {
      registry.waiting.push_back(this);
      index_ = kWaiting;
    } else {
      registry.slots[static_cast<size_t>(index_)] = nullptr;
      registry.freeSlots.push_back(static_cast<uint16_t>(index_));
      index_ = kOff;
    }
  }

  // The per-quant work.
  virtual void Update() = 0;

  // Folds the object's state into the simulation checksum; nothing by default.
  virtual void AddToChecksum(eChecksum& checksum) { (void)checksum; }

  int32_t GetIndex() const { return index_; }

  // Every waiting object takes the most recently freed slot, else a new slot
  // at the end, in the order they began waiting; the waiting list empties.
  static void Flush() {
    eRegistry& registry = Registry();
    for (eQuantable* object : registry.waiting) {
      size_t slot;
      if (!registry.freeSlots.empty()) {
        slot = registry.freeSlots.back();
        registry.freeSlots.pop_back();
      } else {
        if (registry.slots.size() >= kMaxSlots) Core::RaiseQuantableSlotsExhausted();
        slot = registry.slots.size();
        registry.slots.push_back(nullptr);
      }
      registry.slots[slot] = object;
      object->index_ = static_cast<int32_t>(slot);
    }
    registry.waiting.clear();
  }

  // Update of every registered object in slot order, skipping free slots.
  static void Run() {
    eRegistry& registry = Registry();
    // Update may free slots but never adds any (that is Flush's work).
    for (size_t slot = 0; slot < registry.slots.size(); ++slot) {
      if (eQuantable* object = registry.slots[slot]) object->Update();
    }
  }

  // Empties the registry (the table, the free slots and the waiting list):
  // every object in it is off, so the next world numbers its slots afresh
  // and nothing of the last one runs in it.
  static void Clear() {
    eRegistry& registry = Registry();
    for (eQuantable* object : registry.slots) {
      if (object) object->index_ = kOff;
    }
    for (eQuantable* object : registry.waiting) object->index_ = kOff;
    registry.slots.clear();
    registry.freeSlots.clear();
    registry.waiting.clear();
  }

  static size_t GetSlotCount() { return Registry().slots.size(); }
  static size_t GetWaitingCount() { return Registry().waiting.size(); }

 private:
  struct eRegistry {
    std::vector<eQuantable*> slots;
    std::vector<uint16_t> freeSlots;
    std::vector<eQuantable*> waiting;
  };

  static eRegistry& Registry() {
    // Never destroyed: objects of static lifetime may leave it at exit.
    static eRegistry* registry = new eRegistry;
    return *registry;
  }

  int32_t index_ = kOff;
};
