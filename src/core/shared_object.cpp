/*
 * Keeps a list of who holds an object, one entry per owner pointer, in the order in which the
 * owners first reserved it. Reserve alone changes the list; the destructor and OldestReservation
 * read it. An owner has at most one entry because Reserve searches by pointer before it adds.
 */
#include "core/shared_object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"

std::string eSharedObject::ClassName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so the pointer releases it with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

eSharedObject::~eSharedObject() {
  if (!reservations_.empty()) {
    ERROR_WARNING_FMT(eFormat("Shared object still reserved by %1%") << ClassName(*reservations_.front().ownerType));
  }
}

int32_t eSharedObject::Reserve(const void* owner, const std::type_info& ownerType, bool reserve) {
  const int32_t now = Core::GetTime();
  auto found = reservations_.begin();
  while (found != reservations_.end() && found->owner != owner) ++found;
  if (reserve) {
    if (found == reservations_.end()) {
      reservations_.push_back(eReservation{owner, &ownerType, now});
    } else {
      // A refresh leaves the entry in its place, so list order says nothing about age.
      found->time = now;
    }
  } else if (found != reservations_.end()) {
    reservations_.erase(found);
  } else {
    ERROR_WARNING_FMT(eFormat("Unreserve failed: object not reserved by %1%") << ClassName(ownerType));
  }
  return now;
}

const eSharedObject::eReservation* eSharedObject::OldestReservation() const {
  // Held in 64 bits so that subtracting two 32-bit times can't overflow.
  const int64_t now = Core::GetTime();
  const eReservation* oldest = nullptr;
  int64_t oldestAge = 0;
  for (const eReservation& reservation : reservations_) {
    const int64_t age = now - reservation.time;
    if (!oldest || age > oldestAge) {
      oldest = &reservation;
      oldestAge = age;
    }
  }
  return oldest;
}
