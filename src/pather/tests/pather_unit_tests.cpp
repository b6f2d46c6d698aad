// The pather unit made from an actor (its flags, the bounds clamp, an actor
// whose profile is missing), the route conversion, and the entries the
// areas below reach it by: units and joined routes for the movement orders,
// the radius for boarding and the debug frame, the condition word
// "can_crush", the height bar's level hint and the stand-in report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/route.h"
#include "actor/services.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "io/key_tree.h"
#include "pather/obstacle_kinds.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/route_conversion.h"
#include "pather/tests/pather_fixtures.h"
#include "pather/unit.h"
#include "rules/conditions/condition_registry.h"
#include "rules/services.h"
#include "scene/camera/clip_regions.h"
#include "scene/draw/draw_services.h"
#include "scene/play_flag.h"
#include "scene/services.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace PatherUnitTests {

namespace {

using Pather::eUnit;

// Checks how a unit is built from an actor or from a bare profile id, and how the service tables
// of other areas answer from the same profiles and obstacle kinds. The fixture fills the global
// tables from data files before each test and empties them afterwards. Tests make actors with a
// chosen profile and control mode, then query the unit directly or through a service entry. The
// ids here have to agree with the order or numbering in the profile data, because actors carry
// only the number.
constexpr uint8_t kBare = 0;
constexpr uint8_t kHuman = 1;
constexpr uint8_t kTank = 2;

// The profiles, obstacle kinds, terrain types and clipper boxes are program-wide, so whatever the
// constructor sets the destructor has to undo, or later tests in the same binary would see it.
class PatherUnit : public testing::Test {
 protected:
  PatherUnit() {
    Scene::InitBuiltInTerrainTypes();
    IoTests::eTextReader reader(PatherTests::FixtureText("profiles.set"));
    // The opening brace and the block's name are consumed here and the closing brace below. The
    // profile reader is handed only what lies between them.
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    // The tree lives only until the constructor ends, while the tests look kinds up by name later,
    // so the kinds must not depend on its nodes.
    eRegistry::eNode root;
    PatherTests::ReadKeyTree(root, PatherTests::FixtureText("obstacles.reg"));
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    Scene::eClipper& common = Scene::Clippers().Common();
    savedWorld_ = common.world;
    savedPather_ = common.pather;
    // The two boxes differ on every side, so a clamped point shows which one was used: x = 60 is
    // inside the world box but beyond the pather box.
    common.world = Box2(Vec2(0, 0), Vec2(100, 100));
    common.pather = Box2(Vec2(10, 10), Vec2(50, 50));
  }
  ~PatherUnit() override {
    // A test may end in editor mode. Removing the probe keeps that mode out of the next test.
    Scene::SetManagerProbe(nullptr);
    Scene::eClipper& common = Scene::Clippers().Common();
    common.world = savedWorld_;
    common.pather = savedPather_;
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    Scene::ClearTerrainTypes();
  }
  // Switches the mode by installing a probe that reports the editor's mode name. Turning it off
  // removes the probe instead of reporting another mode.
  static void SetEditing(bool on) {
    const Scene::eManagerProbe editor = [](Scene::eManagerFacts& facts) {
      facts.modeName = "editor";
      return true;
    };
    Scene::SetManagerProbe(on ? editor : nullptr);
  }

  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // the chassis flag word stays bound and the actors stay alive during the whole set-up and
  // clean-up.
  PatherTests::eActors actors_;
  Box2 savedWorld_;
  Box2 savedPather_;
};

// Control mode 0 gives the AI flag. The crush flag needs both an enemy in sight and a profile that
// allows it, and does not depend on who controls the actor: the manual tank gets it, the AI
// soldier does not. Without a brain neither flag is set.
TEST_F(PatherUnit, AUnitTakesItsFlagsFromTheBrainAndTheProfile) {
  struct eCase {
    const char* name;
    uint8_t profile;
    int32_t control;  // -1: no brain
    bool battle;
    uint32_t flags;
  };
  const eCase cases[] = {
      {"an AI tank at peace", kTank, 0, false, eUnit::AiControlled},
      {"an AI tank in battle", kTank, 0, true, eUnit::AiControlled | eUnit::CrushInBattle},
      {"a manual tank in battle", kTank, 1, true, eUnit::CrushInBattle},
      {"an AI soldier in battle", kHuman, 0, true, eUnit::AiControlled},
      {"a manual soldier", kHuman, 1, false, 0},
      {"no brain", kTank, -1, false, 0},
  };
  for (const eCase& c : cases) {
    eActor& actor = actors_.Make(c.profile, c.control);
    // Sets the status on the brain without a null check, so a row with control -1 must leave
    // battle false.
    if (c.battle) PatherTests::eActors::SetInBattle(actor, true);
    eUnit unit;
    unit.flags = eUnit::HumansBlock | eUnit::AskNetwork;  // cleared by the making
    unit.InitFromActor(actor);
    EXPECT_EQ(unit.flags, c.flags) << c.name;
    EXPECT_EQ(unit.actor, &actor) << c.name;
    EXPECT_EQ(unit.profileId, c.profile) << c.name;
    EXPECT_EQ(unit.profile, Pather::GetProfile(c.profile)) << c.name;
  }
  // A unit made from a profile id alone has the profile's radius but no actor, and so no flag that
  // comes from a brain.
  eUnit alone;
  alone.Init(kHuman);
  EXPECT_EQ(alone.actor, nullptr);
  EXPECT_EQ(alone.GetRadius(), 10.0f);
  EXPECT_EQ(alone.flags, 0u);
}

// The low edge belongs to the box and the high edge does not: in the world box -5 becomes 0, while
// 100 and 120 become 99. In the pather box (60, 5) becomes (49, 10). The return value tells
// whether the point was moved.
TEST_F(PatherUnit, ClampToBoundsUsesTheBoxOfTheControlAndTheMode) {
  struct eCase {
    const char* name;
    int32_t control;  // -2: no actor
    bool editing;
    uint32_t chassisFlags;
    Vec2 point;
    Vec2 clamped;
    bool moved;
  };
  const eCase cases[] = {
      {"on the max edge", 0, false, 0, Vec2(100, 40), Vec2(99, 40), true},
      {"inside", 0, false, 0, Vec2(20, 30), Vec2(20, 30), false},
      {"below and above", 0, false, 0, Vec2(-5, 120), Vec2(0, 99), true},
      {"ignoring the bounds", 0, false, eUnit::ChassisIgnorePatherBounds, Vec2(-5, 120), Vec2(-5, 120), false},
      {"manual in the editor", 1, true, 0, Vec2(60, 5), Vec2(49, 10), true},
      {"manual in the editor, ignoring", 1, true, eUnit::ChassisIgnorePatherBounds, Vec2(60, 5), Vec2(60, 5), false},
      {"manual in play", 1, false, 0, Vec2(60, 5), Vec2(60, 5), false},
      {"AI in the editor", 0, true, 0, Vec2(60, 5), Vec2(60, 5), false},
      {"no actor", -2, true, 0, Vec2(100, 100), Vec2(99, 99), true},
  };
  for (const eCase& c : cases) {
    SetEditing(c.editing);
    // The bound flag word reads this field at the time of the call, so setting it here also
    // reaches actors made earlier.
    actors_.chassisFlags = c.chassisFlags;
    eUnit unit;
    if (c.control == -2) {
      unit.Init(kTank);
    } else {
      unit.InitFromActor(actors_.Make(kTank, c.control));
    }
    Vec2 point = c.point;
    EXPECT_EQ(unit.ClampToBounds(point), c.moved) << c.name;
    EXPECT_EQ(point.x, c.clamped.x) << c.name;
    EXPECT_EQ(point.y, c.clamped.y) << c.name;
    // The smaller box needs manual control, the editor and no ignore flag together. Comparing the
    // whole word with 0 is enough because the table uses no other chassis flag.
    EXPECT_EQ(unit.UsesPatherBox(), c.control == 1 && c.editing && c.chassisFlags == 0) << c.name;
  }
}

// Id 200 has no profile. Every entry must still give an answer: no crushing, the impassable cost
// and no record. Boarding gets a radius of 10 although the unit's own is 0.
TEST_F(PatherUnit, AnActorWithoutAProfileIsRefusedAndSaidOnce) {
  // Has to exist before the first unit is made, since the warning comes with the making and is
  // counted at the end.
  const CoreTests::eWarnings warnings;
  eActor& lost = actors_.Make(200);
  eUnit unit;
  unit.InitFromActor(lost);
  unit.InitFromActor(lost);
  EXPECT_FALSE(unit.HasProfile());
  EXPECT_EQ(unit.GetRadius(), 0.0f);
  EXPECT_FALSE(Rules::PathfindingCalls().isBattleCrusher(&lost));
  EXPECT_EQ(Rules::PathfindingCalls().getPassCost(&lost, &lost), Pather::kImpassableCost);
  float radius = -1.0f;
  int32_t id = -1;
  EXPECT_FALSE(Scene::PathfindingDrawCalls().getPatherRecord(&lost, radius, id));
  EXPECT_EQ(Entity::BoardingPathCalls().getRadius(&lost), 10.0f);
  // The movement orders' unit keeps the actor's own width and no profile
  // flag.
  const Actor::ePatherUnit made = Actor::PathfindingCalls().makeUnit(lost, 0x8);
  EXPECT_EQ(made.radius, lost.GetRadius());
  EXPECT_EQ(made.profileFlags, 0u);
  EXPECT_EQ(warnings.Count("Pather: no profile 200 for"), 1u) << ::testing::PrintToString(warnings.Lines());
  // Another actor is said too.
  eUnit other;
  other.InitFromActor(actors_.Make(3));
  // The shorter pattern matches the warnings of both actors, 200 and 3. The total of 2 shows that
  // the report is limited per actor and not given once for the whole program.
  EXPECT_EQ(warnings.Count("Pather: no profile"), 2u) << ::testing::PrintToString(warnings.Lines());
}

// Names are matched with their case, so "Tank" does not find "tank".
TEST_F(PatherUnit, ADescriptionNamingAMissingProfileLoadsWithoutOne) {
  struct eCase {
    const char* name;
    uint32_t id;
  };
  const eCase cases[] = {{"tank", kTank}, {"human", kHuman}, {"Tank", Pather::kNoProfile}, {"jeep", Pather::kNoProfile}};
  for (const eCase& c : cases) {
    // Starting from id 0 shows that an unknown name overwrites the id with the no-profile value
    // and does not leave the old one in place.
    eActor& actor = actors_.Make(kBare);
    IoTests::eTextReader reader(std::string("PatherID \"") + c.name + "\"");
    actor.Read(eResource::PhaseBlock, *reader);
    reader->Close();
    EXPECT_EQ(actor.GetActorState() & eActor::StatePatherMask, c.id) << c.name;
  }
}

// Follows one soldier from the unit made for the movement orders, through a route and back to a
// path buffer, then joins a leg to that route.
TEST_F(PatherUnit, TheMovementOrdersUnitAndRoutesConvert) {
  eActor& soldier = actors_.Make(kHuman, 0);
  const Actor::ePatherUnit made = Actor::PathfindingCalls().makeUnit(soldier, 0x2 | 0x8);
  EXPECT_EQ(made.actor, &soldier);
  // The flags passed in are added to those the actor's brain gives and do not replace them.
  EXPECT_EQ(made.flags, eUnit::AiControlled | 0x2u | 0x8u);
  EXPECT_EQ(made.radius, 10.0f);
  EXPECT_TRUE(made.IsInfantry());
  EXPECT_EQ(made.profileRadii[0], 10.0f);
  EXPECT_EQ(made.profileRadii[1], 10.0f);
  EXPECT_FALSE(Actor::PathfindingCalls().makeUnit(actors_.Make(kTank, 0), 0).IsInfantry());

  Pather::ePathBuffer path;
  path.points = {Vec3(30, 0, 30), Vec3(10, 0, 10), Vec3(0, 0, 0)};
  path.cost = 30.0f;
  path.valid = true;
  path.unit.InitFromActor(soldier);
  const Actor::eRoute route = Pather::ToRoute(path);
  EXPECT_EQ(route.points.size(), 3u);
  EXPECT_EQ(route.Goal().x, 30.0f);
  EXPECT_EQ(route.Start().x, 0.0f);
  EXPECT_TRUE(route.found);
  EXPECT_EQ(route.cost, 30.0f);
  EXPECT_EQ(route.unit.actor, &soldier);
  // The way back has to restore the profile and flags as well as the points, so that the unit can
  // be used for further queries.
  const Pather::ePathBuffer back = Pather::FromRoute(route);
  ASSERT_EQ(back.points.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.points[i].x, path.points[i].x);
    EXPECT_EQ(back.points[i].z, path.points[i].z);
  }
  EXPECT_TRUE(back.valid);
  EXPECT_EQ(back.cost, 30.0f);
  EXPECT_EQ(back.unit.actor, &soldier);
  EXPECT_EQ(back.unit.profile, Pather::GetProfile(kHuman));
  EXPECT_EQ(back.unit.flags, path.unit.flags);
  // A route made for nobody is a unit every query refuses.
  EXPECT_FALSE(Pather::FromRoute(Actor::eRoute()).unit.HasProfile());

