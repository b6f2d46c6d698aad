// What the chassis base does itself: the terrain speed factor, the map
// bounds, the choice among candidate paths, the blocked timer, whether it
// can move, the operations the base refuses, and the actors' entries over
// the drive state, the flags and the locomotion path.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actor/route.h"
#include "actor/route_cursor.h"
#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_base_scratch.h"
#include "chassis/tests/chassis_world.h"
#include "core/checksum.h"
#include "core/quant_control.h"
#include "entity/entity_names.h"
#include "io/memory_stream.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "order/order.h"
#include "pather/collision_tracks.h"
#include "pather/path_buffer.h"
#include "pather/locomotion_path.h"
#include "pather/path_metrics.h"
#include "scene/camera/clip_regions.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;
using ChassisTests::eRecordingActor;
using ChassisTests::eTestChassis;

// Compares exactly, without tolerance, so it suits values that were set or copied; computed values
// are checked with EXPECT_NEAR or EXPECT_FLOAT_EQ instead.
bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

// Gives each test a freshly spawned car at (50, 50) with its test chassis, plus a described
// carrier that a test spawns itself when it needs something to link the car to.
class ChassisBehaviour : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    DescribeActor("car", "{Props \"vehicle\"}");
    DescribeActor("carrier", R"({Skeleton {Bone "deck" {Position 0 0 10}}} {Placer {Place "deck" {LinkBone "deck"}}})");
    // Both actor descriptions have to be in place before this call, and the spawn has to follow
    // it.
    Describe();
    car_ = SpawnActor("car", Vec3(50, 50, 0));
    ASSERT_NE(car_, nullptr);
    chassis_ = ChassisOf(*car_);
    // Drops what the spawn itself recorded, so a test starts with an empty event list.
    car_->events.clear();
  }

  // Built together with the fixture and so in place before SetUp spawns the car. The candidate
  // path test depends on its closed strip.
  eGround ground_;
  eRecordingActor* car_ = nullptr;
  eTestChassis* chassis_ = nullptr;
};

// The factor is 1 / (1 + cost), with the cost taken from the owner's profile for the terrain: cost
// 1 gives 1 / 2, and impassable ground, counted as 10, gives 1 / 11 instead of zero.
TEST_F(ChassisBehaviour, TheTerrainSpeedFactorComesFromTheOwnersProfile) {
  struct eCase {
    uint8_t terrain;
    float factor;
  } cases[] = {
      {0, 1.0f / 11.0f},  // impassable: counts as cost 10
      {1, 1.0f},          // ground at full speed: cost 0
      {3, 0.5f},          // shallow water at half speed: cost 1
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.terrain));
    Actor::ChassisCalls().setTerrain(chassis_, test.terrain);
    EXPECT_FLOAT_EQ(chassis_->GetSpeedFactor(), test.factor);
  }
  // Without an owner nothing is looked up.
  const tRef<eTestChassis> prototype = Read("");
  // Terrain 0 gives an owned chassis 1 / 11, so the 1.0 expected next can only come from the
  // missing owner.
  prototype->SetTerrain(0);
  EXPECT_FLOAT_EQ(prototype->GetSpeedFactor(), 1.0f);
}

// ClampToBounds returns true when it refuses a step. A step is refused if it ends outside the box
// and further out than the old position; an outside unit may still come closer or move parallel to
// the edge. The step is in/out: a refusal puts the old position back into it.
TEST_F(ChassisBehaviour, TheMapBoundsLetAUnitBackInButRefuseAnyOutwardStepWhole) {
  // The world box is (0, 0) to (400, 400).
  struct eCase {
    Vec3 old;
    Vec3 step;
    bool refused;
  } cases[] = {
      {{50, 50, 0}, {60, 70, 1}, false},      // inside
      {{-10, 50, 0}, {-5, 80, 0}, false},     // outside, back towards the map
      {{-10, 50, 0}, {-15, 55, 0}, true},     // further out in x, refused in both
      {{5, 5, 0}, {-1, 5, 0}, true},          // leaving across the minimum
      {{399, 5, 0}, {401, 9, 0}, true},       // leaving across the maximum
      {{50, 399, 0}, {52, 400.5f, 0}, true},  // and in y
      {{50, 420, 0}, {50, 410, 0}, false},    // outside in y, stepping back
      {{50, 420, 0}, {60, 420, 0}, false},    // outside, moving along the edge
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.old.x << "," << test.old.y << " -> " << test.step.x << "," << test.step.y);
    Vec3 position = test.step;
    EXPECT_EQ(chassis_->ClampToBounds(position, test.old), test.refused);
    // A refusal restores x and y together, even if one of them was fine: (-10, 50) to (-15, 55)
    // stays at (-10, 50). The height is always the step's own, since the bounds are flat.
    const Vec3 expected = test.refused ? Vec3(test.old.x, test.old.y, test.step.z) : test.step;
    EXPECT_EQ(position.x, expected.x);
    EXPECT_EQ(position.y, expected.y);
    EXPECT_EQ(position.z, test.step.z);
    // A chassis that ignores the bounds takes every step.
    const tRef<eChassis> free = Read("{IgnorePatherBounds}")->Instantiate(car_);
    // The first call may have rewritten the position, so the step is loaded again before the
    // second chassis sees it.
    position = test.step;
    EXPECT_FALSE(free->ClampToBounds(position, test.old));
    EXPECT_EQ(position.x, test.step.x);
  }
}

