// What the actor state commands do when they run: the brain's mode word
// field by field, speeds and limits, the chassis's directions, the weapon
// and cannon orders in one complex order, AI tendencies, health, energy and
// the unmasking profile; abilities added and removed; an aircraft's target
// altitude; the owning and shown player.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dda/function.h"
#include "entity/game_entity/linker.h"
#include "mission/commands/actor_state_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "script/ables.h"
#include "script/tagged_flags.h"
#include "testsupport/core/log_capture.h"

namespace actor_state_commands_tests {

using CommandTests::eFakeActor;

// The inherited world supplies the fake units and keeps the orders they are given in calls_. Run
// reads one command from its mission text and processes it at once, so each test states its input
// as a mission file would.
class ActorStateCommands : public CommandTests::eCommandWorld {
 protected:
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }

  // What the fake actor's brain and chassis hold.
  static std::string StateOf(const eFakeActor& actor) {
    // All the fields go into one string, so a single comparison also catches a setting that
    // changed a field it should have left alone.
    char text[160];
    std::snprintf(text, sizeof text, "mode 0x%x speed %g radius %g chassis %d/%d max %g dir 0x%x", actor.brain.mode,
                  static_cast<double>(actor.brain.speed), static_cast<double>(actor.brain.moveRadius),
                  actor.chassis.movementMode, actor.chassis.movementType, static_cast<double>(actor.chassis.maxSpeed),
                  actor.chassis.direction);
    return text;
  }

  CommandTests::eCommandRunner runner_;
};

// A unit whose type tags hold the name.
void Tag(eGameEntity* entity, const char* name) {
  // The new tag is added to a copy of the present tags and the whole set is put back, so the tags
  // the unit had before stay.
  eTags tags = entity->GetTags();
  tags.Add(eTag(name));
  entity->SetTags(tags);
}

// Each case runs one command on a unit of its own and compares the complete state. The starting
// values differ from what the commands write, so a field that was reset by mistake shows up as
// well as one that was not set.
TEST_F(ActorStateCommands, EachSettingChangesItsOwnFieldAndNothingElse) {
  // The unit before each case: control bits 3, bit 15 of the mode word,
  // an explicit speed, a move radius, backward forbidden.
  const std::string before = "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40";
  // Worked numbers: 36 km/h is 10 m/s and is held as 0.2, so the stored unit is 0.02 per m/s. A
  // maximum of -1 takes the prototype's 0.35. A move radius of "5" is held as 100, twenty times
  // the number, and a word that is no number gives 0. "hold" adds 0x400 to the mode word, 0x8003
  // to 0x8403, and "user" turns its low bits from 3 to 1. Forbidding forward adds 0x20 to the 0x40
  // of backward, giving 0x60; allowing both leaves 0.
  const struct {
    const char* parameters;
    const char* after;
  } cases[] = {
      {"{fire_mode hold}", "mode 0x8403 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40"},
      {"{control user}", "mode 0x8001 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40"},
      {"{movement {speed walk}}", "mode 0x80c3 speed 0 radius 7 chassis 3/-1 max 1 dir 0x40"},
      {"{movement {type crawl}}", "mode 0x8007 speed 0.5 radius 7 chassis -1/1 max 1 dir 0x40"},
      {"{movement {kind slow}}", "mode 0xc003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40"},
      {"{movement {speed_kph 36}}", "mode 0x8003 speed 0.2 radius 7 chassis -1/-1 max 1 dir 0x40"},
      {"{movement {max_speed_kph 36}}", "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 0.2 dir 0x40"},
      {"{movement {max_speed_kph -1}}", "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 0.35 dir 0x40"},
      {"{move_radius \"5\"}", "mode 0x8003 speed 0.5 radius 100 chassis -1/-1 max 1 dir 0x40"},
      {"{move_radius \"five\"}", "mode 0x8003 speed 0.5 radius 0 chassis -1/-1 max 1 dir 0x40"},
      // A number past the float range is refused: the radius stays.
      {"{move_radius \"1e39\"}", "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40"},
      {"{movement {forward off}}", "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x60"},
      {"{movement {forward on} {backward on}}", "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x0"},
      // The speed's code resets the explicit speed before the km/h sets it.
      {"{movement {speed fast} {speed_kph 36}}", "mode 0x8083 speed 0.2 radius 7 chassis 2/-1 max 1 dir 0x40"},
      // Nothing set, or every word "-": nothing changes.
      {"", "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40"},
      {"{control \"-\"} {fire_mode \"-\"} {move_mode \"-\"} {movement {speed \"-\"} {kind \"-\"} {type \"-\"} "
       "{forward \"-\"} {backward \"-\"}}",
       "mode 0x8003 speed 0.5 radius 7 chassis -1/-1 max 1 dir 0x40"},
  };
  uint16_t mid = 1;
  for (const auto& one : cases) {
    // A fresh unit with the next mid for each case: nothing set by an earlier case carries over,
    // and the selector picks this unit alone.
    eFakeActor* unit = Soldier(mid);
    unit->brain.mode = 0x8003;
    unit->brain.speed = 0.5f;
    unit->brain.moveRadius = 7.0f;
    unit->chassis.maxSpeed = 1.0f;
    unit->chassis.direction = 0x40;
    unit->chassis.prototypeMaxSpeed = 0.35f;
    // A wrong starting state ends the test here, because the comparisons after the command would
    // prove nothing.
    ASSERT_EQ(StateOf(*unit), before);
    Run("{actor_state {selector {mids " + std::to_string(mid) + "}} " + one.parameters + "}");
    EXPECT_EQ(StateOf(*unit), one.after) << one.parameters;
    // The mode word is written once when it changes, never when it does not.
    EXPECT_EQ(unit->brain.modeWrites, unit->brain.mode != 0x8003 ? 1 : 0) << one.parameters;
    ++mid;
  }
  // These settings are written straight to the brain and the chassis; none of them gives the unit
  // an order.
  EXPECT_TRUE(calls_.empty());
}