  // Routes join through the path buffer: the leg's costs go on from the
  // route's total.
  Actor::eRoute joined = route;
  // The leg starts where the route ends, at (30, 0), and counts its cost from 0. Its unit is left
  // at the default, because the joined route keeps the unit it already had.
  Actor::eRoute leg;
  leg.points = {Vec3(30, 20, 20), Vec3(30, 0, 0)};
  leg.cost = 20.0f;
  leg.found = true;
  Actor::PathfindingCalls().append(joined, leg);
  ASSERT_EQ(joined.points.size(), 4u);
  EXPECT_EQ(joined.points[0].y, 20.0f);
  // The leg's 20 on top of the route's 30. Its repeated start point is dropped, so three points
  // and two make four.
  EXPECT_EQ(joined.points[0].z, 50.0f);
  EXPECT_EQ(joined.cost, 50.0f);
  EXPECT_EQ(joined.unit.actor, &soldier);
  Actor::eRoute notFound = leg;
  notFound.found = false;
  // A leg that was not found leaves the route as it is, still at four points.
  Actor::PathfindingCalls().append(joined, notFound);
  EXPECT_EQ(joined.points.size(), 4u);
}

// The condition word on an obstacle entity of the kind, with the actor as
// its effector.
bool CanCrush(eActor& actor, const char* kind) {
  // The kind is written into a description and parsed, so the test takes the same way as loaded
  // data. The game copy is then what the condition is asked about.
  const tRef<eGameEntity> prototype =
      EntityTests::ParseGameEntity(std::string("{game_entity {ObstacleId \"") + kind + "\"}}", "obstacle");
  const tRef<eGameEntity> obstacle = EntityTests::GameCopyOf(*prototype);
  obstacle->SetObstacleByName(eTag::Empty());
  // Holds for an unknown kind too: the entity's id and the lookup must agree on what a missing
  // kind is.
  EXPECT_EQ(obstacle->GetObstacleId(), Pather::FindObstacleKind(kind)) << kind;
  IoTests::eTextReader reader("can_crush");
  const std::unique_ptr<Interaction::eCondition> condition = Interaction::FindCondition(*reader);
  // The obstacle is the subject of the question and the actor the one who would crush it.
  Interaction::eInfo info(obstacle.Get());
  info.SetEffector(&actor);
  return condition->Check(info);
}

