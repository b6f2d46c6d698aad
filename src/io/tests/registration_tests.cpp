#include <gtest/gtest.h>

#include "core/console.h"

// The core's static registrars must survive linking into a binary that only
// uses the core through the io area.
TEST(CoreRegistration, ConsoleVariablesOfTheCoreAreFoundFromIo) {
  const Core::eConsoleVariable* variable = Core::FindVariable("con_file");
  ASSERT_NE(variable, nullptr);
  EXPECT_STREQ(variable->Name(), "con_file");
  EXPECT_NE(Core::FindVariable("dbg_exceptions"), nullptr);
}
