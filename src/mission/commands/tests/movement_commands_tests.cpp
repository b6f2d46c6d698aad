// What the movement commands do when they run: emitting from vehicles and
// buildings, covers handed out once per run, waits of their own draw,
// sending an actor to a waypoint (cloned, shown, teleported, turned), the
// reconnaissance point, and the emit policy a saved game keeps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "entity/entity_api.h"
#include "entity/game_entity/linker.h"
#include "math/mat34.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/tests/helper_block_text.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace movement_commands_tests {

using CommandTests::eFakeActor;
using Helper::eCommandContext;
using Helper::eRemapableId;

// Spelling out the string view makes the id from the waypoint's text.
eRemapableId Name(const char* text) { return eRemapableId(std::string_view(text)); }

// Gives each test two waypoints: w1 at (40, 50) with radius 30, leading on to w2, and w2 at (40,
// 150), which leads nowhere. The tests on facing, cover search and reconnaissance take their
// numbers from these.
class MovementCommands : public CommandTests::eCommandWorld {
 protected:
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    MissionTests::LoadHelperBlock(
        R"({waypoints {"w1" {position 40 50 0} {radius 30} {transition "w2"}} {"w2" {position 40 150 0}}})");
  }
  void TearDown() override {
    // The waypoints sit in a shared instance, so they are cleared here or the next test would
    // start with them.
    Helper::eWaypoints::Instance().Clear();
    CommandTests::eCommandWorld::TearDown();
  }
  // The context stands for the circumstances of the run, such as a unit that has arrived at a
  // waypoint. Most tests leave it empty and name their units with a selector.
  Helper::eRegisteredCommand& Run(const std::string& text, const eCommandContext& context = {}, int32_t mode = 0) {
    return runner_.Run(text, context, mode);
  }
  // Builds by hand what a selector would give. For an entity that is not an actor the lookup
  // leaves the actor null, and that is what takes "emit" down its path for buildings.
  static Helper::eCommandTarget TargetOf(eGameEntity* entity) {
    Helper::eCommandTarget target;
    target.entity = entity;
    target.actor = Scene::ActorCalls().fromEntity(entity);
    return target;
  }

  CommandTests::eCommandRunner runner_;
};

// ---------------------------------------------------------------------------
// "emit"

TEST_F(MovementCommands, EmitGivesAVehicleAnEmitOrderTowardsTheWaypoint) {
  eFakeActor* truck = Vehicle(1);
  Soldier(5);
  Soldier(6);
  Run(R"({emit {selector {mids 1}} {waypoint "w1"}})");
  Run(R"({emit {selector {mids 1}} {waypoint "w1"} {emit {mode passengers} {count 2}}})");
  Run(R"({emit {selector {mids 1}} {waypoint "w1"} {crew {mids 6 5}}})");
  // The first number is the count, -1 when none is given; the second is 1 for passengers, 2 for
  // crew and 3 when no mode is named. A crew given by ids replaces both, and keeps the order of
  // the selector: 6 before 5.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"1 emit -1 3 eEmitToWaypoint(\"w1\" 0)",
                                                "1 emit 2 1 eEmitToWaypoint(\"w1\" 0)",
                                                "1 emit units 6 5 eEmitToWaypoint(\"w1\" 0)"}));
  for (const CommandTests::eUnitCall& call : calls_) EXPECT_EQ(call.flags, 1u);
  // A dead vehicle is warned about, and its crew still gets out.
  truck->dead = true;
  CoreTests::eWarnings warnings;
  Run(R"({emit {selector {mids 1}} {waypoint "w1"} {emit {mode crew}}})");
  EXPECT_EQ(warnings.Count("Can't execute command \"emit\" for dead actor"), 1u);
  // The warning does not end the command: the order for the crew is still added after it.
  EXPECT_EQ(Orders().back(), "1 emit -1 2 eEmitToWaypoint(\"w1\" 0)");
}

