// An object that several owners reserve and release, each reservation stamped
// with the game time of its making or last refresh. Releasing by an owner
// that holds no reservation, and destroying the object while it is still
// reserved, are warnings: they never throw.
//
// Owners are compared by identity and never dereferenced; their class names
// the owner in the warnings. Reservations are plain fields without locking:
// they are used on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

class eSharedObject {
 public:
  struct eReservation {
    const void* owner;
    const std::type_info* ownerType;
    int32_t time;  // game time in milliseconds
  };

  eSharedObject() = default;
  // A copy is a new object: nobody has reserved it yet.
  eSharedObject(const eSharedObject&) {}
  eSharedObject& operator=(const eSharedObject&) { return *this; }
  // Warns "Shared object still reserved by <class>" (the first owner's
  // class) when reservations remain.
  ~eSharedObject();

  // Reserve: adds the owner's reservation, or refreshes its time when the
  // owner already holds one. Release (reserve false): removes the owner's
  // reservation, keeping the order of the others; without one it warns
  // "Unreserve failed: object not reserved by <class>" and changes nothing.
  // Returns the game time.
  int32_t Reserve(const void* owner, const std::type_info& ownerType, bool reserve);

  // The reservation that is oldest now (the earlier in the list of equally
  // old ones); null when there is none. Valid until the next reservation
  // change.
  const eReservation* OldestReservation() const;
  const std::vector<eReservation>& Reservations() const { return reservations_; }

  // The readable class name of a run-time type record ("Scene::eMap").
  static std::string ClassName(const std::type_info& type);

 private:
  std::vector<eReservation> reservations_;
};
