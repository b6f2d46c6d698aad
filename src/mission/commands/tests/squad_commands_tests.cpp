// What the squad commands do when they run: the squad a command acts on,
// forming squads per player or by name, the operations of "squad", and the
// squad's route, spread, guard and movement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/commands/squad_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/tests/helper_block_text.h"
#include "mission/waypoints/waypoints.h"
#include "scene/players.h"

namespace squad_commands_tests {

using CommandTests::eFakeActor;
using Helper::eCommandContext;

// Command texts are run against fake soldiers and squads, and the tests then compare what the
// fakes hold: members, names, commanders, move modes and the orders noted in "told". A test places
// its units, makes a squad directly or through a command, and runs the text with or without an
// arriving unit as context. The current player is 0 while the units belong to players 1 and 2,
// which matters because the owner decides whether a new squad gets its name. The player and the
// waypoints are global, so teardown restores the one and empties the other before the base world
// goes.
class SquadCommands : public CommandTests::eCommandWorld {
 protected:
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    savedPlayer_ = Scene::GetCurrentPlayer();
    Scene::SetCurrentPlayer(Scene::ePlayerId(0));
  }
  void TearDown() override {
    Scene::SetCurrentPlayer(savedPlayer_);
    Helper::eWaypoints::Instance().Clear();
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text, const eCommandContext& context = {}) {
    return runner_.Run(text, context);
  }
  // The mid is the number by which selectors pick the unit and which SquadTexts prints.
  eFakeActor* Of(uint16_t mid, uint8_t player) {
    eFakeActor* actor = Soldier(mid);
    actor->player = player;
    return actor;
  }
  // The squads as "name: mids" in the order they were made.
  std::vector<std::string> SquadTexts() const {
    std::vector<std::string> texts;
    // An unnamed squad with units 1 and 4 reads ": 1 4", and a named one without members reads
    // "alpha:".
    for (const auto& squad : squads_) {
      std::string text = squad->name.GetText() + ":";
      for (eActor* member : squad->members) text += " " + std::to_string(Fake(member).record.id);
      texts.push_back(text);
    }
    return texts;
  }

  CommandTests::eCommandRunner runner_;
  Scene::ePlayerId savedPlayer_;
};

TEST_F(SquadCommands, WithoutANameTheSquadIsTheArrivingUnitsAndATriggerHasNone) {
  eFakeActor* first = Of(1, 1);
  eFakeActor* second = Of(2, 1);
  Actor::eSquad* alpha = Squad("alpha", {first->AsActor(), second->AsActor()});
  // The member list alone is not enough: a command without a name starts from the arriving unit,
  // so the units need their own link to the squad.
  first->brain.squad = second->brain.squad = alpha;
  // From a trigger: no squad.
  Run("{squad_state {guard on}}");
  EXPECT_EQ(first->brain.moveMode, -1);
  eCommandContext arrived;
  arrived.actor = second->AsActor();
  // Only the second unit arrives, yet the mode of both changes, since the command acts on the
  // whole squad.
  Run("{squad_state {guard on}}", arrived);
  EXPECT_EQ(first->brain.moveMode, 2);
  EXPECT_EQ(second->brain.moveMode, 2);
  // Every value "-": nothing changes.
  Run("{squad_state}", arrived);
  EXPECT_EQ(first->brain.moveMode, 2);
  EXPECT_TRUE(FakeSquad(alpha).told.empty());
  // A named squad needs no arriving unit, so this runs with the empty context.
  Run(R"({squad_state {squad "alpha"} {guard off} {movement {mode fast}}})");
  EXPECT_EQ(first->brain.moveMode, 0);
  EXPECT_EQ(FakeSquad(alpha).told, std::vector<std::string>{"movement -1 2"});
  // The arriving unit does belong to a squad, but an unknown name gives null and does not fall
  // back to that squad.
  EXPECT_EQ(Helper::ResolveCommandSquad(arrived, eTag("ghost")), nullptr);
}

