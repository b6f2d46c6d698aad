// The health damage words: the procedure's health and effects, the throw
// table, the bullet's damage and force, and what the parser refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "items/bullets/bullet.h"
#include "items/services.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_weapon.h"
#include "rules/health/health_damage.h"
#include "rules/tests/health_damage_world.h"
#include "scene/play/entity_identity.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"
#include "io/repository.h"
#include "scene/files/scene_manager.h"
#include "scene/play/difficulty.h"

namespace {

using eVitality = RulesTests::eActorFacts;
using RulesTests::Vitality;
using Strings = std::vector<std::string>;

// Each name carries its own position in the list, so a raised "e5" means that the effect at
// position 5 was chosen.
constexpr const char* kSevenEffects = R"({effects "e0" "e1" "e2" "e3" "e4" "e5" "e6"})";

class HealthDamage : public testing::Test {
 protected:
  void TearDown() override {
    Interaction::ClearActionIds();
    // The damage cause is shared by all tests and may still name an actor of this test's world.
    Scene::CurrentDamageCause().Clear();
  }

  static std::unique_ptr<Interaction::eAction> Parse(const std::string& word, const std::string& text) {
    return RulesTests::ParseWord(word, text);
  }

  RulesTests::eHealthWorld world_;
  CoreTests::eRandomState random_;
};

TEST_F(HealthDamage, ACountTakesHealthAndRaisesTheEffectsOfItsShare) {
  struct eCase {
    const char* name;
    eVitality vitality;
    int32_t impregnability;
    float damage;
    float health;
    Strings raised;
  };
  // A living actor ends with e0 and a dead one with e3, and before it comes e1 or e2 by the share
  // of maximum health lost: 10 of 100 gives e1, 30 gives e2. Harmless cuts 500 down to 1, which is
  // 1% of 100. The body at -1250 raises e4 alone, while at -1190 it is not yet torn. With a
  // maximum of 0 there is no share to work out, so only e0 is raised.
  const eCase cases[] = {
      {"30 of 100", Vitality(100, 100), eGameEntity::ImpregnabilityDisabled, 30, 70, {"e2", "e0"}},
      {"30 of 20 kills", Vitality(20, 100), eGameEntity::ImpregnabilityDisabled, 30, -10, {"e2", "e3"}},
      {"exactly 0 lives", Vitality(30, 100), eGameEntity::ImpregnabilityDisabled, 30, 0, {"e2", "e0"}},
      {"a light hit", Vitality(100, 100), eGameEntity::ImpregnabilityDisabled, 10, 90, {"e1", "e0"}},
      {"harmless loses 1% at most", Vitality(100, 100), eGameEntity::ImpregnabilityHarmless, 500, 99, {"e1", "e0"}},
      {"full loses nothing", Vitality(100, 100), eGameEntity::ImpregnabilityFull, 30, 100, {"e0"}},
      {"a dead body torn apart", Vitality(-1150, 100, true), eGameEntity::ImpregnabilityDisabled, 100, -1250, {"e4"}},
      {"a dead body not yet torn", Vitality(-1150, 100, true), eGameEntity::ImpregnabilityDisabled, 40, -1190, {"e2", "e3"}},
      {"no maximum health", Vitality(10, 0), eGameEntity::ImpregnabilityDisabled, 5, 5, {"e0"}},
  };
  for (const eCase& c : cases) {
    auto action = Parse("health_damage_count", std::to_string(c.damage) + " " + kSevenEffects);
    RulesTests::eRulesActor& actor = world_.Actor(c.vitality);
    actor.SetImpregnability(c.impregnability);
    Interaction::eInfo info(&actor);
    action->Execute(info);
    EXPECT_FLOAT_EQ(world_.Of(actor).health, c.health) << c.name;
    EXPECT_EQ(world_.TakeRaised(), c.raised) << c.name;
    // The actor is told of the damage once even where full impregnability took nothing off.
    EXPECT_EQ(world_.Of(actor).damagedCalls, 1) << c.name;
  }
}

TEST_F(HealthDamage, OnlyActorsWithAVitalityAreHitAndMissingEffectNamesRaiseNothing) {
  // The list has only position 0, while a loss of 30% asks for position 2 first.
  auto action = Parse("health_damage_count", R"(30 {effects "e0"})");
  const tRef<eGameEntity> wall(new eGameEntity(), kAdoptRef);
  Interaction::eInfo onWall(wall.Get());
  action->Execute(onWall);
  RulesTests::eRulesActor& actor = world_.Actor(Vitality(100, 100));
  Interaction::eInfo info(&actor);
  action->Execute(info);
  EXPECT_FLOAT_EQ(world_.Of(actor).health, 70.0f);
  EXPECT_EQ(world_.TakeRaised(), Strings{"e0"}) << "position 2 has no name: nothing, then e0";
}

TEST_F(HealthDamage, DebugHealthLogsEachLoss) {
  // Created before the variable is switched on, while it still has its earlier value.
  CoreTests::eSavedVariable saved(*Core::FindVariable("dbg_health"));
  Core::FindVariable("dbg_health")->SetInt(1);
  const CoreTests::eConsoleLines lines({"con_debugs"});
  auto action = Parse("health_damage_count", "30");
  RulesTests::eRulesActor& actor = world_.Actor(Vitality(100, 100));
  Interaction::eInfo info(&actor);
  action->Execute(info);
  EXPECT_EQ(lines.Count("HEALTH "), 1u);
  // The line shows the loss with its sign and then the health that is left: 100 - 30 = 70.
  EXPECT_EQ(lines.Count(" : -30 [70]"), 1u);
}

TEST_F(HealthDamage, TheThrowTableGivesTheSpeedAndTheDirection) {
  auto parsed = Parse("health_damage_blast", std::string(kSevenEffects) + " {table {0 10} {100 30}}");
  auto& blast = static_cast<Interaction::eHealthDamage&>(*parsed);
  // Between two keys the speed is interpolated: 10 + (30 - 10) * 50 / 100 = 20. Outside the table
  // the nearest end counts, so 200 gives 30 and -5 gives 10.
  EXPECT_FLOAT_EQ(blast.ThrowSpeed(50), 20.0f);
  EXPECT_FLOAT_EQ(blast.ThrowSpeed(200), 30.0f);
  EXPECT_FLOAT_EQ(blast.ThrowSpeed(-5), 10.0f);
  EXPECT_FLOAT_EQ(blast.ThrowSpeed(0), 10.0f);

  struct eCase {
    const char* name;
    float force;
    bool crawling;
    float avoidance;
    bool thrown;
  };
  // A speed alone does not throw. For -5 the table still gives 10, but the force has to be above
  // the first key, 0, before the actor is thrown.
  const eCase cases[] = {
      {"force 50", 50, false, 0, true},
      {"force -5 is not above the first key", -5, false, 0, false},
      {"a crawling actor", 200, true, 0, false},
      {"a human that avoids it", 50, false, 1.0f, false},
  };
  for (const eCase& c : cases) {
    // Health this large keeps the actor alive through every force used here, so death effects
    // cannot mix with the throw.
    eVitality vitality = Vitality(1e9f, 1e9f);
    vitality.movementType = c.crawling ? 1 : 0;
    vitality.avoidance.explosive = c.avoidance;
    RulesTests::eRulesActor& actor = world_.Actor(vitality, c.avoidance > 0);
    Interaction::eInfo info(&actor);
    info.SetData(c.force);
    // The length of 2 is deliberate for the check below: the direction is brought to length 1
    // before the speed is applied, so force 50 gives 20 and not 40.
    info.SetDirection(Vec3(0, 2, 0));
    blast.Execute(info);
    const Strings raised = world_.TakeRaised();
    // The throw effect is raised last, after those of the health loss, so looking at the last name
    // is enough.
    EXPECT_EQ(raised.back() == "e5", c.thrown) << c.name;
    // Avoidance suppresses only the throw effect. The context still receives the direction and
    // speed, as it does for an actor that is thrown.
    if (c.thrown || c.avoidance > 0) {
      EXPECT_FLOAT_EQ(info.GetDirection().y, 20.0f) << c.name;
      EXPECT_FLOAT_EQ(info.GetData(), 20.0f) << c.name << ": the context keeps the throw";
    }
  }

  eVitality still = Vitality(1e9f, 1e9f);
  RulesTests::eRulesActor& actor = world_.Actor(still);
  Interaction::eInfo info(&actor);
  // Force 100 is the last key and gives speed 30, which goes wholly into z because no direction
  // was set.
  info.SetData(100);
  blast.Execute(info);
  EXPECT_FLOAT_EQ(info.GetDirection().z, 30.0f) << "no direction: thrown upwards";
}

TEST_F(HealthDamage, TheParserRefusesWhatWouldMisbehave) {
  // A throw table needs the throw effect at position 5, and two names do not reach that far.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Parse("health_damage_blow", R"({effects "a" "b"} {table {0 1}})"); }),
            "Throw effects not loaded");
  EXPECT_EQ(CoreTests::FatalMessage(
                [] { (void)Parse("health_damage_blow", std::string(kSevenEffects) + " {table {100 30} {0 10}}"); }),
            "Throw table keys must ascend");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Parse("health_damage_pierce", "{force 3}"); }), "unexpected token");
  // Block names and effect names match in any case. The spelling "explosive_treshold" is the one
  // the parser reads, so it has to stay as it is in the data.
  auto count = Parse("health_damage_count", R"(12 {explosive_treshold 5} {EFFECTS "Alive"})");
  auto& parsed = static_cast<Interaction::eHealthDamageCount&>(*count);
  EXPECT_FLOAT_EQ(parsed.GetFixedDamage(), 12.0f);
  EXPECT_FLOAT_EQ(parsed.GetExplosiveThreshold(), 5.0f);
  EXPECT_EQ(parsed.GetEffects().at(0), eTag("alive"));
}

