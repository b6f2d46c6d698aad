// The actor and human words: the throw procedure (velocity, turn, weak
// throws, deaths and their draws), components, kill flags, abilities, side,
// orders and chassis, and the reading errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "items/grid_box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "rules/actor/actor_words.h"
#include "rules/conditions/condition_registry.h"
#include "rules/services.h"
#include "rules/tests/generic_world.h"
#include "rules/tests/health_damage_world.h"
#include "scene/actor_services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using RulesTests::eActorFacts;
using Strings = std::vector<std::string>;

// What the actor and human words asked of the actors, brains, chassis,
// covers and humans, in order, as text; kill flags and component states go
// to the facts table as the owners would keep them.
class eWordCalls {
 public:
  // Bindings capture this object or the world by reference, so it must stay where it is while
  // bound and be destroyed before the world; the fixture's member order sees to the second. What a
  // test checks through the facts table or a field, such as kill flags and predicted velocities,
  // adds no line to the log.
  explicit eWordCalls(RulesTests::eHealthWorld& world) {
    Rules::eActorWordCalls& actors = Rules::ActorWordCalls();
    Rules::eHumanWordCalls& humans = Rules::HumanWordCalls();
    // The state is both stored and noted: the stored one decides whether a later break finds the
    // component working.
    actors.setComponentState.Bind([this](Actor::eComponent* component, int32_t state) {
      reinterpret_cast<RulesTests::eComponentDouble*>(component)->state = state;
      Note("state " + std::to_string(state));
    });
    actors.die.Bind([this](eGameEntity*) { Note("die"); });
    actors.sayPhrase.Bind([this](eGameEntity*, const std::string& phrase) { Note("say " + phrase); });
    actors.setAbility.Bind([this](eGameEntity*, int32_t index, bool on) {
      Note("able " + std::to_string(index) + (on ? " on" : " off"));
    });
    actors.resetManualControl.Bind([this](eGameEntity*) { Note("manual off"); });
    actors.setAutoOperatable.Bind([this](eGameEntity*, bool on) { Note(on ? "auto on" : "auto off"); });
    Rules::ChassisWordCalls().setBroken.Bind([this](eGameEntity*, bool broken) { Note(broken ? "broken" : "works"); });
    humans.putOnGround.Bind([this](eGameEntity*) { Note("on ground"); });
    humans.startSmoking.Bind([this](eGameEntity*) { Note("smoke"); });
    actors.changePlayer.Bind([this](eGameEntity*, uint8_t player) { Note("player " + std::to_string(player)); });
    Rules::OrderWordCalls().resetBrain.Bind(
        [this](eGameEntity*, uint32_t flags) { Note("reset " + std::to_string(flags)); });
    // Read at the time of the call, so a test can switch the chassis off halfway through.
    Rules::ChassisWordCalls().isActive.Bind([this](const eGameEntity*) { return chassisActive; });
    Rules::ChassisWordCalls().setMovementLimit.Bind(
        [this](eGameEntity*, int32_t limit) { Note("limit " + std::to_string(limit)); });
    Rules::ChassisWordCalls().setMovementType.Bind(
        [this](eGameEntity*, int32_t type) { Note("type " + std::to_string(type)); });
    Rules::CoverWordCalls().clearCover.Bind([this](eGameEntity*) { Note("uncover"); });
    humans.setKillFlags.Bind([&world](eGameEntity* human, uint32_t flags) { world.Of(*human).killFlags = flags; });
    humans.predictThrow.Bind([this](eGameEntity*, const Vec3& velocity) {
      predicted.push_back(velocity);
      return flight;
    });
    humans.startThrow.Bind([this](eGameEntity*, const Vec3&, bool dies) { Note(dies ? "fly dead" : "fly"); });
    // The actor record of an entity is its facts row, as in the shared world.
    Scene::ActorCalls().fromEntity.Bind([&world](eEntity* entity) -> eActor* {
      auto* game = dynamic_cast<eGameEntity*>(entity);
      // The facts row travels as an eActor pointer, and getPlayer casts it back before reading it.
      // Anything but an actor gives null.
      return game && (game->GetKind() & eEntity::KindActor) ? reinterpret_cast<eActor*>(&world.Of(*game)) : nullptr;
    });
    Scene::ActorCalls().getPlayer.Bind(
        [](const eActor* actor) { return reinterpret_cast<const eActorFacts*>(actor)->player; });
    humans.knockDown.Bind([this](eGameEntity*, float seconds) {
      knockedFor = seconds;
      Note("knockdown");
    });
  }
  ~eWordCalls() {
    // Only these two of the actor calls were bound here, so their group is not unbound as a whole
    // like the word groups below.
    Scene::ActorCalls().fromEntity.Unbind();
    Scene::ActorCalls().getPlayer.Unbind();
    for (Core::eServiceGroup* group : std::initializer_list<Core::eServiceGroup*>{
             &Rules::ActorWordCalls(), &Rules::OrderWordCalls(), &Rules::ChassisWordCalls(), &Rules::CoverWordCalls(),
             &Rules::HumanWordCalls()}) {
      // The whole group is emptied, whoever bound its services. Services() hands out const
      // pointers and unbinding changes the service, hence the cast.
      for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
  eWordCalls(const eWordCalls&) = delete;
  eWordCalls& operator=(const eWordCalls&) = delete;

  // Swapping leaves the log empty, so each check covers only what happened since the last one.
  Strings Take() {
    Strings taken;
    taken.swap(calls_);
    return taken;
  }

  bool chassisActive = true;
  int32_t flight = 0;  // what the body simulation predicts, ms
  std::vector<Vec3> predicted;
  float knockedFor = -1.0f;

 private:
  void Note(const std::string& call) { calls_.push_back(call); }
  Strings calls_;
};

void ExpectNear(const Vec3& got, const Vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

class ActorWords : public testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the draws repeatable, and pointing the current generator at the game's
    // makes the words' draws show in its count.
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::g_GameRandom = eRandom(7, 0);
  }
  void TearDown() override { Interaction::ClearActionIds(); }

  // A human actor facing +x with the facts, able to be simulated.
  eGameEntity& Human(const eActorFacts& facts = eActorFacts()) {
    eGameEntity& human = world_.Actor(facts, true);
    // Without this flag a throw that should start the body simulation cannot, which a later test
    // uses on purpose.
    human.SetFlag(eGameEntity::FlagSimulationAble, true);
    return human;
  }
  static void Run(const std::string& word, const std::string& text, Interaction::eInfo& info) {
    RulesTests::ParseWord(word, text)->Execute(info);
  }
  static void Run(const std::string& word, const std::string& text, eGameEntity& entity) {
    Interaction::eInfo info(&entity);
    Run(word, text, info);
  }

  // Members go in reverse order: the calls are unbound first, then the world goes, and the random
  // state's guard goes last, after everything that could draw.
  CoreTests::eRandomState random_;
  RulesTests::eHealthWorld world_;
  eWordCalls calls_{world_};
};

// --- Throwing ------------------------------------------------------------------------------------

TEST_F(ActorWords, AThrowBuildsItsVelocityFromTheContextTheForwardAxisAndTheTurn) {
  struct eCase {
    const char* text;
    bool direction;
    Vec3 d;
    Vec3 want;  // world units per ms
  };
  // Turns metres per second into world units per millisecond: 5 m/s becomes 0.1, which is 20 world
  // units to the metre.
  const float s = 0.02f;
  for (const eCase& c : {
           // Nothing but up, no direction: straight up at 5 m/s.
           eCase{"up 5", false, Vec3(), Vec3(0.0f, 0.0f, 0.1f)},
           // A direction pointing down keeps only its horizontal part.
           eCase{"dir 2", true, Vec3(0.6f, 0.0f, -0.8f), Vec3(1.2f * s, 0.0f, 0.0f)},
           eCase{"dir 2 up 1", true, Vec3(0.0f, 0.6f, 0.8f), Vec3(0.0f, 1.2f * s, (1.6f + 1.0f) * s)},
           // Forward follows the human's axis (+x), a quarter turn makes it +y.
           eCase{"forward 3", false, Vec3(), Vec3(3.0f * s, 0.0f, 0.0f)},
           eCase{"forward 3 turn 90", false, Vec3(), Vec3(0.0f, 3.0f * s, 0.0f)},
       }) {
    // A new human for each case, so that a turn or flag from the case before cannot carry over.
    eGameEntity& human = Human();
    calls_.predicted.clear();
    Interaction::eInfo info(&human);
    if (c.direction) info.SetDirection(c.d);
    Run("throw_off", c.text, info);
    ASSERT_EQ(calls_.predicted.size(), 1u) << c.text;
    // For "dir 2 up 1" the direction (0, 0.6, 0.8) doubles to (0, 1.2, 1.6), up adds 1 to z, and
    // the scale gives (0, 0.024, 0.052). For plain "dir 2" the downward -1.6 is dropped and only
    // x, 0.024, is left.
    ExpectNear(calls_.predicted[0], c.want);
    // No flight predicted and no force: nothing starts.
    EXPECT_FALSE(human.HasFlag(eGameEntity::FlagSimulated)) << c.text;
    EXPECT_EQ(calls_.Take(), Strings{}) << c.text;
  }
}

TEST_F(ActorWords, AThrowWithAFlightStartsTheBodySimulationAndDiesAsTheChanceSays) {
  struct eCase {
    const char* text;
    int32_t flight;
    uint32_t draws;  // of the game's generator
    Strings calls;
    Strings raised;
  };
  // The flight times 1000 and 3000 lie on either side of the limit that makes a flight long. The
  // scream is raised in every case that dies and in none that does not.
  for (const eCase& c : {
           // A long flight ignores the chance: the die switch decides, no draw.
           eCase{"up 5 rnd_die 0.5", 3000, 0, {"fly"}, {}},
           eCase{"up 5 rnd_die 0.5 die", 3000, 0, {"fly dead"}, {"die_scream"}},
           // A short one draws once (a chance of 1 always dies).
           eCase{"up 5 rnd_die 1", 1000, 1, {"fly dead"}, {"die_scream"}},
           eCase{"up 5 die", 1000, 0, {"fly dead"}, {"die_scream"}},
           // No flight, but forced: the simulation still starts.
           eCase{"up 5 force", 0, 0, {"fly"}, {}},
       }) {
    eGameEntity& human = Human();
    calls_.flight = c.flight;
    world_.TakeRaised();
    // The generator's count is compared before and after, which shows a draw even when its result
    // changes nothing.
    const uint32_t before = Core::g_GameRandom.GetCount();
    Run("throw_off", c.text, human);
    EXPECT_EQ(Core::g_GameRandom.GetCount() - before, c.draws) << c.text;
    EXPECT_EQ(calls_.Take(), c.calls) << c.text;
    EXPECT_EQ(world_.TakeRaised(), c.raised) << c.text;
    EXPECT_TRUE(human.HasFlag(eGameEntity::FlagSimulated)) << c.text;
  }
}

TEST_F(ActorWords, AThrowThatCannotStartTheSimulationRaisesDieForADeadlyThrow) {
  eGameEntity& human = world_.Actor(eActorFacts(), true);  // cannot be simulated
  calls_.flight = 1000;
  Run("throw_off", "up 5 die", human);
  // startThrow is not reached, so nothing is logged; the death goes out as the raised effect "die"
  // and not through the actors' die call, which would have logged a line.
  EXPECT_EQ(calls_.Take(), Strings{});
  EXPECT_EQ(world_.TakeRaised(), (Strings{"die_scream", "die"}));
}

TEST_F(ActorWords, AWeakThrowKnocksTheHumanDownWhereItStandsTurnedFromTheThrow) {
  eGameEntity& human = Human();
  // Bit 16 is piercing and has to disappear: 0x2F holds the five other low bits, 1, 2, 4, 8 and
  // 32. The rest of the value is in the second byte, which the throw must keep.
  world_.Of(human).killFlags = 0x1100u | 16u;  // run, piercing
  Interaction::eInfo info(&human);
  // The context also carries a number this time. With force and no predicted flight the human is
  // knocked down, where "up 5 force" without such a number started the simulation.
  info.SetData(0.8f);
  info.SetDirection(Vec3(0.0f, 1.0f, 0.0f));
  // The knock-down's length is the only draw: 4.5 + 1.5 r.
  eRandom copy = Core::g_GameRandom;
  // RandomSigned draws from the current generator. Pointing it at a copy foretells the word's draw
  // without using it up, and the pointer has to go back before the word runs, or the word would
  // draw from the copy.
  Core::g_CurrentRandom = &copy;
  const float want = 4.5f + 1.5f * Core::RandomSigned();
  Core::g_CurrentRandom = &Core::g_GameRandom;

  Run("throw_off", "dir 2 force", info);
  EXPECT_EQ(calls_.Take(), (Strings{"uncover", "knockdown"}));
  EXPECT_FLOAT_EQ(calls_.knockedFor, want);
  // The bounds follow from the formula: a signed draw of -1 gives 4.5 - 1.5 = 3, and one close to
  // 1 stays just under 6.
  EXPECT_GE(calls_.knockedFor, 3.0f);
  EXPECT_LT(calls_.knockedFor, 6.0f);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), copy.GetCount());
  EXPECT_FALSE(human.HasFlag(eGameEntity::FlagSimulated));
  // Thrown sideways (not to the front): hit in front, blast, then 0x2F;
  // piercing goes, the second byte stays.
  EXPECT_EQ(world_.Of(human).killFlags, 0x1100u | 64u | 0x2Fu);
  // It now faces away from the throw.
  ExpectNear(human.GetWorldMatrix().R0, Vec3(0.0f, -1.0f, 0.0f));
  // The up axis is unchanged: the human was turned about the vertical, not tipped over.
  ExpectNear(human.GetWorldMatrix().R2, Vec3(0.0f, 0.0f, 1.0f));
}

