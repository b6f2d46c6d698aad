// The hitpoints and attack-rate tables: reading them from the key tree,
// look-ups by tags, and the best attack rate of humans and of armed actors.
#include <gtest/gtest.h>

#include <string>

#include "io/key_tree.h"
#include "items/damage/damage_tables.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "scene/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace ItemsTests {
namespace {

using Damage::eRates;

// Puts hitpoint and attack-rate blocks into the key tree, has the scene's entry load them, and
// compares the rates found for entities, stuff and armed actors. Each test begins with Tables,
// which replaces both top keys before loading, so nothing of an earlier table remains. Answers
// about weapons also depend on the bound actor and ammunition entries, which the tests steer
// through local variables. The key tree, the tables and these entries are shared by the whole
// program, so TearDown undoes all three.
class DamageTables : public WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    // The frag carries the tag "missile", so the tables' "missile" entry applies to it. The tommy
    // names a filling of 20 rounds, which the cases with an empty weapon depend on.
    LoadTree({{"tommy", R"({weapon_bullet {Tag "weapon"} {Filling "tommy_rounds" 20} {Range 100 300} {Speed 400}
                  {Foresight "sight"} {Gravity 0} {Inventory {Size 1 3} {Weight 2}}})"},
              {"tommy_rounds", R"({item {Tag "tommy_rounds"} {Inventory {Size 1 1} {Weight 1}}})"},
              {"frag", R"({item {Tag "missile"} {Inventory {Size 1 1} {Weight 1}}})"}});
  }
  void TearDown() override {
    RemoveTop("hitpoints");
    RemoveTop("attackrate");
    Damage::ClearTables();
    // These entries may hold lambdas that refer to locals of the finished test body, so they are
    // dropped before the base's TearDown runs.
    Damage::ActorCalls().isAIControlled.Unbind();
    Damage::ActorCalls().modifyHealth.Unbind();
    Actor::Weapon::AmmoCalls().getLoadedCount.Unbind();
    WeaponsTest::TearDown();
  }

  // Replaces the top key of that name by the text's blocks, then loads both
  // tables as the scene's set-up does.
  static void Tables(const std::string& hitpoints, const std::string& attackRates) {
    SetTop("hitpoints", hitpoints);
    SetTop("attackrate", attackRates);
    Scene::ItemCalls().loadDamageTables();
  }
  // The old key goes first, so blocks from an earlier call cannot mix with the new ones. Empty
  // text leaves the tree without the key, which is how the tests ask for an absent table.
  static void SetTop(const char* name, const std::string& text) {
    RemoveTop(name);
    if (text.empty()) return;
    IoTests::eTextReader reader(text);
    eRegistry::GetRoot().AddChild(name, true)->Load(*reader);
  }
  static void RemoveTop(const char* name) {
    auto& children = eRegistry::GetRoot().children;
    // Erases every child of that name, so a duplicate key would not survive either, and does
    // nothing when there is none.
    std::erase_if(children, [&](const auto& child) { return child->name == name; });
  }
  static void ExpectRates(const eRates& rates, float human, float tank, const std::string& what) {
    EXPECT_FLOAT_EQ(rates.human, human) << what;
    EXPECT_FLOAT_EQ(rates.tank, tank) << what;
  }
  // The props are quoted words, such as "tank" "tiger", and become the tags that the hitpoint
  // entries are matched against.
  tRef<eGameEntity> Tagged(const std::string& props) { return MakeEntity("{game_entity {Props " + props + "}}"); }
};

