// The foot chassis: its block, speeds by mode and posture under the mode
// limit, posture changes through the animation state machine, swimming and
// sinking, direct control, rotation, strafe and fitted paths, path
// following and the collision track, and the weapons' turning entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/vehicle_flags.h"
#include "chassis/chassis_foot.h"
#include "chassis/chassis_registry.h"
#include "chassis/services.h"
#include "chassis/tests/chassis_world.h"
#include "core/console.h"
#include "core/quant_control.h"
#include "core/rect.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "items/services.h"
#include "items/targets/target.h"
#include "items/weapons/weapon.h"
#include "math/math_constants.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/trajectory.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eChassis;
using Actor::eChassisFoot;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;
using ChassisTests::eRecordingActor;

// Converts km/h to world units per millisecond. With 20 units to the metre, 1 km/h is 20000 units
// in 3600000 ms, or 1/180. A speed of 6 km/h therefore covers 3.33 units in a quant of 100 ms.
constexpr float FootKmh(float kmh) { return kmh * (1.0f / 180.0f); }
// Converts degrees per second to radians per millisecond. A rate of 250 gives about 0.00436, so a
// quant of 100 ms turns by 0.436 radians, or 25 degrees.
constexpr float FootDps(float degrees) { return degrees * MATH_PI / 180000.0f; }
constexpr float FootDegrees(float degrees) { return degrees * MATH_PI / 180.0f; }

// Every triple its own speed, animation speed and turn rate.
constexpr const char* kFootSpeeds =
    "{Run {Slow 3 2 200} {Normal 6 5 250} {Fast 12 10 400} {Walk 4 4 100} {Sneak 2 2 90} {Spot 2.5 2.5 80}"
    " {Bow 10 9 380}}"
    " {Crawl {Slow 1 1 60} {Normal 1.5 1.5 70} {Fast 2 2 80}}"
    " {Swim {Slow 0.5 0.5 30} {Normal 1.2 1 40} {Fast 3 3 50}}";

// A state machine with a state (and a request) for every name the foot
// chassis asks for, each reached from "stand" and leading back to it.
constexpr const char* kFootStateNames[] = {"move", "switch-move", "rush", "rotate", "swim",
                                        "up", "quick-up", "down", "quick-down", "squat"};

// Builds the actor description as text: a body bone 12 up, the states with their transitions, and
// one request of duration 3 per state name. A name added to the list above gets its state, both
// transitions and its request from these loops.
std::string FootFsmBody() {
  std::string text = "{Skeleton {Bone \"body\" {Position 0 0 12}}} {Fsm {state \"stand\" {tag \"stand\"}";
  for (const char* name : kFootStateNames) text += std::string(" {to \"") + name + "\"}";
  text += "}";
  for (const char* name : kFootStateNames) {
    text += std::string(" {state \"") + name + "\" {tag \"" + name + "\"} {to \"stand\"}";
    // The one transition that does not touch "stand". A change of speed mode during a move asks
    // for "switch-move" while the machine is in "move".
    if (std::string(name) == "move") text += " {to \"switch-move\"}";
    text += "}";
  }
  text += " {start \"stand\"}";
  for (const char* name : kFootStateNames) text += std::string(" {request \"") + name + "\" {duration 3}}";
  return text + "}";
}

// Reaches the protected kind setter through a pointer to member.
struct eFootHumanKind : eActor {
  // Naming the member through the derived class satisfies the protected access check, while the
  // pointer keeps the type of the class that declares the setter. It can therefore be applied to
  // an actor that is not an eFootHumanKind.
  static constexpr auto kSetKind = &eFootHumanKind::SetKind;
};

// Offers two kinds of unit. A "walker" has no state machine, so its changes of posture and mode
// take effect at once. A "soldier_fsm" has one, so the chassis must request a state and wait for
// it. The quant step and the terrain entry are global, so setup remembers both and teardown puts
// them back.
class FootChassis : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    DescribeActor("walker", "{Skeleton {Bone \"body\" {Position 0 0 12}}}");
    DescribeActor("soldier_fsm", FootFsmBody());
    Describe();
    savedStep_ = Core::GetQuantControl().GetQuantStep();
    Core::GetQuantControl().SetQuantStep(kQuant);
    // The entities hear the terrain kinds of the ground, not the entity
    // tests' stand-in.
    auto& terrain = Entity::SceneCalls().getTerrainType;
    // The binding in force must be read before the new one replaces it, or teardown would have
    // nothing to restore.
    keptTerrain_ = terrain.Current();
    terrain.Bind([](const Vec3& point) {
      Scene::eTerrainKind kind;
      return static_cast<uint16_t>(Scene::GetTerrainPPAt(kind, point).pp);
    });
    // A shallow pond (terrain 3) in the lake.
    eHeightmap::eCell pond;
    // The same depth as the lake around it, so that the swimming test compares two terrain kinds
    // and not two depths. The rectangle is centred on (350, 240), the point that test uses for the
    // pond.
    pond.height = -30;
    pond.SetKinds(3, 4);
    Scene::GetCurrentTerritory()->GetHeightmap()->FillRect(Rect(330, 210, 370, 270), pond);
  }
  void TearDown() override {
    Entity::SceneCalls().getTerrainType.Restore(keptTerrain_);
    Core::GetQuantControl().SetQuantStep(savedStep_);
    ChassisWorld::TearDown();
  }

  // Makes a foot chassis by its registered name and reads the items into it. The result has no
  // owner and serves as a prototype: it is Instantiate that makes the copy an actor uses and works
  // out the maxima for it.
  static tRef<eChassisFoot> Prototype(const std::string& items) {
    tRef<eChassis> made = Actor::CreateChassisByName("foot");
    tRef<eChassisFoot> foot(dynamic_cast<eChassisFoot*>(made.Get()));
    ReadInto(*foot, items);
    return foot;
  }
  // An actor of the description with a foot chassis of its own read from
  // the items.
  eChassisFoot* Spawn(const std::string& name, const Vec3& at, const std::string& items = kFootSpeeds) {
    eRecordingActor* actor = SpawnActor(name, at);
    if (!actor) return nullptr;
    tRef<eChassis> foot = Prototype(items)->Instantiate(actor);
    actor->SetChassis(tRef<eResource>(foot.Get()));
    foot->LockDriverPlaces();
    actor->events.clear();
    return static_cast<eChassisFoot*>(foot.Get());
  }
  // Holds for a chassis made by Spawn, whose owner is a recording actor. A chassis instantiated
  // without owner must not be passed.
  static eRecordingActor& Owner(eChassisFoot& foot) { return static_cast<eRecordingActor&>(*foot.GetOwner()); }
  // True once the request for the state is active or further along. For an actor without a state
  // machine the answer is false, so a "walker" cannot be used to check that a state was asked for.
  static bool Requested(eChassisFoot& foot, const char* name) {
    const Actor::eFsm* fsm = foot.GetOwner()->GetFsm();
    return fsm && fsm->RequestStatus(eTag(name)) >= Actor::eFsm::StatusActive;
  }
  // Plays the part of the animation that confirms a posture change. The type has to be applied
  // first: as long as the change is pending, RefreshSpeed keeps the old speed.
  static void Confirm(eChassisFoot& foot) {
    foot.ApplyMovementType(foot.GetRequestedMovementType());
    foot.RefreshSpeed();
  }
  // A prepared move path along the points (start first) for OrderMove.
  static void GiveMovePath(eChassisFoot& foot, const std::vector<Vec3>& points) {
    Pather::ePathBuffer buffer;
    buffer.points.assign(points.rbegin(), points.rend());
    tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
    foot.CreateLocomotionPath(buffer, moving->path, false);
    moving->path.Prepare();
    moving->cursor.Init(&moving->path);
    foot.SetMovePath(moving);
    foot.SetDriveState(eChassis::DriveMoving);
  }

  // Milliseconds in a quant. Expected distances and turns are a speed or turn rate times this
  // number.
  static constexpr int32_t kQuant = 100;
  // Built together with the fixture, so the ground is in place before SetUp digs the pond into it.
  eGround ground_;
  int32_t savedStep_ = 1;
  // The terrain entry's earlier binding, held from setup to teardown.
  decltype(Entity::SceneCalls().getTerrainType.Current()) keptTerrain_ = nullptr;
};