TEST_F(ActorWords, ADeadlyWeakThrowKillsTheHumanInsteadOfKnockingItDown) {
  eGameEntity& human = Human();
  Interaction::eInfo info(&human);
  info.SetData(1.0f);
  // The throw goes along the human's own forward axis, so the hit counts as one from behind, 128,
  // on top of 0x2F: 0xAF in all.
  Run("throw_off", "forward 2 force die", info);
  EXPECT_EQ(calls_.Take(), (Strings{"uncover", "die"}));
  EXPECT_EQ(world_.TakeRaised(), Strings{"die_scream"});
  // Thrown to its front: hit in the back.
  EXPECT_EQ(world_.Of(human).killFlags, 128u | 0x2Fu);
}

TEST_F(ActorWords, ASimulatedHumanIsNotThrownAgain) {
  eGameEntity& human = Human();
  human.SetFlag(eGameEntity::FlagSimulated, true);
  CoreTests::eWarnings warnings;
  // A long flight, die and force would each carry the throw further, so the simulated flag alone
  // is what stops it.
  calls_.flight = 3000;
  Run("throw_off", "up 5 die force", human);
  EXPECT_EQ(warnings.Count("Trying to throw_off simulating human : "), 1u);
  // The refusal comes before the flight is even predicted.
  EXPECT_TRUE(calls_.predicted.empty());
  EXPECT_EQ(calls_.Take(), Strings{});
  EXPECT_EQ(world_.TakeRaised(), Strings{});
}