// The same clamp, seen through MoveTo. The move to (-20, 80) leaves the map in x, so the valid y
// of 80 is dropped too and the car stays at (50, 50).
TEST_F(ChassisBehaviour, PlacingAUnitInTheWorldKeepsItInsideTheMap) {
  ASSERT_TRUE(car_->HasState(eEntity::StateSpawned));
  const Vec3 outside(-20, 80, 0);
  car_->MoveTo(&outside, nullptr);
  EXPECT_EQ(car_->GetPosition().x, 50.0f);
  EXPECT_EQ(car_->GetPosition().y, 50.0f);
  const Vec3 inside(20, 80, 0);
  car_->MoveTo(&inside, nullptr);
  EXPECT_EQ(car_->GetPosition().x, 20.0f);
  EXPECT_EQ(car_->GetPosition().y, 80.0f);
  // A region without a world box bounds nothing.
  Scene::Clippers().GetForEntity(car_).world = Box2();
  Vec3 step = outside;
  EXPECT_FALSE(chassis_->ClampToBounds(step, inside));
  // With the world box emptied, the very move refused at the start of the test now goes through.
  car_->MoveTo(&outside, nullptr);
  EXPECT_EQ(car_->GetPosition().x, -20.0f);
}

// A candidate line path from the point to the point (reversed: driven in
// reverse), marked by its length.
Locomotion::ePath Line(const Vec2& from, const Vec2& to, bool reverse = false) {
  Locomotion::ePath path;
  path.AddLine(0, from, to);
  if (reverse) path.Reverse();
  return path;
}