// --- The block -------------------------------------------------------------------------------------

TEST_F(FootChassis, TheBlockReadsExactTriplesAndStrafeMotionsAndACopyRecomputesTheMaxima) {
  // The strafe lines give the length in metres, the period, the phase, the speed in km/h, a value
  // and two tags, in that order. The two motions differ in these numbers, so a swapped field
  // shows.
  const tRef<eChassisFoot> read = Prototype(std::string(kFootSpeeds) +
                                            " {Strafe {Left 10 2 1 3.6 0.25 \"Side-Step\" \"\"} {Back 4 0 0 1.8 1 \"b\" \"c\"}}");
  struct eCase {
    int32_t index;
    float speed;
    float animation;
    float turn;
  } cases[] = {
      {eChassisFoot::TripleWalk, 4, 4, 100},       {eChassisFoot::TripleSpot, 2.5f, 2.5f, 80},
      {eChassisFoot::TripleSneak, 2, 2, 90},       {eChassisFoot::TripleBow, 10, 9, 380},
      {eChassisFoot::TripleRunSlow, 3, 2, 200},    {eChassisFoot::TripleRunNormal, 6, 5, 250},
      {eChassisFoot::TripleRunFast, 12, 10, 400},  {eChassisFoot::TripleCrawlSlow, 1, 1, 60},
      {eChassisFoot::TripleCrawlNormal, 1.5f, 1.5f, 70}, {eChassisFoot::TripleCrawlFast, 2, 2, 80},
      {eChassisFoot::TripleSwimSlow, 0.5f, 0.5f, 30}, {eChassisFoot::TripleSwimNormal, 1.2f, 1, 40},
      {eChassisFoot::TripleSwimFast, 3, 3, 50},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.index);
    // Compared without tolerance. The values read must come from the same arithmetic as the
    // helpers above, not merely lie close to it.
    EXPECT_EQ(read->GetTriple(test.index).speed, FootKmh(test.speed));
    EXPECT_EQ(read->GetTriple(test.index).animationSpeed, FootKmh(test.animation));
    EXPECT_EQ(read->GetTriple(test.index).turnRate, FootDps(test.turn));
  }
  ASSERT_EQ(read->GetStrafeMotionCount(), 2);
  const Actor::eStrafeMotion& left = read->GetStrafeMotion(0);
  EXPECT_EQ(left.code, Trajectory::eBasic::Left);
  // Ten metres at 20 units each.
  EXPECT_EQ(left.maxLength, 200.0f);
  EXPECT_EQ(left.GetPeriod(), 2);
  EXPECT_EQ(left.GetPhase(), 1);
  EXPECT_EQ(left.speed, FootKmh(3.6f));
  EXPECT_EQ(left.value, 0.25f);
  // Written as "Side-Step" in the items: tags match whatever the case of their letters.
  EXPECT_EQ(left.first, eTag("side-step"));
  EXPECT_EQ(left.second, eTag());
  EXPECT_EQ(read->GetStrafeMotion(1).code, Trajectory::eBasic::Back);

  // A fresh chassis has the plain defaults and no maxima yet.
  const tRef<eChassisFoot> fresh = Prototype("");
  // The animation speed of 1 is a plain default in units per millisecond, not a km/h figure that
  // went through the conversion as the speed beside it did.
  EXPECT_EQ(fresh->GetTriple(eChassisFoot::TripleRunNormal), (Actor::eSpeedTriple{FootKmh(5), 1.0f, FootDps(250)}));
  EXPECT_EQ(fresh->GetTriple(eChassisFoot::TripleSwimSlow), (Actor::eSpeedTriple{FootKmh(1), 1.0f, FootDps(70)}));
  EXPECT_EQ(fresh->GetMaxSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(fresh->GetMaxima().z, FootDegrees(1));
  EXPECT_TRUE(fresh->HasFlag(eChassisFoot::FlagNoAimTarget));
  EXPECT_FALSE(fresh->HasFlag(eChassisFoot::FlagAvoidingGrenade));

  const tRef<eChassis> copy = read->Instantiate(nullptr);
  const auto& foot = static_cast<const eChassisFoot&>(*copy);
  // Both maxima come from the fast run triple, 12 km/h and 400 degrees per second, the largest in
  // the block. The copy's current speed and turn rate start from the normal run triple instead, 6
  // and 250.
  EXPECT_EQ(foot.GetMaxSpeed(), FootKmh(12));
  EXPECT_EQ(foot.GetTurnRate(), FootDps(400));
  EXPECT_EQ(foot.GetStrafeMotion(0), left);
  EXPECT_EQ(foot.GetMovementSpeed(), FootKmh(6));
  EXPECT_EQ(foot.GetCurrentTurnRate(), FootDps(250));
  EXPECT_EQ(foot.GetKind(), eChassis::KindFoot);
  EXPECT_EQ(foot.GetKindTag(), eTag("foot"));
  // What the foot block holds is the description's: only the base's
  // running values are written.
  EXPECT_EQ(Written(*read), Written(*fresh));
}

TEST_F(FootChassis, ASavedSoldiersChassisLoadsAndSavesTheSameBytes) {
  const tRef<eChassisFoot> prototype = Prototype(std::string(kFootSpeeds) + " {Strafe {Left 10 0 0 3.6 0 \"a\" \"\"}}");
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0), std::string(kFootSpeeds) + " {Strafe {Left 10 0 0 3.6 0 \"a\" \"\"}}");
  ASSERT_NE(foot, nullptr);
  foot->SetMovementModeLimit(Actor::MovementWalk);
  // Just under the walk speed of 4 that the limit allows, so it is kept as asked. As it equals no
  // triple's speed, the loaded chassis can have it only from the saved text.
  foot->SetMovementSpeed(FootKmh(3.9f));
  constexpr uint32_t kInPlay = Entity::eSceneCalls::kSaveInstanceState;
  const std::string saved = Written(*foot, prototype.Get(), kInPlay);
  // Makes sure that something was saved. Without this check, a writer that put out nothing would
  // pass the comparison of bytes at the end.
  EXPECT_NE(saved, Written(*prototype, prototype.Get(), kInPlay));
  const tRef<eChassis> loaded = prototype->Instantiate(nullptr);
  ReadInto(*loaded, saved);
  EXPECT_EQ(loaded->GetMovementModeLimit(), Actor::MovementWalk);
  EXPECT_EQ(loaded->GetMovementSpeed(), foot->GetMovementSpeed());
  EXPECT_EQ(Written(*loaded, prototype.Get(), kInPlay), saved);
}

TEST_F(FootChassis, MalformedFootItemsAreFatal) {
  // Three motions, doubled below to reach the limit of six. The first row passes it with a seventh
  // in the same block, the second with a seventh in a block of its own, so the count runs on
  // across blocks.
  const std::string three = "{Left 1 0 0 1 0 \"\" \"\"} {Left 1 0 0 1 0 \"\" \"\"} {Left 1 0 0 1 0 \"\" \"\"}";
  struct eCase {
    std::string items;
    const char* message;
  } cases[] = {
      {"{Strafe " + three + " " + three + " {Forth 1 0 0 1 0 \"\" \"\"}}", "Too many strafe motions"},
      {"{Strafe " + three + " " + three + "} {Strafe {Right 1 0 0 1 0 \"\" \"\"}}", "Too many strafe motions"},
      {"{Crawl {Walk 1 1 1}}", "unexpected token"},
      {"{Swim {Bow 1 1 1}}", "unexpected token"},
      {"{Run {Forth 1 1 1}}", "unexpected token"},
      {"{Strafe {Slow 1 0 0 1 0 \"\" \"\"}}", "unexpected token"},
      {"{Slow 1 1 1}", "unexpected token"},
  };
  // The later rows use words that are known elsewhere in the foot items but not where they stand:
  // walk and bow belong to running, the directions to strafing, and a speed needs a block around
  // it.
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.items);
    EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Prototype(test.items); }), test.message);
  }
  // Six are allowed.
  EXPECT_EQ(Prototype("{Strafe " + three + "} {Strafe " + three + "}")->GetStrafeMotionCount(), 6);
}