TEST_F(HealthDamage, CrushRaisesTheEventOfTheLivingOrTheDead) {
  // The first name is for a living actor and the second for a dead one; both are lower-cased.
  auto crush = Parse("health_damage_crush", R"("Squashed" "flattened")");
  RulesTests::eRulesActor& living = world_.Actor(Vitality(100, 100));
  RulesTests::eRulesActor& dead = world_.Actor(Vitality(-5, 100, true));
  Interaction::eInfo first(&living);
  crush->Execute(first);
  Interaction::eInfo second(&dead);
  crush->Execute(second);
  EXPECT_EQ(world_.TakeRaised(), (Strings{"squashed", "flattened"}));
}

// --- Bullets --------------------------------------------------------------------------------

class PierceDamage : public HealthDamage {
 protected:
  void SetUp() override {
    weapon_ = tRef<eStuffWeaponBullet>(new eStuffWeaponBullet(), kAdoptRef);
    weapon_->OnCreate();
    // The curve is read at the flown distance divided by the aim range of 100: factor 1 at the
    // muzzle, falling to 0.5 at 200 units.
    curve_.curve.Add(0.0f, 1.0f);
    curve_.curve.Add(2.0f, 0.5f);
    auto& params = weapon_->GetBulletParams();
    params.curve = &curve_;
    params.aimRange = 100.0f;
    params.healthDamage = 40.0f;
    params.projectileDamage = 0.0f;
    // Values pass through unchanged, so the damage stays what the curve gives, and the kinds asked
    // for are recorded.
    Actor::Weapon::ActorCalls().modifyParameter.Bind([this](eGameEntity*, int32_t kind, float value) {
      kinds_.push_back(kind);
      return value;
    });
  }
  void TearDown() override {
    // The callback holds a pointer to this fixture and must not outlive it.
    Actor::Weapon::ActorCalls().modifyParameter.Unbind();
    HealthDamage::TearDown();
  }