// The cheapest admissible candidate wins, a negative cost rules a candidate out, and equal costs
// keep the list order. The last argument of ChooseCandidatePath skips the ground check when true.
TEST_F(ChassisBehaviour, CandidatePathsAreChosenByCostStablyAndByTheGround) {
  const Vec2 heading(1, 0);
  // The cost is the forward length, rounded to tens: 30 and 34 tie.
  chassis_->cost = [](const Locomotion::ePathMetrics& metrics) {
    // The cast cuts the fraction off, so 34 / 10 and 30 / 10 both cost 3 while 50 costs 5.
    // Anything longer than 100 gets -1 and is out.
    return metrics.forwardLength > 100.0f ? -1.0f : static_cast<float>(static_cast<int>(metrics.forwardLength / 10));
  };
  {
    std::vector<Locomotion::ePath> candidates;
    candidates.push_back(Line({0, 0}, {200, 0}));  // rejected by its cost
    candidates.push_back(Line({0, 0}, {34, 0}));
    candidates.push_back(Line({0, 0}, {30, 0}));
    candidates.push_back(Line({0, 0}, {50, 0}));
    Locomotion::ePath out;
    ASSERT_TRUE(chassis_->ChooseCandidatePath(out, candidates, heading, true));
    // The 34 line beats the 30 line only because it stands earlier in the list; an unstable sort
    // could return either.
    EXPECT_FLOAT_EQ(out.GetTotalLength(), 34.0f);
    // The scratch must be released once the choice is made, or it would still be held when the
    // next choice begins.
    EXPECT_FALSE(Actor::ChassisDetail::eCandidateScratch::IsHeld());
  }
  {
    // Nothing admissible: false, the output as it was.
    std::vector<Locomotion::ePath> candidates;
    candidates.push_back(Line({0, 0}, {200, 0}));
    // At length 10 this line stays below the cost limit; what rules it out is that it is driven in
    // reverse and the chassis below has DisableBackward.
    candidates.push_back(Line({0, 0}, {10, 0}, true));
    Locomotion::ePath out = Line({5, 5}, {6, 5});
    const tRef<eChassis> forwardOnly = Read("{DisableBackward}")->Instantiate(car_);
    // The new instance gets the same cost function, so the 200 line is rejected here for the same
    // reason as above.
    static_cast<eTestChassis&>(*forwardOnly).cost = chassis_->cost;
    EXPECT_FALSE(forwardOnly->ChooseCandidatePath(out, candidates, heading, true));
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_FLOAT_EQ(out.GetTotalLength(), 1.0f);
    // A failed choice must leave the candidates their segments as well, not just the output.
    EXPECT_EQ(candidates[1].GetCount(), 1);
  }
  {
    // The cheaper candidate crosses the closed strip (y above 350): the
    // ground check takes the next one, and skipping the check takes it.
    auto make = [] {
      // Each call gets a newly built list, so the second result cannot depend on what the first
      // choice did to its candidates.
      std::vector<Locomotion::ePath> candidates;
      // Length 80 costs 8 against 9 for the line of 90 below, so this one is tried first. It ends
      // at y 380, inside the closed strip, while the other stays at y 300.
      candidates.push_back(Line({100, 300}, {100, 380}));
      candidates.push_back(Line({100, 300}, {190, 300}));
      return candidates;
    };
    std::vector<Locomotion::ePath> checked = make();
    Locomotion::ePath out;
    ASSERT_TRUE(chassis_->ChooseCandidatePath(out, checked, heading, false));
    EXPECT_FLOAT_EQ(out.GetTotalLength(), 90.0f);
    std::vector<Locomotion::ePath> unchecked = make();
    ASSERT_TRUE(chassis_->ChooseCandidatePath(out, unchecked, heading, true));
    EXPECT_FLOAT_EQ(out.GetTotalLength(), 80.0f);
  }
}

// Each update adds one quantum while FlagPushBlocked is set and answers true once the sum exceeds
// 1000 ms, which also clears the sum.
TEST_F(ChassisBehaviour, TheBlockedTimerTurnsTrueAfterASecondOfPressing) {
  eQuantControl& quanta = Core::GetQuantControl();
  // The quantum control is shared beyond this test, so its step is remembered here and put back at
  // the end.
  const int32_t step = quanta.GetQuantStep();
  quanta.SetQuantStep(100);
  chassis_->SetFlag(eChassis::FlagPushBlocked, true);
  std::vector<bool> answers;
  for (int i = 0; i < 12; ++i) answers.push_back(chassis_->UpdateBlockedTimer());
  // 1000 ms is not more than a second; 1100 is, and the count starts over.
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false, true,
                                        false}));
  // The eleventh call reached 1100 and started the count over, so only the twelfth call's 100 ms
  // is left.
  EXPECT_FLOAT_EQ(chassis_->GetBlockedTimer(), 100.0f);
  chassis_->SetFlag(eChassis::FlagPushBlocked, false);
  // An update without the flag sets the timer back to zero instead of pausing it, so separate
  // short blocks do not add up.
  EXPECT_FALSE(chassis_->UpdateBlockedTimer());
  EXPECT_FLOAT_EQ(chassis_->GetBlockedTimer(), 0.0f);
  quanta.SetQuantStep(step);
}

// CanMove needs a set mode limit, a working chassis and an owner that is not linked. CanDrive
// ignores the limit but fails on a broken chassis.
TEST_F(ChassisBehaviour, MovingNeedsAWorkingUnlinkedChassisWithALimit) {
  EXPECT_TRUE(chassis_->CanMove());
  EXPECT_TRUE(chassis_->CanDrive());
  chassis_->SetMovementModeLimit(Actor::MovementUnset);
  EXPECT_FALSE(chassis_->CanMove());
  EXPECT_TRUE(chassis_->CanDrive());
  chassis_->SetMovementModeLimit(Actor::MovementFast);
  chassis_->SetFlag(eChassis::FlagBroken, true);
  EXPECT_FALSE(chassis_->IsWorking());
  EXPECT_FALSE(chassis_->CanMove());
  EXPECT_FALSE(chassis_->CanDrive());
  chassis_->SetFlag(eChassis::FlagBroken, false);
  eRecordingActor* carrier = SpawnActor("carrier", Vec3(100, 100, 0));
  ASSERT_NE(carrier, nullptr);
  // Taking the place on the deck links the car to the carrier. The chassis still counts as
  // working, yet it can neither move nor be used.
  ASSERT_TRUE(carrier->GetPlacer().TakePlace(car_, 0));
  ASSERT_TRUE(car_->IsLinked());
  EXPECT_TRUE(chassis_->IsWorking());
  EXPECT_FALSE(chassis_->CanMove());
  EXPECT_FALSE(Actor::ChassisCalls().isUsable(chassis_));
}

