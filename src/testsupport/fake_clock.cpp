/*
 * Feeds the platform's counter from a value tests advance.
 */
#include "testsupport/fake_clock.h"

#include "platform/clock.h"

namespace TestSupport {

eFakeClock::eFakeClock() {
  // The callback holds `this`, so the destructor must remove it.
  Platform::SetCounterOverride([this] { return counter_; });
}

eFakeClock::~eFakeClock() { Platform::SetCounterOverride({}); }

}  // namespace TestSupport
