// The condition words as the if-action tests them: one table of word,
// context and expected answer over the shared world, then the words whose
// answer depends on more than one check (draws, warnings, name tables).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bone/skeleton.h"
#include "core/tags.h"
#include "entity/extenders/mine_extender.h"
#include "entity/game_entity/linker.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "rules/conditions/condition_registry.h"
#include "rules/tests/rules_world.h"
#include "script/ables.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Interaction::eInfo;

// The fixture adds two helpers to the shared world; the entities, Holds, Facts and the generator
// come from the base. Each test gets a fresh fixture, so changes to actors and props end with the
// test. State kept for the whole process, such as the ability names and the warnings already
// given, does not, and the tests that touch it handle that themselves.
class Conditions : public RulesTests::RulesWorld {
 protected:
  // Returns the first volume of that name, still owned by the entity. A missing name records a
  // failure without leaving the test, because the ASSERT macros cannot be used in a function that
  // returns a value, and the caller then gets null.
  Physics::eVolumeRecord* VolumeOf(eGameEntity& entity, const char* name) {
    for (Entity::eVolume* volume : entity.GetVolumeSet().Volumes()) {
      if (volume->GetName() == eTag(name)) return volume;
    }
    ADD_FAILURE() << "no volume " << name;
    return nullptr;
  }
  eGameEntity& Mine(uint8_t miner) {
    eGameEntity& mine = Make("mine", R"({game_entity {Skeleton {Bone "marker"}} {Extender "mine"}})");
    // The cast is unchecked: it relies on the definition above naming the extender "mine", so the
    // two must change together.
    static_cast<Entity::eMineExtender*>(mine.FindExtender(eTag("mine")))->SetMiner(miner);
    return mine;
  }
};

// A bullet is only carried, never read, by the conditions.
int g_someBullet = 0;
// Only the non-null address counts: it makes a context that has a bullet without building one. A
// condition that read through it would read an int as a bullet.
Actor::eBullet* const kSomeBullet = reinterpret_cast<Actor::eBullet*>(&g_someBullet);

