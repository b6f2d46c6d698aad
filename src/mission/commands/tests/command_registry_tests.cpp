#include <gtest/gtest.h>

#include "mission/commands/commands.h"

namespace {

TEST(CommandRegistry, HoldsTheFiftyFiveCommands) { EXPECT_EQ(Helper::CommandNames().size(), 55u); }

}  // namespace
