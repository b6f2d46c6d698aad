/*
 * Checks how an entity generator reads its text, paces its spawns, picks entries by weight and
 * throws what it spawns. A fixture binds the engine's entity services to doubles that log spawns,
 * impulses and effects, so the tests compare those logs and no real entity exists. A test parses a
 * generator from text, starts it on the shared view, then calls Emit once per quant and looks at
 * what was logged. The random generator is reseeded before each fixture test, which keeps weighted
 * picks and draw counts repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "view/particle/entity_generator.h"
#include "view/particle/particle_view.h"
#include "view/services.h"
#include "view/tests/particle_test_support.h"

namespace {

using ParticleSystem::eEntityGenerator;
using ViewTests::eBoundService;
using ViewTests::PartOf;

// Doubles: entities are only addresses.
eEntity* ThrowerEntity(int i) {
  // Only the addresses matter: index 0 stands for the view's owner and index 1 for what a spawn
  // returns. The index must stay within 0 to 3.
  static int entities[4] = {};
  return reinterpret_cast<eEntity*>(&entities[i]);
}

struct eSpawnRecord {
  std::string name;
  Vec3 position;
};

struct eImpulseRecord {
  eEntity* entity;
  Vec3 point;
  Vec3 impulse;
};

// An entity generator on a view with an owner, spawning into doubles that
// record every call.
class EntityGenerator : public testing::Test {
 protected:
  void SetUp() override {
    // The bone is an address too; the getEntity double ignores it and answers with entity 0.
    view_->SetOwner(reinterpret_cast<eBone*>(&bone_));
    Core::g_CurrentRandom = &Core::g_GameRandom;
    // A fresh object drops whatever earlier tests left in the generator before the fixed seed goes
    // in.
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(99);
  }

  tRef<eEntityGenerator> Started(const std::string& text, int32_t quantMs) {
    // The quant length is set before the generator starts, so the same step holds for Start and
    // for every later Emit.
    Core::GetQuantControl().SetQuantStep(quantMs);
    tRef<eEntityGenerator> generator = PartOf<eEntityGenerator>(text);
    generator->Start(view_.Get());
    return generator;
  }
  // How many entities each of `quants` quants spawned.
  std::vector<size_t> Spawned(eEntityGenerator& generator, int quants) {
    std::vector<size_t> counts;
    for (int i = 0; i < quants; ++i) {
      // The log keeps growing across calls, so only the difference belongs to this quant.
      const size_t before = spawns_.size();
      generator.Emit();
      counts.push_back(spawns_.size() - before);
    }
    return counts;
  }

  // Declared first, so both guards are constructed before SetUp changes the random generator and
  // the quant step, and are destroyed after all other members.
  const CoreTests::eRandomState randomState_;
  const CoreTests::eQuantControlState quantState_;
  int bone_ = 0;
  tRef<eParticleView> view_{new eParticleView(), kAdoptRef};
  // What the spawn double returns; a test sets it to null to act out a spawn that yields no game
  // entity.
  eEntity* result_ = ThrowerEntity(1);
  std::vector<eSpawnRecord> spawns_;
  std::vector<eImpulseRecord> impulses_;
  std::vector<std::string> effects_;
  // The service doubles come after the logs and the result they capture, because members are
  // destroyed in reverse order and the lambdas must not outlive what they write to.
  eBoundService<decltype(View::BoneCalls().getEntity)> owner_{View::BoneCalls().getEntity,
                                                              [](const eBone*) { return ThrowerEntity(0); }};
  eBoundService<decltype(View::EntityCalls().spawnGameEntity)> spawn_{
      View::EntityCalls().spawnGameEntity, [this](const std::string& name, eEntity* source, const Vec3& position) {
        EXPECT_EQ(source, ThrowerEntity(0));
        // Logged before the result is returned, so a spawn that gives null still leaves a record.
        spawns_.push_back({name, position});
        return result_;
      }};
  eBoundService<decltype(View::EntityCalls().getMass)> mass_{View::EntityCalls().getMass,
                                                             [](const eEntity*) { return 4.0f; }};
  eBoundService<decltype(View::EntityCalls().applyImpulse)> impulse_{
      View::EntityCalls().applyImpulse, [this](eEntity* entity, const Vec3& point, const Vec3& impulse) {
        impulses_.push_back({entity, point, impulse});
      }};
  // This double and the next two write to one list, which lets a test check the order of calls
  // across different services.
  eBoundService<decltype(View::EntityCalls().attachViewToBone)> attach_{
      View::EntityCalls().attachViewToBone, [this](eEntity*, const std::string& description, const eTag& bone) {
        effects_.push_back("attach " + description + " " + bone.GetText());
      }};
  eBoundService<decltype(View::EntityCalls().processView)> process_{
      View::EntityCalls().processView, [this](eEntity*, int32_t action, const eTag& name, const eTag& bone) {
        effects_.push_back("process " + std::to_string(action) + " '" + name.GetText() + "' " + bone.GetText());
      }};
  eBoundService<decltype(View::InteractionCalls().addEffect)> delete_{
      View::InteractionCalls().addEffect, [this](eEntity*, const eTag& event, float seconds) {
        // std::to_string prints six decimals, so 1.5 seconds reads as 1.500000 in the expected
        // text.
        effects_.push_back(event.GetText() + " after " + std::to_string(seconds));
      }};
};

TEST(EntityGeneratorReading, KeepsItsEntriesInNameOrderWithTheirWeightsAndEffects) {
  // Case and slash direction are folded, so the first and third blocks name one entry. The third
  // gives no Frequency and the entry keeps its 3; beam, with none at all, gets 1.
  tRef<eEntityGenerator> generator = PartOf<eEntityGenerator>(
      "{TotalParticles 6} {Entity \"Debris\\\\Brick\" {Frequency 3}} {Entity \"debris/beam\" {Fx \"FX/Burning\"}} "
      "{Entity \"debris/brick\" {Fx \"\"}} {EmissionArea {Radius 10}}");
  EXPECT_EQ(generator->GetTotalParticles().center, 6.0f);
  EXPECT_EQ(generator->GetRadius().center, 10.0f);
  const auto& entries = generator->GetEntries();
  ASSERT_EQ(entries.size(), 2u);
  auto it = entries.begin();
  EXPECT_EQ(it->first, "debris/beam");
  EXPECT_EQ(it->second.effect.GetText(), "fx/burning");
  EXPECT_EQ(it->second.frequency, 1);
  ++it;
  EXPECT_EQ(it->first, "debris/brick");
  EXPECT_TRUE(it->second.effect.IsEmpty());
  EXPECT_EQ(it->second.frequency, 3);
  // Each block adds its entry's weight as it stands then: 3 + 1 + 3.
  EXPECT_EQ(generator->GetTotalFrequency(), 7);

  // The copy carries the stored total: summing its two entries afresh would give 3 + 1 = 4, not 7.
  tRef<eEntityGenerator> copy(new eEntityGenerator(), kAdoptRef);
  copy->CopyFrom(*generator, 0);
  EXPECT_EQ(copy->GetEntries().size(), 2u);
  EXPECT_EQ(copy->GetTotalFrequency(), 7);
  EXPECT_EQ(copy->GetRadius().center, 10.0f);

  EXPECT_EQ(CoreTests::FatalMessage([] { PartOf<eEntityGenerator>("{Entity \"a\" {Speed 1}}"); }), "unexpected token");
}

TEST_F(EntityGenerator, SpawnsAtItsRateUntilTheTotalIsReached) {
  struct Case {
    const char* what;
    const char* text;
    int32_t quantMs;
    std::vector<size_t> spawned;
  };
  // In the 100 ms case the first wait has 100 - 20 = 80 ms left, four quants, so the second spawn
  // comes at index 4; the next wait takes the full five and ends at index 9.
  const Case cases[] = {
      {"no total", "{Entity \"a\"}", 20, {0, 0}},
      {"no rate: one per quant", "{TotalParticles 3} {Entity \"a\"}", 20, {1, 1, 1, 0}},
      // Speed 0.2: 0.01 per ms, one every 100 ms, the first at once (its
      // quant already counted down).
      {"one per 100 ms",
       "{TotalParticles 9} {EmissionArea {Speed 0.2}} {Entity \"a\"}",
       20,
       {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
      // Speed 100: 5 per ms, at least 1 ms apart: 20 would come, 7 do.
      {"fast", "{TotalParticles 7} {EmissionArea {Speed 100}} {Entity \"a\"}", 20, {7, 0}},
      {"rate 0", "{TotalParticles 7} {EmissionArea {Speed 0}} {Entity \"a\"}", 20, {0, 0}},
  };
  // The length of the expected list sets how many quants run, so a trailing 0 shows that nothing
  // more comes once the total is reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spawns_.clear();
    tRef<eEntityGenerator> generator = Started(c.text, c.quantMs);
    EXPECT_EQ(Spawned(*generator, static_cast<int>(c.spawned.size())), c.spawned);
  }
  // Emit's result is checked here: true in the quant that spawns all seven, false once the total
  // is used up, and false from the start at rate 0.
  tRef<eEntityGenerator> fast = Started("{TotalParticles 7} {EmissionArea {Speed 100}} {Entity \"a\"}", 20);
  EXPECT_TRUE(fast->Emit());
  EXPECT_EQ(fast->GetLive(), 7);
  EXPECT_FALSE(fast->Emit());
  EXPECT_FALSE(Started("{TotalParticles 7} {EmissionArea {Speed 0}} {Entity \"a\"}", 20)->Emit());
}

TEST_F(EntityGenerator, PicksEntriesByWeightInNameOrder) {
  tRef<eEntityGenerator> generator =
      Started("{TotalParticles 4000} {Entity \"b\" {Frequency 1}} {Entity \"a\" {Frequency 3}}", 20);
  // Without a Speed one entity comes per quant, so 4000 quants use up the total exactly. Entry a
  // holds 3 of the 4 weight units, hence 0.75.
  Spawned(*generator, 4000);
  ASSERT_EQ(spawns_.size(), 4000u);
  int a = 0;
  for (const eSpawnRecord& spawn : spawns_) a += spawn.name == "a";
  EXPECT_NEAR(a / 4000.0, 0.75, 0.03);
}

TEST_F(EntityGenerator, ANonGameEntityOrNoEntryIsFatal) {
  result_ = nullptr;
  tRef<eEntityGenerator> generator = Started("{TotalParticles 3} {Entity \"a\"}", 20);
  EXPECT_EQ(CoreTests::FatalMessage([&] { generator->Emit(); }), "Entity in EntityGenerator must be eGameEntity");
  result_ = ThrowerEntity(1);
  // The failed spawn above was logged, so the list is emptied for the check below that a zero
  // total weight is fatal before any spawn is requested.
  spawns_.clear();
  tRef<eEntityGenerator> weightless = Started("{TotalParticles 3} {Entity \"a\" {Frequency 0}}", 20);
  EXPECT_EQ(CoreTests::FatalMessage([&] { weightless->Emit(); }), "Entity in EntityGenerator must be eGameEntity");
  EXPECT_TRUE(spawns_.empty());
}

TEST_F(EntityGenerator, ThrowsEachEntityAlongTheConeAndEndsThoseWithAnEffect) {
  // Straight up from the origin: Alpha1 0 throws along +Z, at 2 units per
  // 20 ms (0.1 per ms) times the mass 4, per 0.05.
  tRef<eEntityGenerator> generator = Started(
      "{TotalParticles 2} {AxisZ} {EmissionArea {Radius 5}} {ParticleInit {Speed 2} {Lifetime 1.5}} "
      "{Entity \"plain\" {Frequency 0}} {Entity \"burning\" {Fx \"fx/fire\"}}",
      20);
  // Weight 0 keeps "plain" from being picked, so the one spawn must be "burning".
  Spawned(*generator, 1);
  ASSERT_EQ(impulses_.size(), 1u);
  EXPECT_EQ(impulses_[0].entity, ThrowerEntity(1));
  EXPECT_NEAR(std::hypot(impulses_[0].point.x, impulses_[0].point.y), 5.0f, 1e-4f);
  EXPECT_NEAR(impulses_[0].point.z, 0.0f, 1e-4f);
  // 0.1 * 4 / 0.05 gives an impulse of 8.
  EXPECT_NEAR(impulses_[0].impulse.z, 0.1f * 4.0f / 0.05f, 1e-4f);
  EXPECT_NEAR(std::hypot(impulses_[0].impulse.x, impulses_[0].impulse.y), 0.0f, 1e-4f);
  EXPECT_EQ(spawns_[0].name, "burning");
  EXPECT_EQ(effects_, (std::vector<std::string>{"attach fx/fire fx", "process 0 '' fx", "delete after 1.500000"}));

  // Without an effect: thrown only.
  effects_.clear();
  tRef<eEntityGenerator> plain = Started("{TotalParticles 1} {Entity \"plain\"} {ParticleInit {Lifetime 3}}", 20);
  Spawned(*plain, 1);
  EXPECT_TRUE(effects_.empty());
  // The impulse log was not cleared, so 2 is the earlier throw plus this one.
  EXPECT_EQ(impulses_.size(), 2u);
}

TEST_F(EntityGenerator, AnActorOwnerBecomesTheOriginator) {
  std::vector<std::pair<eEntity*, eEntity*>> originators;
  const eBoundService<decltype(View::SceneCalls().setOriginator)> originator(
      View::SceneCalls().setOriginator,
      [&originators](eEntity* spawned, eEntity* owner) { originators.emplace_back(spawned, owner); });
  // A total of 2 leaves one spawn for before asActor is bound and one for after.
  tRef<eEntityGenerator> generator = Started("{TotalParticles 2} {Entity \"a\"}", 20);
  Spawned(*generator, 1);
  EXPECT_TRUE(originators.empty());  // the owner is no actor
  static int actor = 0;
  const eBoundService<decltype(View::EntityCalls().asActor)> asActor(
      View::EntityCalls().asActor, [](eEntity*) { return reinterpret_cast<eActor*>(&actor); });
  Spawned(*generator, 1);
  ASSERT_EQ(originators.size(), 1u);
  EXPECT_EQ(originators[0].first, ThrowerEntity(1));
  EXPECT_EQ(originators[0].second, ThrowerEntity(0));
}

TEST_F(EntityGenerator, DrawsInAFixedOrder) {
  // Psi and Theta, the entry, radius, phi, lifetime (with an effect),
  // alpha1, alpha0, speed: every parameter with a spread.
  tRef<eEntityGenerator> generator = Started(
      "{TotalParticles 1} {EmissionArea {Psi 0 10} {Theta 0 10} {Radius 5 1} {Alpha0 10 5} {Alpha1 20 5}} "
      "{ParticleInit {Speed 2 1} {Lifetime 2 1}} {Entity \"a\" {Fx \"b\"}}",
      20);
  // The count is read after Start, so only the draws made by the single Emit are measured. Picking
  // the entry costs a draw even though there is just one to pick.
  const uint32_t before = Core::g_GameRandom.GetCount();
  Spawned(*generator, 1);
  EXPECT_EQ(Core::g_GameRandom.GetCount() - before, 9u);
}

}  // namespace