TEST_F(MovementCommands, EmitOfCrewOrPassengersFromABuildingWarnsAndLetsNobodyOut) {
  eGameEntity* building = Thing(10.0f, 10.0f);
  // Command() gives the command without running it, so that ExecuteOn can be called on a building
  // directly.
  Helper::eRegisteredCommand& crew = runner_.Command(R"({emit {waypoint "w1"} {emit {mode crew}}})");
  Helper::eRegisteredCommand& passengers = runner_.Command(R"({emit {waypoint "w1"} {emit {mode passengers}}})");
  CoreTests::eWarnings warnings;
  // The cast is to a reference, so a command of another type would throw here and fail the test.
  dynamic_cast<Helper::eCmd_emit&>(crew).ExecuteOn(TargetOf(building));
  dynamic_cast<Helper::eCmd_emit&>(passengers).ExecuteOn(TargetOf(building));
  EXPECT_EQ(warnings.Count("Unsupported EMIT_CREW from non-actor"), 1u);
  EXPECT_EQ(warnings.Count("Unsupported EMIT_PASSENGERS from non-actor"), 1u);
  // One warning for each command and no others, so neither falls through to a second complaint.
  EXPECT_EQ(warnings.Lines().size(), 2u);
  EXPECT_TRUE(calls_.empty());
}

// ---------------------------------------------------------------------------
// "actor_to_cover"

TEST_F(MovementCommands, EachNamedCoverGoesToOneUnitPerRunAndAUnitWithoutOneIsWarnedAbout) {
  // The flag makes this cover one that cannot be handed out. It is passed over like the unknown
  // name, and neither costs a unit its turn: the first unit gets c1.
  Cover("c0", true);
  Cover("c1");
  Cover("c2");
  for (uint16_t mid : {1, 2, 3}) Soldier(mid);
  CoreTests::eWarnings warnings;
  Helper::eRegisteredCommand& command =
      Run(R"({actor_to_cover {selector {mids 1 2 3}} {covers "c0 nosuch c1 c2"}})");
  EXPECT_EQ(Orders(), (std::vector<std::string>{"1 cover c1", "2 cover c2"}));
  EXPECT_EQ(warnings.Count("Unit [3] cannot move to covers \"c0 nosuch c1 c2\""), 1u);
  // The next run hands the covers out again.
  command.Process({});
  EXPECT_EQ(Orders().size(), 4u);
  EXPECT_EQ(Orders()[2], "1 cover c1");
}

// Seventy is more than the bits of a 64-bit word, so a record of used covers kept in one such word
// would hand some out twice or not at all.
TEST_F(MovementCommands, SeventyCoverWordsGoToSeventyUnitsOneEach) {
  std::string covers;
  std::string mids;
  for (int i = 0; i < 70; ++i) {
    const std::string name = "c" + std::to_string(i);
    Cover(name.c_str());
    covers += (i ? " " : "") + name;
    Soldier(static_cast<uint16_t>(i + 1));
    // Each id brings its own leading space, which also separates the first from the word "mids";
    // the cover names are quoted and have none in front.
    mids += " " + std::to_string(i + 1);
  }
  Run("{actor_to_cover {selector {mids" + mids + "}} {covers \"" + covers + "\"}}");
  const std::vector<std::string> orders = Orders();
  ASSERT_EQ(orders.size(), 70u);
  std::set<std::string> taken;
  // Cutting off the unit's id leaves the cover's name, so the set shrinks if two units were sent
  // to the same cover.
  for (const std::string& order : orders) taken.insert(order.substr(order.find(" cover ")));
  EXPECT_EQ(taken.size(), 70u);
}