// Each row pairs a condition text with a function that builds its context, and the loop at the end
// asks every row in order.
TEST_F(Conditions, EachWordAnswersForItsContext) {
  struct eCase {
    const char* condition;
    // A function rather than a ready eInfo, so the context is built when its row runs and not when
    // the table is. Rows that prepare an entity first, like those of heavy, depend on this.
    std::function<eInfo()> context;
    bool expected;
  };
  auto plain = [](eGameEntity* who) { return [who] { return eInfo(who); }; };
  // Data that was never set differs from data of 0 for some words: "min_energy -1" is false on the
  // plain actor although 0 > -1, while "min_speed -1" is true there.
  auto withData = [this](float data) {
    return [this, data] {
      eInfo info(actor_);
      info.SetData(data);
      return info;
    };
  };
  // The volume is looked up when the row runs, so a missing one is reported under that row's
  // trace. The name is kept as a bare pointer, which is fine for string literals but not for a
  // temporary string.
  auto withVolume = [this](const char* name) {
    return [this, name] {
      eInfo info(actor_);
      info.SetVolume(VolumeOf(*actor_, name));
      return info;
    };
  };
  auto withEffector = [this](eGameEntity* who) {
    return [this, who] {
      eInfo info(actor_);
      info.SetEffector(who);
      return info;
    };
  };
  auto withName = [this](const char* name) {
    return [this, name] {
      eInfo info(actor_);
      info.SetName(eTag(name));
      return info;
    };
  };
  auto at = [this](const Vec3& position) {
    return [this, position] {
      eInfo info(actor_);
      info.SetPosition(position);
      return info;
    };
  };
  // The face number travels as a float and is matched with a small tolerance: 3.000001 still
  // counts as face 3, the right side, and 3.1 does not.
  auto bulletSide = [this](float side) {
    return [this, side] {
      eInfo info(actor_);
      info.SetBullet(kSomeBullet, nullptr);
      info.SetData(side);
      return info;
    };
  };
  // The mass stays on the prop after the row, so a later row that depends on the prop's mass has
  // to set its own.
  auto heavy = [this](float mass) {
    return [this, mass] {
      prop_->SetMass(mass);
      return eInfo(prop_);
    };
  };
  const auto actor = plain(actor_);
  const auto prop = plain(prop_);
  // 36 km/h is 10 m/s or 0.01 m per ms, so 0.2 units per ms means 20 units to the metre. The speed
  // words ignore the sign: -0.21 passes as 0.21 does. A bone level is a minimum that includes the
  // level itself: level 2 accepts "glass" at depth 2 and refuses "hull" at depth 1. A component
  // count is also a minimum, so with no components 0 and -1 hold and 1 does not. Names match
  // without regard to case, and one quoted string may hold several: "a b" accepts b.
  const eCase cases[] = {
      {"true", prop, true},
      {"false", prop, false},
      {"flora_regenerate", actor, false},
      // Thresholds are strict.
      {"min_energy 5", withData(5.0f), false},
      {"min_energy 5", withData(5.5f), true},
      {"min_energy -1", actor, false},  // no data
      {"min_mass 50", heavy(50.0f), false},
      {"min_mass 49.9", heavy(50.0f), true},
      {"velocity 0", actor, false},
      {"velocity -1", actor, true},
      {"effector_velocity 0", withEffector(ally_), false},
      {"effector_velocity -1", withEffector(ally_), true},
      {"effector_velocity -1", actor, false},  // no effector
      // 36 km/h is 0.2 units per ms; without data the data reads 0.
      {"min_speed 36", withData(0.21f), true},
      {"min_speed 36", withData(-0.21f), true},
      {"min_speed 36", withData(0.19f), false},
      {"min_speed -1", actor, true},
      {"min_speed 0", actor, false},
      {"contact_velocity 36", withData(-0.21f), true},
      {"contact_velocity 36", withData(0.19f), false},
      // Volumes: "hull" on the body (depth 1), "glass" on the turret (2).
      {"volume_bone_level 0", withVolume("hull"), true},
      {"volume_bone_level 0", withVolume("glass"), true},
      {"volume_bone_level 2", withVolume("hull"), false},
      {"volume_bone_level 2", withVolume("glass"), true},
      {"volume_bone_level 0", actor, false},
      {R"(volume "glass")", withVolume("glass"), true},
      {R"(volume "hull")", withVolume("glass"), false},
      {R"(material "steel")", withVolume("hull"), false},
      {"volume_armored", withVolume("hull"), false},
      {R"(bone "barrel2")", actor, true},
      {R"(bone "barrel2" visible)", actor, true},
      {R"(bone "barrel9")", actor, false},
      {R"(bone "barrel2")", prop, false},
      // Component states without tags: no component is true.
      {"work", actor, true},
      {"broken", actor, true},
      {R"(broken "x" 0)", actor, true},
      {R"(broken "x" 1)", actor, false},
      {R"(broken "x" -1)", actor, true},
      {"work", prop, false},  // not an actor
      // Effectors.
      {"effector", withEffector(prop_), true},
      {"effector", actor, false},
      {R"(effector "tank")", withEffector(prop_), false},
      {"can_crush", withEffector(ally_), false},
      // Names.
      {R"(name "a" "b")", withName("B"), true},
      {R"(name "a" "b")", withName("c"), false},
      {R"(name "a" "b")", actor, false},
      {"name clear", withName("clear"), false},
      {R"(name "a b")", withName("b"), true},
      // Texture modifiers: none listed is never true.
      {"tex_mod", actor, false},
      {R"(tex_mod "winter")", actor, false},
      // The side hit: a bullet's face number in the data.
      {"hit_side right", bulletSide(3.0f), true},
      {"hit_side right", bulletSide(3.000001f), true},
      {"hit_side right", bulletSide(3.1f), false},
      {"hit_side front", bulletSide(0.0f), true},
      // Without a bullet, front and back by the position ahead (+x) or not.
      {"hit_side front", at(Vec3(5.0f, 1.0f, 0.0f)), true},
      {"hit_side back", at(Vec3(5.0f, 1.0f, 0.0f)), false},
      {"hit_side back", at(Vec3(-5.0f, 1.0f, 0.0f)), true},
      {"hit_side back", at(Vec3(0.0f, 7.0f, 3.0f)), true},  // s = 0
      {"hit_side front", at(Vec3(0.0f, 7.0f, 3.0f)), false},
      {"hit_side top", at(Vec3(0.0f, 0.0f, 5.0f)), false},
      {"hit_side front", actor, false},
      // The ground: grass at height 0, water at cell (6, 6).
      {R"(terrain_pp "ground")", actor, true},
      {R"(terrain_fx "grass")", actor, true},
      {R"(terrain_fx "water")", actor, false},
      {"sunlight", actor, true},
      {"rain", actor, false},
      {"altitude 0", actor, false},
      {"altitude -1", actor, true},
      {"air", actor, false},
      {"air", at(Vec3(5.0f, 5.0f, 100.0f)), true},
      {"under_water", at(Vec3(65.0f, 65.0f, -25.0f)), true},
      {"under_water", at(Vec3(5.0f, 5.0f, -25.0f)), false},
      {"water_level 0", actor, false},
      // Actor words on the actor, and false on the prop.
      {"dead", actor, false},
      {"senseless", actor, false},
      {"operatable", actor, true},
      {"operatable", prop, false},
      {"personage", actor, false},
      {"inactive", actor, false},
      {"boarding", actor, false},
      {"swimming", actor, false},
      {"lying", actor, false},
      {"user_control", actor, false},
      {"user_squad", actor, false},
      {R"(chassis "foot")", actor, true},
      {R"(chassis "Foot")", actor, true},
      {R"(chassis "wheels")", actor, false},
      {"kill_flags blast", actor, false},
      {R"(able "fight")", actor, false},
      {R"(able "fight")", prop, false},
      // Entity state.
      {R"(tagged "x")", actor, false},
      {"linked", actor, false},
      {"burned", actor, false},
      {"fallen", actor, false},
      {"simulating", actor, false},
      {"impregnable", actor, false},
      {R"(stuff "")", actor, false},  // no stuff given
      {R"(stuff_filled "ammo")", actor, false},
      {"stuff_activated", actor, false},
      {R"(place "driver")", actor, false},
      {R"(crew_in_place "driver")", actor, false},
      {R"(difficulty "hard")", actor, false},
      {"fogged", actor, false},  // the fog of war is off
  };
  for (const eCase& c : cases) {
    // The trace names the condition in every failure below, including the one VolumeOf adds while
    // the context is being built.
    SCOPED_TRACE(c.condition);
    eInfo info = c.context();
    EXPECT_EQ(Holds(c.condition, info), c.expected);
  }
}

