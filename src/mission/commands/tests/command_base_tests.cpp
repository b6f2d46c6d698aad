// What every game-entity and actor command does before its own work: the
// targets its selection gives, with the place each refers to, and the
// checks and drop flags of actor commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service.h"
#include "mission/command_context.h"
#include "mission/commands/command_base.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_test_support.h"
#include "mission/tests/helper_block_text.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/log_capture.h"

namespace {

using Helper::eCommandContext;
using Helper::eCommandTarget;

// A command that records its targets; the first one, when asked, runs
// another command in the middle of the loop.
class eRecordingCommand : public Helper::eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "recording"; }
  // The target is stored before the inner command runs, so a size of 1 means the first target and
  // the inner command runs only once per recording.
  void ExecuteOn(const eCommandTarget& target) override {
    targets.push_back(target);
    if (inner != nullptr && targets.size() == 1) inner->Process(innerContext);
  }

  std::vector<eCommandTarget> targets;
  // Not owned: the inner command must outlive the outer one's Process.
  eGameEntityCommand* inner = nullptr;
  eCommandContext innerContext;
};

// Overrides ExecuteOnActor and not ExecuteOn, so the checks and drops of the actor command run
// ahead of it. Its own journal entry lets a test place the command's work among the service calls.
class eRecordingActorCommand : public Helper::eActorCommand {
 public:
  const char* GetClassName() const override { return "recording_actor"; }
  void ExecuteOnActor(const eCommandTarget& target) override {
    Core::Journal("ExecuteOnActor");
    targets.push_back(target);
  }

  std::vector<eCommandTarget> targets;
};

// Reads a selection rule into the command's selector, set up for the mode.
template <class tCommand>
void Prepare(tCommand& command, int32_t mode, const std::string& rule) {
  // The mode goes into the flag word above bit 0 and has to be there before Init, which gets it in
  // no other way. The tests use 0 for a selection of the command's own, 1 for the waypoint and 2
  // for the caller's current selection.
  command.SetFlags(1u | (static_cast<uint32_t>(mode) << Helper::eCommand::kPlacementShift));
  command.Init();
  // The rule is read after Init, on top of what the mode has set up. An empty rule leaves the
  // selector as Init made it.
  IoTests::eTextReader reader(rule);
  DDA::Unpack(command.selector, *reader);
  reader->Close();
}

// Shared base of the target tests: a world with one waypoint on demand and a way to compare
// targets by mission id.
class CommandTargets : public CommandTests::eCommandWorld {
 protected:
  void TearDown() override {
    // The waypoints are a global instance, so they are emptied here to keep "w" out of the next
    // test.
    Helper::eWaypoints::Instance().Clear();
    CommandTests::eCommandWorld::TearDown();
  }
  // Gives null if the block did not load or the name is not found.
  static Helper::eWaypoint* Waypoint() {
    MissionTests::LoadHelperBlock(R"({waypoints {"w" {position 40 50 0} {radius 30}}})");
    return Helper::eWaypoint::Find(Helper::eRemapableId(std::string_view("w")));
  }
  static std::vector<uint16_t> Mids(const std::vector<eCommandTarget>& targets) {
    std::vector<uint16_t> mids;
    for (const eCommandTarget& target : targets) {
      auto* actor = dynamic_cast<MissionTests::eActorEntity*>(target.entity);
      // A target that is no fixture actor shows up as 0 and is not left out, so an unexpected
      // building would make the comparison fail.
      mids.push_back(actor ? actor->record.id : 0);
    }
    return mids;
  }
};

TEST_F(CommandTargets, EachEntityIsATargetAtItsOwnPlaceInSelectionOrder) {
  CommandTests::eFakeActor* first = Soldier(3, 10.0f, 20.0f);
  Soldier(5, -4.0f, 7.5f);
  eRecordingCommand command;
  // The rule names 5 before 3 although 3 was created first, so the result shows the order of the
  // selection and not that of creation. Soldier 3 is therefore targets[1].
  Prepare(command, 0, "{source advanced} {group {select {mids {mids 5 3}}}}");
  command.Process(eCommandContext{});
  ASSERT_EQ(Mids(command.targets), (std::vector<uint16_t>{5, 3}));
  const eCommandTarget& target = command.targets[1];
  EXPECT_EQ(target.entity, first);
  EXPECT_EQ(target.actor, first->AsActor());
  EXPECT_EQ(target.x, 10.0f);
  EXPECT_EQ(target.y, 20.0f);
  EXPECT_EQ(target.radius, 0.0f);
  EXPECT_EQ(command.targets[0].x, -4.0f);
}

