/*
 * Checks how weapon curves and spread modifiers are read from text and then evaluated. The
 * ballistics tests write a set file, load it into tables shared by the whole program and look
 * curves up by tag, so those tables are cleared after each test. The modifier tests mostly parse a
 * block straight from a string and compare the stored operation, value and curve points. Both rest
 * on the same curve rule: points may be written in any x order, but lookups work on them sorted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "io/sdl_reader.h"
#include "items/tests/items_test_support.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/curve.h"
#include "items/weapons/modifier.h"
#include "items/weapons/stuff_weapon.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Actor::Weapon::eBallistics;
using Actor::Weapon::eCurve;
using Actor::Weapon::eModifier;
using Actor::Weapon::eModifierEntry;

// The curve and damping tables are static and outlive a test, so TearDown empties them before the
// base fixture goes; otherwise curves loaded by one test would still be there for the next.
class Ballistics : public ItemsTests::StuffTest {
 protected:
  void TearDown() override {
    eBallistics::Clear();
    StuffTest::TearDown();
  }
  // The order matters: the text is written, Describe runs over the changed files, and only then is
  // the file loaded. Tests that write or remove the file themselves keep to the same order.
  void LoadText(const std::string& text) {
    Write("set/ballistics.set", text);
    Describe();
    Actor::Weapon::LoadBallistics();
  }
};

// The default curve is the one with the empty tag. The lookup returns null for a missing name and
// that is not checked here, so ballistics must have been loaded first.
const eCurve& Default() { return Actor::Weapon::FindDamageCurve(eTag())->curve; }

TEST_F(Ballistics, TheDefaultCurveClampsInterpolatesAndEndsAtItsLastPoint) {
  // Even an empty block leaves one curve, the built-in default, while damping stays without
  // points.
  LoadText("{ballistics}");
  ASSERT_EQ(eBallistics::Curves().size(), 1u);
  EXPECT_TRUE(eBallistics::Damping().IsEmpty());
  // Below the first point the curve holds its first value, so -1 gives 1.2 just as 0 does. The
  // last point, x = 2, still counts as on the curve; anything beyond it, or a NaN, does not.
  const struct {
    float x;
    bool has;
    float y;
  } cases[] = {
      {-1.0f, true, 1.2f},
      {0.0f, true, 1.2f},
      {0.25f, true, 1.05f},
      {1.5f, true, 0.35f},
      {2.0f, true, 0.0f},
      {2.5f, false, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
  };
  for (const auto& c : cases) {
    // The odd start value shows that Get writes its result even when it returns false: a failed
    // lookup must leave 0, not -7.
    float out = -7.0f;
    EXPECT_EQ(Default().Get(c.x, out), c.has) << c.x;
    EXPECT_NEAR(out, c.y, 1e-6f) << c.x;
  }
  float out = -7.0f;
  EXPECT_FALSE(eBallistics::Damping().Get(0.5f, out)) << "the bullet hit then uses 1.0";
}

TEST_F(Ballistics, CurvesOfOneNameInAnyCaseReplaceAndPointsAreSorted) {
  LoadFixture();
  Actor::Weapon::LoadBallistics();
  // "", "rifle", "mortar": the default stays first, one record per name.
  ASSERT_EQ(eBallistics::Curves().size(), 3u);
  EXPECT_EQ(eBallistics::Curves()[0].name, eTag());
  float out = 0.0f;
  // The built-in points give 0.35 at 1.5, so 0.75 can only come from the file.
  ASSERT_TRUE(Default().Get(1.5f, out));
  EXPECT_FLOAT_EQ(out, 0.75f) << "the file's default curve replaced the built-in points";
  const auto* rifle = Actor::Weapon::FindDamageCurve(eTag("rifle"));
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->curve.Points().size(), 2u) << "the RIFLE block replaced the Rifle block";
  ASSERT_TRUE(rifle->curve.Get(0.5f, out));
  EXPECT_FLOAT_EQ(out, 1.5f);
  EXPECT_EQ(Actor::Weapon::FindDamageCurve(eTag("missing")), nullptr);
  ASSERT_TRUE(eBallistics::Damping().Get(0.5f, out)) << "damping sorted";
  EXPECT_FLOAT_EQ(out, 0.75f);
  eBallistics::Clear();
  EXPECT_TRUE(eBallistics::Curves().empty());
  EXPECT_TRUE(eBallistics::Damping().IsEmpty());
}

TEST_F(Ballistics, PointsOutOfOrderAreSortedAndASinglePointHoldsEverywhere) {
  // Sorted, "a" is (0, 1), (1, 0.5), (2, 0), so x = 0.5 lies halfway between 1 and 0.5 and gives
  // 0.75. A curve of one point has no end: it answers 0.3 even far past its x of 5, unlike a curve
  // of several points.
  LoadText(R"({ballistics {curve "a" {2 0} {0 1} {1 0.5}} {curve "one" {5 0.3}}})");
  float out = 0.0f;
  ASSERT_TRUE(Actor::Weapon::FindDamageCurve(eTag("a"))->curve.Get(0.5f, out));
  EXPECT_FLOAT_EQ(out, 0.75f);
  for (float x : {-100.0f, 0.0f, 5.0f, 1e30f}) {
    ASSERT_TRUE(Actor::Weapon::FindDamageCurve(eTag("one"))->curve.Get(x, out));
    EXPECT_FLOAT_EQ(out, 0.3f) << x;
  }
}

TEST_F(Ballistics, AnotherBlockWordIsUnexpectedAndAMissingFileIsTheReadersError) {
  Write("set/ballistics.set", "{ballistics {curves \"a\" {0 1}}}");
  Describe();
  EXPECT_EQ(CoreTests::FatalMessage([] { Actor::Weapon::LoadBallistics(); }), "unexpected token");
  Remove("set/ballistics.set");
  Describe();
  EXPECT_NE(CoreTests::RaisedMessage([] { Actor::Weapon::LoadBallistics(); }), "<nothing raised>");
}

// --- Modifiers -------------------------------------------------------------------------

eModifier ReadModifier(const std::string& blocks) {
  IoTests::eTextReader reader("{m " + blocks + "}");
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  eModifier modifier;
  modifier.SetWeaponDefaults();
  modifier.Load(*reader);
  reader->ExpectBlockEnd();
  return modifier;
}

TEST(WeaponModifiers, SetConvertsUnitsMulKeepsAFactorAndBurstAccuracyIsAlwaysPercent) {
  // A set radius or width is scaled by 20 (2 becomes 40, 1.5 becomes 30) and a set angle goes from
  // degrees to radians, while a ratio stays as written. A Mul value is a plain factor and is never
  // scaled. Without an operation word Set is meant, and the word's case is ignored.
  const struct {
    const char* block;
    eModifierEntry eModifier::*entry;
    int32_t operation;
    float value;
  } cases[] = {
      {"{SpreadRadius 2}", &eModifier::spreadRadius, eModifierEntry::kSet, 40.0f},
      {"{SpreadRadius Set 2}", &eModifier::spreadRadius, eModifierEntry::kSet, 40.0f},
      {"{SpreadRadius Mul 2}", &eModifier::spreadRadius, eModifierEntry::kMul, 2.0f},
      {"{SpreadYAdjust 2}", &eModifier::spreadYAdjust, eModifierEntry::kSet, 0.034906585f},
      {"{SpreadXYRatio 0.5}", &eModifier::spreadXYRatio, eModifierEntry::kSet, 0.5f},
      {"{BurstSpreadWidth 1.5}", &eModifier::burstSpreadWidth, eModifierEntry::kSet, 30.0f},
      {"{BurstSpreadDelta mul 3}", &eModifier::burstSpreadDelta, eModifierEntry::kMul, 3.0f},
  };
  for (const auto& c : cases) {
    const eModifier modifier = ReadModifier(c.block);
    EXPECT_EQ((modifier.*c.entry).operation, c.operation) << c.block;
    EXPECT_FLOAT_EQ((modifier.*c.entry).value, c.value) << c.block;
    EXPECT_FLOAT_EQ((modifier.*c.entry).current, c.value) << c.block;
  }
  // Unlike the entries above, this one is converted under Mul too: 50 percent is stored as 0.5.
  const eModifier burst = ReadModifier("{BurstAccuracy Mul 50} {BurstSpreadCount 3}");
  EXPECT_EQ(burst.burstAccuracy.operation, eModifierEntry::kMul);
  EXPECT_EQ(burst.burstAccuracy.value, std::vector<float>{0.5f});
  EXPECT_EQ(burst.burstSpreadCount.value, 3);
  EXPECT_FLOAT_EQ(burst.spreadXYRatio.value, 1.0f) << "untouched settings keep the weapon's defaults";
  EXPECT_FLOAT_EQ(burst.spreadPower.value, 1.0f);
}

TEST(WeaponModifiers, AnOperationOtherThanMulOrSetIsInvalidAndAFractionalCountFails) {
  // A word in the operation's place must be Mul or Set, even if it is a valid setting name
  // elsewhere.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)ReadModifier("{SpreadPower SpreadRadius 2}"); }),
            "Invalid mod operation");
  EXPECT_NE(CoreTests::RaisedMessage([] { (void)ReadModifier("{BurstSpreadCount 2.5}"); }), "<nothing raised>");
}

TEST(WeaponModifiers, RadiusPointsReadOutOfOrderEvaluateAsSortedAndCopiesKeepMulAndNested) {
  eModifier modifier = ReadModifier("{RadiusFunction 1 0.5 0 1} {SpreadRadius Mul 1.2}");
  float out = 0.0f;
  ASSERT_TRUE(modifier.radiusFunction.Get(0.5f, out));
  EXPECT_FLOAT_EQ(out, 0.75f) << "unsorted points would clamp to the first and give 0.5";
  ASSERT_EQ(modifier.radiusFunction.Points().size(), 2u);
  EXPECT_EQ(modifier.radiusFunction.Points()[0].x, 0.0f);

  eModifierEntry nested;
  nested.Assign(eModifierEntry::kMul, 3.0f);
  // The text gives no nested entry, so one is added by hand to show that a copy carries the list
  // along with the operation and value.
  modifier.spreadRadius.nested.push_back(nested);
  eModifier copy;
  copy.CopyFrom(modifier, 0);
  EXPECT_EQ(copy.spreadRadius.operation, eModifierEntry::kMul);
  EXPECT_FLOAT_EQ(copy.spreadRadius.value, 1.2f);
  ASSERT_EQ(copy.spreadRadius.nested.size(), 1u);
  EXPECT_FLOAT_EQ(copy.spreadRadius.nested[0].value, 3.0f);
}

// Many RadiusFunction blocks and the points they give, in x order, those
// of equal x in the order read.
struct eManyBlocks {
  std::string text;
  std::vector<Actor::Weapon::eCurvePoint> sorted;
};

// Builds 400 points from 300 blocks on only five x values, so ties are plentiful. For i = 6, x is
// 42 % 5 = 2 and the block holds (2, 6) and (2, 1006), a tie within one block. Each y is unique,
// so two tied points that changed places would show.
eManyBlocks ManyRadiusBlocks() {
  eManyBlocks many;
  for (int i = 0; i < 300; ++i) {
    const int x = (i * 7) % 5;
    // Two points in some blocks, one in others.
    many.text += "{RadiusFunction " + std::to_string(x) + " " + std::to_string(i);
    many.sorted.push_back({static_cast<float>(x), static_cast<float>(i)});
    if (i % 3 == 0) {
      many.text += " " + std::to_string(4 - x) + " " + std::to_string(1000 + i);
      many.sorted.push_back({static_cast<float>(4 - x), static_cast<float>(1000 + i)});
    }
    many.text += "} ";
  }
  // The sort must be stable: the expected list keeps tied points in the order they were written.
  std::stable_sort(many.sorted.begin(), many.sorted.end(),
                   [](const Actor::Weapon::eCurvePoint& a, const Actor::Weapon::eCurvePoint& b) { return a.x < b.x; });
  return many;
}

// The sizes are compared first because a failed ASSERT leaves the function, which keeps the loop
// from indexing past a shorter curve.
void ExpectPoints(const eCurve& curve, const std::vector<Actor::Weapon::eCurvePoint>& expected) {
  ASSERT_EQ(curve.Points().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(curve.Points()[i].x, expected[i].x) << i;
    ASSERT_EQ(curve.Points()[i].y, expected[i].y) << i;
  }
}

// The blocks are sorted once when the read ends, which gives what sorting
// after every block gave: x order, ties in the order read.
TEST(WeaponModifiers, ManyRadiusBlocksSortOnceByXKeepingTiesInTheOrderRead) {
  const eManyBlocks many = ManyRadiusBlocks();
  ExpectPoints(ReadModifier(many.text).radiusFunction, many.sorted);
  // Of points of equal x the first read is the one the lookup meets.
  float out = 0.0f;
  // Sorted, the points are (0, 1), (1, 5), (1, 7), (2, 2), so x = 1 meets 5 before 7.
  ASSERT_TRUE(ReadModifier("{RadiusFunction 1 5 0 1} {RadiusFunction 1 7 2 2}").radiusFunction.Get(1.0f, out));
  EXPECT_EQ(out, 5.0f);
}

// A weapon's "Spreading" block is read as a whole modifier: its radius
// function is sorted when the block ends.
TEST_F(Ballistics, AWeaponsSpreadingBlockSortsItsRadiusFunctionWhenItEnds) {
  LoadText("{ballistics}");
  const eManyBlocks many = ManyRadiusBlocks();
  LoadTree({{"gun", "{weapon_bullet {Spreading 1 " + many.text + "}}"}});
  ExpectPoints(Stuff::AsWeaponBullet(S("gun"))->GetModifier().radiusFunction, many.sorted);
}

}  // namespace
