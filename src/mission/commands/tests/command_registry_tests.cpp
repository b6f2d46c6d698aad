// The registry of the 55 commands as the mission logic reaches it (its
// creation entry, bound by this library): order, lookup, flags, kinds, and
// how each placement sets up a command's selection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "mission/commands/commands.h"
#include "mission/commands/scene_commands.h"
#include "mission/commands/squad_commands.h"
#include "mission/commands/tests/command_test_support.h"
#include "mission/mission_command.h"
#include "mission/threads/thread_statement.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Helper::eCommand;
using Helper::eSelector;

// The positions matter as well as the names: the test of the kinds below addresses this list by
// row number, counted from 1. Inserting or moving a name shifts those ranges; row 18, the first of
// the game entity kind, is "delete".
const std::vector<std::string> kTableOrder = {"actor_state",
                                              "ables",
                                              "air_state",
                                              "emit",
                                              "actor_to_cover",
                                              "wait",
                                              "actor_to_waypoint",
                                              "player",
                                              "actor_fire",
                                              "actor_recon",
                                              "air_attack",
                                              "actor_component",
                                              "animation",
                                              "talk",
                                              "action",
                                              "mine",
                                              "throw_off",
                                              "delete",
                                              "unlink",
                                              "rt_function",
                                              "effect",
                                              "entity_state",
                                              "linker",
                                              "board",
                                              "inventory",
                                              "music",
                                              "sound",
                                              "autoassign",
                                              "extraspawn",
                                              "mp_event",
                                              "scenario",
                                              "timer",
                                              "gameover",
                                              "gamestatus",
                                              "task",
                                              "fog_mode",
                                              "fog_in_zone",
                                              "game_speed",
                                              "event",
                                              "trigger",
                                              "set_i",
                                              "spawn",
                                              "environment",
                                              "set_clip",
                                              "con",
                                              "call",
                                              "thread",
                                              "waypoint",
                                              "autosave",
                                              "squad_to_waypoint",
                                              "squad_spread",
                                              "squad_state",
                                              "squad_create",
                                              "squad_dismiss",
                                              "squad"};

TEST(CommandRegistry, TheFiftyFiveCommandsAreListedInTableOrderAndEachAnswersItsName) {
  // Comparing whole lists checks order and length together, so an added, missing or moved command
  // fails here.
  EXPECT_EQ(Helper::CommandNames(), kTableOrder);
  // The editor's pickers read the same list through the mission's seam.
  EXPECT_EQ(Helper::MissionCommandCalls().commandNames(), kTableOrder);
  for (const std::string& name : kTableOrder) {
    const std::unique_ptr<eCommand> command = Helper::CreateCommand(name.c_str(), 0);
    // Stops the test before a null pointer is used on the next line.
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->GetClassName(), name);
  }
}

TEST(CommandRegistry, NamesMatchWithoutRegardToCaseAndAnUnknownNameMakesNothingAndLogsNothing) {
  // Capturing begins before the first lookup, so the later check for no lines covers the
  // successful one as well as the failed one.
  CoreTests::eConsoleLines lines({"con_warnings", "con_errors", "con_messages", "con_debugs"});
  const std::unique_ptr<eCommand> upper = Helper::CreateCommand("ACTOR_STATE", 0);
  ASSERT_NE(upper, nullptr);
  // The command answers with the spelling of the table, not with the one it was asked for.
  EXPECT_STREQ(upper->GetClassName(), "actor_state");
  // The unknown name is a real one with a letter added, so a lookup that compared only the
  // beginning would be caught.
  EXPECT_EQ(Helper::CreateCommand("actor_statex", 0), nullptr);
  EXPECT_TRUE(lines.Lines().empty());
  // The statement factory then stops the block with its error.
  EXPECT_EQ(CoreTests::FatalMessage([] { CommandTests::ReadBlock("{actor_statex}"); }),
            "Unknown thread statement \"actor_statex\"");
}