  std::unique_ptr<Actor::eBullet> Bullet(eGameEntity* owner, float distance) {
    auto bullet = std::make_unique<Actor::eBullet>(owner, nullptr);
    bullet->SetWeapon(weapon_.Get());
    bullet->SetDistance(distance);
    return bullet;
  }
  // The health lost by the target hit by a bullet that flew that far.
  float Hit(Interaction::eAction& action, eGameEntity& target, Actor::eBullet& bullet) {
    // The loss is a difference, so one target can take several hits in a row as long as it has
    // health to spare.
    const float before = world_.Of(target).health;
    Interaction::eInfo info(&target);
    info.SetBullet(&bullet, nullptr);
    action.Execute(info);
    return before - world_.Of(target).health;
  }

  tRef<eStuffWeaponBullet> weapon_;
  Actor::Weapon::eDamageCurve curve_;
  std::vector<int32_t> kinds_;
};

TEST_F(PierceDamage, TheCurveByFlownDistanceGivesTheDamage) {
  auto pierce = Parse("health_damage_pierce", kSevenEffects);
  RulesTests::eRulesActor& target = world_.Actor(Vitality(1000, 1000));
  struct eCase {
    float distance;
    float loss;
  };
  // With 40 damage, 100 units lie halfway along the curve: factor 0.75, loss 30. At 200 the factor
  // is 0.5 and the loss 20. Already at 201 the curve has ended and the damage is 0; the last
  // factor is not carried on.
  for (const eCase& c : {eCase{0, 40}, eCase{100, 30}, eCase{200, 20}, eCase{201, 0}, eCase{1000, 0}}) {
    auto bullet = Bullet(nullptr, c.distance);
    EXPECT_FLOAT_EQ(Hit(*pierce, target, *bullet), c.loss) << c.distance;
  }
  // The force follows the same curve: beyond it nothing throws.
  weapon_->GetBulletParams().projectileDamage = 10.0f;
  auto throwing = Parse("health_damage_pierce", std::string(kSevenEffects) + " {table {0 10}}");
  // Here the second number only says whether a throw is expected. At 100 units the force is 10 *
  // 0.75 = 7.5, above the table's first key of 0; at 201 it is 0 and does not pass it.
  for (const eCase& c : {eCase{100, 1}, eCase{201, 0}}) {
    auto bullet = Bullet(nullptr, c.distance);
    // Drops the names raised by earlier hits, so that the last one read below belongs to this hit.
    world_.TakeRaised();
    Hit(*throwing, target, *bullet);
    EXPECT_EQ(world_.TakeRaised().back() == "e5", c.loss > 0) << c.distance;
  }

  // An aim range of 0 cannot be divided by; the curve is then read at its start, and the full 40
  // applies even at 500 units.
  weapon_->GetBulletParams().aimRange = 0.0f;
  auto bullet = Bullet(nullptr, 500);
  EXPECT_FLOAT_EQ(Hit(*pierce, target, *bullet), 40.0f) << "no aim range: read at the muzzle, finite";
  EXPECT_TRUE(std::isfinite(world_.Of(target).health));
}

