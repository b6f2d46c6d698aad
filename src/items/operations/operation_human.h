// The base of the operations that act through the owner's hands and state
// machine, and what every operation asks of its owner: hands, the hold
// state, requests, talk. Internal to the operations.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "items/operations/operation.h"

class eStuff;

namespace Inventory {

class eHolder;

// The empty location, for children that find their own places.
const eLocation& NoLocation();
// Whether the holder holds an item: a stuff and an amount above 0.
bool HoldsItem(const eHolder* holder);
// Whether the holder is busy: somebody keeps it reserved.
bool IsBusy(const eHolder* holder);
// The stuff of the item at the location, or null.
const eStuff* StuffAt(const eLocation& location);
// Whether the stuff's full tag list holds the tag.
bool HasTag(const eStuff* stuff, const eTag& tag);
bool HasTag(const eStuff* stuff, const char* tag);

// What every operation asks of its owner.
class eOperationOwner : public eOperation {
 protected:
  eHolder* LeftHand() const;
  eHolder* RightHand() const;
  // A request of the owner's state machine; whether the state is reached.
  bool Request(int32_t kind, const eTag& state, int32_t value, const char* text) const;
  void Cancel(const char* text) const;
  // The pose that fits what the right hand holds now (a plain request).
  void RequestHold(const char* text) const;
  bool IsSwimming() const;
  bool IsDeadOrSenseless() const;
  bool IsActor() const;
  bool IsHuman() const;
  void Talk(int32_t event) const;
};

// The operations through the hands and the state machine.
class eOperationHuman : public eOperationOwner {};

// Create and the registered name for an operation class.
template <class T, class Base>
class tOperation : public Base {
 public:
  eOperation* Create() const override { return new T; }
};

}  // namespace Inventory