TEST_F(ActorWords, ThrowWordsLeaveEntitiesOfOtherKindsAlone) {
  eGameEntity& vehicle = world_.Actor(eActorFacts(), false);
  Run("throw_off", "up 5 force", vehicle);
  Run("kill_flags", "blast", vehicle);
  Run("knockdown", "3", vehicle);
  EXPECT_TRUE(calls_.predicted.empty());
  EXPECT_EQ(calls_.Take(), Strings{});
}

TEST_F(ActorWords, KnockdownAndTheBodyWordsActOnHumansOnly) {
  eGameEntity& human = Human();
  eRandom copy = Core::g_GameRandom;
  Core::g_CurrentRandom = &copy;
  // The first number is the middle and the second the spread: 4 plus or minus up to 1 second.
  const float want = 4.0f + 1.0f * Core::RandomSigned();
  Core::g_CurrentRandom = &Core::g_GameRandom;
  Run("knockdown", "4 1", human);
  EXPECT_FLOAT_EQ(calls_.knockedFor, want);
  Run("knockdown", "2", human);  // no spread: no draw
  EXPECT_FLOAT_EQ(calls_.knockedFor, 2.0f);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), copy.GetCount());
  Run("throw_on_ground", "", human);
  Run("smoke", "", human);
  eGameEntity& tank = world_.Actor(eActorFacts(), false);
  Run("throw_on_ground", "", tank);
  Run("smoke", "", tank);
  EXPECT_EQ(calls_.Take(), (Strings{"knockdown", "knockdown", "on ground", "smoke"}));
}

