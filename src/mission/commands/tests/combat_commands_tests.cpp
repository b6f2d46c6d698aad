// What the combat commands do when they run: fire at a waypoint's point
// (scattered by two draws when asked) or at selected enemies, by order or by
// pulling one weapon's trigger; air strikes only by aircraft; minefields;
// humans thrown through the air.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/random.h"
#include "entity/game_entity/target_point.h"
#include "math/mat34.h"
#include "mission/commands/combat_commands.h"
#include "mission/commands/tests/command_doubles.h"
#include "mission/commands/tests/command_run_support.h"
#include "mission/tests/helper_block_text.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/log_capture.h"

namespace combat_commands_tests {

using CommandTests::eFakeActor;

// %g writes six significant digits and drops trailing zeros, so 40.0f becomes "40". Expected and
// recorded points both go through this function, so a scattered point is compared as rounded text
// and not bit by bit.
std::string PointText(const Vec3& point) {
  char text[64];
  std::snprintf(text, sizeof text, "%g %g %g", static_cast<double>(point.x), static_cast<double>(point.y),
                static_cast<double>(point.z));
  return text;
}

// Adds waypoint "w1", order makers, weapons and throws to the shared world. A test reads three
// records: Orders() for what was handed to a unit, shots_ for direct fire, thrown_ for throws. A
// direct shot must leave Orders() empty, which is how the two ways of firing are told apart.
class CombatCommands : public CommandTests::eCommandWorld {
 protected:
  // The base must come first: it sets up the mission world and binds the shared doubles that this
  // fixture adds to.
  void SetUp() override {
    CommandTests::eCommandWorld::SetUp();
    // The raised z is what the tests look for: position z 0 plus offsetz 6 gives the point "40 50
    // 6".
    MissionTests::LoadHelperBlock(R"({waypoints {"w1" {position 40 50 0} {radius 30} {offsetz 6}}})");
    Helper::eOrderMakerCalls& orders = Helper::OrderMakerCalls();
    orders.newWeaponFire.Bind([this](const Vec3& point, int32_t burst, int32_t mode) {
      return Order("fire " + PointText(point) + " burst " + std::to_string(burst) + " mode " + std::to_string(mode));
    });
    orders.newAttackBySelector.Bind(
        [this](const Helper::eSelector&, int32_t burst, const eRandomParameter&, const eRandomParameter&) {
          return Order("attack burst " + std::to_string(burst));
        });
    orders.newAirAttack.Bind([this](const Helper::eOrderMakerCalls::eAirAttackRecord& attack) {
      return Order("air_attack " + std::to_string(attack.count) + " " + attack.waypoint.GetText());
    });
    orders.newMineZone.Bind([this](uint8_t player, const Helper::eRemapableId& zone, const Helper::eRemapableId& event) {
      return Order("mine " + std::to_string(player) + " " + zone.GetText() + " " + event.GetText());
    });
    Helper::eWeaponControlCalls& weapons = Helper::WeaponControlCalls();
    weapons.getCurrentWeapon.Bind([this](eActor*) { return Weapon(0); });
    // A place other than "mgun" gives null, and the null stands for a unit with no weapon there.
    weapons.findPlace.Bind([this](eActor*, const eTag& place) { return place == eTag("mgun") ? Weapon(1) : nullptr; });
    // A shot at an entity is written with the unit's mission id, any other shot with its point, so
    // one string shows which kind of target the command built.
    weapons.fire.Bind([this](Actor::eWeapon* weapon, const Entity::eTargetPoint& target, int32_t burst, int32_t mode) {
      const eGameEntity* entity = target.GetEntity();
      const std::string aim =
          entity ? "unit " + std::to_string(dynamic_cast<const eFakeActor*>(entity)->record.id) : PointText(target.GetPoint());
      shots_.push_back("weapon " + std::to_string(WeaponIndex(weapon)) + " at " + aim + " burst " +
                       std::to_string(burst) + " mode " + std::to_string(mode));
    });
    // The call passes a bit number, not a mask: bit 3 sets 0x8, the value the direct-shot test
    // expects.
    weapons.setFlag.Bind([this](Actor::eWeapon* weapon, uint32_t bit) { weaponFlags_[WeaponIndex(weapon)] |= 1u << bit; });
    Helper::eHumanCalls& humans = Helper::HumanCalls();
    // Agrees to the throw only under this exact requester name. A command that asked under another
    // name would be refused.
    humans.startThrow.Bind([](eActor*, const char* requester) { return std::string(requester) == "Helper::throw_off"; });
    // Four decimals are kept, so the zero threshold of 5e-5 is half of the last printed digit:
    // -0.00003 would otherwise print as "-0.0000" and fail the text comparison.
    humans.aimThrow.Bind([this](eActor* actor, const Vec3& velocity, bool die) {
      // Rounding leftovers print as 0, not -0.
      auto shown = [](float value) { return std::fabs(value) < 5e-5f ? 0.0 : static_cast<double>(value); };
      char text[96];
      std::snprintf(text, sizeof text, "%d %.4f %.4f %.4f%s", Fake(actor).record.id, shown(velocity.x),
                    shown(velocity.y), shown(velocity.z), die ? " dies" : "");
      thrown_.push_back(text);
    });
  }
  void TearDown() override {
    // Both groups are unbound whole, since the lambdas bound here capture this fixture and must
    // not outlive it. The order makers are left to the base, which unbinds that group itself.
    for (Core::eServiceGroup* group :
         std::initializer_list<Core::eServiceGroup*>{&Helper::WeaponControlCalls(), &Helper::HumanCalls()}) {
      for (const Core::eServiceBase* call : group->Services()) const_cast<Core::eServiceBase*>(call)->Unbind();
    }
    // Waypoints live in a global instance, so "w1" would carry over into the next test if it were
    // not cleared.
    Helper::eWaypoints::Instance().Clear();
    CommandTests::eCommandWorld::TearDown();
  }
  Helper::eRegisteredCommand& Run(const std::string& text) { return runner_.Run(text); }
  // A weapon handle is just the address of its flag word. It must never be used as a real weapon;
  // WeaponIndex turns it back into an index by pointer subtraction, so &weaponFlags_[1] gives 1.
  Actor::eWeapon* Weapon(int index) { return reinterpret_cast<Actor::eWeapon*>(&weaponFlags_[index]); }
  int WeaponIndex(const Actor::eWeapon* weapon) const {
    return static_cast<int>(reinterpret_cast<const uint32_t*>(weapon) - weaponFlags_);
  }