// Asks the condition word, the debug record, the boarding radius and the level hint in turn, all
// fed by the same two data files.
TEST_F(PatherUnit, TheBuiltEntriesAnswerFromTheProfilesAndKinds) {
  eActor& tank = actors_.Make(kTank, 0);
  eActor& soldier = actors_.Make(kHuman, 0);
  // Only the tank is put in battle. Its crush flag then outweighs the high cost of the "crushable"
  // kind.
  PatherTests::eActors::SetInBattle(tank, true);
  struct eCrush {
    eActor* actor;
    const char* kind;
    bool expected;
  };
  const eCrush crushes[] = {
      {&tank, "crushable", true},    // flag_crush_in_battle, though it costs 200000
      {&soldier, "crushable", false},
      {&tank, "fence", true},        // 7
      {&soldier, "fence", true},     // 0
      {&tank, "wall", false},        // -5 kept the default
      {&tank, "nothing", false},     // no such kind
      {&actors_.Make(200, 0), "fence", false},  // no such profile
  };
  for (const eCrush& c : crushes) EXPECT_EQ(CanCrush(*c.actor, c.kind), c.expected) << c.kind;

  float radius = 0.0f;
  int32_t id = -1;
  ASSERT_TRUE(Scene::PathfindingDrawCalls().getPatherRecord(&tank, radius, id));
  EXPECT_EQ(radius, 50.0f);
  EXPECT_EQ(id, kTank);
  EXPECT_EQ(Entity::BoardingPathCalls().getRadius(&soldier), 10.0f);
  EXPECT_EQ(Entity::BoardingPathCalls().getRadius(&tank), 50.0f);
  // A null actor is a permitted question here and has no flags.
  EXPECT_EQ(Rules::PathfindingCalls().getPassFlags(nullptr), 0u);

  // The level hint: the tank's classes 0 to 5 cost something while class 14
  // closes it; the human's class 14 is closed too, so it is hinted at from
  // every class that is open to it.
  struct eHint {
    int32_t level;
    const char* text;
  };
  // Each profile that qualifies gives one line of name and level, the human before the tank. At
  // level 6 only the human is left, and class 14 itself gives no hint. Levels -1 and 15 lie
  // outside the classes and give an empty text.
  const eHint hints[] = {
      {0, "human(0)\ntank(0)\n"}, {3, "human(3)\ntank(3)\n"}, {6, "human(6)\n"},
      {14, ""},                   {-1, ""},                   {15, ""},
  };
  for (const eHint& h : hints) {
    EXPECT_EQ(SceneEditor::Services::Pathfinding().levelHint(h.level), h.text) << h.level;
  }
  // Level 3 named two profiles above, so an empty text now shows that the hint reads the live
  // table. The destructor clears the profiles again, so clearing an empty table has to work.
  Pather::ClearProfiles();
  EXPECT_EQ(SceneEditor::Services::Pathfinding().levelHint(3), "");
}