// --- Speeds ------------------------------------------------------------------------------------------

TEST_F(FootChassis, TheModeLimitTableAndThePostureChooseTheTriple) {
  using namespace Actor;
  // The types are 0 standing, 1 crawling, 2 squatting and 3 swimming. Crawling has no walk triple,
  // so under a walk limit a fast request ends at the slow crawl of 1 km/h, and the mode reported
  // is slow, not walk.
  struct eCase {
    int32_t type;
    int32_t limit;
    int32_t requested;
    int32_t mode;
    int32_t triple;
  } cases[] = {
      // With limit walk every mode but sneak and spot walks.
      {0, MovementWalk, MovementSlow, MovementWalk, eChassisFoot::TripleWalk},
      {0, MovementWalk, MovementFast, MovementWalk, eChassisFoot::TripleWalk},
      {0, MovementWalk, MovementBow, MovementWalk, eChassisFoot::TripleWalk},
      {0, MovementWalk, MovementAssault, MovementWalk, eChassisFoot::TripleWalk},
      {0, MovementWalk, MovementSneak, MovementSneak, eChassisFoot::TripleSneak},
      {0, MovementWalk, MovementSpot, MovementSpot, eChassisFoot::TripleSpot},
      {0, MovementSlow, MovementFast, MovementSlow, eChassisFoot::TripleRunSlow},
      {0, MovementSlow, MovementBow, MovementSlow, eChassisFoot::TripleRunSlow},
      {0, MovementSlow, MovementWalk, MovementWalk, eChassisFoot::TripleWalk},
      {0, MovementNormal, MovementFast, MovementNormal, eChassisFoot::TripleRunNormal},
      {0, MovementNormal, MovementBow, MovementBow, eChassisFoot::TripleBow},
      {0, MovementFast, MovementFast, MovementFast, eChassisFoot::TripleRunFast},
      {0, MovementFast, MovementAssault, MovementAssault, eChassisFoot::TripleBow},
      {2, MovementFast, MovementNormal, MovementNormal, eChassisFoot::TripleRunNormal},
      // Crawling: bow and assault crawl fast, the other special modes slow.
      {1, MovementFast, MovementBow, MovementFast, eChassisFoot::TripleCrawlFast},
      {1, MovementFast, MovementSneak, MovementSlow, eChassisFoot::TripleCrawlSlow},
      {1, MovementFast, MovementWalk, MovementSlow, eChassisFoot::TripleCrawlSlow},
      {1, MovementNormal, MovementFast, MovementNormal, eChassisFoot::TripleCrawlNormal},
      {1, MovementWalk, MovementFast, MovementSlow, eChassisFoot::TripleCrawlSlow},
      {3, MovementFast, MovementAssault, MovementFast, eChassisFoot::TripleSwimFast},
      {3, MovementFast, MovementSpot, MovementSlow, eChassisFoot::TripleSwimSlow},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "type " << test.type << " limit " << test.limit << " mode " << test.requested);
    // Without an owner there is no state machine to wait for and no human speed factor, so the new
    // mode shows in the speed at once.
    const tRef<eChassis> made = Prototype(kFootSpeeds)->Instantiate(nullptr);
    auto& foot = static_cast<eChassisFoot&>(*made);
    foot.ApplyMovementType(test.type);
    foot.SetMovementModeLimit(test.limit);
    foot.SetMovementMode(test.requested);
    EXPECT_EQ(foot.GetMovementMode(), test.mode);
    EXPECT_EQ(foot.GetEffectiveMode(), test.mode);
    EXPECT_EQ(foot.GetMovementSpeed(), foot.GetTriple(test.triple).speed);
    EXPECT_EQ(foot.GetCurrentTurnRate(), foot.GetTriple(test.triple).turnRate);
  }
}

TEST_F(FootChassis, ARequestedSpeedIsCutToTheLimitTimesTheTerrainFactorAndReportsTheClosestMode) {
  using namespace Actor;
  // A fast limit of 12 km/h halved by shallow water gives 6, and 6 is reported as normal. A speed
  // of 3.4 is 0.4 from slow and 0.6 from walk, so it is slow. A speed of 9 lies 3 from both normal
  // and fast and counts as normal, although bow at 10 is nearer: bow is not a candidate here.
  struct eCase {
    int32_t type;
    uint8_t terrain;
    int32_t limit;
    float requested;
    float speed;
    int32_t mode;
  } cases[] = {
      // Standing on ground: the limit's speed; below it, the closest mode.
      {0, 1, MovementNormal, FootKmh(20), FootKmh(6), MovementNormal},
      {0, 1, MovementFast, FootKmh(4.2f), FootKmh(4.2f), MovementWalk},
      {0, 1, MovementFast, FootKmh(3.4f), FootKmh(3.4f), MovementSlow},
      {0, 1, MovementFast, FootKmh(9), FootKmh(9), MovementNormal},
      // Shallow water halves the limit for a standing unit (profile cost 1)...
      {0, 3, MovementFast, FootKmh(20), FootKmh(6), MovementNormal},
      // ... but not for a crawling one, nor in deep water.
      {1, 3, MovementFast, FootKmh(20), FootKmh(2), MovementFast},
      {0, 4, MovementFast, FootKmh(20), FootKmh(12), MovementFast},
      {0, 5, MovementFast, FootKmh(20), FootKmh(12), MovementFast},
      // Crawling speeds report the crawling mode they are closest to.
      {1, 1, MovementFast, FootKmh(1.6f), FootKmh(1.6f), MovementNormal},
      {1, 1, MovementFast, FootKmh(0.2f), FootKmh(0.2f), MovementSlow},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "type " << test.type << " terrain " << int{test.terrain} << " speed "
                                    << test.requested);
    eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
    ASSERT_NE(foot, nullptr);
    foot->ApplyMovementType(test.type);
    // Sets the terrain number directly, without moving the unit. It has to come before the speed
    // is requested, since the cut uses the factor of the terrain known at that moment.
    foot->SetTerrain(test.terrain);
    foot->SetMovementModeLimit(test.limit);
    foot->SetMovementSpeed(test.requested);
    // From here on the speed was chosen as a number and not through a mode; the mode below is
    // derived from it.
    EXPECT_TRUE(foot->IsSpeedDriven());
    EXPECT_FLOAT_EQ(foot->GetMovementSpeed(), test.speed);
    EXPECT_EQ(foot->GetMovementMode(), test.mode);
    EXPECT_EQ(foot->ModeForSpeed(foot->GetMovementSpeed(), test.type), test.mode);
  }
}

