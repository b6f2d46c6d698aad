// Saved orders read back: a brain block whose queue holds every saved order
// class of the movement, bind, basic, animation, item, repair and heal orders (the fixture
// order_queue.blocks, one block per order class and the forms that matter)
// and whose state order is a list of animations is written, read and
// written again byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/take_item_order.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "core/tag.h"
#include "order/complex_order.h"
#include "testsupport/core/log_capture.h"

namespace OrderRoundTripTests {

namespace {

// The saved order classes the fixture's queue must hold.
const char* const kSavedClasses[] = {"ePlayAnimation", "ePlayAnimations", "eFsmRequest", "eWait",
                                     // The movement orders.
                                     "eRotate", "eMoveTask", "eMovementChange",
                                     // The bind and basic orders.
                                     "eBindForBoard", "eBindTight", "eBindVolume", "eBindPosition", "eBindHand",
                                     "eBindBone", "eExamine", "eCollect", "eMoveToCover", "eHideout", "eBrainUpdate",
                                     // The item orders.
                                     "eTakeItem", "eWeaponPreload", "ePutOn",
                                     // The weapon orders.
                                     "eWeaponFire", "eWeaponAimTarget", "eWeaponWaitReady", "eWeaponAimTrajectory",
                                     "eWeaponPrepare", "eAttackBySelector", "eSuppressionFire", "eRotateByIK",
                                     // The boarding and emit orders.
                                     "eEmit", "eBoard", "eMoveToPlace",
                                     // The air attack.
                                     "eAirAttack",
                                     // The repair and heal orders.
                                     "eRepair", "eSmartRepair", "eKitExchange", "eHeal",
                                     // The crews' run.
                                     "eResetWaypointOnly",
                                     // The fight and the mine order.
                                     "eFight", "eMine",
                                     // The attacks.
                                     "eAimedShot", "eWeaponShot", "eAttack"};

TEST(OrderRoundTrip, ABrainBlockWithEverySavedOrderIsWrittenAsItWasRead) {
  ActorTests::eFakeWorld world;
  ActorTests::eBlocksFixtures files;
  // Mission data and game state: the queue and the state order.
  const ActorTests::eSaveFlags save(0x2F);
  const eActor& prototype = ActorTests::eBlocksFixtures::Prototype("tank");
  CoreTests::eWarnings warnings;
  const tRef<eActor> first = ActorTests::Spawn(prototype);
  ActorTests::eBlocksFixtures::ReadBrainInto(*first, "order_queue.blocks");
  first->GetBrain()->PostLoad();
  const std::string text = ActorTests::eBlocksFixtures::WriteBrain(*first);
  for (const char* name : kSavedClasses) {
    // A class with fields, or one without (its block closes at once).
    const bool written = text.find(std::string("{") + name + " ") != std::string::npos ||
                         text.find(std::string("{") + name + "}") != std::string::npos;
    EXPECT_TRUE(written) << name << "\n" << text;
  }
  // The weapon orders' fields as read: deadlines as seconds from now (-1
  // none), the suppression's twelve values, the sweep's seven floats.
  for (const char* line :
       {"{eWeaponAimTrajectory 1 2 3 4 5 6 0.2}", "1.5 0.5 2 -1 3}", "0 0 -1 4.5 0}",
        "{eSuppressionFire \"rifle mg\" 100 200 0 50 1 2 0 3 4.5 0.25 3}", "{eWeaponAimTarget 12000 1 2 40 50 60}",
        // The repair orders' targets.
        "{eRepair 2 10 20 30}", "{eSmartRepair 2 40 50 0}",
        // The attacks' tags, targets, fire mode and entity flag.
        "{eAimedShot \"sniper\" 2 10 20 30}", "{eWeaponShot \"grenade\" 2 40 50 0 3}", "{eAttack 1 2 5 6 7}"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  const Order::eComplexOrder* state = first->GetBrain()->GetStateOrder();
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->Count(), 1u);
  EXPECT_STREQ(state->Front()->GetClassName(), "ePlayAnimations");
  EXPECT_NE(text.find("{Order \"eComplexOrder\""), std::string::npos) << text;

  const tRef<eActor> second = ActorTests::Spawn(prototype);
  ActorTests::eBlocksFixtures::ReadBrainText(*second, text);
  second->GetBrain()->PostLoad();
  EXPECT_EQ(ActorTests::eBlocksFixtures::WriteBrain(*second), text);
  EXPECT_EQ(second->GetBrain()->GetQueue().Count(), first->GetBrain()->GetQueue().Count());
  // The item orders' tags are one string of blank-separated names.
  const Order::eComplexOrder& queue = second->GetBrain()->GetQueue();
  const Order::eTakeItem* take = nullptr;
  for (size_t i = 0; i < queue.Count() && !take; ++i) take = dynamic_cast<const Order::eTakeItem*>(queue.GetChild(i));
  ASSERT_NE(take, nullptr);
  ASSERT_EQ(take->GetTags().Size(), 2u);
  EXPECT_EQ(take->GetTags()[0], eTag("a"));
  EXPECT_EQ(take->GetTags()[1], eTag("b"));
  // The emit order with its destination, as the fixture gives it.
  EXPECT_NE(text.find("{eEmit \"3 7 12\" 3 2 \"eEmitToPoint\" 10 20 0}"), std::string::npos) << text;
  EXPECT_NE(text.find("{eEmit \"3 7 12\" -1 -1}"), std::string::npos) << text;
  // The air attack's fields as read: its next check as seconds from now.
  EXPECT_NE(text.find("1 0 1 3 1 100 0 0 0 1 -0.5 100 -2800 0 100 2800 0 20 2 1234 1 -1 120 250 12 70 \"north\"}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1 99 0 2.5 0 0 0 0 \"\"}"), std::string::npos) << text;
  // The crews' policies: the point, then the vehicle's actor id.
  for (const char* line :
       {"{eEmit \"\" 3 -1 \"eEmitOnSink\" 1 2 3 0}", "{eEmit \"\" 3 -1 \"eEmitOnAttack\" 4 5 6 12}",
        "{eEmit \"\" 3 -1 \"eEmitAndBurn\" 0 0 0 0}", "{eEmit \"\" 3 -1 \"eEmitAndRepair\" 0.5 -7 2 10001}"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // The fight's point target; the mine order's values as read, its
  // reserved word kept, a mine id that names nobody loaded as none.
  for (const char* line :
       {"{eFight 2 10 20 30}", "{eFight}",
        "{eMine 2 7 65535 10 20 0 \"mine antipersonnel\" \"squat_repair_1 squat_repair_2\" 1.5 33024 6 3 1 0.5}",
        "{eMine 1 0 65535 0 0 0 \"\" \"\" 1 0 -1 0 0}"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // What the orders' blocks say; the fixture tank's volume has no material
  // in a test without a material table, which each spawn says.
  for (const std::string& line : warnings.Lines()) {
    EXPECT_NE(line.find("Undefined material for entity"), std::string::npos) << line;
  }
}

}  // namespace

}  // namespace OrderRoundTripTests
