/*
 * Exercises the player table: relations between players and actors, the player count, colours,
 * names, the current player and the saved block. The table is shared, so the fixture resets it
 * before and after each test. Actors are plain fakes that the code reaches through bound calls,
 * while blocks are loaded from and saved to strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service.h"
#include "io/sdl_reader.h"
#include "scene/actor_services.h"
#include "scene/players.h"
#include "scene/tests/scene_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Scene::ePlayerId;

// A default-constructed id. In the relation table below it gets 2 towards itself and 0 from player
// 0.
constexpr ePlayerId kNone;

// The cast narrows to a byte, so arguments should stay within 0 to 255. Ids past the last player,
// such as 18, can still be built.
ePlayerId P(int id) { return ePlayerId(static_cast<unsigned char>(id)); }

// An actor as the players see it through the actors' group.
struct eFakeActor {
  uint8_t player = 255;
  uint8_t mask = 255;
  bool operatable = true;
};
// The result is a fake behind an eActor pointer. It may only go to the bound calls, which cast it
// back; reading it as a real eActor would misread its bytes.
const eActor* AsActor(const eFakeActor& fake) { return reinterpret_cast<const eActor*>(&fake); }
const eFakeActor* Fake(const eActor* actor) { return reinterpret_cast<const eFakeActor*>(actor); }

class Players : public testing::Test {
 protected:
  // The three calls must be bound before a test passes in an actor, because they are what turns
  // the pointer back into a fake.
  void SetUp() override {
    Scene::ResetPlayers();
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getPlayer.Bind([](const eActor* actor) { return Fake(actor)->player; });
    actors.getMaskPlayer.Bind([](const eActor* actor) { return Fake(actor)->mask; });
    actors.isOperatable.Bind([](const eActor* actor) { return Fake(actor)->operatable; });
  }
  void TearDown() override {
    Scene::eActorCalls& actors = Scene::ActorCalls();
    actors.getPlayer.Unbind();
    actors.getMaskPlayer.Unbind();
    actors.isOperatable.Unbind();
    Scene::ResetPlayers();
  }

  static void Load(const std::string& text) {
    IoTests::eTextReader reader(text);
    Scene::LoadPlayers(*reader);
  }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Scene::SavePlayers(writer); });
  }
};

TEST_F(Players, PlayerRelationsFollowTheRulesAndTheOneWayGrid) {
  struct eCase {
    ePlayerId a, b;
    int32_t relation;
  };
  // Cells are indexed from, then to. Setting (0, 1) to ally makes player 0 see player 1 as 2,
  // while (1, 0) keeps its reset value of 1.
  Scene::Players().Cell(0, 1) = Scene::RelationAlly;
  const eCase cases[] = {
      {P(0), P(1), 2}, {P(1), P(0), 1},                                                         // one way only
      {P(0), P(2), 1}, {P(3), P(3), 2}, {kNone, kNone, 2}, {P(0), kNone, 0}, {P(18), P(0), 0},  // above 17
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Scene::GetPlayerRelation(c.a, c.b), c.relation) << int(c.a.Get()) << " to " << int(c.b.Get());
  }
}

TEST_F(Players, AMaskOnlyAddsFriendshipAndOnlyOperatableActorsTakePart) {
  Scene::Players().Cell(0, 2) = Scene::RelationNeutral;
  // The actor belongs to player 2 but wears the mask of player 0. With the last argument false,
  // player 0 sees its own mask and gets 2; with true the mask is ignored and cell (0, 2) gives 0.
  // Player 2 gets 2 both ways, so a mask doesn't hide an actor from its owner.
  const eFakeActor masked{2, 0, true};
  const eFakeActor idle{2, 2, false};
  const eFakeActor enemy{1, 1, true};
  EXPECT_EQ(Scene::GetPlayerActorRelation(P(0), AsActor(masked), false), 2);
  EXPECT_EQ(Scene::GetPlayerActorRelation(P(0), AsActor(masked), true), 0) << "cell (0, 2)";
  EXPECT_EQ(Scene::GetPlayerActorRelation(P(2), AsActor(masked), false), 2);
  EXPECT_EQ(Scene::GetPlayerActorRelation(P(2), AsActor(masked), true), 2);
  EXPECT_EQ(Scene::GetPlayerActorRelation(P(2), AsActor(idle), true), 0) << "not operatable, even to its own player";
  EXPECT_EQ(Scene::GetPlayerActorRelation(P(2), nullptr, true), 0);

  // The owners are players 1 and 2, so cell (1, 2) answers with its reset value 1.
  EXPECT_EQ(Scene::GetEntityRelation(AsActor(enemy), AsActor(masked), true), 1);
  EXPECT_EQ(Scene::GetEntityRelation(AsActor(idle), AsActor(masked), true), 2) << "A is not tested for the flag";
  EXPECT_EQ(Scene::GetEntityRelation(nullptr, AsActor(masked), true), 0);
}

TEST_F(Players, TheCountIsClampedAndTheStatisticsFollowIt) {
  std::vector<std::string> journal;
  // The journal callback holds a reference to the local vector, so it is replaced with an empty
  // one before the test returns.
  Core::SetJournal([&](const std::string& entry) { journal.push_back(entry); });
  Scene::SetPlayerCount(25);
  EXPECT_EQ(Scene::GetPlayerCount(), 18);
  Scene::SetPlayerCount(-3);
  EXPECT_EQ(Scene::GetPlayerCount(), 0);
  Core::SetJournal({});
  // One rebuild for each call that set the count, clamped values included.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "Scene::Stats::eCollector::Rebuild"), 2);
}

TEST_F(Players, ColoursAndNamesHaveFixedFallbacks) {
  EXPECT_EQ(Scene::GetPlayerColor(1), 0xffff0000u);
  // Slots 15 to 17 are valid players but share the fallback colour with the invalid index -1.
  for (int index : {15, 16, 17, -1}) EXPECT_EQ(Scene::GetPlayerColor(index), 0xffff9900u) << index;
  const uint32_t relationColors[] = {0xffffff00u, 0xffff0000u, 0xff00ff00u, 0xffffffffu};
  for (int relation = 0; relation < 4; ++relation) {
    EXPECT_EQ(Scene::GetRelationColor(relation), relationColors[relation]) << relation;
  }
  Scene::Players().aliases[3] = "Red Army";
  EXPECT_EQ(Scene::GetPlayerName(3), "Red Army");
  // Slot 4 is valid but has no alias and 20 lies outside the table; both fall back to the number.
  EXPECT_EQ(Scene::GetPlayerName(4), "player 4");
  EXPECT_EQ(Scene::GetPlayerName(20), "player 20");
}

TEST_F(Players, ChangingTheCurrentPlayerTellsTheSubscribersOnce) {
  SceneTests::eEventLog events({Scene::kEventCurrentPlayerChanged});
  Scene::SetCurrentPlayer(P(2));
  // Setting the same player again changes nothing and must send no second event.
  Scene::SetCurrentPlayer(P(2));
  EXPECT_TRUE(Scene::IsCurrentPlayer(P(2)));
  EXPECT_EQ(Scene::GetCurrentPlayer(), P(2));
  ASSERT_EQ(events.entries.size(), 1u);
  EXPECT_EQ(events.entries[0].param, 0);
}

TEST_F(Players, TheBlockReadsBackAsWrittenAndDefaultsWriteNothing) {
  EXPECT_EQ(Saved(), "");

  // The grid is read row by row, so the 2 in the first row is cell (0, 1), player 0 towards player
  // 1. With a count of 3 it covers players 0 to 2 only.
  const std::string example = "{user 0}\n{count 3}\n{diplomacy\n\t1 2 1\n\t2 1 1\n\t1 1 1\n}\n";
  Load(example);
  EXPECT_EQ(Scene::Players().user, P(0));
  EXPECT_EQ(Scene::GetPlayerCount(), 3);
  EXPECT_EQ(Scene::GetPlayerRelation(P(0), P(1)), 2);
  EXPECT_EQ(Scene::GetPlayerRelation(P(0), P(3)), 1) << "cells beyond the count keep their reset value";
  const std::string saved = Saved();
  Load(saved);
  // The comparison is between two saves, not with the example, so the writer's layout may differ
  // from the hand-written text.
  EXPECT_EQ(Saved(), saved);
  EXPECT_NE(saved.find("{user 0}"), std::string::npos) << saved;
  // The count must come first: the numbers in the grid don't tell how long a row is.
  EXPECT_LT(saved.find("{count 3}"), saved.find("{diplomacy")) << saved;

  // Names in any case, aliases quoted, entries in file order.
  Load("{Count 2} {ALIAS 1 \"Blue side\"} {diplomacy 2 2 2 2}");
  EXPECT_EQ(Scene::GetPlayerName(1), "Blue side");
  // With a count of 2 the four numbers form two rows, and cell (1, 0) is the third of them.
  EXPECT_EQ(Scene::GetPlayerRelation(P(1), P(0)), 2);
  EXPECT_NE(Saved().find("{alias 1 \"Blue side\"}"), std::string::npos) << Saved();

  // A block read again starts from the reset state.
  Load("");
  // The reset state has 8 players, no user and 1 between different players; nothing from the
  // previous block may survive.
  EXPECT_EQ(Scene::GetPlayerCount(), 8);
  EXPECT_TRUE(Scene::Players().user.IsNone());
  EXPECT_EQ(Scene::GetPlayerRelation(P(1), P(0)), 1);
}

TEST_F(Players, AnUnknownEntryIsFatalAndAnAliasSlotOutOfRangeIsIgnored) {
  // Entries are applied as they are read, so a fatal error halfway does not roll back the count.
  EXPECT_EQ(CoreTests::FatalMessage([] { Load("{count 3} {colour 2}"); }), "unexpected token");
  EXPECT_EQ(Scene::GetPlayerCount(), 3) << "entries before it stay applied";

  const CoreTests::eWarnings warnings;
  // Slot 17 is the last one. Slot 20 is warned about and dropped, and reading goes on to the next
  // entry.
  Load("{alias 20 \"Far\"} {alias 17 \"Last\"}");
  EXPECT_EQ(warnings.Count("Player alias slot 20 out of range"), 1u);
  EXPECT_EQ(Scene::GetPlayerName(17), "Last");
  EXPECT_EQ(Scene::GetPlayerName(20), "player 20");
}

}  // namespace
