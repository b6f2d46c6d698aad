// The chassis block: reading its items, the switch condition, what a save
// writes and a round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chassis/chassis_base.h"
#include "chassis/tests/chassis_world.h"
#include "chassis/track_marks.h"
#include "actor/services.h"
#include "entity/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;
using ChassisTests::eTestChassis;

// Feeds short chassis blocks through Read and ReadInto and checks the fields, the switch condition
// and the track marks they leave. Written goes the other way, taking a chassis, an optional
// reference and options: the reference holds back flags the description already gives, and this
// option adds the running values. The round trips join both halves by reading the written text
// into a new chassis and writing it again.
constexpr uint32_t kInPlay = Entity::eSceneCalls::kSaveInstanceState;

// Turns tags into text in their order, so lists can be compared with literals and a mismatch
// prints readable names.
std::vector<std::string> Names(const std::vector<eTag>& tags) {
  std::vector<std::string> names;
  for (const eTag& tag : tags) names.push_back(tag.GetText());
  return names;
}

TEST_F(ChassisWorld, BlockItemsSetTheirFieldsAndTheDriverListIsReplaced) {
  const eGround ground;
  struct eCase {
    const char* items;
    uint16_t flags;
    std::vector<std::string> driver;
  } cases[] = {
      {"", 0, {"driver"}},
      {"{Broken}", eChassis::FlagBroken, {"driver"}},
      {"{DisableForward} {DisableBackward}", eChassis::FlagDisableForward | eChassis::FlagDisableBackward, {"driver"}},
      {"{IgnorePatherBounds}", eChassis::FlagIgnorePatherBounds, {"driver"}},
      {"{Driver \"a\" \"b\"}", 0, {"a", "b"}},
      {"{Driver \"a\"} {Driver \"c\"}", 0, {"c"}},
  };
  // Each case reads into a new chassis, so a list of "driver" is the default and not a leftover.
  // When the item comes twice the later one wins whole: "a" followed by "c" leaves only "c".
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.items);
    const tRef<eTestChassis> chassis = Read(test.items);
    EXPECT_EQ(chassis->GetFlags(), test.flags);
    EXPECT_EQ(Names(chassis->GetDriverPlaces().places), test.driver);
  }
  // Reading takes the running values without any option; only writing depends on one.
  const tRef<eTestChassis> running = Read("{MovementMode 3} {MovementModeLimit 5} {MovementSpeed 0.25}");
  EXPECT_EQ(running->GetMovementMode(), 3);
  EXPECT_EQ(running->GetMovementModeLimit(), 5);
  EXPECT_FLOAT_EQ(running->GetMovementSpeed(), 0.25f);
}

TEST_F(ChassisWorld, SwitchConditionsApplyByTerrainUnderTheOwner) {
  const eGround ground;
  DescribeActor("boat", "{Props \"vehicle\"}");
  Describe();
  const Vec3 onGround(100, 100, 0);
  const Vec3 onWater(350, 100, -30);
  // The fields ground and water are the answers to SwitchApplies(false) at the two points below
  // the boat; exit is the answer to SwitchApplies(true), asked while it is still on the ground.
  struct eCase {
    const char* items;
    bool ground;
    bool water;
    bool exit;
  } cases[] = {
      {"", false, false, false},
      {"{Switch}", false, false, false},
      {"{Switch {Terrain \"water\"}}", false, true, false},
      {"{Switch {Terrain not \"water\"}}", true, false, false},
      {"{Switch {Terrain not}}", true, true, false},
      {"{Switch {Terrain}}", false, false, false},
      {"{Switch {ExitFromWater}}", false, false, true},
      // A second item adds to the same condition.
      {"{Switch {Terrain \"water\"}} {Switch {Terrain \"ground\"}}", true, true, false},
      {"{Switch {Terrain \"WATER\"}}", false, true, false},
  };
  // An empty list follows its sense: "not" with no names excludes nothing and holds on both
  // terrains, while a plain Terrain with no names holds on neither. Terrain names match in either
  // case.
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.items);
    // A new boat for each case starts on the ground again and carries no condition over from the
    // case before.
    ChassisTests::eRecordingActor* boat = SpawnActor("boat", onGround);
    ASSERT_NE(boat, nullptr);
    eTestChassis& chassis = *ChassisOf(*boat);
    ReadInto(chassis, test.items);
    EXPECT_EQ(chassis.SwitchApplies(false), test.ground);
    // Terrain alone never satisfies this question: the "not water" case holds on the ground but is
    // still false here.
    EXPECT_EQ(chassis.SwitchApplies(true), test.exit);
    // Only the position changes and the block is not read again, so the condition must look at
    // where the owner stands when asked.
    boat->SetPlacement(&onWater, nullptr, eEntity::PlacePosition);
    EXPECT_EQ(chassis.SwitchApplies(false), test.water);
  }
  // Copies share the one condition.
  const tRef<eTestChassis> prototype = Read("{Switch {Terrain \"water\"}}");
  const tRef<eChassis> copy = prototype->Instantiate(nullptr);
  EXPECT_EQ(copy->GetSwitchCondition(), prototype->GetSwitchCondition());
}