TEST_F(MovementCommands, WithoutCoverNamesAHumanSearchesAroundItsPlaceAndAVehicleFails) {
  eFakeActor* soldier = Soldier(1, 10.0f, 20.0f);
  Vehicle(2);
  CommandTests::eFakeCover* found = Cover("found");
  // What the world's cover search will answer with.
  searched_ = found;
  CoreTests::eWarnings warnings;
  Run(R"({actor_to_cover {selector {mids 1 2}}})");
  EXPECT_EQ(warnings.Count("actor_to_cover for"), 1u);
  EXPECT_EQ(warnings.Count("Unit [2] cannot move to covers \"\""), 1u);
  // The search is centred on the soldier's own place with a reach of 100. There is one request in
  // all: the vehicle fails before any search is made.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Cover::eRequest 10 20 100 1", "eActor::AddOrder 1 0x1"}));
  EXPECT_EQ(Orders(), std::vector<std::string>{"1 cover found"});
  // At a waypoint: its point and radius.
  calls_.clear();
  eCommandContext arrived;
  arrived.waypoint = Helper::eWaypoint::Find(Name("w1"));
  arrived.actor = soldier->AsActor();
  // There is no selector, so the unit comes from the context, and the waypoint's (40, 50) and
  // radius 30 replace the soldier's place and the reach of 100.
  Run("{actor_to_cover}", arrived, 1);
  EXPECT_EQ(Calls().front(), "Cover::eRequest 40 50 30 1");
}

// ---------------------------------------------------------------------------
// "wait"

TEST_F(MovementCommands, EachUnitWaitsForADrawOfItsOwn) {
  for (uint16_t mid : {1, 2, 3}) Soldier(mid);
  // Other draws may have been made before, so the test counts from here and not from zero.
  const uint32_t draws = random_.GetCount();
  // The time is 3 with a spread of 1 either way, so each wait lies between 2 and 4.
  Run(R"({wait {selector {mids 1 2 3}} {time 3 1}})");
  EXPECT_EQ(random_.GetCount() - draws, 3u);
  std::set<std::string> waits;
  for (const std::string& order : Orders()) {
    const float seconds = std::stof(order.substr(order.find("wait ") + 5));
    EXPECT_GE(seconds, 2.0f) << order;
    EXPECT_LE(seconds, 4.0f) << order;
    // Drops the one-digit id and the space after it. With the id left in, three equal waits would
    // still look different.
    waits.insert(order.substr(2));
  }
  EXPECT_EQ(waits.size(), 3u);
  // A fixed time draws nothing.
  Run(R"({wait {selector {mids 1}} {time 2.5}})");
  // Still three since the start: a time without a spread must not use up a draw, which would shift
  // the numbers for whatever draws next.
  EXPECT_EQ(random_.GetCount() - draws, 3u);
  EXPECT_EQ(Orders().back(), "1 wait 2.5000");
}

// ---------------------------------------------------------------------------
// Sending an actor to a waypoint