// Each row asks the word before and after changing a single fact, so the change alone must turn
// the answer from false to true. "operatable" already holds by default, which is why its row asks
// for "not operatable".
TEST_F(Conditions, ActorFactsChangeTheActorWordsAnswers) {
  struct eCase {
    const char* condition;
    std::function<void(RulesTests::eActorFacts&)> change;
  };
  // Abilities are a bit mask with one bit per name. The bit's index is looked up when the row
  // runs, because it depends on which names the process has registered so far.
  const eCase cases[] = {
      {"dead", [](auto& f) { f.dead = true; }},
      {"senseless", [](auto& f) { f.senseless = true; }},
      {"user_control", [](auto& f) { f.userControlled = true; }},
      {"swimming", [](auto& f) { f.movementType = 3; }},
      {"lying", [](auto& f) { f.movementType = 1; }},
      {"kill_flags blast", [](auto& f) { f.killFlags = 32; }},
      {"kill_flags piercing", [](auto& f) { f.killFlags = 16 | 1; }},
      {"not operatable", [](auto& f) { f.operatable = false; }},
      {R"(able "fight")", [](auto& f) { f.abilities = 1u << Interaction::GetAbilityIndex(eTag("fight")); }},
      {"personage", [](auto& f) { f.abilities = 1u << Interaction::GetAbilityIndex(eTag("personage")); }},
  };
  for (const eCase& c : cases) {
    eInfo info(actor_);
    EXPECT_FALSE(Holds(c.condition, info)) << c.condition;
    // A copy by value, since Facts gives access to the live record. Writing it back at the end of
    // the row keeps one row's change from answering for the next.
    RulesTests::eActorFacts saved = Facts(*actor_);
    c.change(Facts(*actor_));
    EXPECT_TRUE(Holds(c.condition, info)) << c.condition;
    Facts(*actor_) = saved;
  }
  // A squad needs the player's control too.
  eInfo info(actor_);
  // The loop has restored the facts, so the actor is not under user control here and squad
  // membership is tested alone first.
  Facts(*actor_).inSquad = true;
  EXPECT_FALSE(Holds("user_squad", info));
  Facts(*actor_).userControlled = true;
  EXPECT_TRUE(Holds("user_squad", info));
}