TEST_F(FootChassis, AModeChangeWhileMovingWaitsForTheSwitchMoveAnimation) {
  eChassisFoot* foot = Spawn("soldier_fsm", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  Actor::eFsm* fsm = Owner(*foot).GetFsm();
  ASSERT_NE(fsm, nullptr);
  // The wait applies to a unit already in the "move" state, so the machine is forced there. A
  // negative result would mean that the state was not found.
  ASSERT_GE(fsm->ForceState(eTag("move")), 0);
  const float before = foot->GetMovementSpeed();
  foot->SetMovementMode(Actor::MovementFast);
  EXPECT_TRUE(Requested(*foot, "switch-move"));
  EXPECT_EQ(foot->GetMovementSpeed(), before);
  // Two modes are told apart while the animation is awaited. The effective mode is already the one
  // asked for, while the movement mode still names the one that the current speed belongs to.
  EXPECT_EQ(foot->GetEffectiveMode(), Actor::MovementFast);
  EXPECT_EQ(foot->GetMovementMode(), Actor::MovementNormal);
  Owner(*foot).events.clear();
  // Does what the end of the animation would: the waiting mode becomes the real one. The owner
  // then hears a report with number 7 and the new mode.
  foot->RefreshSpeed();
  EXPECT_EQ(foot->GetMovementSpeed(), FootKmh(12));
  EXPECT_EQ(foot->GetMovementMode(), Actor::MovementFast);
  EXPECT_EQ(Owner(*foot).events, (std::vector<std::vector<intptr_t>>{{21, 7, Actor::MovementFast}}));
  // The animation rate: the speed over the triple's animation speed.
  EXPECT_FLOAT_EQ(foot->AnimationRate(), 12.0f / 10.0f);
}

TEST_F(FootChassis, AHumansSpeedFactorScalesSpeedAndTurnRate) {
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  // The entry is global to the process, which is why the test unbinds it again before its last
  // check.
  Chassis::HumanCalls().speedFactor.Bind([](const eActor*, int32_t, int32_t) { return 0.5f; });
  foot->SetMovementMode(Actor::MovementFast);
  // Not a human: the factor is not asked.
  EXPECT_EQ(foot->GetMovementSpeed(), FootKmh(12));
  eActor& owner = Owner(*foot);
  (owner.*eFootHumanKind::kSetKind)(static_cast<uint8_t>(owner.GetKind() | eEntity::KindHuman));
  // The factor is asked when a mode is applied, so the change of kind shows only after another
  // mode is set. The normal run of 6 km/h becomes 3, and its 250 degrees per second become 125.
  foot->SetMovementMode(Actor::MovementNormal);
  EXPECT_FLOAT_EQ(foot->GetMovementSpeed(), FootKmh(6) * 0.5f);
  EXPECT_FLOAT_EQ(foot->GetCurrentTurnRate(), FootDps(250) * 0.5f);
  Chassis::HumanCalls().speedFactor.Unbind();
  // With nothing bound the owner is still human, yet the full 12 km/h return: a missing factor
  // counts as 1.
  foot->SetMovementMode(Actor::MovementFast);
  EXPECT_EQ(foot->GetMovementSpeed(), FootKmh(12));
}

TEST_F(FootChassis, AnUnknownMovementTypeWarnsAndWalks) {
  const tRef<eChassis> made = Prototype(kFootSpeeds)->Instantiate(nullptr);
  auto& foot = static_cast<eChassisFoot&>(*made);
  CoreTests::eConsoleLines lines({"con_warnings"});
  // Type 4 is one past swimming. Fast was asked for, but the answer is the walk triple with its 4
  // km/h and not the 12 of the fast run.
  EXPECT_EQ(foot.GetModeTriple(Actor::MovementFast, 4).speed, FootKmh(4));
  bool warned = false;
  for (const std::string& line : lines.Lines()) warned |= line.find("Unknown movement type") != std::string::npos;
  EXPECT_TRUE(warned) << testing::PrintToString(lines.Lines());
}

// --- Postures and swimming ------------------------------------------------------------------------------

TEST_F(FootChassis, PostureChangesAskTheStateMachineAndWaitForItsConfirmation) {
  // The state depends on both ends of the change. Going down to a crawl is "quick-down" from
  // standing but plain "down" from a squat, and standing up follows the same pattern. A squat has
  // a single state from either side.
  struct eCase {
    int32_t from;
    int32_t to;
    const char* state;
  } cases[] = {
      {0, 1, "quick-down"}, {2, 1, "down"}, {1, 0, "quick-up"}, {2, 0, "up"}, {0, 2, "squat"}, {1, 2, "squat"},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.from << " -> " << test.to);
    eChassisFoot* foot = Spawn("soldier_fsm", Vec3(100, 100, 0));
    ASSERT_NE(foot, nullptr);
    // Puts the unit into the first posture without the state machine. The refresh settles the
    // speed, so that the value noted next belongs to this posture and nothing is left pending.
    foot->ApplyMovementType(test.from);
    foot->RefreshSpeed();
    const float speed = foot->GetMovementSpeed();
    Owner(*foot).events.clear();
    foot->SetMovementType(test.to);
    EXPECT_TRUE(Requested(*foot, test.state));
    EXPECT_EQ(foot->GetRequestedMovementType(), test.to);
    EXPECT_EQ(foot->GetMovementType(), test.from);
    // Pending: a speed change waits.
    foot->SetMovementMode(Actor::MovementFast);
    EXPECT_EQ(foot->GetMovementSpeed(), speed);
    // Even an explicit refresh must not let the new speed through before the posture is confirmed.
    // Otherwise a soldier still standing would move at the speed of a crawl.
    foot->RefreshSpeed();
    EXPECT_EQ(foot->GetMovementSpeed(), speed);
    // Confirms the change. The owner gets event 20 and then the report with number 6 and the new
    // type, in that order and once each.
    foot->ApplyMovementType(test.to);
    EXPECT_EQ(Owner(*foot).events, (std::vector<std::vector<intptr_t>>{{20, 0, 0}, {21, 6, test.to}}));
    foot->RefreshSpeed();
    // The fast mode asked for during the change was not lost: it now applies to the new posture,
    // giving 12 km/h for a standing unit and 2 for a crawling one.
    EXPECT_EQ(foot->GetMovementSpeed(), foot->GetModeSpeed(Actor::MovementFast, test.to));
  }
}

TEST_F(FootChassis, DeepWaterMakesEveryPostureSwimAndShallowWaterOnlyACrawlingOne) {
  // The lake (terrain 4) lies 30 under ground level from x = 300, the
  // water at -10; the pond in it is shallow (terrain 3).
  const Vec3 lake(320, 100, -30);
  const Vec3 pond(350, 240, -30);
  Scene::eTerrainKind kind;
  // Checks the ground itself first. If the terrain were not as expected, the failures further down
  // would seem to come from the swimming code.
  ASSERT_EQ(Scene::GetTerrainPPAt(kind, lake).pp, 4);
  ASSERT_EQ(Scene::GetTerrainPPAt(kind, pond).pp, 3);
  struct eCase {
    Vec3 water;
    int32_t type;
    bool swims;
    const char* back;
  } cases[] = {
      {lake, 0, true, "up"},
      {lake, 1, true, "down"},
      {lake, 2, true, "squat"},
      {pond, 1, true, "down"},
      {pond, 0, false, nullptr},
      {pond, 2, false, nullptr},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.water.y << " type " << test.type);
    eChassisFoot* foot = Spawn("soldier_fsm", Vec3(280, test.water.y, 0));
    ASSERT_NE(foot, nullptr);
    foot->ApplyMovementType(test.type);
    eActor& owner = Owner(*foot);
    const Vec3 onWater = test.water;
    // The unit starts on land at x = 280 and is placed on the water, and it is the next tick that
    // notices the new terrain and asks for a posture.
    owner.MoveTo(&onWater, nullptr);
    foot->Tick();
    if (!test.swims) {
      EXPECT_FALSE(Requested(*foot, "swim"));
      EXPECT_EQ(foot->GetRequestedMovementType(), test.type);
      continue;
    }
    EXPECT_TRUE(Requested(*foot, "swim"));
    EXPECT_EQ(foot->GetRequestedMovementType(), eChassisFoot::TypeSwim);
    // The posture held before swimming is remembered, because the way back on land leads to that
    // one and not simply to standing.
    EXPECT_EQ(foot->GetReturnType(), test.type);
    // Asking is not enough: the unit swims, and its height changes, once the type is applied.
    Confirm(*foot);
    EXPECT_TRUE(foot->IsSwimming());
    // Swimming speeds, and the swim height from the body bone.
    EXPECT_EQ(foot->GetMovementSpeed(), foot->GetTriple(eChassisFoot::TripleSwimNormal).speed);
    // The ground at -30, plus the 12 of the body bone, plus 3, makes -15. That is 5 below the
    // water level of -10, and the owner itself is moved to this height.
    EXPECT_FLOAT_EQ(foot->GetSwimHeight(), -30.0f + 12.0f + 3.0f);
    EXPECT_FLOAT_EQ(owner.GetPosition().z, -15.0f);
    // In water the terrain factor is 1 whatever the profile says.
    EXPECT_EQ(foot->GetSpeedFactor(), 1.0f);
    // Back on land it returns to its posture.
    const Vec3 onLand(280, test.water.y, 0);
    owner.MoveTo(&onLand, nullptr);
    foot->Tick();
    // Leaving the water goes through the slower states "up" and "down", not the quick ones that
    // link standing and crawling directly.
    EXPECT_TRUE(Requested(*foot, test.back));
    EXPECT_EQ(foot->GetRequestedMovementType(), test.type);
    Confirm(*foot);
    EXPECT_EQ(foot->GetMovementType(), test.type);
    EXPECT_FLOAT_EQ(owner.GetPosition().z, 0.0f);
  }
}