// --- Small words ----------------------------------------------------------------------------------

TEST_F(ActorWords, ComponentWordsSetStatesButBreakOnlyAWorkingOne) {
  eGameEntity& tank = world_.Actor(eActorFacts(), false);
  // The number is the component's first state: the engine starts broken (1), the gun working (0).
  RulesTests::eComponentDouble& engine = world_.AddComponent(tank, 1, "engine rear");
  RulesTests::eComponentDouble& gun = world_.AddComponent(tank, 0, "gun");
  Interaction::eInfo info(&tank);
  info.SetComponent(reinterpret_cast<Actor::eComponent*>(&engine), eTag("engine"));
  Run("component", "break", info);
  // The engine is in state 1, so break makes no call at all rather than setting 1 again.
  EXPECT_EQ(calls_.Take(), Strings{});
  Run("component", "repair", info);
  Run("component", "destroy", info);
  EXPECT_EQ(calls_.Take(), (Strings{"state 0", "state 2"}));
  // No component in the context: nothing.
  Run("component", "repair", tank);
  EXPECT_EQ(calls_.Take(), Strings{});
  // By tags: only the gun is working, so only it breaks.
  Run("components", "break", tank);
  EXPECT_EQ(gun.state, 1);
  // The tags are given in another order than the engine's own "engine rear" and still match;
  // repair brings even a destroyed one, 2, back to 0, and the gun stays broken.
  Run("components", "\"rear engine\" repair", tank);
  EXPECT_EQ(engine.state, 0);
  EXPECT_EQ(gun.state, 1);
}