// Uses a plain eChassis instead of the test kind. Building paths, taking move or rotate orders and
// inserting a collision track raise fatal errors, while the setters leave the values as they were.
TEST_F(ChassisBehaviour, TheBaseRefusesToMoveAndWarnsAboutItsSetters) {
  const tRef<eChassis> base(new eChassis(), kAdoptRef);
  base->SetOwner(car_);
  Pather::ePathBuffer points;
  Locomotion::ePath path;
  tRef<Order::eOrder> order(new Order::eOrder(), kAdoptRef);
  EXPECT_EQ(CoreTests::FatalMessage([&] { base->CreateLocomotionPath(points, path, false); }),
            "eChassis::CreateLocomotionPath() - unsupported");
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)base->OrderMove(*order, 0); }),
            "Generic chassis doesn't support order MOVE");
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)base->OrderRotate(*order, 0); }),
            "Generic chassis doesn't support order ROTATE");
  EXPECT_EQ(CoreTests::FatalMessage([&] { base->InsertCollisionTrack(Locomotion::eCursor()); }),
            "eChassis::InsertCollisionTrack() - unsupported");
  // Capturing starts after the fatal calls, so the counts below concern the setters alone.
  const CoreTests::eWarnings warnings;
  const std::string name = Entity::GetDebugName(car_);
  base->SetMovementSpeed(0.5f);
  base->SetMovementMode(Actor::MovementFast);
  base->SetMovementModeLimit(Actor::MovementSlow);
  EXPECT_EQ(warnings.Count("Chassis::SetMovementSpeed - unsupported for entity " + name), 1u);
  EXPECT_EQ(warnings.Count("Chassis::SetMovementMode - unsupported for entity " + name), 1u);
  EXPECT_EQ(warnings.Count("Chassis::SetMovementModeLimit - unsupported for entity " + name), 1u);
  // These are the base's fixed answers, not the 0.5, MovementFast and MovementSlow just passed in.
  EXPECT_FLOAT_EQ(base->GetMovementSpeed(), 0.0f);
  EXPECT_EQ(base->GetMovementMode(), Actor::MovementNormal);
  EXPECT_EQ(base->GetMovementModeLimit(), Actor::MovementFast);
  // Types and the maximum speed change nothing, silently.
  base->SetMovementType(Actor::TypeCrawl);
  base->SetMaxSpeed(1.0f);
  EXPECT_EQ(base->GetMovementType(), Actor::TypeNormal);
  // Still three lines in total, which proves that the last two setters logged nothing.
  EXPECT_EQ(warnings.Lines().size(), 3u);
}

// The flag word is put together from several sources: 0x10 follows the direct command bit, 0x20
// the disabled forward drive, and 0x8 and 0x100 are marks that orders may set and clear through
// setFlagBits.
TEST_F(ChassisBehaviour, TheFlagWordMirrorsDirectControlAndKeepsTheOrdersBits) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  EXPECT_EQ(calls.flagWord(chassis_), 0u);
  chassis_->SetCommandBits(eChassis::CommandDirect);
  EXPECT_EQ(calls.flagWord(chassis_), 0x10u);
  chassis_->SetCommandBits(0);
  EXPECT_EQ(calls.flagWord(chassis_), 0u);
  // The avoiding and grenade marks are kept; the chassis' own bits are not
  // the orders' to set.
  calls.setFlagBits(chassis_, 0x8 | 0x100, true);
  // None of these bits gets through: the word stays at 0x8 | 0x100 = 0x108, with neither the
  // broken nor the direct bit appearing.
  calls.setFlagBits(chassis_, eChassis::FlagBroken | 0x10 | eChassis::FlagPushBlocked, true);
  EXPECT_EQ(calls.flagWord(chassis_), 0x108u);
  calls.setFlagBits(chassis_, 0x8, false);
  EXPECT_EQ(calls.flagWord(chassis_), 0x100u);
  chassis_->SetFlag(eChassis::FlagDisableForward, true);
  // The remaining 0x100 mark and 0x20 for the disabled forward drive share the word without
  // disturbing each other.
  EXPECT_EQ(calls.flagWord(chassis_), 0x120u);
}

