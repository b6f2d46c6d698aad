// The chassis registry: the chassis kinds by name. Every kind registers its
// factory with one static initialiser beside its class:
//
//   const Actor::eChassisRegistration g_wheelChassis("wheel", [] { return tRef<eChassis>(new eWheel(), kAdoptRef); });
//
// Registrations are kept in registration order and compared without regard
// to case; the first match wins, so a name resolves the same whatever order
// the kinds' files are linked in, as long as no two kinds share a name.
#pragma once

#include <string_view>
#include <vector>

#include "chassis/chassis_base.h"
#include "platform/counted_ref.h"

namespace Actor {

class eChassisRegistration {
 public:
  using eFactory = tRef<eChassis> (*)();

  // Registers the kind (the name is kept as given: a string literal or
  // another text that lives as long as the program); a registration is
  // never removed.
  eChassisRegistration(const char* name, eFactory factory);
  eChassisRegistration(const eChassisRegistration&) = delete;
  eChassisRegistration& operator=(const eChassisRegistration&) = delete;

  const char* GetName() const { return name_; }
  eFactory GetFactory() const { return factory_; }
  // The next registration, in registration order.
  const eChassisRegistration* GetNext() const { return next_; }
  // The first registration, null when none.
  static const eChassisRegistration* GetFirst();

 private:
  const char* name_;
  eFactory factory_;
  const eChassisRegistration* next_ = nullptr;
};

// For tests: while one lives, the names it holds (case ignored) make its
// factory's chassis before any registration is asked, so a test's own kind
// answers under the names of the real kinds linked into the same binary.
// The newest one is asked first; each ends before the one made before it.
class eChassisOverride {
 public:
  eChassisOverride(std::vector<const char*> names, eChassisRegistration::eFactory factory);
  ~eChassisOverride();
  eChassisOverride(const eChassisOverride&) = delete;
  eChassisOverride& operator=(const eChassisOverride&) = delete;

  // The factory for the name, null when this override does not hold it.
  eChassisRegistration::eFactory Find(std::string_view name) const;
  const eChassisOverride* GetPrevious() const { return previous_; }
  static const eChassisOverride* GetCurrent();

 private:
  std::vector<const char*> names_;
  eChassisRegistration::eFactory factory_;
  const eChassisOverride* previous_;
};

// A new chassis of the kind registered under the name (case ignored), its
// kind tag the lower-cased name; null when no kind has that name.
tRef<eChassis> CreateChassisByName(std::string_view name);

}  // namespace Actor