TEST_F(FootChassis, SwimmingThatStartsDuringAMoveInterruptsIt) {
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  GiveMovePath(*foot, {Vec3(100, 100, 0), Vec3(100, 300, 0), Vec3(200, 300, 0)});
  // The route is empty, as the chassis follows the path it was given above and the order only
  // carries the request.
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  // Applied directly because a walker has no state machine. The drive state is moving at this
  // point, and that turns the change into an interruption.
  foot->ApplyMovementType(eChassisFoot::TypeSwim);
  EXPECT_TRUE(foot->IsInterrupted());
  // The interruption is answered once. This refusal uses up the mark, so the same request repeated
  // below runs normally.
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultCannot);
  EXPECT_FALSE(foot->IsInterrupted());
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultRunning);
}

TEST_F(FootChassis, ASinkingOwnerGoesDownToTheGroundAndKeepsQuantaMeanwhile) {
  eChassisFoot* foot = Spawn("walker", Vec3(350, 100, -10));
  ASSERT_NE(foot, nullptr);
  eActor& owner = Owner(*foot);
  // The mark alone changes nothing yet. LockDriverPlaces looks at it and decides whether the swim
  // height is fixed, so it has to be called again after each change of the mark.
  owner.SetTaggedFlag(Actor::SinkingFlag(), true);
  foot->LockDriverPlaces();
  EXPECT_FALSE(foot->IsSwimHeightFixed());
  foot->SetSwimHeight(-29.0f);
  EXPECT_TRUE(foot->IsMoving());
  int32_t quanta = 0;
  // Sinking counts as moving even though no path is followed. The bound of 100 keeps a unit that
  // does not reach the ground from hanging the test.
  while (foot->IsMoving() && quanta < 100) {
    foot->Tick();
    ++quanta;
  }
  // 1 unit at 0.15 a quant.
  EXPECT_EQ(quanta, 7);
  // Seven steps of 0.15 make 1.05, so from -29 the height ends at -30.05, slightly past the ground
  // at -30. Six steps would have stopped short at -29.9.
  EXPECT_LT(foot->GetSwimHeight(), -30.0f);
  // Without the mark a unit standing in the lake floats at the water level.
  owner.SetTaggedFlag(Actor::SinkingFlag(), false);
  foot->LockDriverPlaces();
  EXPECT_TRUE(foot->IsSwimHeightFixed());
  EXPECT_EQ(foot->GetSwimHeight(), -10.0f);
  EXPECT_FALSE(foot->IsMoving());
}

// --- Direct control --------------------------------------------------------------------------------------

TEST_F(FootChassis, DirectControlMovesByTheKeysAtTheMovementSpeed) {
  // Keys 0 to 3 are forward, backward, left and right. The unit faces +x, with right along +y.
  // Opposite keys cancel, and a diagonal is scaled to length 1, so two keys together are no faster
  // than one: about 2.36 units along each axis in place of 3.33.
  struct eCase {
    std::vector<int32_t> keys;
    Vec3 step;  // in units of speed × quant
  } cases[] = {
      {{0}, {1, 0, 0}},
      {{1}, {-1, 0, 0}},
      {{0, 1}, {0, 0, 0}},
      {{2, 3}, {0, 0, 0}},
      {{0, 3}, {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
      {{0, 2}, {std::sqrt(0.5f), -std::sqrt(0.5f), 0}},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.keys));
    eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
    ASSERT_NE(foot, nullptr);
    // The direct bit has to be set along with the keys, as it marks the chassis as under manual
    // control.
    foot->SetCommandBits(eChassis::CommandDirect);
    for (const int32_t key : test.keys) foot->ManualCommand(key, true);
    const float step = foot->GetMovementSpeed() * kQuant;
    foot->Tick();
    const Vec3& at = Owner(*foot).GetPosition();
    EXPECT_NEAR(at.x, 100 + test.step.x * step, 1e-3f);
    EXPECT_NEAR(at.y, 100 + test.step.y * step, 1e-3f);
    const bool moved = test.step.x != 0 || test.step.y != 0;
    // Bit 0x10 of the state is the sign of movement. With opposite keys held it must stay clear,
    // although the unit is being steered.
    EXPECT_EQ((foot->GetCurrentState() & 0x10) != 0, moved);
  }
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  uint8_t mask = 0;
  foot->GetManualCommands(mask);
  // The mask holds the bits of the four movement commands and bit 5.
  EXPECT_EQ(mask, 0x2F);
  EXPECT_EQ(CoreTests::FatalMessage([&] { foot->ManualCommand(4, true); }), "unknown manual command");
}

TEST_F(FootChassis, DirectControlRefusesAStepOntoImpassableGroundAndTurnsByTheTurnRate) {
  // Terrain type 0 lies from y = 350 on, impassable for the profile.
  eChassisFoot* foot = Spawn("walker", Vec3(100, 348, 0));
  ASSERT_NE(foot, nullptr);
  foot->SetCommandBits(eChassis::CommandDirect);
  // With the forward key held, a strafe angle of a quarter turn sends the unit along +y, straight
  // at the strip, while its heading is still +x.
  foot->SetStrafeAngle(MATH_HALF_PI);
  foot->ManualCommand(0, true);
  foot->Tick();
  EXPECT_FLOAT_EQ(Owner(*foot).GetPosition().y, 348.0f);
  // The heading turns towards +y by at most turn rate × quant.
  const float turned = std::atan2(foot->GetHeading().y, foot->GetHeading().x);
  // Refusing the step does not stop the turn. At 250 degrees per second the heading gains 25
  // degrees of the 90 in this quant.
  EXPECT_NEAR(turned, foot->GetCurrentTurnRate() * kQuant, 1e-4f);
  // Away from the blocked strip it moves.
  foot->SetStrafeAngle(-MATH_HALF_PI);
  foot->Tick();
  EXPECT_LT(Owner(*foot).GetPosition().y, 348.0f);
}