TEST_F(SquadCommands, SquadCreateFormsOneUnnamedSquadPerPlayerOrFillsTheNamedOne) {
  Of(1, 1);
  Of(2, 2);
  Of(3, 1)->dead = true;
  Of(4, 1);
  // The selection spans players 1 and 2, so the name is not used and each player gets a squad;
  // unit 3 is dead and left out.
  Run(R"({squad_create {selector {mids 1 2 3 4}} {name "alpha"}})");
  EXPECT_EQ(SquadTexts(), (std::vector<std::string>{": 1 4", ": 2"}));
  squads_.clear();

  // Player 1 alone, not the current player: the named squad, made.
  Run(R"({squad_create {selector {mids 1 3 4}} {name "alpha"}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"alpha: 1 4"});
  Of(5, 1);
  // "alpha" exists by now, so unit 5 joins it and no second squad is made.
  Run(R"({squad_create {selector {mids 5}} {name "alpha"}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"alpha: 1 4 5"});
  // The current player's own units: unnamed.
  Scene::SetCurrentPlayer(Scene::ePlayerId(1));
  Run(R"({squad_create {selector {mids 5}} {name "alpha"}})");
  // Unit 5 is now listed in both squads; the old list is not changed.
  EXPECT_EQ(SquadTexts(), (std::vector<std::string>{"alpha: 1 4 5", ": 5"}));
  squads_.clear();
  // No unit has mid 99, and an empty selection must not leave an empty squad behind.
  Run(R"({squad_create {selector {mids 99}} {name "alpha"}})");
  EXPECT_TRUE(squads_.empty());
}

TEST_F(SquadCommands, ReturnToUserFillsSquadsOfEightAndStartsANewOneForTheNinth) {
  std::string mids;
  for (uint16_t mid = 1; mid <= 9; ++mid) {
    Of(mid, 1);
    mids += " " + std::to_string(mid);
  }
  // Each number in the text brings its own leading space, so it can follow "mids" directly.
  Run("{squad {operation return_to_user} {selector {mids" + mids + "}}}");
  EXPECT_EQ(SquadTexts(), (std::vector<std::string>{": 1 2 3 4 5 6 7 8", ": 9"}));
  // In both squads the first member is the commander, even where it is the only one.
  EXPECT_EQ(squads_[0]->commander, Fake(squads_[0]->members[0]).AsActor());
  EXPECT_EQ(squads_[1]->commander, Fake(squads_[1]->members[0]).AsActor());
  const int select = Actor::eAbles::Register(eTag("select"));
  for (const auto& squad : squads_) {
    for (eActor* member : squad->members) EXPECT_TRUE(Fake(member).tagged.Test(select));
  }
}

TEST_F(SquadCommands, TheOperationsOfSquad) {
  eFakeActor* first = Of(1, 1);
  eFakeActor* second = Of(2, 1);
  Of(3, 1);
  Actor::eSquad* alpha = Squad("alpha", {first->AsActor()});
  first->brain.squad = alpha;
  // Unit 1 is already a member: it is not added again and keeps its place, giving 1 2 3 and not 2
  // 3 1.
  Run(R"({squad {operation add} {name "alpha"} {selector {mids 2 3 1}}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"alpha: 1 2 3"});
  // Unlike "add", this replaces the list, so units 1 and 2 drop out.
  Run(R"({squad {operation assign} {name "alpha"} {selector {mids 3}}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"alpha: 3"});
  // The selector finds nobody, so the first member, now unit 3, becomes commander.
  Run(R"({squad {operation commander_set} {name "alpha"} {selector {mids 99}}})");
  EXPECT_EQ(FakeSquad(alpha).commander, Fake(FakeSquad(alpha).members[0]).AsActor());
  // Unit 2 left the list with "assign" but is still accepted as commander.
  Run(R"({squad {operation commander_set} {name "alpha"} {selector {mids 2}}})");
  EXPECT_EQ(FakeSquad(alpha).commander, second->AsActor());
  Run(R"({squad {operation commander_drop} {name "alpha"}})");
  EXPECT_EQ(FakeSquad(alpha).commander, nullptr);
  // No name is given here, and unit 2 is no longer a member, so the list stays as it is.
  Run(R"({squad {operation exclude} {selector {mids 2}}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"alpha: 3"});
  Run(R"({squad {operation drop_task} {name "alpha"}})");
  // "dismiss" keeps the name, "squad_dismiss" clears it.
  Run(R"({squad {operation dismiss} {name "alpha"}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"alpha:"});
  // Compared once for all operations so far: exactly two stops, so any further order to the squad
  // would fail here.
  EXPECT_EQ(FakeSquad(alpha).told, (std::vector<std::string>{"stop", "stop"}));
  // A member is put back so that the next command has both a list and a name to clear.
  FakeSquad(alpha).members = {first->AsActor()};
  Run(R"({squad_dismiss {squad "alpha"}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{":"});
  // Without the squad nothing happens; no name is "drop_name" too.
  FakeSquad(alpha).name = eTag("beta");
  Run(R"({squad {operation drop_name} {name "alpha"}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{"beta:"});
  Run(R"({squad {operation drop_name} {name "beta"}})");
  EXPECT_EQ(SquadTexts(), std::vector<std::string>{":"});
}

TEST_F(SquadCommands, ToWaypointShowsTheMembersAndStartsTheRouteAndSpreadNeedsTheWaypoint) {
  MissionTests::LoadHelperBlock(R"({waypoints {"w1" {position 40 50 0}}})");
  eFakeActor* hidden = Of(1, 1);
  hidden->SetInactive(true);
  Actor::eSquad* alpha = Squad("alpha", {hidden->AsActor()});
  // This waypoint does not exist, so no order goes out; the final list holds a single spread, the
  // one to "w1" with its position 40 50.
  Run(R"({squad_spread {squad "alpha"} {waypoint "ghost"}})");
  Run(R"({squad_spread {squad "alpha"} {waypoint "w1"}})");
  // Spreading leaves the unit hidden; only the route command below shows it.
  EXPECT_TRUE(hidden->HasState(eEntity::StateHidden));
  Run(R"({squad_to_waypoint {squad "alpha"} {waypoint "w1"}})");
  EXPECT_FALSE(hidden->HasState(eEntity::StateHidden));
  EXPECT_EQ(FakeSquad(alpha).told, (std::vector<std::string>{"spread 40 50", "follow w1"}));
}

}  // namespace squad_commands_tests