// Without a number, every component matching the tags must be in the state; with a number, at
// least that many must be.
TEST_F(Conditions, ComponentStatesCountOrRequireEveryTaggedComponent) {
  AddComponent(*actor_, 0, "engine left");
  AddComponent(*actor_, 1, "engine right");
  AddComponent(*actor_, 2, "gun");
  struct eCase {
    const char* condition;
    bool expected;
  };
  // The second argument of AddComponent is the state: 0 works, 1 is broken, 2 is destroyed.
  // "engine" matches two components and one of them works, so count 1 holds while count 2 and the
  // plain form fail. "tower" matches none: the plain form holds because nothing contradicts it,
  // but 0 components do not reach a count of 1.
  const eCase cases[] = {
      {R"(work "engine")", false},  // not every engine works
      {R"(work "engine" 1)", true},   {R"(work "engine" 2)", false}, {R"(broken "engine right")", true},
      {R"(broken "engine" 1)", true}, {R"(destroyed "gun")", true},  {R"(destroyed "gun" 2)", false},
      {R"(work "tower")", true},  // nothing matches
      {R"(work "tower" 1)", false},
  };
  eInfo info(actor_);
  for (const eCase& c : cases) EXPECT_EQ(Holds(c.condition, info), c.expected) << c.condition;
  // Without tags the context's component decides.
  Actor::eComponent* gun = reinterpret_cast<Actor::eComponent*>(Facts(*actor_).components[2]);
  // The gun was added third, hence index 2 above. The tag passed along with it is what the
  // "component" word compares.
  info.SetComponent(gun, eTag("gun"));
  EXPECT_TRUE(Holds("destroyed", info));
  EXPECT_FALSE(Holds("work", info));
  EXPECT_TRUE(Holds(R"(component "gun")", info));
  EXPECT_FALSE(Holds(R"(component "engine")", info));
}

TEST_F(Conditions, RandDrawsOnceAPerCheckFromTheCurrentGenerator) {
  eInfo info(actor_);
  // Even the certain answers draw: 20 rounds of two checks make the 40 draws counted below. A
  // shortcut for 0 or 1 would shift every later number of the generator.
  for (int i = 0; i < 20; ++i) {
    // The draw lies in [0, 1) and must be below the chance: its largest value, (2^24 - 1) / 2^24,
    // is still under 1, and its smallest, 0, is not under 0.
    EXPECT_TRUE(Holds("rand 1", info));
    EXPECT_FALSE(Holds("rand 0", info));
  }
  EXPECT_EQ(random_.GetCount(), 40u);
  // The draw x = (seed >> 8) / 2^24 of the next seed decides.
  eRandom copy = random_;
  // 16777216 is 2^24. The draw is made on a copy, so the real generator still has this same number
  // ahead of it.
  const float x = static_cast<float>(copy.Next()) * (1.0f / 16777216.0f);
  // The text keeps six decimals, an error far smaller than the 0.001 margin, so the chance stays
  // above x after rounding.
  EXPECT_EQ(Holds("rand " + std::to_string(x + 0.001f), info), true);
  EXPECT_EQ(random_.GetCount(), 41u);
  // Equal seeds show that the check advanced this very generator by exactly one step, just as the
  // copy was.
  EXPECT_EQ(random_.GetSeed(), copy.GetSeed());
}

TEST_F(Conditions, ImpregnableOnlyForFull) {
  eInfo info(prop_);
  // One context serves all three values: it refers to the prop, and the condition reads the prop's
  // present state on each call.
  const std::pair<int32_t, bool> cases[] = {{eGameEntity::ImpregnabilityDisabled, false},
                                            {eGameEntity::ImpregnabilityHarmless, false},
                                            {eGameEntity::ImpregnabilityFull, true}};
  for (const auto& [value, expected] : cases) {
    prop_->SetImpregnability(value);
    EXPECT_EQ(Holds("impregnable", info), expected) << value;
  }
}