TEST_F(CommandTargets, AtAWaypointThePlaceIsTheWaypointsPointAndRadius) {
  Helper::eWaypoint* waypoint = Waypoint();
  ASSERT_NE(waypoint, nullptr);
  CommandTests::eFakeActor* unit = Soldier(3, 10.0f, 20.0f);
  eCommandContext context;
  context.waypoint = waypoint;
  // The unit stands at 10 20, away from the waypoint at 40 50, so the place in a target shows
  // which of the two it was taken from.
  context.actor = unit->AsActor();

  // The waypoint source, and "current" under a caller that selected so.
  eRecordingCommand atWaypoint;
  Prepare(atWaypoint, 1, "");
  atWaypoint.Process(context);
  Helper::eSelector caller;
  // Mode 2 looks at the selector of the calling context. This one has the waypoint as its source,
  // so the place becomes the waypoint's.
  caller.Init(Helper::DomainActors, Helper::SourceWaypoint);
  eRecordingCommand current;
  Prepare(current, 2, "");
  eCommandContext called = context;
  called.selector = &caller;
  current.Process(called);
  for (const eRecordingCommand* command : {&atWaypoint, &current}) {
    ASSERT_EQ(command->targets.size(), 1u);
    EXPECT_EQ(command->targets[0].entity, unit);
    EXPECT_EQ(command->targets[0].x, 40.0f);
    EXPECT_EQ(command->targets[0].y, 50.0f);
    EXPECT_EQ(command->targets[0].radius, 30.0f);
  }

  // A caller that selected otherwise leaves each entity its own place.
  Helper::eSelector standard;
  standard.Init(Helper::DomainActors, Helper::SourceAdvanced);
  IoTests::eTextReader reader("{group {select {mids {mids 3}}}}");
  DDA::Unpack(standard, *reader);
  reader->Close();
  eRecordingCommand elsewhere;
  Prepare(elsewhere, 2, "");
  // The same context, waypoint included, but with a caller that selected by mission id. Only the
  // caller's source differs, and the place falls back to the unit's own with radius 0.
  called.selector = &standard;
  elsewhere.Process(called);
  ASSERT_EQ(elsewhere.targets.size(), 1u);
  EXPECT_EQ(elsewhere.targets[0].x, 10.0f);
  EXPECT_EQ(elsewhere.targets[0].radius, 0.0f);
}

TEST_F(CommandTargets, ActorsWithFlagElevenAreSkippedAndAnEmptySelectionDoesNothing) {
  Soldier(3);
  Soldier(4)->flags = Helper::eGameEntityCommand::kActorSkipped;
  // A neighbouring bit that must not cause a skip: 0x400 is bit 10, while the skipping flag is bit
  // 11, 0x800.
  Soldier(5)->flags = 0x400;
  eRecordingCommand command;
  Prepare(command, 0, "{source advanced} {group {select {mids {mids 3 4 5}}}}");
  command.Process(eCommandContext{});
  EXPECT_EQ(Mids(command.targets), (std::vector<uint16_t>{3, 5}));

  eRecordingCommand none;
  // No unit has mission id 9, so the selection is empty and the command body must not run.
  Prepare(none, 0, "{source advanced} {group {select {mids {mids 9}}}}");
  none.Process(eCommandContext{});
  EXPECT_TRUE(none.targets.empty());
  eRecordingCommand atNoWaypoint;
  Prepare(atNoWaypoint, 1, "");
  // The waypoint is the source here but the context carries none. That must count as an empty
  // selection.
  atNoWaypoint.Process(eCommandContext{});
  EXPECT_TRUE(atNoWaypoint.targets.empty());
}