TEST_F(ChassisBehaviour, AMoveKeepsItsPathUntilItsDriveStateEndsOrItsTargetIsReset) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  Actor::eRoute route;
  // Route points run from the goal back to the start: the path ends at (150, 50), the first point,
  // and begins where the car stands, the last one.
  route.points = {Vec3(150, 50, 0), Vec3(100, 80, 0), Vec3(50, 50, 0)};
  route.found = true;
  // Idle: the end of the path is where the owner stands.
  EXPECT_TRUE(Same(calls.pathEnd(chassis_), car_->GetPosition()));
  calls.setMovementState(chassis_, eChassis::DriveMoving);
  Actor::eRouteCursor cursor;
  const tRef<eResource> path = calls.createLocomotionPath(chassis_, route, false, cursor);
  ASSERT_TRUE(path);
  // Both legs span 50 by 30, about 58.31 each, so the cursor starts with roughly 116.62 to travel.
  EXPECT_NEAR(cursor.length, route.Length(), 1e-3f);
  EXPECT_EQ(cursor.travelled, 0.0f);
  ASSERT_NE(chassis_->GetMovePath(), nullptr);
  // Three points make two segments.
  EXPECT_EQ(chassis_->GetMovePath()->path.GetCount(), 2);
  EXPECT_TRUE(Same(calls.pathEnd(chassis_), Vec3(150, 50, 0)));
  calls.setMovementState(chassis_, eChassis::DriveWaiting);
  // Waiting is a pause within the move, so the path and its end survive the change of state.
  EXPECT_TRUE(Same(calls.pathEnd(chassis_), Vec3(150, 50, 0)));
  // The collision track's mark and the order's own bits share the option
  // byte.
  calls.setOptionBits(chassis_, 0x10 | 0x4, true);
  // The order asked for 0x14 but only 0x10 sticks, because 0x4 stands for the inserted track and
  // follows the chassis flag, as the 0x14 further down shows.
  EXPECT_EQ(calls.optionByte(chassis_), 0x10);
  chassis_->SetFlag(eChassis::FlagTrackInserted, true);
  chassis_->SetVelocity(Vec3(1, 0, 0));
  EXPECT_EQ(calls.optionByte(chassis_), 0x14);
  // Resetting the target of a moving or waiting chassis ends the move as a whole: idle state, no
  // track mark, no velocity and no path, so the path end falls back to the owner's position.
  calls.resetTarget(chassis_);
  EXPECT_EQ(calls.getMovementState(chassis_), eChassis::DriveIdle);
  EXPECT_FALSE(chassis_->HasFlag(eChassis::FlagTrackInserted));
  EXPECT_TRUE(Same(chassis_->GetVelocity(), Vec3(0, 0, 0)));
  EXPECT_EQ(chassis_->GetMovePath(), nullptr);
  EXPECT_TRUE(Same(calls.pathEnd(chassis_), car_->GetPosition()));
  // A rotating chassis keeps its drive state: only its velocity goes.
  calls.setMovementState(chassis_, eChassis::DriveRotating);
  chassis_->SetVelocity(Vec3(0, 1, 0));
  calls.resetTarget(chassis_);
  EXPECT_EQ(calls.getMovementState(chassis_), eChassis::DriveRotating);
  EXPECT_TRUE(Same(chassis_->GetVelocity(), Vec3(0, 0, 0)));
  // A route the kind makes nothing of gives no path.
  Actor::eRoute still;
  // Start and goal coincide, so there is no distance to build a path from and the result is null.
  still.points = {Vec3(50, 50, 0), Vec3(50, 50, 0)};
  EXPECT_FALSE(calls.createLocomotionPath(chassis_, still, false, cursor));
}