TEST(CommandRegistry, TheCreatorSetsFlagOneAndTheLowTwoBitsOfTheMode) {
  const struct {
    // The two low bits of the mode are moved up by one and joined with flag 1: mode 2 gives 4 + 1
    // = 5. Mode 7 gives the same 7 as mode 3, which shows that the higher bit is dropped.
    int32_t mode;
    uint32_t flags;
  } cases[] = {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {7, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(Helper::CreateCommand("delete", c.mode)->GetFlags(), c.flags) << c.mode;
  }
}

TEST(CommandRegistry, KindsFollowTheTableAndStatementsMarkTheGameEntityAndActorCommands) {
  for (size_t row = 1; row <= kTableOrder.size(); ++row) {
    // Rows not named below stay of the other kind. Row 53, "squad_create", is one of them in spite
    // of its name, which is why it is missing from the squad line.
    int32_t kind = eCommand::KindOther;
    if (row <= 17 || row == 28 || row == 29) kind = eCommand::KindActor;
    if (row >= 18 && row <= 25) kind = eCommand::KindGameEntity;
    if (row == 50 || row == 51 || row == 52 || row == 54 || row == 55) kind = eCommand::KindSquad;
    const std::string& name = kTableOrder[row - 1];
    auto block = CommandTests::MadeCommand(name.c_str());
    const eCommand& command = CommandTests::CommandAt(*block, 0);
    EXPECT_EQ(command.GetKind(), kind) << name;
    // The mark is checked both ways, so a squad command or one of the other kind that carried it
    // would fail too.
    const bool marked = (command.GetFlags() & eCommand::kInThreadStatement) != 0;
    EXPECT_EQ(marked, kind == eCommand::KindGameEntity || kind == eCommand::KindActor) << name;
  }
}

std::string SelectorText(const eSelector& selector) {
  std::string text;
  selector.GetText(text);
  return text;
}

// Mode 3 has both low bits set and still gets the standard source, as mode 0 does. Only mode 1
// offers the waypoint source, while the current unit is offered throughout.
TEST(CommandRegistry, ThePlacementGivesTheDefaultSourceAndCurrentIsOfferedInEveryMode) {
  const struct {
    int32_t mode;
    int32_t source;
    const char* text;
    bool waypointOffered;
  } cases[] = {
      {0, Helper::SourceStandart, "[]", false},
      {1, Helper::SourceWaypoint, "[W]", true},
      {2, Helper::SourceCurrent, "[C]", false},
      {3, Helper::SourceStandart, "[]", false},
  };
  for (const auto& c : cases) {
    // One command for entities and one for actors, since the two share their sources but differ in
    // the domain of the selection.
    for (const char* name : {"delete", "actor_state"}) {
      auto block = CommandTests::MadeCommand(name, c.mode);
      // A cast to a reference throws when the type does not fit, so the test also requires both
      // commands to derive from this base.
      auto& command = dynamic_cast<Helper::eGameEntityCommand&>(CommandTests::CommandAt(*block, 0));
      EXPECT_EQ(command.selector.GetSource(), c.source) << name << " " << c.mode;
      EXPECT_EQ(command.selector.GetRequestedSource(), c.source) << name << " " << c.mode;
      EXPECT_EQ(SelectorText(command.selector), c.text) << name << " " << c.mode;
      EXPECT_EQ(command.selector.GetDomain(),
                std::string(name) == "delete" ? Helper::DomainEntities : Helper::DomainActors);
      // The offered sources are a bit mask, with the bit's position being the source's number.
      const uint8_t offered = command.selector.GetOfferedSources();
      EXPECT_NE(offered & (1u << Helper::SourceCurrent), 0u) << name << " " << c.mode;
      EXPECT_EQ((offered & (1u << Helper::SourceWaypoint)) != 0, c.waypointOffered) << name << " " << c.mode;
      // Nothing of the set-up is saved.
      EXPECT_EQ(CommandTests::WrittenBlock(*block), std::string("\r\n{") + name + "}\r\n") << c.mode;
    }

    auto callBlock = CommandTests::MadeCommand("call", c.mode);
    // This command is reached through its own type and selects among actors, although its row in
    // the table is of the other kind.
    auto& call = dynamic_cast<Helper::eCmd_call&>(CommandTests::CommandAt(*callBlock, 0));
    EXPECT_EQ(call.selector.GetSource(), c.source) << c.mode;
    EXPECT_EQ(call.selector.GetDomain(), Helper::DomainActors);
    EXPECT_NE(call.selector.GetOfferedSources() & (1u << Helper::SourceCurrent), 0u);

    // The squad commands keep their own set-up in every placement.
    for (const char* name : {"squad_create", "squad"}) {
      auto block = CommandTests::MadeCommand(name, c.mode);
      Helper::eRegisteredCommand& command = CommandTests::CommandAt(*block, 0);
      // The two classes are cast separately, and each gives its own selector.
      eSelector& selector = std::string(name) == "squad" ? dynamic_cast<Helper::eCmd_squad&>(command).selector
                                                         : dynamic_cast<Helper::eCmd_squad_create&>(command).selector;
      // Unlike the commands above, these stay with the standard source in modes 1 and 2, and they
      // offer the waypoint source in all four modes.
      EXPECT_EQ(selector.GetSource(), Helper::SourceStandart) << name << " " << c.mode;
      EXPECT_EQ(selector.GetDomain(), Helper::DomainActors);
      EXPECT_NE(selector.GetOfferedSources() & (1u << Helper::SourceWaypoint), 0u) << name << " " << c.mode;
    }
  }
}

TEST(CommandRegistry, AWaypointCommandInAWaypointsBlockUsesTheCurrentUnitByDefault) {
  auto atWaypoint = CommandTests::MadeCommand("waypoint", 1);
  auto& waypoint = dynamic_cast<Helper::eCmd_waypoint&>(CommandTests::CommandAt(*atWaypoint, 0));
  EXPECT_TRUE(waypoint.who.UseCurrent());
  EXPECT_EQ(CommandTests::Description(waypoint), "[C] W");
  // The current unit is in use here, yet nothing of it is saved. The next steps show that the
  // placement given when reading or making the command decides it again.
  EXPECT_EQ(CommandTests::WrittenBlock(*atWaypoint), "\r\n{waypoint}\r\n");
  // Read back in a waypoint's block it is on again; in a trigger it is off.
  auto reread = CommandTests::ReadBlock("{waypoint}", 1);
  EXPECT_TRUE(dynamic_cast<Helper::eCmd_waypoint&>(CommandTests::CommandAt(*reread, 0)).who.UseCurrent());
  auto inTrigger = CommandTests::MadeCommand("waypoint", 0);
  EXPECT_FALSE(dynamic_cast<Helper::eCmd_waypoint&>(CommandTests::CommandAt(*inTrigger, 0)).who.UseCurrent());
}

TEST(CommandRegistry, AThreadCommandKeepsItsPlacementInItsBlock) {
  for (int32_t mode : {0, 1, 2}) {
    // Mode 3 is not tried; the three modes used are the plain one and those with a single bit set.
    auto block = CommandTests::ReadBlock("{thread {delete}}", mode);
    auto& thread = dynamic_cast<Helper::eCmd_thread&>(CommandTests::CommandAt(*block, 0));
    EXPECT_EQ(thread.block.GetCommandMode(), mode);
    // The size is required before the first inner command is taken, as there would be nothing to
    // take from an empty block.
    ASSERT_EQ(thread.block.Size(), 1u);
    // The inner command must report the mode of the outer one, so the placement passes down
    // through the thread's block to what is read inside it.
    EXPECT_EQ(CommandTests::CommandAt(thread.block, 0).GetPlacement(), mode);
    EXPECT_FALSE(thread.IsEmpty());
    // Addresses are compared, so the code handed out must be the thread's own block and not a
    // copy.
    EXPECT_EQ(thread.GetCode(), &thread.block);
  }
  // A thread made without a body counts as empty, the counterpart of the check in the loop, where
  // one inner command is enough to make it not empty.
  auto empty = CommandTests::MadeCommand("thread");
  EXPECT_TRUE(CommandTests::CommandAt(*empty, 0).IsEmpty());
}

}  // namespace