TEST_F(CommandTargets, ACommandRunInTheMiddleOfTheLoopLeavesTheLoopWhole) {
  // Five units in two separate groups: a mid of 7 or 8 among the outer targets, or a missing 2 or
  // 3, would show that the inner selection had disturbed the outer loop.
  for (uint16_t mid : {1, 2, 3, 7, 8}) Soldier(mid);
  eRecordingCommand inner;
  Prepare(inner, 0, "{source advanced} {group {select {mids {mids 7 8}}}}");
  eRecordingCommand outer;
  Prepare(outer, 0, "{source advanced} {group {select {mids {mids 1 2 3}}}}");
  outer.inner = &inner;
  // The inner command selects while the outer loop walks its list: a list
  // shared between them would be refilled under the outer loop.
  outer.Process(eCommandContext{});
  EXPECT_EQ(Mids(outer.targets), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(Mids(inner.targets), (std::vector<uint16_t>{7, 8}));
}

// Adds the journal to the target fixture. Calls() holds only what the doubles recorded, while the
// journal also takes the command's own entry, so the order between the two can be checked.
class ActorCommandChecks : public CommandTargets {
 protected:
  void SetUp() override {
    CommandTargets::SetUp();
    // Installed after the base SetUp, so its work is not journalled. Entries containing "Calls"
    // are dropped as they arrive.
    Core::SetJournal([this](const std::string& entry) {
      if (entry.find("Calls") == std::string::npos) journal_.push_back(entry);
    });
  }
  void TearDown() override {
    // The journal function captures this fixture, so it is taken out before the fixture goes away.
    Core::SetJournal({});
    CommandTargets::TearDown();
  }
  // The journal's entries of what the command asked of the units.
  std::vector<std::string> UnitJournal() const {
    // Entries are kept by exact match and in their order. A new service call that a test should
    // see has to be added to this list, or it is silently left out.
    std::vector<std::string> kept;
    for (const std::string& entry : journal_) {
      if (entry == "Actor::eBrain::Reset" || entry == "Actor::eBrainState::EndSubState" ||
          entry == "Actor::eWeaponry::StopAll" || entry == "eActor::ResetSensor" || entry == "eHuman::Revive" ||
          entry == "ExecuteOnActor") {
        kept.push_back(entry);
      }
    }
    return kept;
  }

  std::vector<std::string> journal_;
};

TEST_F(ActorCommandChecks, ABuildingAmongTheTargetsIsWarnedAboutOnceAndTheActorsStillRun) {
  Helper::eWaypoint* waypoint = Waypoint();
  CommandTests::eFakeActor* first = Soldier(3);
  eGameEntity* building = Thing(5.0f, 5.0f);
  CommandTests::eFakeActor* second = Soldier(4);
  // The squad at the waypoint holds the building among its members.
  MissionTests::eActorRecord buildingRecord{building, 0};
  Actor::eSquad* squad = Squad("s", {first->AsActor(), MissionTests::AsActor(buildingRecord), second->AsActor()});
  eCommandContext context;
  context.waypoint = waypoint;
  context.squad = squad;

  CoreTests::eWarnings warnings;
  eRecordingActorCommand command;
  Prepare(command, 1, "");
  command.Process(context);
  // The building stands between the two soldiers, so reaching 4 proves that the loop goes on after
  // the warning.
  EXPECT_EQ(Mids(command.targets), (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(warnings.Count("Can't execute actor command \"recording_actor\" for entity "), 1u);
  EXPECT_EQ(warnings.Count(building->GetOwnerDebugName()), 1u);
}

TEST_F(ActorCommandChecks, ADeadActorIsWarnedAboutAndLeftAlone) {
  Soldier(3)->dead = true;
  Soldier(4);
  CoreTests::eWarnings warnings;
  eRecordingActorCommand command;
  Prepare(command, 0, "{source advanced} {group {select {mids {mids 3 4}}}}");
  // Dropping orders is asked for on purpose: the calls below name only unit 4, so the check for a
  // dead actor comes before the drops and not just before the command.
  command.drop.Set(Helper::eActorCommand::DropOrders, true);
  command.Process(eCommandContext{});
  EXPECT_EQ(Mids(command.targets), (std::vector<uint16_t>{4}));
  EXPECT_EQ(warnings.Count("Can't execute command \"recording_actor\" for dead actor "), 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Actor::eBrain::Reset 4 0x107", "Actor::eBrainState::EndSubState 4",
                                               "Actor::eWeaponry::StopAll 4"}));
}

TEST_F(ActorCommandChecks, TheDropFlagsClearOrdersSensorAndSenselessStateInThatOrderBeforeTheCommand) {
  Soldier(3);
  eRecordingActorCommand command;
  Prepare(command, 0, "{source advanced} {group {select {mids {mids 3}}}}");
  // The words are deliberately in another order than the one in which the drops happen. The
  // sequence is fixed by the command: the three calls that clear orders, then the sensor, then the
  // revival, then the command's own work.
  IoTests::eTextReader reader("{drop \"senseless orders sensor\"}");
  DDA::Unpack(command, *reader);
  reader->Close();
  command.Process(eCommandContext{});
  EXPECT_EQ(UnitJournal(), (std::vector<std::string>{"Actor::eBrain::Reset", "Actor::eBrainState::EndSubState",
                                                     "Actor::eWeaponry::StopAll", "eActor::ResetSensor",
                                                     "eHuman::Revive", "ExecuteOnActor"}));
  EXPECT_EQ(Calls().front(), "Actor::eBrain::Reset 3 0x107");
}

TEST_F(ActorCommandChecks, SenselessOnAVehicleDoesNothing) {
  Vehicle(3);
  eRecordingActorCommand command;
  Prepare(command, 0, "{source advanced} {group {select {mids {mids 3}}}}");
  command.drop.Set(Helper::eActorCommand::DropSenseless, true);
  command.Process(eCommandContext{});
  // Reviving is for humans, so a vehicle gets no call at all, yet the command itself still runs on
  // it.
  EXPECT_EQ(UnitJournal(), (std::vector<std::string>{"ExecuteOnActor"}));
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