TEST_F(ChassisBehaviour, TheDriveStateSavesAsFourBytesAndTheChecksumSeesEveryField) {
  IO::eMemoryStream stream;
  chassis_->SetDriveState(0x01020304);
  chassis_->SaveState(stream);
  ASSERT_EQ(stream.GetLength(), 4);
  const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetBuffer());
  // The lowest byte comes first, so 0x01020304 is stored as 4, 3, 2, 1. A different order or width
  // would change the saved format.
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{4, 3, 2, 1}));
  // The reference checksum below has to be taken in the idle state that new instances start with.
  chassis_->SetDriveState(eChassis::DriveIdle);

  auto sum = [](const eChassis& chassis) {
    eChecksum checksum;
    Actor::ChassisCalls().addToChecksum(&chassis, checksum);
    return checksum.GetValue();
  };
  const uint32_t plain = sum(*chassis_);
  // Each entry moves one field away from its starting value. A field added to the checksum needs
  // an entry here to be covered.
  const std::vector<std::function<void(eTestChassis&)>> changes = {
      [](eTestChassis& c) { c.SetDriveState(eChassis::DriveMoving); },
      [](eTestChassis& c) { c.SetCommandBits(eChassis::CommandLeft); },
      [](eTestChassis& c) { c.SetMovementMode(Actor::MovementFast); },
      [](eTestChassis& c) { c.SetMovementSpeed(0.5f); },
      [](eTestChassis& c) { c.SetHeading(Vec2(0, 1)); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    // Every change is applied to a new instance, so differences cannot pile up or cancel out
    // between entries.
    const tRef<eChassis> other = chassis_->Instantiate(car_);
    changes[i](static_cast<eTestChassis&>(*other));
    EXPECT_NE(sum(*other), plain);
  }
  // An untouched instance must give the reference sum; otherwise the differences above could come
  // from instantiating instead of from the changed field.
  EXPECT_EQ(sum(*chassis_->Instantiate(car_)), plain);
}

TEST_F(ChassisBehaviour, TheHeadingFollowsTheOwnersForwardAxis) {
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  const Vec3 direction(0, -2, 0);
  // The direction has length 2 on purpose: the heading must come out as the unit vector (0, -1).
  // The chassis is told of the turn by the ownerMoved call that follows.
  car_->SetPlacement(nullptr, &direction, eEntity::PlaceOrientation);
  calls.ownerMoved(chassis_, 2);
  EXPECT_NEAR(chassis_->GetHeading().x, 0.0f, 1e-5f);
  EXPECT_NEAR(chassis_->GetHeading().y, -1.0f, 1e-5f);
  EXPECT_TRUE(Same(calls.getPosition(chassis_), car_->GetPosition()));
}

// Covers two kinds of copying: Instantiate makes a chassis for an owner from a prototype, and
// CopyParams hands the running state from one chassis to another.
TEST_F(ChassisBehaviour, CopiesTakeTheDescriptionAndSwitchesTheRunningState) {
  const tRef<eTestChassis> prototype =
      Read("{Broken} {DisableForward} {IgnorePatherBounds} {Driver \"seat\"} {MovementMode 5}");
  prototype->SetHeading(Vec2(0, 1));
  prototype->SetKindTag(eTag("wheel"));
  const tRef<eChassis> copy = prototype->Instantiate(car_);
  EXPECT_EQ(copy->GetOwner(), car_);
  // Broken is missing although the prototype was described with it: a new instance starts out
  // working and keeps the two configuration flags.
  EXPECT_EQ(copy->GetFlags(), eChassis::FlagDisableForward | eChassis::FlagIgnorePatherBounds);
  EXPECT_EQ(copy->GetDriverPlaces().places, std::vector<eTag>{eTag("seat")});
  EXPECT_TRUE(Same(copy->GetHeading(), Vec2(0, 1)));
  EXPECT_EQ(copy->GetKindTag().GetText(), "wheel");
  // The new instance starts in the normal mode, whatever the description's MovementMode says.
  EXPECT_EQ(copy->GetMovementMode(), Actor::MovementNormal);
  // The running state goes with a switch of kind.
  chassis_->SetCommandBits(eChassis::CommandDirect);
  chassis_->SetMovementMode(Actor::MovementSneak);
  chassis_->SetDriveState(eChassis::DriveRotating);
  chassis_->SetStateBits(0x12, true);
  // Overwrites the command bits, movement mode, drive state and state bits, and also the heading:
  // the (0, 1) taken from the prototype gives way to that of the running chassis.
  copy->CopyParams(*chassis_);
  EXPECT_EQ(copy->GetCommandBits(), eChassis::CommandDirect);
  EXPECT_EQ(copy->GetMovementMode(), Actor::MovementSneak);
  EXPECT_EQ(copy->GetDriveState(), eChassis::DriveRotating);
  EXPECT_EQ(copy->GetCurrentState(), 0x12u);
  EXPECT_TRUE(Same(copy->GetHeading(), chassis_->GetHeading()));
}

}  // namespace