TEST_F(Conditions, HitSideOfASingularRotationIsFalse) {
  Mat34 flat = Mat34::Identity;
  flat.R2 = Vec3::Zero;  // squashed: no inverse
  flat.T = Vec3(10.0f, 0.0f, 0.0f);
  prop_->MoveOwner(flat);
  eInfo info(prop_);
  // The point is 10 units along +x from the prop, so with an unsquashed rotation it would be in
  // front. Both sides must be false here: "back" is not simply the opposite of "front".
  info.SetPosition(Vec3(20.0f, 0.0f, 0.0f));
  EXPECT_FALSE(Holds("hit_side front", info));
  EXPECT_FALSE(Holds("hit_side back", info));
  // A rotated entity judges in its own frame: facing +y, a point at +y is
  // ahead.
  Mat34 turned = Mat34::Identity;
  turned.R0 = Vec3(0.0f, 1.0f, 0.0f);
  turned.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  turned.T = Vec3(10.0f, 0.0f, 0.0f);
  prop_->MoveOwner(turned);
  // The offset from the prop is (0, 4, 0), and along the forward axis R0 = (0, 1, 0) that gives 4,
  // which is ahead.
  info.SetPosition(Vec3(10.0f, 4.0f, 0.0f));
  EXPECT_TRUE(Holds("hit_side front", info));
  // The offset is now (20, 0, 0), which gives 0 along R0. Zero counts as back, although along the
  // world's x axis the point would lie ahead.
  info.SetPosition(Vec3(30.0f, 0.0f, 0.0f));
  EXPECT_TRUE(Holds("hit_side back", info));
}

TEST_F(Conditions, AMineIgnoresOnlyOperatableActorsAlliedToItsMiner) {
  // The miner is player 0, to whom both the actor and the ally count as allied.
  eGameEntity& mine = Mine(0);
  struct eCase {
    eGameEntity* effector;
    bool operatable;
    bool expected;
  };
  // The ally appears twice to show that the alliance protects it only while it is operatable. The
  // prop is refused even with the flag set, because it is no actor.
  const eCase cases[] = {
      {ally_, true, false}, {actor_, true, false},
      {enemy_, true, true}, {ally_, false, true},  // not operatable: neutral
      {prop_, true, false},                        // not an actor
  };
  for (const eCase& c : cases) {
    eInfo info(&mine);
    info.SetEffector(c.effector);
    // The flag is put back after the row, since the ally's two rows need opposite values.
    const bool operatable = Facts(*c.effector).operatable;
    Facts(*c.effector).operatable = c.operatable;
    EXPECT_EQ(Holds("mine_effector", info), c.expected) << c.effector->GetPosition().x << " " << c.operatable;
    Facts(*c.effector).operatable = operatable;
  }
  // The effector's tags are tested first.
  eInfo info(&mine);
  // The enemy alone sets off the mine, as the table shows, so this false can only come from the
  // "tank" tag.
  info.SetEffector(enemy_);
  EXPECT_FALSE(Holds(R"(mine_effector "tank")", info));
}

TEST_F(Conditions, MineWordsOnAnEntityWithoutAMineAreFalseWithOneWarning) {
  // The warning comes once per entity type in the whole process: each run of
  // this test asks about a type of its own.
  static int runs = 0;
  // The counter is static, so repeated runs within one process get new names, "unmined_1", then
  // "unmined_2". With a fixed name a second run would find the warning already spent.
  const std::string type = "unmined_" + std::to_string(++runs);
  eGameEntity& unmined = Make(type, R"({game_entity {Skeleton {Bone "body"}}})");
  CoreTests::eWarnings warnings;
  eInfo info(&unmined);
  info.SetEffector(enemy_);
  EXPECT_FALSE(Holds("mine_effector", info));
  EXPECT_FALSE(Holds("mined", info));
  EXPECT_FALSE(Holds("mine_effector", info));
  // Three questions through two different words give one warning, so both words share the record
  // of types already reported.
  EXPECT_EQ(warnings.Count("no mine property on " + type), 1u);
  // A mine answers whether it is mined.
  eGameEntity& mine = Mine(1);
  eInfo mineInfo(&mine);
  EXPECT_FALSE(Holds("mined", mineInfo));
}

