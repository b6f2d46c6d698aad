// Manual commands and the state reports a chassis sends its owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/tests/chassis_world.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;
using ChassisTests::eRecordingActor;
using ChassisTests::eTestChassis;

using eEvents = std::vector<std::vector<intptr_t>>;

// Spawns one vehicle and keeps its test chassis at hand. The owner is a recording actor, so every
// event the chassis sends it lands in a list. That list is emptied at the end of setup, which lets
// a test compare it whole against what it provoked itself.
class ChassisControl : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    DescribeActor("car", "{Props \"vehicle\"}");
    Describe();
    car_ = SpawnActor("car", Vec3(50, 50, 0));
    ASSERT_NE(car_, nullptr);
    chassis_ = ChassisOf(*car_);
    car_->events.clear();
  }

  eRecordingActor* car_ = nullptr;
  eTestChassis* chassis_ = nullptr;
};

TEST_F(ChassisControl, ManualCommandsSetTheirBitsUnlessDisabled) {
  struct eCase {
    const char* items;
    std::vector<int32_t> pressed;
    int32_t bits;
  } cases[] = {
      {"", {0, 1, 2, 3}, 0xF},
      {"{DisableBackward}", {1}, 0},
      {"{DisableBackward}", {0, 1}, eChassis::CommandForward},
      {"{DisableForward}", {0, 1}, eChassis::CommandBackward},
      {"{DisableForward} {DisableBackward}", {0, 1, 2, 3}, eChassis::CommandLeft | eChassis::CommandRight},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.items);
    // A new copy for each row, since pressed bits stay set until released and would leak into the
    // next row. The car serves as owner because a chassis without one ignores commands.
    const tRef<eChassis> chassis = Read(test.items)->Instantiate(car_);
    for (int32_t command : test.pressed) chassis->ManualCommand(command, true);
    EXPECT_EQ(chassis->GetCommandBits(), test.bits);
  }
  chassis_->ManualCommand(2, true);
  chassis_->ManualCommand(2, false);
  EXPECT_EQ(chassis_->GetCommandBits(), 0);
}

TEST_F(ChassisControl, AChassisWithoutOwnerIgnoresManualCommands) {
  // This object is shared, so a command that stuck here would show up wherever else the empty
  // chassis is used.
  eChassis& shared = eChassis::SharedEmpty();
  EXPECT_EQ(shared.GetOwner(), nullptr);
  shared.ManualCommand(0, true);
  // Not even an unknown command is looked at.
  shared.ManualCommand(4, true);
  EXPECT_EQ(shared.GetCommandBits(), 0);
  EXPECT_FALSE(shared.IsWorking());
  EXPECT_FALSE(shared.CanMove());
  EXPECT_FALSE(shared.CanDrive());
}

TEST_F(ChassisControl, AnUnknownManualCommandIsFatal) {
  // The known commands are 0 to 3, so 4 is the first number past them and -1 the first below.
  for (int32_t command : {4, -1, 16}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(CoreTests::FatalMessage([&] { chassis_->ManualCommand(command, true); }), "unknown manual command");
  }
}

TEST_F(ChassisControl, EndingDirectControlClearsTheBitAndStops) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  // Forward and left are held as well, so the zero expected afterwards shows that ending manual
  // control drops the held keys along with the direct bit.
  chassis_->SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward | eChassis::CommandLeft);
  EXPECT_TRUE(calls.isManual(chassis_));
  calls.endManual(chassis_);
  EXPECT_FALSE(calls.isManual(chassis_));
  EXPECT_EQ(chassis_->GetCommandBits(), 0);
  EXPECT_EQ(car_->events, (eEvents{{eChassis::EventStop, 0, 0}}));
}

TEST_F(ChassisControl, StateChangesAreReportedTurnedOffFirstThenAscendingEachOnce) {
  // A report reads {21, bit, on or off}. From 0x0C to 0x09, bit 3 is set in both and stays silent,
  // bit 0 comes on and bit 2 goes off. Bit 2 is not among the three turned off first, so it
  // follows in ascending order.
  struct eCase {
    uint32_t before;
    uint32_t after;
    eEvents reports;
  } cases[] = {
      {0x00, 0x00, {}},
      {0x00, 0x3F, {{21, 0, 1}, {21, 1, 1}, {21, 2, 1}, {21, 3, 1}, {21, 4, 1}, {21, 5, 1}}},
      // Off in the order 4, 0, 1, then the other changes ascending.
      {0x13, 0x00, {{21, 4, 0}, {21, 0, 0}, {21, 1, 0}}},
      {0x3F, 0x00, {{21, 4, 0}, {21, 0, 0}, {21, 1, 0}, {21, 2, 0}, {21, 3, 0}, {21, 5, 0}}},
      {0x11, 0x26, {{21, 4, 0}, {21, 0, 0}, {21, 1, 1}, {21, 2, 1}, {21, 5, 1}}},
      {0x0C, 0x09, {{21, 0, 1}, {21, 2, 0}}},
      // Bits above 5 are never reported.
      {0x00, 0xC0, {}},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << test.before << " -> " << test.after);
    chassis_->ClearStateBits();
    // The earlier state has to be reported once before the change, because reports are differences
    // from the last reported state. The events of that first report are then thrown away.
    chassis_->SetStateBits(test.before, true);
    chassis_->ReportStateChanges();
    car_->events.clear();
    chassis_->ClearStateBits();
    chassis_->SetStateBits(test.after, true);
    chassis_->ReportStateChanges();
    EXPECT_EQ(car_->events, test.reports);
    EXPECT_EQ(chassis_->GetReportedState() & 0x3F, test.after & 0x3F);
    car_->events.clear();
  }
}

TEST_F(ChassisControl, TheActorsQuantEntriesClearTickAndReport) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  chassis_->tickBits = 0x10;
  chassis_->SetFlag(eChassis::FlagPushBlocked, true);
  calls.resetQuant(chassis_);
  calls.nextQuant(chassis_);
  EXPECT_EQ(calls.motionWord(chassis_), 0x10u);
  calls.postQuant(chassis_);
  EXPECT_FALSE(chassis_->HasFlag(eChassis::FlagPushBlocked));
  EXPECT_EQ(car_->events, (eEvents{{21, 4, 1}}));
  chassis_->tickBits = 0;
  // The reset empties the motion word but reports nothing yet. The second tick adds no bits, so it
  // is the post step that finds bit 4 gone since the last report and sends {21, 4, 0}.
  calls.resetQuant(chassis_);
  EXPECT_EQ(calls.motionWord(chassis_), 0u);
  calls.nextQuant(chassis_);
  calls.postQuant(chassis_);
  EXPECT_EQ(car_->events, (eEvents{{21, 4, 1}, {21, 4, 0}}));
  EXPECT_EQ(chassis_->ticks, 2);
  // A chassis without owner does not tick.
  const tRef<eTestChassis> prototype = Read("");
  calls.nextQuant(prototype.Get());
  EXPECT_EQ(prototype->ticks, 0);
}

TEST_F(ChassisControl, NotifyingTheOwnerSendsChassisChanged) {
  chassis_->NotifyOwner();
  EXPECT_EQ(car_->events, (eEvents{{eChassis::EventChanged, 0, 0}}));
}

}  // namespace
