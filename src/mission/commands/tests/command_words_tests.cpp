// Enumerated parameters and the drop flags as words in the mission file:
// "-" is not set, words match without regard to case, an unknown word is
// not set, the drop flags are a list of words.
#include <gtest/gtest.h>

#include <string>

#include "dda/tri_flag.h"
#include "mission/commands/actor_state_commands.h"
#include "mission/commands/game_entity_commands.h"
#include "mission/commands/tests/command_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

// The cast is to a reference, so a first command of another type throws std::bad_cast and fails
// the test instead of yielding null. The result points into the block, which has to outlive it.
Helper::eCmd_actor_state& ActorState(Helper::Thread::eBlock& block) {
  return dynamic_cast<Helper::eCmd_actor_state&>(CommandTests::CommandAt(block, 0));
}

// Three blocks cover the cases: dashes and "none" read as unset, words in other case, and on/off
// flags with an unknown word.
TEST(CommandWords, UnsetIsDashAndNotWrittenWordsMatchAnyCaseAndAnUnknownWordIsUnset) {
  auto unset = CommandTests::ReadBlock("{actor_state {control \"-\"} {cannon \"-\"} {movement {type none}}}");
  EXPECT_EQ(ActorState(*unset).control, Actor::ControlUnset);
  EXPECT_EQ(ActorState(*unset).cannon, Entity::CannonUnset);
  EXPECT_EQ(ActorState(*unset).type, Actor::TypeUnset);
  // The whole text is compared, line ends included, so neither the dashes nor the emptied
  // "movement" group may leave a trace.
  EXPECT_EQ(CommandTests::WrittenBlock(*unset), "\r\n{actor_state}\r\n");

  // The capture starts before the read, so it covers anything logged about "bogus".
  CoreTests::eWarnings warnings;
  auto words = CommandTests::ReadBlock("{actor_state {cannon FIRE} {fire_mode bogus} {movement {speed SNEAK}}}");
  EXPECT_EQ(ActorState(*words).cannon, Entity::CannonFire);
  EXPECT_EQ(ActorState(*words).fireMode, Actor::FireUnset);
  EXPECT_EQ(ActorState(*words).speed, Actor::MovementSneak);
  EXPECT_TRUE(warnings.Lines().empty());
  // Words read in capitals are written back in lower case, and the unknown one is not kept.
  const std::string written = CommandTests::WrittenBlock(*words);
  EXPECT_NE(written.find("{cannon fire}"), std::string::npos) << written;
  EXPECT_NE(written.find("{speed sneak}"), std::string::npos) << written;
  EXPECT_EQ(written.find("fire_mode"), std::string::npos) << written;

  auto state = CommandTests::ReadBlock("{entity_state {inactive ON} {examined Off} {discovered maybe}}");
  auto& entityState = dynamic_cast<Helper::eCmd_entity_state&>(CommandTests::CommandAt(*state, 0));
  EXPECT_EQ(entityState.inactive, DDA::TriOn);
  EXPECT_EQ(entityState.examined, DDA::TriOff);
  EXPECT_EQ(entityState.discovered, DDA::TriUnset);
}

// The bits are set in code first, so that writing is checked apart from reading.
TEST(CommandWords, DropFlagsAreWrittenAsTheirWordsInBitOrderAndReadFromAnyKnownWords) {
  auto block = CommandTests::MadeCommand("actor_state");
  auto& command = ActorState(*block);
  command.drop.Set(Helper::eActorCommand::DropOrders, true);
  command.drop.Set(Helper::eActorCommand::DropSensor, true);
  EXPECT_NE(CommandTests::WrittenBlock(*block).find("{drop \"orders sensor\"}"), std::string::npos);

  auto reread = CommandTests::ReadBlock("{actor_state {drop \"sensor bogus orders\"}}");
  // The words stand in reverse order with an unknown one between them; the result is the same two
  // bits, 0x1 and 0x2, giving 0x3.
  EXPECT_EQ(ActorState(*reread).drop.Get(), 0x3);
  auto single = CommandTests::ReadBlock("{actor_state {drop senseless}}");
  EXPECT_EQ(ActorState(*single).drop.Get(), 0x4);
  // A single word is written without quotes, while the two-word list above needs them for its
  // blank.
  EXPECT_NE(CommandTests::WrittenBlock(*single).find("{drop senseless}"), std::string::npos);
}

}  // namespace