TEST_F(ActorWords, KillFlagsBuildAValueThatClearsOrAddsToTheHumans) {
  struct eCase {
    const char* text;
    uint32_t value;
    uint32_t before;
    uint32_t after;
  };
  // A reset drops the flags read before it: "front reset back" keeps 128 and loses front's 64. A
  // value other than 0 is added to the human's flags, 1 | 128 = 129, while 0 clears them.
  for (const eCase& c : {
           eCase{"front reset back", 128u, 1u, 129u},
           eCase{"reset", 0u, 0xFFu, 0u},
           eCase{"pistol smg mgun rifle piercing blast", 63u, 0u, 63u},
           eCase{"go run FRONT", 0x340u, 0u, 0x340u},
       }) {
    const auto action = RulesTests::ParseWord("kill_flags", c.text);
    EXPECT_EQ(static_cast<Interaction::eAction_KillFlags&>(*action).GetValue(), c.value) << c.text;
    eGameEntity& human = Human();
    world_.Of(human).killFlags = c.before;
    Interaction::eInfo info(&human);
    action->Execute(info);
    EXPECT_EQ(world_.Of(human).killFlags, c.after) << c.text;
  }
}

TEST_F(ActorWords, SideOrdersAbilitiesAndChassisWordsAskTheirOwners) {
  const int32_t crew = Interaction::GetAbilityIndex(eTag("crew"));
  const int32_t fight = Interaction::GetAbilityIndex(eTag("fight"));
  eActorFacts facts;
  facts.player = 1;
  eGameEntity& tank = world_.Actor(facts, false);
  Run("player", "1", tank);  // already its side
  Run("player", "2", tank);
  Run("player", "255", tank);
  // Names match with or without quotes and in either case. The last one has no number, which means
  // on, so crew is noted on twice.
  Run("able", "\"Crew\" 1 fight 0 crew", tank);
  Run("drop_orders", "", tank);
  Run("movement_limit", "sneak", tank);
  Run("movement_type", "swim", tank);
  Run("talk", "\"Hello_There\"", tank);
  Run("die", "", tank);
  // The second die is swallowed: the log below has one "die" for two words.
  tank.SetImpregnability(eGameEntity::ImpregnabilityFull);
  Run("die", "", tank);
  Run("chassis_work", "0", tank);
  Run("chassis_work", "", tank);
  Run("auto_operatable", "0", tank);
  Run("reset_manual_control", "", tank);
  // From here the three chassis words find an inactive chassis and ask nothing more, so the log
  // ends with "manual off".
  calls_.chassisActive = false;
  Run("movement_limit", "fast", tank);
  Run("movement_type", "crawl", tank);
  Run("chassis_work", "1", tank);
  const std::string on = " on";
  EXPECT_EQ(calls_.Take(),
            (Strings{"player 2", "player 255", "able " + std::to_string(crew) + on,
                     "able " + std::to_string(fight) + " off", "able " + std::to_string(crew) + on, "reset 263",
                     "limit 6", "type 3", "say Hello_There", "die", "broken", "works", "auto off", "manual off"}));
}