TEST(FootChassisFacing, AStandingSoldierBacksAwayFromATargetBehindHimFacingIt) {
  // Half a turn plus 0.1 radians, about (-0.995, -0.0998). With a target behind on the +y side,
  // the expected facing is (c, -s), so the lean of 0.1 goes to the side where the target stands.
  const float c = std::cos(MATH_PI + 0.1f);
  const float s = std::sin(MATH_PI + 0.1f);
  struct eCase {
    Vec2 wanted;
    Vec2 target;
    Vec2 facing;
  } cases[] = {
      // Towards or beside the target: the way he walks.
      {{1, 0}, {1, 0}, {1, 0}},
      {{1, 0}, {0, 1}, {1, 0}},
      {{1, 0}, {-0.1f, 0.995f}, {1, 0}},
      // Straight away: turned by pi exactly.
      {{1, 0}, {-1, 0}, {-1, 0}},
      // Away with the target on either side: pi plus or minus 0.1.
      {{1, 0}, {-0.8f, 0.6f}, {c, -s}},
      {{1, 0}, {-0.8f, -0.6f}, {c, s}},
  };
  // The third row puts the target about 96 degrees off the way walked, a little behind the
  // shoulder, and he still faces forward. The rows that turn him have it at 143 degrees or more.
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.target.x << "," << test.target.y);
    const Vec2 facing = eChassisFoot::FacingWhileMoving(test.wanted, test.target);
    EXPECT_NEAR(facing.x, test.facing.x, 1e-5f);
    EXPECT_NEAR(facing.y, test.facing.y, 1e-5f);
  }
}

// --- Rotation ---------------------------------------------------------------------------------------------

TEST_F(FootChassis, RotationSnapsSmallTurnsAndAnimatesLargeOnes) {
  // In one quant the unit can turn 25 degrees. A turn of 0.5 is finished at once, and 20 takes a
  // single step without an animation. A turn of 45 waits for "rotate" and then needs a step of 25
  // and another of 20.
  struct eCase {
    float degrees;
    bool animated;
  } cases[] = {{0.5f, false}, {20, false}, {45, true}, {-45, true}};
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.degrees);
    eChassisFoot* foot = Spawn("soldier_fsm", Vec3(100, 100, 0));
    ASSERT_NE(foot, nullptr);
    foot->SetHeading(Vec2(1, 0));
    eTarget target;
    target.SetPoint(Vec3(100 + 50 * std::cos(FootDegrees(test.degrees)), 100 + 50 * std::sin(FootDegrees(test.degrees)), 0));
    const tRef<Order::eRotate> order = Order::eRotate::Create(target, 0.0001f);
    const int32_t first = foot->OrderRotate(*order, eChassis::RequestStart);
    // So small an angle is closed in the starting call itself, which is why the order is already
    // done and there is nothing further to follow.
    if (test.degrees == 0.5f) {
      EXPECT_EQ(first, eChassis::ResultDone);
      EXPECT_NEAR(foot->AngleTo(Vec2(std::cos(FootDegrees(0.5f)), std::sin(FootDegrees(0.5f)))), 0.0f, 1e-6f);
      continue;
    }
    EXPECT_EQ(first, eChassis::ResultRunning);
    const float limit = foot->GetCurrentTurnRate() * kQuant;
    float turned = std::atan2(foot->GetHeading().y, foot->GetHeading().x);
    if (test.animated) {
      // Waits for the rotate animation.
      EXPECT_TRUE(Requested(*foot, "rotate"));
      EXPECT_FLOAT_EQ(turned, 0.0f);
      // Lets the machine carry out the request. The first continue after it makes the same kind of
      // step that the unanimated turn made in its starting call.
      Owner(*foot).GetFsm()->Update();
      EXPECT_EQ(foot->OrderRotate(*order, eChassis::RequestContinue), eChassis::ResultRunning);
      turned = std::atan2(foot->GetHeading().y, foot->GetHeading().x);
    } else {
      EXPECT_FALSE(Requested(*foot, "rotate"));
    }
    // The step is the smaller of the quant's limit and the angle left, so the heading does not
    // swing past the target: 20 degrees for the second row, 25 for the rows of 45.
    EXPECT_NEAR(std::fabs(turned), std::min(limit, std::fabs(FootDegrees(test.degrees))), 1e-4f);
    EXPECT_EQ(turned > 0, test.degrees > 0);
    // Bit 0 is set by a turn of the heading clockwise, bit 1 counter-clockwise.
    EXPECT_EQ((foot->GetCurrentState() & 0x3), test.degrees > 0 ? 2u : 1u);
    int32_t answer = eChassis::ResultRunning;
    // More quanta than needed, so the loop ends by the answer. The bound only catches an order
    // that stays running.
    for (int32_t quanta = 0; quanta < 50 && answer == eChassis::ResultRunning; ++quanta) {
      answer = foot->OrderRotate(*order, eChassis::RequestContinue);
    }
    EXPECT_EQ(answer, eChassis::ResultDone);
  }
}

TEST_F(FootChassis, ASoldierInACarriersPlaceTurnsOnlyInATurningPlace) {
  // The kind is the number the link to the carrier is made with. In a place of kind 3 the soldier
  // refuses the order, in one of kind 5 he turns as if on his own feet.
  struct eCase {
    int32_t kind;
    int32_t answer;
  } cases[] = {{3, eChassis::ResultCannot}, {5, eChassis::ResultRunning}};
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.kind);
    eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
    ASSERT_NE(foot, nullptr);
    eRecordingActor* carrier = SpawnActor("walker", Vec3(120, 100, 0));
    ASSERT_NE(carrier, nullptr);
    Owner(*foot).CreateLinker().SetLink(carrier, test.kind);
    eTarget target;
    target.SetPoint(Vec3(100, 150, 0));
    const tRef<Order::eRotate> order = Order::eRotate::Create(target, 0.0f);
    EXPECT_EQ(foot->OrderRotate(*order, eChassis::RequestStart), test.answer);
    // Cuts the link before the next row spawns a new pair, so no soldier stays tied to a carrier.
    Owner(*foot).GetLinker().SetLink(nullptr, 0);
  }
  // Direct control with a key held refuses the order too.
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  foot->SetCommandBits(eChassis::CommandDirect | eChassis::CommandLeft);
  eTarget target;
  target.SetPoint(Vec3(100, 150, 0));
  EXPECT_EQ(foot->OrderRotate(*Order::eRotate::Create(target, 0.0f), eChassis::RequestStart), eChassis::ResultCannot);
}

TEST_F(FootChassis, TurnWithWeaponTurnsAnIdleSoldierOnly) {
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  foot->SetHeading(Vec2(1, 0));
  // A moving soldier is turned by his path, so the weapon's wish is ignored and the heading stays
  // exactly on +x.
  foot->SetDriveState(eChassis::DriveMoving);
  foot->TurnWithWeapon(Vec2(0, 1));
  EXPECT_EQ(foot->GetHeading().y, 0.0f);
  foot->SetDriveState(eChassis::DriveIdle);
  foot->TurnWithWeapon(Vec2(0, 1));
  // An idle one turns towards the weapon's direction at his own turn rate: 25 degrees in this
  // call, not the full 90.
  EXPECT_NEAR(std::atan2(foot->GetHeading().y, foot->GetHeading().x), foot->GetCurrentTurnRate() * kQuant, 1e-4f);
}

TEST_F(FootChassis, TheBodyTurnsForTheWeaponItAims) {
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  // Two weapons made alike, so the answers below can differ only through which of them was given
  // to the chassis.
  Actor::eWeapon aimed(nullptr);
  Actor::eWeapon other(nullptr);
  auto& turning = Actor::Weapon::ActorCalls().isChassisTurningFor;
  eActor& owner = Owner(*foot);
  EXPECT_FALSE(turning(&owner, &aimed));
  // Setting a weapon also clears the flag for having no aim target, and setting null raises it
  // again. The two have to change together, since the choice of a strafe path reads the flag.
  Actor::ChassisCalls().setAimingWeapon(foot, &aimed);
  EXPECT_FALSE(foot->HasFlag(eChassisFoot::FlagNoAimTarget));
  EXPECT_TRUE(turning(&owner, &aimed));
  EXPECT_FALSE(turning(&owner, &other));
  Actor::ChassisCalls().setAimingWeapon(foot, nullptr);
  EXPECT_TRUE(foot->HasFlag(eChassisFoot::FlagNoAimTarget));
  EXPECT_FALSE(turning(&owner, &aimed));
  // Without a chassis nothing turns.
  eRecordingActor* bare = SpawnActor("walker", Vec3(50, 50, 0));
  // An actor may have no chassis, and the weapons' entry is called with the actor, so it must cope
  // with finding none.
  bare->SetChassis(tRef<eResource>());
  EXPECT_FALSE(turning(bare, &aimed));
}

