/*
 * Follows a difficulty from the text of its .dl file to the factor it puts on a number. The tests
 * write files into a test game folder, mount it, load them and name one on the scene manager; the
 * factor then depends on the relation between the current player and the actor's player. A file
 * has to be written before the mount, and loaded before its name has any effect. Relations, bound
 * calls and loaded difficulties are global state, so the fixture undoes them after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tag.h"
#include "io/repository.h"
#include "scene/actor_services.h"
#include "scene/files/scene_manager.h"
#include "scene/play/difficulty.h"
#include "scene/play/play_services.h"
#include "scene/players.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace {

namespace Difficulty = Scene::Difficulty;

// An actor as the difficulty sees it: its player and its "select" flag.
struct eDifficultyActor {
  uint8_t player = 0;
  bool selectable = true;
};
// The pointer is only a handle: the calls bound in SetUp turn it back with FakeOf before reading
// it. Code that read it as a real eActor would be reading this small struct's bytes.
const eActor* AsActor(const eDifficultyActor& fake) { return reinterpret_cast<const eActor*>(&fake); }
const eDifficultyActor* FakeOf(const eActor* actor) { return reinterpret_cast<const eDifficultyActor*>(actor); }

class DifficultyLevels : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Scene::ResetPlayers();
    // Player 0 is the local one; player 1 its enemy, player 2 its ally,
    // player 3 neutral.
    Scene::Players().Cell(0, 1) = Scene::RelationEnemy;
    Scene::Players().Cell(0, 2) = Scene::RelationAlly;
    Scene::Players().Cell(0, 3) = Scene::RelationNeutral;
    // Relations are seen from player 0, so the three cells above are enough for actors of players
    // 1 to 3.
    Scene::SetCurrentPlayer(Scene::ePlayerId(0));
    Scene::ActorCalls().getPlayer.Bind([](const eActor* actor) { return FakeOf(actor)->player; });
    // A flag other than "select" reads as not set, whatever the actor.
    Scene::MoraleCalls().hasTaggedFlag.Bind(
        [](const eActor* actor, const eTag& flag) { return flag.GetText() == "select" && FakeOf(actor)->selectable; });
    // Use sets the difficulty on this manager, so it has to exist before a test names one.
    Scene::CreateManager("default", true);
  }
  void TearDown() override {
    // The manager goes first, while the calls are still bound; the base class cleans up last,
    // after everything this fixture built on it.
    Scene::SetManager(nullptr);
    Scene::ActorCalls().getPlayer.Unbind();
    Scene::MoraleCalls().hasTaggedFlag.Unbind();
    Difficulty::Clear();
    Scene::ResetPlayers();
    IoTests::GameFolderTest::TearDown();
  }

  void Mount() { IO::MountResources("", -1); }
  static void Use(const char* name) { Scene::GetManager()->SetDifficulty(eTag(name)); }
  static float Factor(int32_t id, uint8_t player, bool selectable = true) {
    const eDifficultyActor actor{player, selectable};
    // Starting from 1 makes the result the factor itself, and a result of 1 means the value was
    // left alone.
    float value = 1.0f;
    Difficulty::Modify(id, AsActor(actor), value);
    return value;
  }
};

TEST_F(DifficultyLevels, RelationBlocksApplyInFileOrder) {
  Write("set/difficulty/one.dl", "{difficulty {any {health 2}} {enemy {health 0.5}}}\n");
  // The same two blocks in the other order and in mixed case. For an enemy 0.5 is set first and
  // then replaced by 2; multiplying the two would give 1.
  Write("set/difficulty/two.dl", "{difficulty {Enemy {HEALTH 0.5}} {any {health 2}}}\n");
  Mount();
  Difficulty::LoadAll("");
  Use("one");
  EXPECT_EQ(Factor(Difficulty::kHealth, 3), 2.0f) << "neutral";
  EXPECT_EQ(Factor(Difficulty::kHealth, 1), 0.5f) << "enemy";
  EXPECT_EQ(Factor(Difficulty::kHealth, 2), 2.0f) << "ally";
  Use("two");
  EXPECT_EQ(Factor(Difficulty::kHealth, 1), 2.0f) << "the later any block overwrites the enemy's";
  for (int32_t id : {0, 5, 8}) EXPECT_EQ(Factor(id, 1), 1.0f) << "id " << id << " has no name";
  Use("missing");
  EXPECT_EQ(Factor(Difficulty::kHealth, 1), 1.0f) << "a difficulty not loaded changes nothing";
  std::vector<std::string> names;
  Difficulty::ListNames(names);
  // The empty name is listed ahead of the loaded ones, though no file bears it.
  EXPECT_EQ(names, (std::vector<std::string>{"", "one", "two"}));
}

TEST_F(DifficultyLevels, TheLevelFolderReplacesAGlobalDifficultyAndABaseComesFirst) {
  Write("set/difficulty/normal.dl", "{difficulty {any {accuracy 3} {cover_efficiency 0 0}}}\n");
  Write("set/difficulty/hard.dl", "{difficulty {any {health 4}}}\n");
  Write("map/hill/hard.dl", "{difficulty \"Normal\" {enemy {health 5} {cover_efficiency 50 1}}}\n");
  Mount();
  Difficulty::LoadAll("/map/hill/");
  EXPECT_TRUE(Difficulty::IsFromLevelFolder(eTag("hard")));
  EXPECT_FALSE(Difficulty::IsFromLevelFolder(eTag("normal")));
  EXPECT_TRUE(Difficulty::Exists(eTag("normal")));
  Use("hard");
  EXPECT_EQ(Factor(Difficulty::kHealth, 1), 5.0f);
  // Merging the two files would have left 4 here, from the global file's any block.
  EXPECT_EQ(Factor(Difficulty::kHealth, 3), 1.0f) << "the global hard.dl is gone, not merged";
  EXPECT_EQ(Factor(Difficulty::kAccuracy, 1), 3.0f) << "from the base";
  const Difficulty::eModifiers* hard = Difficulty::Find(eTag("hard"));
  ASSERT_NE(hard, nullptr);
  const auto& curve = hard->groups[Scene::RelationEnemy].coverEfficiency;
  // Curve points are added to the base's instead of replacing them: (0, 0) from normal.dl, then
  // (50, 1).
  ASSERT_EQ(curve.size(), 2u) << "the base's points, then the file's";
  EXPECT_EQ(curve[0].distance, 0.0f);
  EXPECT_EQ(curve[1].distance, 50.0f);
}

TEST_F(DifficultyLevels, CoverCurvesWeightTheFactorByDistance) {
  Write("set/difficulty/cover.dl",
        "{difficulty {any {cover_damage 0.6} {crawl_damage 0.6} {cover_efficiency 0 0 50 1}}"
        " {ally {health_increase 3}} {enemy {health_increase 7}}}\n");
  Mount();
  Difficulty::LoadAll("");
  Use("cover");
  const eDifficultyActor enemy{1, true};
  struct eCase {
    int32_t id;
    float distance;  // world units
    float expected;
  };
  // The curve's distances are metres and the given ones world units, 20 to a metre. The weight
  // blends the factor with 1: at 500 units it is 25 / 50 = 0.5, which gives 1 + (0.6 - 1) * 0.5 =
  // 0.8.
  const eCase cases[] = {
      {Difficulty::kCoverDamage, 500.0f, 0.8f},                                        // 25 m: weight 0.5
      {Difficulty::kCoverDamage, 2000.0f, 0.6f},                                       // beyond 50 m: weight 1
      {Difficulty::kCoverDamage, -40.0f, 1.0f},                                        // negative: weight 0
      {Difficulty::kCrawlDamage, 0.0f, 1.0f},    {Difficulty::kHealth, 500.0f, 1.0f},  // not a cover id: plainly
  };
  for (const eCase& c : cases) {
    float value = 1.0f;
    Difficulty::ModifyByDistance(c.id, AsActor(enemy), c.distance, value);
    EXPECT_NEAR(value, c.expected, 1e-6f) << "id " << c.id << " at " << c.distance;
  }
  // Two points at one distance leave no span to interpolate over; asked exactly there, the first
  // one's weight counts, 0.2 and not 0.9.
  EXPECT_EQ(Difficulty::CoverWeight({{10.0f, 0.2f}, {10.0f, 0.9f}, {20.0f, 1.0f}}, 10.0f), 0.2f);
  EXPECT_EQ(Difficulty::CoverWeight({{10.0f, 0.2f}}, 99.0f), 0.2f) << "one point: its weight";
  EXPECT_EQ(Factor(Difficulty::kHealthIncrease, 2, true), 3.0f);
  EXPECT_EQ(Factor(Difficulty::kHealthIncrease, 2, false), 7.0f) << "an ally the player cannot select";
  EXPECT_EQ(Factor(Difficulty::kHealth, 2, false), 1.0f) << "only health_increase";
}

TEST_F(DifficultyLevels, BadFilesStopWithAClearError) {
  // Files a and b name each other as base, c has an unknown relation, d an unknown modifier, e a
  // base that is a path out of the folder and f a base that is given but empty. Leaving the base
  // out altogether is allowed, as in g.
  Write("set/difficulty/a.dl", "{difficulty \"b\" {any {health 2}}}\n");
  Write("set/difficulty/b.dl", "{difficulty \"a\"}\n");
  Write("set/difficulty/c.dl", "{difficulty {friend {health 2}}}\n");
  Write("set/difficulty/d.dl", "{difficulty {any {strength 2}}}\n");
  Write("set/difficulty/e.dl", "{difficulty \"../x\"}\n");
  Write("set/difficulty/f.dl", "{difficulty \"\"}\n");
  Mount();
  EXPECT_EQ(CoreTests::FatalMessage([] { Difficulty::LoadFile("/set/difficulty/a.dl"); }),
            "Difficulty base cycle - /set/difficulty/a.dl");
  // A failed file leaves no entry behind, so a half-read difficulty cannot be picked by name.
  EXPECT_FALSE(Difficulty::Exists(eTag("a")));
  EXPECT_EQ(CoreTests::FatalMessage([] { Difficulty::LoadFile("/set/difficulty/c.dl"); }), "unexpected token");
  EXPECT_EQ(CoreTests::FatalMessage([] { Difficulty::LoadFile("/set/difficulty/d.dl"); }), "unexpected token");
  EXPECT_EQ(CoreTests::FatalMessage([] { Difficulty::LoadFile("/set/difficulty/e.dl"); }),
            "Invalid difficulty base - ../x");
  EXPECT_EQ(CoreTests::FatalMessage([] { Difficulty::LoadFile("/set/difficulty/f.dl"); }),
            "Invalid difficulty base - ");
  EXPECT_FALSE(Difficulty::Exists(eTag("c")));
  // Loading goes on cleanly after a failure.
  Write("set/difficulty/g.dl", "{difficulty {any {burst 2}}}\n");
  // The new file was written after the first mount, so the folder is mounted again before it is
  // loaded.
  Mount();
  Difficulty::LoadFile("/set/difficulty/g.dl");
  EXPECT_TRUE(Difficulty::Exists(eTag("g")));
}

}  // namespace