TEST_F(ChassisWorld, MalformedSwitchItemsAreFatal) {
  const eGround ground;
  // These are a word other than "not" before the names, an unknown item, and Broken, which the
  // chassis block accepts but Switch does not.
  for (const char* items : {"{Switch {Terrain maybe \"water\"}}", "{Switch {Water}}", "{Switch {Terrain \"water\"} {Broken}}"}) {
    SCOPED_TRACE(items);
    const std::string message = CoreTests::RaisedMessage([&] { (void)Read(items); });
    EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
  }
}

TEST_F(ChassisWorld, WritingGivesTheFlagsAndOnlyInPlayTheRunningValues) {
  const eGround ground;
  const tRef<eTestChassis> plain = Read("");
  const tRef<eTestChassis> marked =
      Read("{Broken} {DisableForward} {DisableBackward} {IgnorePatherBounds} {Driver \"a\"} {Switch {ExitFromWater}}");
  const tRef<eTestChassis> running = Read("{MovementMode 0} {MovementModeLimit -1} {MovementSpeed -0.5}");
  // Mode 1 and limit 2 are the defaults, and the speed is close enough to zero to count as none,
  // so nothing is written even in play. The test is on size, not sign: -0.5 above is written.
  const tRef<eTestChassis> defaults = Read("{MovementMode 1} {MovementModeLimit 2} {MovementSpeed 0.000009}");
  EXPECT_EQ(Written(*plain, nullptr, kInPlay), "");
  // The pather flag, the driver list and the switch are left out even with no reference to compare
  // with.
  EXPECT_EQ(Written(*marked, nullptr, 0), "{Broken}{DisableForward}{DisableBackward}");
  // Flags the reference has too are the description's: only Broken stays.
  EXPECT_EQ(Written(*marked, marked.Get(), 0), "{Broken}");
  EXPECT_EQ(Written(*running, nullptr, 0), "");
  EXPECT_EQ(Written(*running, nullptr, kInPlay), "{MovementMode 0}{MovementModeLimit -1}{MovementSpeed -0.5}");
  EXPECT_EQ(Written(*defaults, nullptr, kInPlay), "");
}

TEST_F(ChassisWorld, ASavedModeNoModeNamesWarnsAndKeepsTheDefault) {
  const eGround ground;
  // Must stand before the read, since the warnings come while the block is being read.
  const CoreTests::eWarnings warnings;
  const tRef<eTestChassis> chassis = Read("{MovementMode 9} {MovementModeLimit -2}");
  // The value is refused, not clamped to the nearest mode. Other tests here have 7 taken as a mode
  // and -1 as a limit.
  EXPECT_EQ(chassis->GetMovementMode(), 1);
  EXPECT_EQ(chassis->GetMovementModeLimit(), 2);
  EXPECT_EQ(warnings.Count("Chassis: invalid movement mode 9"), 1u);
  EXPECT_EQ(warnings.Count("Chassis: invalid movement mode -2"), 1u);
}