// --- Paths ------------------------------------------------------------------------------------------------

TEST_F(FootChassis, ATwoPointPathOfAnAimingSoldierStrafesWithTheMotionOfItsCode) {
  // Aim along +y; the strafe motions: left (10 m, every other use from the
  // first), left (10 m), back (2 m).
  const std::string items = std::string(kFootSpeeds) +
                            " {Strafe {Left 10 2 0 3.6 0 \"l1\" \"\"} {Left 10 0 0 2 0 \"l2\" \"\"} {Back 2 0 0 1 0 \"\" \"\"}}";
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0), items);
  ASSERT_NE(foot, nullptr);
  // The flag has to be cleared as well as the direction set: with the flag raised the aim
  // direction is not used.
  foot->SetFlag(eChassisFoot::FlagNoAimTarget, false);
  foot->SetAimDirection(Vec2(0, 1));
  // Motions are numbered from 1 in the order of the items. Facing +y, a way along +x leads to the
  // left. The first left motion has period 2 and phase 0, so it serves uses 0 and 2, and use 1
  // falls to the second. The back motion reaches 2 m, or 40 units: enough for the row of 20, not
  // for that of 80.
  struct eCase {
    Vec2 to;
    int32_t code;
    int32_t motion;  // 0: fitted
  } cases[] = {
      {{200, 100}, Trajectory::eBasic::Left, 1},   // use 0
      {{200, 100}, Trajectory::eBasic::Left, 2},   // use 1: the first skips it
      {{200, 100}, Trajectory::eBasic::Left, 1},   // use 2
      {{100, 80}, Trajectory::eBasic::Back, 3},    // 20 units, shorter than 2 m
      {{100, 20}, Trajectory::eBasic::Forth, 0},   // 80 units: no back motion long enough
      {{100, 200}, Trajectory::eBasic::Forth, 0},  // forth: no such motion
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.to.x << "," << test.to.y);
    Pather::ePathBuffer buffer;
    // The goal comes first and the unit's own position last, the order in which the path code
    // expects its points.
    buffer.points = {Vec3(test.to.x, test.to.y, 0), Vec3(100, 100, 0)};
    Locomotion::ePath path;
    foot->CreateLocomotionPath(buffer, path, false);
    ASSERT_FALSE(path.IsEmpty());
    const Trajectory::eBasic& first = *path[0].GetSegment();
    EXPECT_EQ(first.GetMotion(), test.motion);
    if (test.motion != 0) {
      EXPECT_EQ(path.GetCount(), 1);
      EXPECT_EQ(first.GetDirectionCode(), test.code);
    }
    Vec2 start;
    Vec2 end;
    // A segment is read by a fraction of its length: 0 is its start and 1 its end. Whether strafed
    // or fitted, the path must join the unit's position to the goal.
    first.GetPoint(0, start);
    path.Back().GetSegment()->GetPoint(1, end);
    EXPECT_NEAR(start.x, 100, 1e-3f);
    EXPECT_NEAR(start.y, 100, 1e-3f);
    EXPECT_NEAR(end.x, test.to.x, 1e-3f);
    EXPECT_NEAR(end.y, test.to.y, 1e-3f);
  }
  // Three left paths and one back path. The two fitted ones do not count, so they do not shift the
  // turn of a motion with a period.
  EXPECT_EQ(foot->GetStrafeUses(), 4);
  // Without an aim target nothing strafes.
  foot->SetFlag(eChassisFoot::FlagNoAimTarget, true);
  Pather::ePathBuffer buffer;
  buffer.points = {Vec3(200, 100, 0), Vec3(100, 100, 0)};
  Locomotion::ePath path;
  foot->CreateLocomotionPath(buffer, path, false);
  EXPECT_EQ(path[0].GetSegment()->GetMotion(), 0);
}

TEST_F(FootChassis, TheStrafeVariableForcesAMotionByNumber) {
  Core::eConsoleVariable* variable = Core::FindVariable("g_strafeDirection");
  ASSERT_NE(variable, nullptr);
  // The number is brought into the range of the motions present: 2 with a single motion picks that
  // one, and so does -1. With no motions there is nothing to force and the path is fitted. The way
  // is 200 units long although these motions reach 20, so a forced motion is not held to its
  // length.
  struct eCase {
    const char* strafe;
    int32_t value;
    int32_t motion;
    int32_t code;
  } cases[] = {
      {"{Right 1 0 0 1 0 \"\" \"\"}", 2, 1, Trajectory::eBasic::Right},
      {"{Right 1 0 0 1 0 \"\" \"\"} {Back 1 0 0 1 0 \"\" \"\"}", 2, 2, Trajectory::eBasic::Back},
      {"{Right 1 0 0 1 0 \"\" \"\"} {Back 1 0 0 1 0 \"\" \"\"}", -1, 1, Trajectory::eBasic::Right},
      {"", 2, 0, Trajectory::eBasic::Forth},
  };
  for (const eCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.strafe << " " << test.value);
    eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0), std::string("{Strafe ") + test.strafe + "}");
    ASSERT_NE(foot, nullptr);
    // No aim target: only the variable makes it strafe.
    variable->SetInt(test.value);
    Pather::ePathBuffer buffer;
    buffer.points = {Vec3(300, 100, 0), Vec3(100, 100, 0)};
    Locomotion::ePath path;
    foot->CreateLocomotionPath(buffer, path, false);
    // Reset before the checks. The variable is global, and a failing ASSERT leaves the test at
    // once, which would keep later tests strafing.
    variable->SetInt(0);
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(path[0].GetSegment()->GetMotion(), test.motion);
    EXPECT_EQ(path[0].GetSegment()->GetDirectionCode(), test.code);
  }
}

TEST_F(FootChassis, ALongerRouteIsFittedWithSoldiersCircles) {
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  Pather::ePathBuffer buffer;
  // Listed from the goal back: the unit goes 100 units along +x, turns a right angle at (200, 100)
  // and goes 100 along +y.
  buffer.points = {Vec3(200, 200, 0), Vec3(200, 100, 0), Vec3(100, 100, 0)};
  Locomotion::ePath path;
  foot->CreateLocomotionPath(buffer, path, false);
  ASSERT_FALSE(path.IsEmpty());
  bool arc = false;
  for (int32_t index = 0; index < path.GetCount(); ++index) {
    const Trajectory::eBasic& segment = *path[index].GetSegment();
    // A fitted segment has motion 0. The route has three points, and the two-point strafe does not
    // apply to it.
    EXPECT_EQ(segment.GetMotion(), 0);
    if (const auto* turn = dynamic_cast<const Trajectory::eArc*>(&segment)) {
      arc = true;
      // The right-angle corner has room for a soldier's largest circle, 2 m.
      EXPECT_FLOAT_EQ(turn->GetRadius(), 40.0f);
    }
  }
  EXPECT_TRUE(arc);
  // The circle passes through the corner and the path ends at the goal.
  bool corner = false;
  // Looks for a segment that ends on the corner itself. A circle that cut the corner would leave
  // no such end, and the soldier would pass beside the point the route gives.
  for (int32_t index = 0; index < path.GetCount(); ++index) {
    Vec2 end;
    path[index].GetSegment()->GetPoint(1, end);
    corner |= std::fabs(end.x - 200) < 1e-3f && std::fabs(end.y - 100) < 1e-3f;
  }
  EXPECT_TRUE(corner);
  Vec2 goal;
  path.Back().GetSegment()->GetPoint(1, goal);
  EXPECT_NEAR(goal.x, 200, 1e-3f);
  EXPECT_NEAR(goal.y, 200, 1e-3f);
  // The two straight legs alone make 200, and a curve led through the corner is longer than they
  // are.
  EXPECT_GT(path.GetTotalLength(), 200.0f);
}