// Abilities are stored as bits of a 32-bit mask, so indices run from 0 to 31 and a thirty-third
// name has no bit.
TEST_F(Conditions, TheThirtyThirdAbilityNameIsFatal) {
  // The ability names live as long as the program: the names this test fills
  // the table with are taken out again, on every way out, so that the tests
  // after it, in any order, find room.
  struct eNamesPutBack {
    // A copy taken before any name is added; the destructor restores it even when a check or an
    // exception ends the test early.
    eTags saved = Interaction::AbilityNames();
    ~eNamesPutBack() { Actor::eAbles::RestoreNamesForTests(saved); }
  } putBack;
  const size_t known = Interaction::AbilityNames().Size();
  // Names get indices in the order they are added. With 5 names known, for example, this adds
  // "ability_5" to "ability_31" at indices 5 to 31 and fills the table exactly.
  for (size_t i = known; i < 32; ++i) {
    Interaction::GetAbilityIndex(eTag("ability_" + std::to_string(i)));
  }
  EXPECT_EQ(Interaction::GetAbilityIndex(eTag("ability_31")), 31);
  // A known name is still found.
  EXPECT_EQ(Interaction::GetAbilityIndex(eTag("ABILITY_31")), 31);
  // The name is registered while the action text is read, so the error comes from loading it;
  // nothing has to be executed.
  const std::string message = CoreTests::FatalMessage([&] { Actions(R"({if able "one_too_many" {note}})"); });
  EXPECT_NE(message.find("Number of tagged flags overflow (32 is maximum)"), std::string::npos) << message;
  // The refused name must not have been added before the error was raised.
  EXPECT_EQ(Interaction::AbilityNames().Size(), 32u);
}

TEST_F(Conditions, FoggedAsksTheFogAndLetsAlliedEffectorsSee) {
  // Both switches are needed: with the fog off the word is false, as the big table shows for the
  // actor.
  fogOfWar_ = true;
  pointUnseen_ = true;
  eInfo info(prop_);
  EXPECT_TRUE(Holds("fogged", info));
  info.SetEffector(ally_);
  EXPECT_FALSE(Holds("fogged", info));
  // An effector as such does not lift the fog; only an allied one does.
  info.SetEffector(enemy_);
  EXPECT_TRUE(Holds("fogged", info));
  pointUnseen_ = false;
  EXPECT_FALSE(Holds("fogged", info));
}

// Every draw moves the shared generator on, so the number of draws per check is part of the word's
// behaviour even when the answer is false.
TEST_F(Conditions, TexModDrawsOncePerNameWithSeveralAliasesPerCheck) {
  IoTests::eTextReader aliases(R"({"camo" "desert"} {"camo" "winter"} {"snow" "winter"})");
  actor_->GetSkeleton()->ReadAliases(*aliases);
  eInfo info(actor_);
  struct eCase {
    const char* condition;
    uint32_t draws;
  };
  // "camo" has two aliases and needs a draw to choose between them, while "snow" has one and needs
  // none. Repeats are dropped without regard to case, so "camo" "Camo" "snow" draws once.
  const eCase cases[] = {
      {R"(tex_mod "rust")", 0},                // no alias
      {R"(tex_mod "snow")", 0},                // one alias
      {R"(tex_mod "camo")", 1},                // two aliases: one draw
      {R"(tex_mod "camo" "Camo" "snow")", 1},  // each name once
      {R"(tex_mod "camo" "rust" "camo")", 1},
  };
  for (const eCase& c : cases) {
    // The generator keeps counting across rows, so each row is measured by the difference.
    const uint32_t before = random_.GetCount();
    EXPECT_FALSE(Holds(c.condition, info)) << c.condition;  // nothing applied
    EXPECT_EQ(random_.GetCount() - before, c.draws) << c.condition;
  }
}

TEST_F(Conditions, LinkedAndBoardingFollowTheLinkToTheParent) {
  eInfo info(actor_);
  EXPECT_FALSE(Holds("linked", info));
  // The linker is created here, and the later SetLink reuses it to change the kind of link to the
  // same parent. The context is never rebuilt, so the words must read the link afresh each time.
  actor_->CreateLinker().SetLink(prop_, Entity::eLinker::LinkHeld);
  EXPECT_TRUE(Holds("linked", info));
  EXPECT_TRUE(Holds(R"(linked "crate")", info));  // the parent's type tags
  EXPECT_FALSE(Holds(R"(linked "tank")", info));
  EXPECT_FALSE(Holds("boarding", info));
  actor_->GetLinker().SetLink(prop_, Entity::eLinker::LinkBoarding);
  EXPECT_TRUE(Holds("boarding", info));
  EXPECT_FALSE(Holds(R"(place "driver")", info));  // the crate has no places
}

}  // namespace