// With a prototype that is no actor, -1 has no described maximum to take, so the explicit 1 stays,
// where the table above ends at 0.35.
TEST_F(ActorStateCommands, TheDescribedMaximumIsOnlyTakenFromAnActorPrototype) {
  eFakeActor* unit = Vehicle(1);
  unit->chassis.maxSpeed = 1.0f;
  unit->chassis.prototypeActor = false;
  Run("{actor_state {selector {mids 1}} {movement {max_speed_kph -1}}}");
  EXPECT_EQ(unit->chassis.maxSpeed, 1.0f);
}

// The four runs give four orders in all. Units that are inactive, linked into another or of the
// wrong kind are passed over without one, and two settings in one command share a single complex
// order.
TEST_F(ActorStateCommands, WeaponAndCannonOrdersGoInOneComplexOrderToAFreeUnit) {
  eFakeActor* soldier = Soldier(1);
  eFakeActor* hidden = Soldier(2);
  hidden->SetInactive(true);
  eFakeActor* tank = Vehicle(3);
  eFakeActor* gun = Vehicle(4);
  Tag(gun, "cannon");
  eFakeActor* towed = Vehicle(5);
  Tag(towed, "cannon");
  // Linked inside the tank, this gun is not free, although it carries the same tag as the free
  // one.
  towed->CreateLinker().SetLink(tank, Entity::eLinker::LinkInside);
  // Only unit 1 gets an order: 2 is inactive and 3 is a vehicle.
  Run("{actor_state {selector {mids 1 2 3}} {weapon_prepare on}}");
  Run("{actor_state {selector {mids 1}} {weapon_prepare off}}");
  // Only unit 4 gets an order: 3 has no "cannon" tag and 5 is linked into it.
  Run("{actor_state {selector {mids 3 4 5}} {cannon move}}");
  // A cannon-tagged human readying his weapon gets both in one order.
  Tag(soldier, "cannon");
  Run("{actor_state {selector {mids 1}} {weapon_prepare on} {cannon fire}}");
  // The first number of weapon_prepare is 1 for "on" and 0 for "off"; cannon_state is 1 for "move"
  // and 0 for "fire". In the last order the weapon part comes before the cannon part.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"1 complex [weapon_prepare 1 1]", "1 complex [weapon_prepare 0 1]",
                                                "4 complex [cannon_state 1]",
                                                "1 complex [weapon_prepare 1 1] [cannon_state 0]"}));
  for (const CommandTests::eUnitCall& call : calls_) EXPECT_EQ(call.flags, 1u);
  // Unlinked again so that the world is torn down with no unit still held by another.
  towed->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

TEST_F(ActorStateCommands, TendenciesReachOnlyAHumanBrain) {
  eFakeActor* soldier = Soldier(1);
  // The tendencies go by this mark on the brain, so it is set explicitly for the soldier and left
  // alone for the tank.
  soldier->brain.human = true;
  eFakeActor* tank = Vehicle(2);
  Run("{actor_state {selector {mids 1 2}} {ai {no_advance on} {retreat_ratio \"0.25\"} {follow_commander off}}}");
  // A tendency is -1 while it is not given, 0 for "off" and 1 for "on". A ratio has a separate
  // flag that tells whether it was given.
  const Helper::eBrainControlCalls::eTendencies& set = soldier->brain.tendencies;
  EXPECT_EQ(set.noAdvance, 1);
  EXPECT_EQ(set.noRetreat, -1);
  EXPECT_FALSE(set.setAdvanceRatio);
  EXPECT_TRUE(set.setRetreatRatio);
  EXPECT_EQ(set.retreatRatio, 0.25f);
  EXPECT_EQ(set.followCommander, 0);
  // The tank was selected by the same command, yet its tendencies keep their unset values.
  EXPECT_EQ(tank->brain.tendencies.noAdvance, -1);
  EXPECT_FALSE(tank->brain.tendencies.setRetreatRatio);
}