TEST_F(PierceDamage, APointBlankShotSkipsTheAiModifiers) {
  auto pierce = Parse("health_damage_pierce", kSevenEffects);
  eVitality ai = Vitality(1000, 1000);
  ai.aiControlled = true;
  RulesTests::eRulesActor& shooter = world_.Actor(ai);
  RulesTests::eRulesActor& target = world_.Actor(ai);
  // The shooter is entered as the cause as well as being the bullet's owner; TearDown clears it
  // again.
  Scene::CurrentDamageCause().who.Set(&shooter);
  for (const float metres : {4.0f, 6.0f}) {
    kinds_.clear();
    // Distances are in units, 20 to the metre: 4 m is 80 and 6 m is 120, one on each side of the 5
    // m limit checked below.
    auto bullet = Bullet(&shooter, metres * 20.0f);
    Hit(*pierce, target, *bullet);
    const bool aiModified = std::count(kinds_.begin(), kinds_.end(), 12) > 0;
    EXPECT_EQ(aiModified, metres > 5.0f) << metres << " m";
    EXPECT_EQ(std::count(kinds_.begin(), kinds_.end(), 5), 1) << "the shooter's own modifier always";
  }
}

TEST_F(PierceDamage, AnAimedShotWithThrowOffThrowsTheActor) {
  IoTests::eTextReader special("{Special {damage 1} {throw_off}}");
  weapon_->LoadBlocks(*special);
  auto pierce = Parse("health_damage_pierce", std::string(kSevenEffects) + " {table {0 10}}");
  RulesTests::eRulesActor& target = world_.Actor(Vitality(1000, 1000));
  // SetUp left the projectile damage at 0, so the force never passes the table's first key and the
  // ordinary shot throws nobody. Only the aimed flag, together with throw_off, makes the second
  // shot throw.
  for (const bool aimed : {false, true}) {
    auto bullet = Bullet(nullptr, 200);
    bullet->SetFlag(Actor::eBullet::kAimedShot, aimed);
    Hit(*pierce, target, *bullet);
    EXPECT_EQ(world_.TakeRaised().back() == "e5", aimed) << "aimed: " << aimed;
  }
}