  CommandTests::eCommandRunner runner_;
  // Word 0 belongs to the current weapon, word 1 to the one at "mgun".
  uint32_t weaponFlags_[2] = {0, 0};
  std::vector<std::string> shots_;
  std::vector<std::string> thrown_;
};

// No {attack} is given in either run, so the command chooses by what it can find: an unknown
// waypoint leaves the enemies, a known one beats them. The bursts also show the default of 4
// against 3 for "long".
TEST_F(CombatCommands, WithoutTheWaypointAnUnsetAttackGoesForTheEnemies) {
  Soldier(1);
  Soldier(2);
  Run(R"({actor_fire {selector {mids 1}} {waypoint "nosuch"} {enemies {mids 2}}})");
  EXPECT_EQ(Orders(), std::vector<std::string>{"1 attack burst 4"});
  // With the waypoint the position wins.
  Run(R"({actor_fire {selector {mids 1}} {waypoint "w1"} {enemies {mids 2}} {burst_mode long}})");
  EXPECT_EQ(Orders().back(), "1 fire 40 50 6 burst 3 mode 1");
  EXPECT_EQ(Orders().size(), 2u);
}

TEST_F(CombatCommands, APositionIsTheRaisedPointOrAScatterOfTwoDrawsWithinTheRadius) {
  Soldier(1);
  // Without {deviate} the generator must not be touched: an extra draw would shift every later
  // random result in the mission.
  const uint32_t before = random_.GetCount();
  Run(R"({actor_fire {selector {mids 1}} {attack position} {waypoint "w1"}})");
  EXPECT_EQ(random_.GetCount(), before);
  for (int run = 0; run < 50; ++run) {
    // A copy of the generator foretells the draws without advancing the one the command uses.
    eRandom expected = random_;
    // The order of draws matters: the first sets the distance, the second the angle. A first draw
    // of 8388608 gives v = 0.5 and d = (1 - 0.25) * 30 = 22.5.
    const float v = static_cast<float>(expected.Next()) / 16777216.0f;
    const float a = static_cast<float>(expected.Next()) / 16777216.0f * 6.28318530717958647692f;
    const float d = (1.0f - v * v) * 30.0f;
    Run(R"({actor_fire {selector {mids 1}} {attack position} {waypoint "w1"} {deviate}})");
    EXPECT_EQ(random_.GetCount(), expected.GetCount());
    EXPECT_EQ(Orders().back(), "1 fire " + PointText(Vec3(40.0f + d * std::cos(a), 50.0f + d * std::sin(a), 6.0f)) +
                                   " burst 4 mode 1");
    EXPECT_LE(std::hypot(d * std::cos(a), d * std::sin(a)), 30.0f + 1e-3f);
  }
  EXPECT_EQ(Orders().front(), "1 fire 40 50 6 burst 4 mode 1");
}

TEST_F(CombatCommands, ADirectShotTakesAShownEnemyAtRandomAndMarksTheWeapon) {
  Soldier(1);
  eFakeActor* hidden = Soldier(2);
  // The only enemy is not shown, so there must be no shot, and the weapon must not be marked
  // either.
  hidden->SetState(eEntity::StateShown, false);
  Run(R"({actor_fire {selector {mids 1}} {attack enemies} {enemies {mids 2}} {only_weapon {use}}})");
  EXPECT_TRUE(shots_.empty());
  EXPECT_EQ(weaponFlags_[0], 0u);
  Soldier(3);
  Soldier(4);
  eRandom expected = random_;
  // Unit 2 is still hidden, so the choice is between 3 and 4: index 0 is unit 3, index 1 is unit
  // 4. The equal counts below prove that exactly one draw was spent.
  const uint32_t index = expected.Next() % 2;
  Run(R"({actor_fire {selector {mids 1}} {attack enemies} {enemies {mids 2 3 4}} {burst_mode short} {only_weapon {use} {place "mgun"}}})");
  EXPECT_EQ(random_.GetCount(), expected.GetCount());
  EXPECT_EQ(shots_, std::vector<std::string>{"weapon 1 at unit " + std::to_string(3 + index) + " burst 2 mode 3"});
  EXPECT_EQ(weaponFlags_[1], 0x8u);
  // At a position, the current weapon.
  Run(R"({actor_fire {selector {mids 1}} {attack position} {waypoint "w1"} {only_weapon {use}}})");
  EXPECT_EQ(shots_.back(), "weapon 0 at 40 50 6 burst 4 mode 3");
  EXPECT_EQ(weaponFlags_[0], 0x8u);
  EXPECT_TRUE(Orders().empty());
}

// Vehicle 1 lacks the "airborne" tag, so it is warned about and gets no order. For the plane the
// count 2.6 is cut to 2, not rounded to 3, and the plane, made inactive beforehand, must no longer
// be hidden.
TEST_F(CombatCommands, AnAirStrikeIsForAircraftOnlyWithATruncatedCountOfRuns) {
  Vehicle(1);
  eFakeActor* plane = Vehicle(2);
  eTags tags;
  tags.AddName("airborne");
  plane->SetTags(tags);
  plane->SetInactive(true);
  CoreTests::eWarnings warnings;
  Run(R"({air_attack {selector {mids 1 2}} {count 2.6} {waypoint "w1"}})");
  EXPECT_EQ(warnings.Count("Trying to start air_attack on "), 1u);
  EXPECT_EQ(Orders(), std::vector<std::string>{"2 air_attack 2 w1"});
  EXPECT_FALSE(plane->HasState(eEntity::StateHidden));
}

TEST_F(CombatCommands, AMinefieldIsLaidForTheUnitsPlayer) {
  eFakeActor* sapper = Soldier(1);
  // Differs from the default player 255, so the 3 in the order can only come from the unit.
  sapper->player = 3;
  Run(R"({mine {selector {mids 1}} {zone "field"} {event "laid"}})");
  EXPECT_EQ(Orders(), std::vector<std::string>{"1 mine 3 field laid"});
}

TEST_F(CombatCommands, AThrownHumanFliesUpAheadAndTurned) {
  // The expected numbers fit speeds divided by 50 with 0.02 added upwards: forward 10 gives 0.2,
  // up 5 gives 0.1 + 0.02 = 0.12, and up 0 still gives 0.02. A turn of 90 swings the velocity from
  // x to y; keep_orientation keeps the body's facing but not the velocity's.
  const struct {
    const char* parameters;
    const char* velocity;
    bool turned;
  } cases[] = {
      {"{up 5} {forward 0} {turn 0}", "0.0000 0.0000 0.1200", false},
      {"{up 0} {forward 10} {turn 0} {die}", "0.2000 0.0000 0.0200 dies", false},
      {"{up 0} {forward 10} {turn 90}", "0.0000 0.2000 0.0200", true},
      {"{up 0} {forward 10} {turn 90} {keep_orientation}", "0.0000 0.2000 0.0200", false},
  };
  uint16_t mid = 1;
  for (const auto& one : cases) {
    eFakeActor* human = Soldier(mid);
    Run("{throw_off {selector {mids " + std::to_string(mid) + "}} " + one.parameters + "}");
    // The mid counts up with the cases, so it equals the number of throws so far. The assertion
    // also guards the back() that follows.
    ASSERT_EQ(thrown_.size(), mid) << one.parameters;
    EXPECT_EQ(thrown_.back(), std::to_string(mid) + " " + one.velocity) << one.parameters;
    const Vec3& facing = human->GetWorldMatrix().R0;
    EXPECT_NEAR(facing.x, one.turned ? 0.0f : 1.0f, 1e-5f) << one.parameters;
    EXPECT_NEAR(facing.y, one.turned ? 1.0f : 0.0f, 1e-5f) << one.parameters;
    ++mid;
  }
  Vehicle(20);
  CoreTests::eWarnings warnings;
  Run("{throw_off {selector {mids 20}} {up 5}}");
  EXPECT_EQ(warnings.Count("Failed to throw-off non-human entity "), 1u);
  // Still the four throws of the table: the vehicle added none.
  EXPECT_EQ(thrown_.size(), 4u);
}

}  // namespace combat_commands_tests