// A unit starts with health 50, energy 50 and the profile "initial". A sign makes health relative:
// "+10" gives 60, "-20" gives 30, while "80" sets 80. Energy is taken as the value itself and held
// within 0 to 100, so "150" ends at 100 and "-5" at 0, not at 45. "1e39" is refused because a
// float ends near 3.4e38.
TEST_F(ActorStateCommands, HealthEnergyAndTheUnmaskingProfile) {
  // The one profile that the unmasking cases can find by name; "nosuch" finds none and leaves the
  // unit with an empty profile.
  profiles_.push_back(std::make_unique<std::string>("prone"));
  const struct {
    const char* parameters;
    float health;
    float energy;
    const char* profile;
  } cases[] = {
      {"{human {health \"+10\"}}", 60.0f, 50.0f, "initial"},
      {"{human {health \"-20\"}}", 30.0f, 50.0f, "initial"},
      {"{human {health \"80\"} {energy \"150\"}}", 80.0f, 100.0f, "initial"},
      {"{human {energy \"-5\"}}", 50.0f, 0.0f, "initial"},
      {"{unmasking prone}", 50.0f, 50.0f, "prone"},
      {"{unmasking nosuch}", 50.0f, 50.0f, ""},
      // No finite number: refused, the value stays.
      {"{human {health \"inf\"}}", 50.0f, 50.0f, "initial"},
      {"{human {health \"+1e39\"}}", 50.0f, 50.0f, "initial"},
      {"{human {energy \"nan\"}}", 50.0f, 50.0f, "initial"},
  };
  uint16_t mid = 1;
  for (const auto& one : cases) {
    eFakeActor* unit = Soldier(mid);
    Run("{actor_state {selector {mids " + std::to_string(mid) + "}} " + one.parameters + "}");
    EXPECT_EQ(unit->health, one.health) << one.parameters;
    EXPECT_EQ(unit->energy, one.energy) << one.parameters;
    EXPECT_EQ(unit->profile, one.profile) << one.parameters;
    ++mid;
  }
  // Without a vitality part neither changes.
  eFakeActor* machine = Vehicle(50);
  // The values given would change a unit with vitality to 60 and 10, so the unchanged 50 in both
  // shows that the part is asked for first.
  machine->vitality = false;
  Run("{actor_state {selector {mids 50}} {human {health \"+10\"} {energy \"10\"}}}");
  EXPECT_EQ(machine->health, 50.0f);
  EXPECT_EQ(machine->energy, 50.0f);
}

// ---------------------------------------------------------------------------
// "ables"

TEST_F(ActorStateCommands, AblesSetsThenClearsAndRefreshesOnceOnlyWhenItHoldsAFlag) {
  eFakeActor* unit = Soldier(1);
  const int crew = Actor::eAbles::Register(eTag("crew"));
  const int talk = Actor::eAbles::Register(eTag("talk"));
  const int fight = Actor::eAbles::Register(eTag("fight"));
  // Set beforehand so that the removal has a flag to clear that the same command did not add.
  unit->abilities.Set(fight);
  Run("{ables {selector {mids 1}} {add \"crew talk\"} {remove \"fight talk\"}}");
  EXPECT_TRUE(unit->abilities.Test(crew));
  // Removed after it was added.
  EXPECT_FALSE(unit->abilities.Test(talk));
  EXPECT_FALSE(unit->abilities.Test(fight));
  EXPECT_EQ(unit->refreshes, 1);
  // A command without any flag leaves the abilities as they are and does not refresh the unit, so
  // the count stays at 1.
  Run("{ables {selector {mids 1}}}");
  EXPECT_EQ(unit->refreshes, 1);
  EXPECT_TRUE(unit->abilities.Test(crew));
}

// A name the command reads is an actor flag from then on, and never one of
// the 128 flags of the scripts and the interaction rules.
TEST_F(ActorStateCommands, AblesRegistersANewNameAsAnActorFlag) {
  eFakeActor* unit = Soldier(1);
  Run("{ables {selector {mids 1}} {add \"paddle_boat\"}}");
  const int paddle = Actor::eAbles::Find(eTag("paddle_boat"));
  // Asserted because the index is used in the next check.
  ASSERT_GE(paddle, 10);
  EXPECT_TRUE(unit->abilities.Test(paddle));
  // -1 means the name is not registered there: reading the command put it only into the actor's
  // own table of names.
  EXPECT_EQ(eTaggedFlags::Find(eTag("paddle_boat")), -1);
}

// ---------------------------------------------------------------------------
// "air_state"