// --- Path following ---------------------------------------------------------------------------------------

TEST_F(FootChassis, MoveOrdersAreAnsweredByRequestAndFollowedAtTheGroundSpeed) {
  eChassisFoot* foot = Spawn("soldier_fsm", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  // Half a unit is within reach of the goal, so the order is done at its start, without asking for
  // the "move" state.
  GiveMovePath(*foot, {Vec3(100, 100, 0), Vec3(100.5f, 100, 0)});
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestStart), eChassis::ResultDone);
  GiveMovePath(*foot, {Vec3(100, 100, 0), Vec3(300, 100, 0)});
  // Stop is refused, while wait and blocked keep the order running. None of the three moves the
  // unit, as the cursor at 0 shows further down.
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestStop), eChassis::ResultCannot);
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestWait), eChassis::ResultRunning);
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestBlocked), eChassis::ResultRunning);
  // Not yet in the move state: the unit waits.
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestStart), eChassis::ResultRunning);
  EXPECT_EQ(foot->GetMovePath()->cursor.GetTravelled(), 0.0f);
  EXPECT_TRUE(Requested(*foot, "move"));
  // Brings the machine into the requested "move" state. From the next call on, each continue
  // advances the cursor by speed times quant, and the owner's position follows the cursor.
  Owner(*foot).GetFsm()->Update();
  const float step = foot->GetMovementSpeed() * kQuant;
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultRunning);
  EXPECT_FLOAT_EQ(foot->GetMovePath()->cursor.GetTravelled(), step);
  EXPECT_FLOAT_EQ(Owner(*foot).GetPosition().x, 100 + step);
  EXPECT_NE(foot->GetCurrentState() & 0x10, 0u);
  // A skipped step holds the cursor for one quant.
  foot->SkipNextStep();
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultRunning);
  EXPECT_FLOAT_EQ(foot->GetMovePath()->cursor.GetTravelled(), step);
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultRunning);
  EXPECT_FLOAT_EQ(foot->GetMovePath()->cursor.GetTravelled(), 2 * step);
  int32_t answer = eChassis::ResultRunning;
  // The way of 200 units takes 60 steps of 3.33, so 100 quanta are ample.
  for (int32_t quanta = 0; quanta < 100 && answer == eChassis::ResultRunning; ++quanta) {
    answer = foot->OrderMove(*order, eChassis::RequestContinue);
  }
  EXPECT_EQ(answer, eChassis::ResultDone);
  // The last step ends on the goal itself, not beyond it, and the velocity is zeroed so the unit
  // does not seem to drift after arriving.
  EXPECT_FLOAT_EQ(Owner(*foot).GetPosition().x, 300.0f);
  EXPECT_EQ(foot->GetVelocity().x, 0.0f);
}

TEST_F(FootChassis, AStrafePathRunsAtTheMotionsSpeedInTheRushState) {
  const std::string items = std::string(kFootSpeeds) +
                            " {Strafe {Right 10 0 0 3.6 0 \"\" \"\"} {Left 20 0 0 1.8 0 \"\" \"\"}}";
  eChassisFoot* foot = Spawn("soldier_fsm", Vec3(100, 100, 0), items);
  ASSERT_NE(foot, nullptr);
  foot->SetFlag(eChassisFoot::FlagNoAimTarget, false);
  // The aim has to be set before the path is made: whether a path strafes, and with which motion,
  // is decided when it is built.
  foot->SetAimDirection(Vec2(0, 1));
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  // Along +x facing +y: the left motion, number 2, not the current one yet.
  GiveMovePath(*foot, {Vec3(100, 100, 0), Vec3(300, 100, 0)});
  EXPECT_EQ(foot->GetMovePath()->path[0].GetSegment()->GetMotion(), 2);
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestStart), eChassis::ResultRunning);
  // The chassis keeps the motion by index from 0, while the segment numbers it from 1, so number 2
  // is index 1. The starting call only makes this change and does not move yet.
  EXPECT_EQ(foot->GetCurrentStrafeMotion(), 1);
  EXPECT_EQ(foot->GetMovePath()->cursor.GetTravelled(), 0.0f);
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultRunning);
  // A strafe path waits for "rush" where a fitted one waits for "move", so the request comes one
  // call later than the change of motion.
  EXPECT_TRUE(Requested(*foot, "rush"));
  Owner(*foot).GetFsm()->Update();
  EXPECT_EQ(foot->OrderMove(*order, eChassis::RequestContinue), eChassis::ResultRunning);
  // The motion's own 1.8 km/h applies, not the 6 of the normal run: 0.01 units per millisecond, or
  // one unit in this quant.
  EXPECT_FLOAT_EQ(foot->GetMovePath()->cursor.GetTravelled(), FootKmh(1.8f) * kQuant);
}

// --- Collision track --------------------------------------------------------------------------------------

TEST_F(FootChassis, TheCollisionTrackHoldsEightPointsAHeadOfTheSoldier) {
  eChassisFoot* foot = Spawn("walker", Vec3(100, 100, 0));
  ASSERT_NE(foot, nullptr);
  GiveMovePath(*foot, {Vec3(100, 100, 0), Vec3(100, 380, 0)});
  // The distance between two track points: how far the unit gets at its present speed in one step
  // of the track.
  const float gap = foot->GetMovementSpeed() * eChassisFoot::kTrackStep;
  // The track ends at the goal. With 3.5 gaps left it holds the points at 0, 1, 2 and 3 gaps and
  // then the goal, which makes five. At the goal a single point remains.
  struct eCase {
    float travelled;
    size_t points;
  } cases[] = {{0, 8}, {280 - 3.5f * gap, 5}, {280, 1}};
  for (const eCase& test : cases) {
    SCOPED_TRACE(test.travelled);
    Locomotion::eCursor cursor;
    cursor.Init(&foot->GetMovePath()->path);
    cursor.Advance(test.travelled);
    // Called again for each row with the same unit. The new track replaces the one before, or the
    // count of points would not match the row.
    foot->InsertCollisionTrack(cursor);
    EXPECT_TRUE(foot->HasFlag(eChassis::FlagTrackInserted));
    const Pather::eCollisionTrack* track = Pather::eCollisionTracks::Find(Owner(*foot).GetMid());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetStep(), eChassisFoot::kTrackStep);
    // The pather tells soldiers by the kind: they never yield to each other.
    EXPECT_EQ(track->GetChassisKind(), eChassis::KindFoot);
    ASSERT_EQ(track->GetSamples().size(), test.points);
    Locomotion::eCursor along;
    along.Init(&foot->GetMovePath()->path);
    // A second cursor walks the path from the same place, one gap at a time. It stops at the
    // path's end, which gives the last point of a shortened track.
    along.Advance(test.travelled);
    for (size_t index = 0; index < test.points; ++index) {
      Vec2 expected;
      along.GetPoint(expected);
      EXPECT_NEAR(track->GetSamples()[index].x, expected.x, 1e-3f) << index;
      EXPECT_NEAR(track->GetSamples()[index].y, expected.y, 1e-3f) << index;
      along.Advance(gap);
    }
  }
  // The tracks are kept outside the chassis, under the owner's id, so the test takes its own away
  // again.
  foot->RemoveCollisionTrack();
}

}  // namespace