TEST_F(DamageTables, EntriesMatchWhenTheDescriptionCarriesAllTheirTagsAndTheFirstWins) {
  // The order of the blocks is part of the test. An entity tagged both heavy and tank meets the
  // plain "tank" entry first, so the 99 must not turn up in a result.
  Tables(R"({"tiger tank" {human "0.5"} {tank "12"}} {"tank" {tank "4"}} {"heavy tank" {tank "99"}})", "");
  ASSERT_EQ(Damage::GetHitpointTable().size(), 3u);
  const struct {
    const char* props;
    float human, tank;
  } cases[] = {
      {R"("tank" "tiger" "heavy")", 0.5f, 12.0f},  // the first of three matching entries
      {R"("tank")", 0.0f, 4.0f},                   // tiger and tank need both words
      {R"("Heavy" "tank")", 0.0f, 4.0f},           // "tank" comes before "heavy tank"
      {R"("jeep")", 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const tRef<eGameEntity> entity = Tagged(c.props);
    ExpectRates(Damage::GetHitpoints(entity.Get()), c.human, c.tank, c.props);
  }
  ExpectRates(Damage::GetHitpoints(nullptr), 0.0f, 0.0f, "no entity");
}

TEST_F(DamageTables, MissingKeysReadAsZeroAndBadNumbersAreNamed) {
  // Has to exist before the tables are loaded, since the bad numbers are reported during loading.
  const CoreTests::eWarnings warnings;
  // The blanks around 2.5 are accepted. The words "inf" and "nan" are refused, although the C
  // library's number parsing would take them.
  Tables(R"({"tank" {tank "4"}} {"jeep" {human "x1"} {tank " 2.5 "}} {"car" {human "inf"} {tank "nan"}})", R"({"tommy" {human "3"}})");
  ASSERT_EQ(Damage::GetHitpointTable().size(), 3u);
  ExpectRates(Damage::GetHitpointTable()[0].rates, 0.0f, 4.0f, "missing human");
  ExpectRates(Damage::GetHitpointTable()[1].rates, 0.0f, 2.5f, "bad human");
  ExpectRates(Damage::GetHitpointTable()[2].rates, 0.0f, 0.0f, "infinite and not a number");
  EXPECT_EQ(warnings.Count("hitpoints/jeep/human: \"x1\" is not a number, read as 0"), 1u);
  // One warning for "x1", one for "inf" and one for "nan". The absent human key of the tank reads
  // as 0 without a warning.
  EXPECT_EQ(warnings.Count("is not a number, read as 0"), 3u);
  ExpectRates(Damage::GetAttackRate(S("tommy")), 3.0f, 0.0f, "tommy");
  ExpectRates(Damage::GetAttackRate(nullptr), 0.0f, 0.0f, "no stuff");

  // Without the top keys the tables are empty again.
  Tables("", "");
  EXPECT_TRUE(Damage::GetHitpointTable().empty());
  EXPECT_TRUE(Damage::GetAttackRateTable().empty());
  const tRef<eGameEntity> tank = Tagged(R"("tank")");
  ExpectRates(Damage::GetHitpoints(tank.Get()), 0.0f, 0.0f, "empty tables");
  // The same stuff gave 3 a few lines above, so an answer remembered from the earlier table must
  // not outlive the reload.
  ExpectRates(Damage::GetAttackRate(S("tommy")), 0.0f, 0.0f, "tommy, asked before");
}

TEST_F(DamageTables, AHumanHasOneHitpointAsItsHealthAbilityLeavesIt) {
  // The 7s are there to be ignored: a human does not take its hitpoints from the table, even from
  // an entry called "human".
  Tables(R"({"human" {human "7"} {tank "7"}})", "");
  const tRef<eGameEntity> soldier = MakeSoldier();
  ExpectRates(Damage::GetHitpoints(soldier.Get()), 1.0f, 0.0f, "no ability");
  // The ability receives the base health of 1, and 1 * 1.5 is the expected human value. The tank
  // column stays at 0.
  Damage::ActorCalls().modifyHealth.Bind([](const eGameEntity*, float health) { return health * 1.5f; });
  ExpectRates(Damage::GetHitpoints(soldier.Get()), 1.5f, 0.0f, "health ability");
}

TEST_F(DamageTables, AHumansBestRateCountsAnEmptyWeaponOnlyForTheAiOrWithItsRounds) {
  Tables("", R"({"tommy" {human "4"} {tank "0.5"}} {"missile" {human "2"} {tank "1"}} {"rifle" {human "9"} {tank "9"}})");
  bool ai = false;
  Damage::ActorCalls().isAIControlled.Bind([&](const eGameEntity*) { return ai; });
  // An empty tommy counts for nothing with a player, but counts for the AI, or when its rounds lie
  // in the box. Five of 20 rounds are enough to make it loaded. With the frag beside it, human is
  // the larger of 4 and 2, and tank the larger of 0.5 and 1. No case holds a rifle, so a 9 would
  // betray a wrong match.
  const struct {
    const char* box;
    bool ai;
    float human, tank;
  } cases[] = {
      {R"({item "tommy" {cell 0 0}})", false, 0.0f, 0.0f},
      {R"({item "tommy" {cell 0 0}})", true, 4.0f, 0.5f},
      {R"({item "tommy" {cell 0 0}} {item "tommy_rounds" {cell 1 0}})", false, 4.0f, 0.5f},
      {R"({item "tommy" filling "tommy_rounds" 20 {cell 0 0}})", false, 4.0f, 0.5f},
      // Each column takes its own largest value.
      {R"({item "tommy" filling "tommy_rounds" 5 {cell 0 0}} {item "frag" {cell 1 0}})", false, 4.0f, 1.0f},
      // Only weapons and missiles count, but a weapon without filling never is empty.
      {R"({item "bandage" {cell 0 0}} {item "pistol" {cell 1 0}})", false, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    // The bound lambda reads this variable by reference, so it has to be set before the rate is
    // asked for.
    ai = c.ai;
    const tRef<eGameEntity> soldier = MakeSoldier(c.box);
    ExpectRates(Damage::GetBestAttackRate(soldier.Get()), c.human, c.tank, std::string(c.box) + (c.ai ? " ai" : ""));
  }
  ExpectRates(Damage::GetBestAttackRate(nullptr), 0.0f, 0.0f, "no entity");
}

TEST_F(DamageTables, AnArmedActorsBestRateTakesItsReadyWeaponsWithRoundsOrAFillingToLoad) {
  Tables("", R"({"carbine" {human "2"} {tank "3"}} {"tommy" {human "5"} {tank "1"}} {"mg" {human "8"} {tank "8"}})");
  int32_t loaded = 1;
  bool ai = false;
  // Gives the same count for every weapon, so a single variable loads or empties the whole actor.
  Actor::Weapon::AmmoCalls().getLoadedCount.Bind([&](const Actor::eWeapon*) { return loaded; });
  Damage::ActorCalls().isAIControlled.Bind([&](const eGameEntity*) { return ai; });
  // The third place asks for a foresight the model lacks. Its mg has the highest rates in the
  // table, so counting it would turn both columns into 8.
  const tRef<eGameEntity> actor = MakeArmed(
      R"({Place "gun" {Weapon "carbine"}} {Place "sub" {Weapon "tommy"}} {Place "blind" {Foresight "nothing"} {Weapon "mg"}})");
  ASSERT_TRUE(actor);
  // Each column is chosen by itself: human 5 comes from the tommy and tank 3 from the carbine.
  ExpectRates(Damage::GetBestAttackRate(actor.Get()), 5.0f, 3.0f, "loaded; the blind mg cannot aim");
  loaded = 0;
  ExpectRates(Damage::GetBestAttackRate(actor.Get()), 0.0f, 0.0f, "empty, player");
  ai = true;
  // The carbine drops out, so the tank column falls from its 3 to the tommy's 1.
  ExpectRates(Damage::GetBestAttackRate(actor.Get()), 5.0f, 1.0f, "empty, AI: only the tommy names a filling");
}

TEST_F(DamageTables, AnActorsRateIsItsCurrentWeaponsOrForAThrowerTheRightHandsStuff) {
  // The "thrower" entry is a decoy: the rates must come from the held grenade's "throwable" entry,
  // not from the weapon that throws it.
  Tables("", R"({"carbine" {human "2"} {tank "3"}} {"throwable" {human "6"} {tank "0.25"}} {"thrower" {human "1"}})");
  const tRef<eGameEntity> gunner = MakeArmed(R"({Place "gun" {Weapon "carbine"}})");
  ExpectRates(Damage::GetActorAttackRate(gunner.Get()), 2.0f, 3.0f, "carbine");
  // An empty place: the hand's thrower, made for what the right hand holds,
  // is the current weapon.
  const tRef<eGameEntity> thrower =
      MakeArmed(R"({Place "hand"})", R"({Extender "inventory" {box {size 4 4} {weight 10}} {hand_right}})");
  ASSERT_TRUE(thrower);
  Inventory::eItem* held = New("grenade", 1);
  // The grenade has to be in the hand before RebuildWeapons, which makes the thrower for what it
  // finds there.
  held->AttachToHolder(Inventory::GetManager(thrower.Get()).FindHolder(std::string("hand_right")));
  WeaponryOf(*thrower).RebuildWeapons();
  // A precondition for the next check: without a throwing weapon as the current one, the rate
  // would say nothing about the stuff in hand.
  ASSERT_TRUE(WeaponryOf(*thrower).GetCurrentWeapon() && WeaponryOf(*thrower).GetCurrentWeapon()->IsThrowing());
  ExpectRates(Damage::GetActorAttackRate(thrower.Get()), 6.0f, 0.25f, "grenade in hand");
  // The item is taken out of its holder before it is deleted, so the holder is not left with a
  // pointer to freed memory.
  held->Detach();
  delete held;
  const tRef<eGameEntity> unarmed = MakeEntity();
  ExpectRates(Damage::GetActorAttackRate(unarmed.Get()), 0.0f, 0.0f, "no weaponry");
}

TEST(DamageRatio, EachColumnDividesWithTenForATinyDivisorAndTheSmallerWins) {
  // In the first row human divides by 0.05, which counts as tiny and gives 10, and tank gives 4 /
  // 2 = 2, so 2 wins. The second row swaps the columns: 1 / 0.5 = 2 against 10 for 0.09. With both
  // divisors at zero the result is 10, and a zero dividend over an ordinary divisor gives 0.
  const struct {
    eRates a, b;
    float ratio;
  } cases[] = {
      {{1, 4}, {0.05f, 2}, 2.0f},
      {{1, 4}, {0.5f, 0.09f}, 2.0f},
      {{30, 40}, {0, 0}, 10.0f},
      {{0, 40}, {2, 0.1f}, 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Damage::MinRatio(c.a, c.b), c.ratio) << c.a.human << " " << c.b.human;
}

}  // namespace
}  // namespace ItemsTests