TEST_F(MovementCommands, ActorToWaypointRefusesLinkedActorsAndMissingWaypoints) {
  eFakeActor* unit = Soldier(3);
  eFakeActor* linked = Soldier(4);
  eGameEntity* truck = Thing(0.0f, 0.0f);
  // A linked actor is placed by the entity it is linked to, so it is refused before its waypoint
  // is even considered.
  linked->CreateLinker().SetLink(truck, Entity::eLinker::LinkInside);
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(Helper::ActorToWaypoint(linked->AsActor(), Name("w1"), false, 0));
  EXPECT_FALSE(Helper::ActorToWaypoint(unit->AsActor(), eRemapableId(), false, 0));
  EXPECT_FALSE(Helper::ActorToWaypoint(unit->AsActor(), Name("ghost"), false, 0));
  EXPECT_EQ(warnings.Count("ActorToWaypoint for linked actor 4"), 1u);
  EXPECT_EQ(warnings.Count("ActorToWaypoint with unassigned waypoint"), 1u);
  EXPECT_EQ(warnings.Count("Waypoint ghost not found"), 1u);
  // Clone needs an inactive actor.
  Run(R"({actor_to_waypoint {selector {mids 3}} {waypoint "w1"} {clone}})");
  EXPECT_EQ(warnings.Count("Can't clone actor 3 because it's not inactive"), 1u);
  // Four refusals, one warning each, so no refusal goes on to a second check. The empty call list
  // shows that none of them set a route.
  EXPECT_EQ(warnings.Lines().size(), 4u);
  EXPECT_TRUE(calls_.empty());
  // Unlinked again so that the link is gone before the world takes its entities down.
  linked->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

TEST_F(MovementCommands, ACloneAttemptGivesTheSourceBackItsInactiveStateAndPlace) {
  eFakeActor* unit = Soldier(3, 7.0f, 8.0f);
  // An inactive actor is a hidden one: the tests read this state back through StateHidden.
  unit->SetInactive(true);
  // Nothing here can be spawned: the clone fails.
  EXPECT_EQ(Helper::CloneInactiveActor(unit->AsActor(), Vec3(40.0f, 50.0f, 0.0f)), nullptr);
  EXPECT_TRUE(unit->HasState(eEntity::StateHidden));
  EXPECT_EQ(unit->GetPosition().x, 7.0f);
  EXPECT_EQ(unit->GetPosition().y, 8.0f);
  // With cloning asked for, a failed clone ends the whole call: the source is not sent in its
  // stead, and no route is set.
  EXPECT_FALSE(Helper::ActorToWaypoint(unit->AsActor(), Name("w1"), true, 2));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(unit->HasState(eEntity::StateHidden));
}

TEST_F(MovementCommands, ActorToWaypointShowsTheSquadOfACommanderMovesTheCannonAndSetsTheRoute) {
  eFakeActor* commander = Soldier(3);
  eFakeActor* member = Soldier(4);
  commander->commander = true;
  // Starts at a value other than the 1 expected later, so the check proves a change.
  commander->cannon = 2;
  member->SetInactive(true);
  commander->SetInactive(true);
  commander->brain.squad = Squad("alpha", {commander->AsActor(), member->AsActor()});
  // The call names the commander alone; the hidden member is reached through the squad in his
  // brain.
  EXPECT_TRUE(Helper::ActorToWaypoint(commander->AsActor(), Name("w1"), false, 1));
  EXPECT_FALSE(commander->HasState(eEntity::StateHidden));
  EXPECT_FALSE(member->HasState(eEntity::StateHidden));
  EXPECT_EQ(commander->cannon, 1);
  // The approach, 1, is passed on with the route.
  EXPECT_EQ(Calls(), std::vector<std::string>{"Actor::eBrain::SetWaypoint w1 1 3"});
  // Force moves nobody.
  EXPECT_EQ(commander->GetPosition().x, 0.0f);
}

TEST_F(MovementCommands, TeleportAndRotateFacesTheNextWaypointAndAtTheLastKeepsTheFacing) {
  eFakeActor* unit = Soldier(3);
  Run(R"({actor_to_waypoint {selector {mids 3}} {waypoint "w1"} {approach "teleport & rotate"}})");
  EXPECT_EQ(unit->GetPosition().x, 40.0f);
  EXPECT_EQ(unit->GetPosition().y, 50.0f);
  // Along +y, towards w2.
  EXPECT_NEAR(unit->GetWorldMatrix().R0.y, 1.0f, 1e-5f);
  EXPECT_NEAR(unit->GetWorldMatrix().R0.x, 0.0f, 1e-5f);
  // A copy, because the next run may rewrite the matrix it comes from.
  const Vec3 facing = unit->GetWorldMatrix().R0;
  // Nothing follows w2, so there is no direction to turn to; the unit moves and keeps the facing
  // from the first run.
  Run(R"({actor_to_waypoint {selector {mids 3}} {waypoint "w2"} {approach "teleport & rotate"}})");
  EXPECT_EQ(unit->GetPosition().y, 150.0f);
  EXPECT_NEAR(unit->GetWorldMatrix().R0.x, facing.x, 1e-5f);
  EXPECT_NEAR(unit->GetWorldMatrix().R0.y, facing.y, 1e-5f);
}

// The free place is the entities' own search from the waypoint's point
// (what stands in the way is theirs to tell; a unit of this world has no
// shape, so the point itself is free).
TEST_F(MovementCommands, SafeTeleportTakesTheNearestFreePlace) {
  // Starts far from the waypoint, so ending up at the expected place proves that it moved.
  eFakeActor* unit = Soldier(3, -300.0f, 0.0f);
  Vec3 expected(40.0f, 50.0f, 0.0f);
  // The search takes the waypoint's point and writes its answer back into it. Without a place
  // found there would be nothing to compare with, so the test stops here.
  ASSERT_TRUE(Entity::FindFreePlace(*unit, expected, 0.0f));
  Run(R"({actor_to_waypoint {selector {mids 3}} {waypoint "w1"} {approach "safe teleport"}})");
  EXPECT_EQ(unit->GetPosition().x, expected.x);
  EXPECT_EQ(unit->GetPosition().y, expected.y);
}

TEST_F(MovementCommands, ReconRecordsOnePointOfInterestOfTheWaypointsRadius) {
  Soldier(3);
  Run(R"({actor_recon {selector {mids 3}} {waypoint "w1"}})");
  Run(R"({actor_recon {selector {mids 3}} {waypoint "ghost"}})");
  // The point and the 30 are those of w1. The run with the unknown waypoint adds no entry, not
  // even one at the origin.
  EXPECT_EQ(Calls(), std::vector<std::string>{"Actor::eSensor::AddNoise 40 50 30 1 3"});
}

// ---------------------------------------------------------------------------
// The emit policy in a saved game

TEST_F(MovementCommands, ASavedEmitPolicyReloadsNamingItsWaypointAndWarnsOnceItIsGone) {
  Helper::eEmitPolicyCreator registered = nullptr;
  std::string name;
  // Stands in for the registry: it keeps the name and the creator, which is all that a loader has
  // to go by when it meets a saved policy.
  Helper::OrderMakerCalls().registerEmitPolicy.Bind([&](const char* policy, Helper::eEmitPolicyCreator creator) {
    name = policy;
    registered = creator;
  });
  Helper::RegisterEmitPolicies();
  ASSERT_EQ(name, "eEmitToWaypoint");
  // Stops the test before a null creator could be called below.
  ASSERT_NE(registered, nullptr);
  // The waypoint is saved by its name and the approach as a number, so the text does not depend on
  // any object in memory.
  const std::string saved = Written(Helper::eEmitToWaypoint(Name("w1"), 0));
  EXPECT_EQ(saved, "\"w1\" 0");
  // The creator gives a blank policy; Read then fills in the waypoint and the approach.
  const std::shared_ptr<Helper::eEmitPolicy> loaded = registered();
  IoTests::eTextReader reader(saved);
  loaded->Read(*reader);
  EXPECT_EQ(std::string(loaded->GetClassName()), "eEmitToWaypoint");
  EXPECT_EQ(loaded->GetTargetPoint().y, 50.0f);
  eFakeActor* unit = Soldier(3);
  loaded->Apply(unit->AsActor());
  EXPECT_EQ(Calls(), std::vector<std::string>{"Actor::eBrain::SetWaypoint w1 0 3"});

  // The policy holds a name and looks the waypoint up when asked, so it notices that w1 is gone.
  // It then answers with the zero point and one warning instead of an old position.
  Helper::eWaypoints::Instance().Clear();
  CoreTests::eWarnings warnings;
  const Vec3 gone = loaded->GetTargetPoint();
  EXPECT_EQ(warnings.Count("Waypoint w1 not found"), 1u);
  EXPECT_EQ(gone.x, 0.0f);
  EXPECT_EQ(gone.y, 0.0f);
  EXPECT_EQ(gone.z, 0.0f);
}

}  // namespace movement_commands_tests