TEST_F(ActorWords, ReadingErrorsNameTheWordsProblem) {
  (void)Interaction::GetAbilityIndex(eTag("crew"));
  struct eCase {
    const char* word;
    const char* text;
    const char* message;
  };
  // Besides wrong words, the table has texts that end too early: these words report the missing
  // argument and take no default for it.
  for (const eCase& c : {
           eCase{"player", "", "Integer expected!"},
           eCase{"player", "18", "Invalid player index 18"},
           eCase{"player", "-1", "Invalid player index -1"},
           eCase{"player", "256", "Invalid player index 256"},
           eCase{"component", "", "Invalid component state"},
           eCase{"component", "mend", "Invalid component state"},
           eCase{"components", "\"engine\"", "Invalid component state"},
           eCase{"able", "\"crew\" 1 \"flying\" 1", "invalid ability"},
           eCase{"kill_flags", "front sideways", "Invalid human kill flags"},
           eCase{"movement_limit", "none", "Invalid movement mode"},
           eCase{"movement_limit", "", "Invalid movement mode"},
           eCase{"movement_type", "none", "Invalid movement type"},
           eCase{"throw_off", "up 5 sideways 2", "invalid parameter"},
           eCase{"crew_enable", "seat \"driver\" 1", "unexpected token"},
       }) {
    // Parsing alone raises these errors, so no entity is needed. The message is compared whole,
    // which ties it to the exact wording.
    EXPECT_EQ(CoreTests::FatalMessage([&] { RulesTests::ParseWord(c.word, c.text); }), c.message)
        << c.word << " " << c.text;
  }
  // The error shows where in the rule data it went wrong.
  const std::string whole = CoreTests::RaisedMessage([] { RulesTests::ParseWord("movement_type", "fly"); });
  EXPECT_NE(whole.find("> file"), std::string::npos) << whole;
}

}  // namespace

// --- Spawning a human ----------------------------------------------------------------------------

class SpawnHuman : public RulesTests::GenericWordsTest {
 protected:
  void SetUp() override {
    GenericWordsTest::SetUp();
    Write("entity/rescued.def", "{game_entity}");
    Describe();
  }
};

TEST_F(SpawnHuman, TheNewEntityStandsWhereTheContextsDoesFacingItsWayAndRunsTheActions) {
  const tRef<eGameEntity> unit = Make();
  const Vec3 at(50.0f, 20.0f, 0.0f);
  const Vec3 facing(0.0f, 1.0f, 0.0f);
  unit->MoveTo(&at, &facing);
  Interaction::eInfo info(unit.Get());
  info.SetPosition(Vec3(-300.0f, 0.0f, 0.0f));  // not where the human goes
  // The description is found in lower case. delete marks the entity it runs for, which tells
  // whether the actions got the new human or the unit that spawned it.
  Parse("spawn_human", R"("Rescued" {note "ran"} {delete})")->Execute(info);
  ASSERT_EQ(spawned_.size(), 1u);
  const auto& human = static_cast<const eGameEntity&>(*spawned_[0]);
  EXPECT_EQ(human.GetDescName(), "rescued");
  ExpectNear(human.GetPosition(), at);
  ExpectNear(human.GetWorldMatrix().R0, facing);
  EXPECT_EQ(RulesTests::Notes().back(), "ran");
  EXPECT_TRUE(human.HasState(eEntity::StateRemoved)) << "the actions ran for the new entity";
  EXPECT_FALSE(unit->HasState(eEntity::StateRemoved));

  // A description that does not exist spawns nothing and runs nothing.
  RulesTests::Notes().clear();
  CoreTests::eWarnings warnings;
  Parse("spawn_human", R"("nobody" {note "ran"})")->Execute(info);
  EXPECT_EQ(spawned_.size(), 1u);
  EXPECT_TRUE(RulesTests::Notes().empty());
}

// --- Inventory words -----------------------------------------------------------------------------