// An aircraft whose chassis takes a target altitude.
struct eAltitudeFunction : DDA::eFunction {
  using eFunction::eFunction;
  void DeclareArguments() { DDA::Parameter<float>("altitude", &altitude); }
  float altitude = 0.0f;
};
// The path repeats the groups that the aircraft below opens, "chassis" and then "airborne",
// followed by the name of the function it declares.
const DDA::tFunctionRegistration<eAltitudeFunction> g_altitude("chassis/airborne/TargetAltitude");

// Adds to the fake actor the one function that "air_state" looks for and keeps each altitude it is
// called with, in order.
class eAircraft : public eFakeActor {
 public:
  void DDA_Handle() override {
    eFakeActor::DDA_Handle();
    if (DDA::BeginGroup("chassis")) {
      if (DDA::BeginGroup("airborne")) {
        switch (DDA::DeclareFunction("TargetAltitude", nullptr)) {
          case DDA::FunctionDescribe:
          case DDA::FunctionCall: {
            // Starts at -1, so a call that did not fill in the altitude would stand out in the
            // list from a real 0.
            float wanted = -1.0f;
            DDA::Parameter<float>("altitude", &wanted);
            // Describing and calling share this branch; only when EndFunction returns true is
            // there an altitude to keep.
            if (DDA::EndFunction()) altitudes.push_back(wanted);
            break;
          }
          default:
            break;
        }
        // Each group that was opened is closed, the inner one first; a group that did not open
        // must not be closed.
        DDA::EndGroup();
      }
      DDA::EndGroup();
    }
  }
  std::vector<float> altitudes;
};

TEST_F(ActorStateCommands, AirStateSetsTheAltitudeOfAirborneUnitsAndWarnsForOneWithout) {
  // Placed by hand because it needs its own class: the record's id and the registration make it
  // selectable as mid 1.
  auto* plane = Place(new eAircraft(), 0.0f, 0.0f);
  plane->SetHuman(false);
  plane->record.entity = plane;
  plane->record.id = 1;
  Scene::RegisterEntity(plane, true);
  Tag(plane, "airborne");
  eFakeActor* balloon = Vehicle(2);
  Tag(balloon, "airborne");
  eFakeActor* tank = Vehicle(3);
  CoreTests::eWarnings warnings;
  // "ground" wins over the altitude given beside it, so the aircraft gets 0 first and 150 only
  // from the next command.
  Run("{air_state {selector {mids 1 2 3}} {ground} {altitude 150}}");
  Run("{air_state {selector {mids 1}} {altitude 150}}");
  EXPECT_EQ(plane->altitudes, (std::vector<float>{0.0f, 150.0f}));
  // The manager is started once, when it is idle.
  EXPECT_EQ(plane->chassis.managerStarts, 1);
  // The balloon is tagged "airborne" and has its manager started, but lacks the function and is
  // warned about. The tank has no tag and is passed over silently, which the total of one warning
  // confirms.
  EXPECT_EQ(balloon->chassis.managerStarts, 1);
  EXPECT_EQ(tank->chassis.managerStarts, 0);
  EXPECT_EQ(warnings.Count("has no target altitude"), 1u);
  EXPECT_EQ(warnings.Lines().size(), 1u);
  // Undoes the registration made by hand above.
  Scene::RegisterEntity(plane, false);
}

// ---------------------------------------------------------------------------
// "player"

TEST_F(ActorStateCommands, PlayerSetsOwnerOrMaskOnly) {
  const struct {
    const char* parameters;
    int32_t operation;  // set after reading, when not -1
    int player;
    int mask;
  } cases[] = {
      {"{operation set} {player 3}", -1, 3, 3},
      {"{operation mask_set} {player 3}", -1, 1, 3},
      {"{operation set}", -1, 1, 1},
      {"{operation mask_set}", -1, 1, 1},
      {"{player 3}", 5, 1, 1},
  };
  uint16_t mid = 1;
  for (const auto& one : cases) {
    eFakeActor* unit = Soldier(mid);
    unit->player = 1;
    unit->maskPlayer = 1;
    // The command is read but not run yet, so that its operation can be replaced first. The cast
    // to a reference throws if the text made another kind of command.
    Helper::eRegisteredCommand& command =
        runner_.Command("{player {selector {mids " + std::to_string(mid) + "}} " + one.parameters + "}");
    // No mission file holds an operation outside the list.
    if (one.operation >= 0) dynamic_cast<Helper::eCmd_player&>(command).operation = one.operation;
    // An empty context is enough, since the units come from the selector.
    command.Process({});
    EXPECT_EQ(unit->player, one.player) << one.parameters;
    EXPECT_EQ(unit->maskPlayer, one.mask) << one.parameters;
    ++mid;
  }
}

}  // namespace actor_state_commands_tests