TEST_F(ChassisWorld, SaveLoadSaveIsByteIdentical) {
  const eGround ground;
  const char* const texts[] = {
      "{Broken}{DisableForward}",
      "{DisableBackward}{MovementMode 7}{MovementModeLimit 0}{MovementSpeed 0.125}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    for (uint32_t options : {0u, kInPlay}) {
      const tRef<eTestChassis> first = Read(text);
      const std::string written = Written(*first, nullptr, options);
      const tRef<eTestChassis> second = Read(written);
      // Output is compared with output, not with the source text: with options 0 the second text
      // loses its running values at the first write, and only the rest has to survive.
      EXPECT_EQ(Written(*second, nullptr, options), written);
    }
  }
  // A saved game's chassis against its description's prototype.
  const tRef<eTestChassis> prototype = Read("{DisableForward} {Driver \"a\"}");
  const tRef<eChassis> unit = prototype->Instantiate(nullptr);
  ReadInto(*unit, "{Broken} {MovementMode 4}");
  const std::string saved = Written(*unit, prototype.Get(), kInPlay);
  // DisableForward is missing because the prototype has it, so this text is complete only together
  // with that prototype.
  EXPECT_EQ(saved, "{Broken}{MovementMode 4}");
  // Loading therefore starts from a new instance of the same prototype. Of the flags checked at
  // the end, DisableForward comes from it and Broken from the saved text.
  const tRef<eChassis> loaded = prototype->Instantiate(nullptr);
  ReadInto(*loaded, saved);
  EXPECT_EQ(Written(*loaded, prototype.Get(), kInPlay), saved);
  EXPECT_EQ(loaded->GetFlags(), eChassis::FlagBroken | eChassis::FlagDisableForward);
}

}  // namespace

namespace {

TEST_F(ChassisWorld, TrackItemsFillTheChassisMarksAndCopiesGetTheirOwn) {
  const eGround ground;
  // A size before any mark is passed over, and the items after it count.
  const tRef<eTestChassis> none = Read("{track_size 2 0.5} {Broken}");
  EXPECT_EQ(none->GetTracks(), nullptr);
  EXPECT_TRUE(none->IsBroken());
  EXPECT_FALSE(Actor::ChassisCalls().hasTerrainEffects(none.Get()));

  const tRef<eTestChassis> marked = Read(
      R"({track "left" {Tracer {Bone "wheel_l"} {Step 0.5}}} {track "right" {Tracer {Bone "wheel_r"} {Step 0.5}}})"
      R"( {track_size 2 0.25})");
  ASSERT_NE(marked->GetTracks(), nullptr);
  ASSERT_EQ(marked->GetTracks()->GetMarks().size(), 2u);
  // The size item comes after both marks and replaces their own step. At 20 units to the metre its
  // 0.25 gives 5, where the Tracer's 0.5 would give 10.
  for (const tRef<Actor::eTrack>& mark : marked->GetTracks()->GetMarks()) EXPECT_FLOAT_EQ(mark->GetStep(), 5.0f);
  EXPECT_TRUE(Actor::ChassisCalls().hasTerrainEffects(marked.Get()));
  // Marks are description data: never written.
  EXPECT_EQ(Written(*marked, nullptr, kInPlay), "");

  const tRef<eChassis> copy = marked->Instantiate(nullptr);
  ASSERT_NE(copy->GetTracks(), nullptr);
  ASSERT_EQ(copy->GetTracks()->GetMarks().size(), 2u);
  // Different objects, so a change to a copy's mark does not reach the prototype's.
  EXPECT_NE(copy->GetTracks()->GetMarks()[0].Get(), marked->GetTracks()->GetMarks()[0].Get());
  EXPECT_EQ(copy->GetTracks()->GetMarks()[1]->GetName().GetText(), "right");
}

}  // namespace