// A soldier (a human actor whose type spreads its items when it goes)
// wearing a helmet on the head bone; the items show in the world as an
// entity with a stuff holder.
class InventoryWords : public RulesTests::GenericWordsTest {
 protected:
  void SetUp() override {
    GenericWordsTest::SetUp();
    Write("entity/worn.def", R"({game_entity {Extender "stuff"}})");
    Write("set/stuff/dummy_checker", "{item}");
    // The helmet takes 2 by 2 cells and weighs 2, the coin 1 by 1 and 1: together 5 of the box's
    // 24 cells and 3 of its 10, so both fit.
    Write("set/stuff/helmet", R"({item {Entity "worn"} {Tag "armor" "helmet"} {Inventory {Size 2 2} {Weight 2}}})");
    Write("set/stuff/coin", R"({item {Entity "worn"} {Tag "coin"} {Inventory {Size 1 1} {Weight 1}}})");
    Describe();
    Stuff::Init();
    // The armour holder "helmet" hangs on the head bone, 30 above the body; hand_right is a holder
    // of another kind, for the case that must do nothing.
    soldier_ = Make(R"({rules_actor {Props "spread_items"} {Skeleton {Bone "body" {Bone "head" {Position 0 0 30}}}}
      {Extender "inventory" {box {size 6 4} {weight 10}} {armor "helmet" {Bone "head"} {Volume "head"}}
                            {hand_right}}})");
    const Vec3 at(100.0f, 0.0f, 0.0f);
    soldier_->MoveTo(&at, nullptr);
  }
  void TearDown() override {
    // The soldier goes first, while the stuff that its items refer to is still loaded;
    // Stuff::Deinit() comes after.
    soldier_.Reset();
    GenericWordsTest::TearDown();
    Stuff::Deinit();
    Inventory::SetLookup({});
  }
  // The text is split at spaces into tags, so one word is enough here for the helmet tagged
  // "armor" and "helmet".
  static const eStuff* StuffOf(const char* tag) {
    eTags tags;
    tags.FromString(tag, ' ');
    return Stuff::Find(tags, true);
  }
  Inventory::eHolder* Holder(const char* name) const {
    return Inventory::GetManager(soldier_.Get()).FindHolder(std::string(name));
  }

  tRef<eGameEntity> soldier_;
};

TEST_F(InventoryWords, TakeOffDropsTheArmourAtItsBoneAndRunsTheActionsForIt) {
  auto* helmet = new Inventory::eItem(eStuffObject{StuffOf("helmet"), 1});
  helmet->AttachToHolder(Holder("helmet"));
  Interaction::eInfo info(soldier_.Get());
  // Not an armour holder, and an empty one: nothing.
  Parse("take_off", R"("hand_right" {note "dropped"})")->Execute(info);
  Parse("take_off", R"("vest" {note "dropped"})")->Execute(info);
  EXPECT_TRUE(spawned_.empty());
  EXPECT_TRUE(RulesTests::Notes().empty());

  Parse("take_off", R"("Helmet" {note "dropped"} {delete})")->Execute(info);
  // The holder is emptied, so the helmet is moved out into the world and not copied.
  EXPECT_EQ(Holder("helmet")->GetItem(), nullptr);
  ASSERT_EQ(spawned_.size(), 1u);
  const auto& dropped = static_cast<const eGameEntity&>(*spawned_[0]);
  // The soldier's 100 in x and the head bone's 30 in z together.
  ExpectNear(dropped.GetPosition(), Vec3(100.0f, 0.0f, 30.0f));
  EXPECT_EQ(RulesTests::Notes(), Strings{"dropped"});
  EXPECT_TRUE(dropped.HasState(eEntity::StateRemoved)) << "the actions ran for the dropped item";
}

TEST_F(InventoryWords, ClearInventorySpreadsTheBoxOnTheGroundAndEmptiesIt) {
  Inventory::eGridBox& box = *Inventory::GetManager(soldier_.Get()).GetBox();
  // An item goes in only where FindPlace has set the cell, so the second takes a place the first
  // left free.
  for (const char* stuff : {"coin", "helmet"}) {
    auto* item = new Inventory::eItem(eStuffObject{StuffOf(stuff), 1});
    Inventory::eCell cell;
    ASSERT_EQ(box.FindPlace(*item, cell), 1) << stuff;
    ASSERT_EQ(box.PutAt(item, cell, 1), nullptr) << stuff;  // the box keeps it
  }
  Interaction::eInfo info(soldier_.Get());
  Parse("clear_inventory", "")->Execute(info);
  EXPECT_TRUE(box.GetItems().empty());
  EXPECT_EQ(spawned_.size(), 2u);
}