// A bullet against cover or a crawling actor: the difficulty's factors
// soften the damage or make the shot miss, which changes nothing at all.
class CoverAndCrawl : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("set/difficulty/hard.dl",
          "{difficulty {any {cover_hitchance 0} {crawl_damage 0.5} {crawl_hitchance 1}}}\n");
    // The file must be written before the resources are mounted and the difficulties loaded, and
    // "hard" must be loaded before the manager can be set to it.
    IO::MountResources("", -1);
    Scene::Difficulty::LoadAll("");
    Scene::CreateManager("default", true);
    Scene::GetManager()->SetDifficulty(eTag("hard"));
    weapon_ = tRef<eStuffWeaponBullet>(new eStuffWeaponBullet(), kAdoptRef);
    weapon_->OnCreate();
    curve_.curve.Add(0.0f, 1.0f);
    weapon_->GetBulletParams().curve = &curve_;
    weapon_->GetBulletParams().healthDamage = 40.0f;
  }
  void TearDown() override {
    // The manager goes before the difficulties that it was set to use.
    Scene::SetManager(nullptr);
    Scene::Difficulty::Clear();
    Interaction::ClearActionIds();
    GameFolderTest::TearDown();
  }

  RulesTests::eHealthWorld world_;
  CoreTests::eRandomState random_;
  tRef<eStuffWeaponBullet> weapon_;
  Actor::Weapon::eDamageCurve curve_;
};

TEST_F(CoverAndCrawl, TheDifficultySoftensOrMissesTheShot) {
  IoTests::eTextReader reader(kSevenEffects);
  std::unique_ptr<Interaction::eAction> pierce = Interaction::FindAction("health_damage_pierce");
  pierce->Parse(*reader);
  struct eCase {
    const char* name;
    bool covered;
    bool crawling;
    float loss;
    Strings raised;
  };
  // The hit chances are 0 for cover and 1 for crawling, so the outcome does not hang on a random
  // draw. Crawling halves 40 to 20, which lowers the share enough to raise e1 in place of e2.
  const eCase cases[] = {
      {"in the open", false, false, 40, {"e2", "e0"}},
      {"covered: no hit chance", true, false, 0, {}},
      {"crawling: half the damage", false, true, 20, {"e1", "e0"}},
  };
  for (const eCase& c : cases) {
    eVitality vitality = Vitality(100, 100);
    vitality.covered = c.covered;
    vitality.movementType = c.crawling ? 1 : 0;
    RulesTests::eRulesActor& actor = world_.Actor(vitality);
    Actor::eBullet bullet(nullptr, nullptr);
    bullet.SetWeapon(weapon_.Get());
    bullet.SetDistance(200.0f);
    Interaction::eInfo info(&actor);
    info.SetBullet(&bullet, nullptr);
    pierce->Execute(info);
    EXPECT_FLOAT_EQ(100.0f - world_.Of(actor).health, c.loss) << c.name;
    EXPECT_EQ(world_.TakeRaised(), c.raised) << c.name;
    // A miss does not even tell the actor that it was damaged, unlike a hit that takes no health.
    EXPECT_EQ(world_.Of(actor).damagedCalls, c.covered ? 0 : 1) << c.name;
  }
}

}  // namespace