TEST_F(PatherUnit, TheStandInReportNoLongerListsTheBoundEntries) {
  struct eCase {
    const Core::eServiceGroup* group;
    const char* entry;
  };
  // The same function can appear under several groups, because each group binds its own entry. The
  // check is for absence, so a string has to be spelled as the report would print it.
  const eCase cases[] = {
      {&Scene::PathfindingCalls(), "Pather::LoadTypes"},
      {&Entity::PathfindingCalls(), "Pather::FindObstacleKind"},
      {&Actor::PathfindingCalls(), "Pather::GetKindIndex"},
      {&Actor::PathfindingCalls(), "Pather::eUnit::InitFromActor"},
      {&Actor::PathfindingCalls(), "Pather::ePathBuffer::Append"},
      {&Entity::BoardingPathCalls(), "Pather::eUnit::InitFromActor"},
      {&Scene::PathfindingDrawCalls(), "Pather::GetRecord"},
      {&Rules::PathfindingCalls(), "Pather::IsBattleCrusher"},
      {&Rules::PathfindingCalls(), "Pather::ePassType::GetFlags"},
      {&Rules::PathfindingCalls(), "Pather::ePassType::GetCost"},
      {&SceneEditor::Services::Pathfinding(), "SceneEditor::GetPatherLevelHint"},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Core::DescribeStandIns(*c.group).find(c.entry), std::string::npos)
        << Core::DescribeStandIns(*c.group);
  }
}

}  // namespace

}  // namespace PatherUnitTests
