/*
 * Checks how a particle generator is read from text and how it emits. The reading tests compare
 * the converted settings, or the message of the fatal error that a bad text raises. The emission
 * tests make the fixture's manager current, start the generator on a view whose bone reports a
 * matrix the test can change, and call Emit by hand once per quant. The manager itself is not
 * updated, so emitted particles stay in its list, where the tests count and inspect them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random.h"
#include "render/video_settings.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_view.h"
#include "view/services.h"
#include "view/tests/particle_test_support.h"
#include "view/view.h"

namespace {

using ParticleSystem::eGenerator;
using ParticleSystem::eParticle;
using ViewTests::eBoundService;
using ViewTests::PartOf;

// Doubles: the generator keeps bones, entities and actors only as addresses.
eBone* ParticleBone() {
  static int bone = 0;
  return reinterpret_cast<eBone*>(&bone);
}
eEntity* ParticleOwner() {
  static int entity = 0;
  return reinterpret_cast<eEntity*>(&entity);
}

// A generator read from text, started on a view hung on a bone at `world`,
// emitting into a manager of its own with quants of `quantMs`.
class ParticleGeneratorRun : public testing::Test {
 protected:
  void SetUp() override {
    eParticleManager::SetCurrent(&manager_);
    view_->SetOwner(ParticleBone());
  }
  // Clears the global pointer while the manager still exists: the fixture's members are destroyed
  // after TearDown, and a pointer left behind would dangle.
  void TearDown() override { eParticleManager::SetCurrent(nullptr); }

  tRef<eGenerator> Started(const std::string& text, int32_t quantMs) {
    Core::GetQuantControl().SetQuantStep(quantMs);
    tRef<eGenerator> generator = PartOf<eGenerator>(text);
    generator->Start(view_.Get());
    return generator;
  }
  // How many particles each of `quants` quants emitted.
  std::vector<size_t> Emitted(eGenerator& generator, int quants) {
    std::vector<size_t> counts;
    for (int i = 0; i < quants; ++i) {
      // Comparing list lengths counts emissions only as long as nothing leaves the list in
      // between; a shrinking list would wrap the unsigned difference.
      const size_t before = Particles().size();
      generator.Emit();
      counts.push_back(Particles().size() - before);
    }
    return counts;
  }

  // Copies of the live particles, oldest first.
  std::vector<eParticle> Particles() const {
    std::vector<eParticle> particles;
    // The list runs from the newest through next, so inserting at the front turns it oldest first.
    // The particles are copied, so a caller can keep one after the list changes.
    for (const eParticle* particle = manager_.GetNewest(); particle; particle = particle->next) {
      particles.insert(particles.begin(), *particle);
    }
    return particles;
  }

  const CoreTests::eRandomState randomState_;
  const CoreTests::eQuantControlState quantState_;
  Mat34 world_ = Mat34::Identity;
  eBoundService<decltype(View::BoneCalls().getWorldMatrix)> worldBinding_{View::BoneCalls().getWorldMatrix,
                                                                          [this](eBone*) { return world_; }};
  eParticleManager manager_;
  tRef<eParticleView> view_{new eParticleView(), kAdoptRef};
};

std::string GeneratorError(const std::string& text) {
  return CoreTests::FatalMessage([&text] { PartOf<eGenerator>(text); });
}

TEST(ParticleGeneratorReading, ConvertsUnitsAndDefaultsToWhite) {
  tRef<eGenerator> generator = PartOf<eGenerator>(
      "{TotalParticles 100 20} {TimeToLive 0.5} {EmissionArea {Radius 5} {Alpha0 90} {Alpha1 180 90} {Speed 0.4} "
      "{Psi 30} {DistributionLaw Sphere}} {ParticleInit {Speed 2 1} {Lifetime 2 0.5}} {AutoTurn} {AxisZ}");
  EXPECT_EQ(generator->GetTotalParticles(), eRandomParameter(100.0f, 20.0f));
  EXPECT_EQ(generator->GetTimeToLive(), eRandomParameter(0.5f, 0.0f));
  EXPECT_EQ(generator->GetRadius(), eRandomParameter(5.0f, 0.0f));
  // Angles come in degrees and are kept in radians, centre and spread alike: 90 becomes pi / 2 =
  // 1.5707963.
  EXPECT_FLOAT_EQ(generator->GetAlpha0().center, 1.5707963f);
  EXPECT_FLOAT_EQ(generator->GetAlpha1().spread, 1.5707963f);
  // Both speeds are divided by 20: the emission rate 0.4 becomes 0.02, and the particle speed 2
  // with spread 1 becomes 0.1 with 0.05. Lifetimes stay as written at this stage.
  EXPECT_FLOAT_EQ(generator->GetEmissionRate().center, 0.02f);
  EXPECT_FLOAT_EQ(generator->GetParticleSpeed().center, 0.1f);
  EXPECT_FLOAT_EQ(generator->GetParticleSpeed().spread, 0.05f);
  EXPECT_EQ(generator->GetParticleLifetime(), eRandomParameter(2.0f, 0.5f));
  EXPECT_EQ(generator->GetDistributionLaw(), eGenerator::LawSphere);
  EXPECT_EQ(generator->GetGeneratorFlags(), eGenerator::FlagAngles | eGenerator::FlagAutoTurn | eGenerator::FlagAxisZ);
  EXPECT_EQ(generator->GetColors(), std::vector<uint32_t>{0xFFFFFFFFu});

  tRef<eGenerator> coloured = PartOf<eGenerator>("{Color 0xFFFF8000} {Color 255}");
  EXPECT_EQ(coloured->GetColors(), (std::vector<uint32_t>{0xFFFF8000u, 255u}));
  tRef<eGenerator> copy(new eGenerator(), kAdoptRef);
  copy->CopyFrom(*generator, 0);
  EXPECT_EQ(copy->GetAlpha1(), generator->GetAlpha1());
  EXPECT_EQ(copy->GetGeneratorFlags(), generator->GetGeneratorFlags());
  EXPECT_EQ(copy->GetColors(), generator->GetColors());
}

TEST(ParticleGeneratorReading, RefusesWordsOutOfPlaceAndLifetimesThatCouldGoNegative) {
  // A spread above the centre is refused: 1 with spread 2 could give 1 - 2 = -1, while the 2 with
  // spread 0.5 read above goes no lower than 1.5.
  EXPECT_EQ(GeneratorError("{ParticleInit {Lifetime 1 2}}"), "Incorrect particle init lifetime");
  EXPECT_EQ(GeneratorError("{ParticleInit {Radius 1}}"), "unexpected token");
  EXPECT_EQ(GeneratorError("{EmissionArea {Lifetime 1}}"), "unexpected token");
  EXPECT_EQ(GeneratorError("{EmissionArea {DistributionLaw cube}}"), "unexpected token");
  EXPECT_EQ(GeneratorError("{Radius 3}"), "unexpected token");
  EXPECT_EQ(GeneratorError("{Sparkle}"), "unexpected token");
}

TEST_F(ParticleGeneratorRun, KeepsTheTotalAliveOnAverageWithoutARate) {
  tRef<eGenerator> generator = Started("{TotalParticles 100} {ParticleInit {Lifetime 2}}", 50);
  // 100 particles over 2000 ms: 2.5 per 50 ms quant, the fraction carried.
  EXPECT_EQ(Emitted(*generator, 4), (std::vector<size_t>{2, 3, 2, 3}));
  EXPECT_EQ(generator->GetLive(), 10);
  // Never more than the total while none dies.
  Emitted(*generator, 60);
  EXPECT_EQ(generator->GetLive(), 100);
  // The deaths are reported by hand, because the manager is not updated. They leave 95 live, and
  // the next quant fills all five places although the rate alone would give two or three.
  for (int i = 0; i < 5; ++i) generator->OnParticleFreed();
  EXPECT_EQ(Emitted(*generator, 1), std::vector<size_t>{5});
}

TEST_F(ParticleGeneratorRun, EmitsWholeBlocksTheFirstAtOnce) {
  // A rate of 0.4 / 20 = 0.02 per ms gives 2 particles per quant, so a block of 10 takes five
  // quants to fill. The given rate wins over the average of 1000 in 9000 ms, which would be about
  // 11 a quant.
  tRef<eGenerator> generator = Started(
      "{TotalParticles 1000} {ParticlesInBlock 10} {EmissionArea {Speed 0.4}} {ParticleInit {Lifetime 9}}", 100);
  EXPECT_EQ(Emitted(*generator, 11), (std::vector<size_t>{10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 10}));
}

TEST_F(ParticleGeneratorRun, RunsForItsTimeToLiveOrForEver) {
  tRef<eGenerator> limited = Started("{TimeToLive 0.5}", 100);
  std::vector<bool> running;
  // Emit returns whether the generator goes on: five quants of 100 ms use up the 0.5 s, so the
  // fifth call already says false.
  for (int i = 0; i < 5; ++i) running.push_back(limited->Emit());
  EXPECT_EQ(running, (std::vector<bool>{true, true, true, true, false}));

  tRef<eGenerator> endless = Started("{TotalParticles 5}", 100);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(endless->Emit());
}

TEST_F(ParticleGeneratorRun, NeverDividesByALifetimeOfNoLength) {
  // No Lifetime is given, so the average rate, total over lifetime, would have a zero divisor; the
  // generator then emits nothing.
  tRef<eGenerator> generator = Started("{TotalParticles 100}", 50);
  EXPECT_EQ(Emitted(*generator, 3), (std::vector<size_t>{0, 0, 0}));
}

TEST_F(ParticleGeneratorRun, DrawsAFixedSequenceFromTheCurrentGenerator) {
  // The bone stands at (100, 200, 0) with its X axis along world Y: the
  // emission axis.
  world_.R0 = Vec3::UnitY;
  world_.R1 = Vec3::NegUnitX;
  world_.T = Vec3(100.0f, 200.0f, 0.0f);
  Core::g_CurrentRandom = &Core::g_GameRandom;
  Core::g_GameRandom = eRandom();
  Core::g_GameRandom.SetSeed(12345);
  tRef<eGenerator> generator = Started(
      "{TotalParticles 2} {EmissionArea {Radius 4 2} {Alpha0 10} {Alpha1 40 5} {Speed 5}} "
      "{ParticleInit {Speed 2 1} {Lifetime 1 0.5}} {AutoTurn}",
      20);
  // The offset moves the disk's centre to (100, 200, 5); the first expected position lies about
  // 5.96 from it. The rate would allow 5 / 20 * 20 = 5 particles, but the total stops it at 2.
  generator->SetOffset(0.0f, 0.0f, 5.0f);
  generator->Emit();
  ASSERT_EQ(Particles().size(), 2u);
  // Per particle: phi, radius, alpha1, speed, path, lifetime, visibility.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 14u);
  for (const eParticle& particle : Particles()) {
    // Turned to the emission heading, and leaving along +Y within Alpha1.
    EXPECT_FLOAT_EQ(particle.angle, 1.5707964f);
    EXPECT_GT(particle.velocity.y, 0.0f);
  }
  struct Golden {
    Vec3 position;
    Vec3 velocity;
    int32_t lifetime;
  };
  const Golden golden[] = {
      {{98.876686f, 200.023148f, -0.855170f}, {-0.012945f, 0.096177f, -0.067475f}, 1055},
      {{95.158180f, 200.925156f, 4.835224f}, {-0.075272f, 0.117364f, -0.002562f}, 907},
  };
  for (size_t i = 0; i < 2; ++i) {
    const eParticle particle = Particles()[i];
    SCOPED_TRACE(i);
    // Positions get a looser tolerance than velocities because floats near 200 are about 1.5e-5
    // apart, which is more than the 1e-6 used for speeds around 0.1.
    EXPECT_NEAR(particle.position.x, golden[i].position.x, 1e-4f);
    EXPECT_NEAR(particle.position.y, golden[i].position.y, 1e-4f);
    EXPECT_NEAR(particle.position.z, golden[i].position.z, 1e-4f);
    EXPECT_NEAR(particle.velocity.x, golden[i].velocity.x, 1e-6f);
    EXPECT_NEAR(particle.velocity.y, golden[i].velocity.y, 1e-6f);
    EXPECT_NEAR(particle.velocity.z, golden[i].velocity.z, 1e-6f);
    EXPECT_EQ(particle.lifetime, golden[i].lifetime);
  }
}

TEST_F(ParticleGeneratorRun, ADiskOfNoRadiusEmitsAtAlpha1AroundTheAxis) {
  tRef<eGenerator> generator = Started(
      "{TotalParticles 20} {AxisZ} {EmissionArea {Radius 0} {Alpha0 0} {Alpha1 60}} {ParticleInit {Lifetime 1}}", 100);
  // Twenty particles over 1000 ms make two in this quant. Alpha0 of 0 would send them straight up
  // with z = 1, so cos 60 = 0.5 shows that Alpha1 decides.
  generator->Emit();
  ASSERT_FALSE(Particles().empty());
  for (const eParticle& particle : Particles()) {
    // The default speed, 1 per ms, at 60 degrees from world Z.
    EXPECT_NEAR(particle.velocity.z, 0.5f, 1e-6f);
    EXPECT_NEAR(particle.velocity.Length(), 1.0f, 1e-6f);
  }
}

TEST_F(ParticleGeneratorRun, ASphereZoneKeepsItsPolarAngles) {
  tRef<eGenerator> generator = Started(
      "{TotalParticles 200} {AxisZ} {EmissionArea {Radius 3} {Alpha0 60} {Alpha1 90} {DistributionLaw sphere}} "
      "{ParticleInit {Lifetime 1}}",
      100);
  generator->Emit();
  ASSERT_FALSE(Particles().empty());
  for (const eParticle& particle : Particles()) {
    // The path spread moves the particle along its own outward velocity.
    EXPECT_GE(particle.velocity.z, -1e-6f);
    EXPECT_LE(particle.velocity.z, 0.5f + 1e-6f);
    EXPECT_GE(particle.position.Length(), 3.0f - 1e-4f);
  }
}

TEST_F(ParticleGeneratorRun, TakesTheOwnersSpeedFogAndActor) {
  eActor* actor = reinterpret_cast<eActor*>(ParticleOwner());
  // Captured by reference, so each case below changes what the bound getFlags returns.
  uint32_t ownerFlags = 0;
  const eBoundService<decltype(View::BoneCalls().getEntity)> entity(View::BoneCalls().getEntity,
                                                                    [](const eBone*) { return ParticleOwner(); });
  const eBoundService<decltype(View::EntityCalls().getVelocity)> velocity(
      View::EntityCalls().getVelocity, [](const eEntity*) { return Vec3(0.5f, 0.0f, 0.0f); });
  const eBoundService<decltype(View::EntityCalls().getFlags)> flags(View::EntityCalls().getFlags,
                                                                    [&](const eEntity*) { return ownerFlags; });
  const eBoundService<decltype(View::EntityCalls().asActor)> asActor(View::EntityCalls().asActor,
                                                                     [&](eEntity*) { return actor; });
  const eBoundService<decltype(View::SceneCalls().isFogOfWarOn)> fog(View::SceneCalls().isFogOfWarOn,
                                                                     [] { return true; });
  struct Case {
    uint32_t flags;
    bool fogable;
  };
  // Either 0x40000 or 0x80000 makes the particle fogable, and 0x100000 overrides 0x80000: 0x180000
  // holds both and gives false.
  const Case cases[] = {
      {0, false}, {0x40000, true}, {0x80000, true}, {0x100000, false}, {0x180000, false}, {0xC0000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ownerFlags = c.flags;
    // With a particle speed of 0 the whole velocity is the owner's. The rate would give 20 in this
    // quant, but the total of 1 leaves exactly one to look at.
    tRef<eGenerator> generator = Started("{TotalParticles 1} {EmissionArea {Speed 20}} {ParticleInit {Speed 0}}", 20);
    ASSERT_EQ(Emitted(*generator, 1), std::vector<size_t>{1});
    const eParticle particle = Particles().back();
    EXPECT_EQ(particle.Has(eParticle::FlagFogable), c.fogable);
    EXPECT_FLOAT_EQ(particle.velocity.x, 0.5f);
  }
}

TEST_F(ParticleGeneratorRun, ThinsLargeSystemsByTheEffectQuality) {
  // The factor is a global setting put back by hand at the end, so the checks in between must not
  // leave the test early: EXPECT carries on after a failure, ASSERT would return.
  const float savedFactor = Render::VideoSettings().fxFactor;
  Render::VideoSettings().fxFactor = 0.2f;
  struct Case {
    const char* text;
    bool allVisible;
  };
  // The rate 40 / 20 = 2 per ms offers 200 particles in 100 ms: the first system makes its full
  // 200, the second stops at 4 and is too small to be thinned.
  const Case cases[] = {
      {"{TotalParticles 200} {EmissionArea {Speed 40}} {ParticleInit {Lifetime 1}}", false},
      {"{TotalParticles 4} {EmissionArea {Speed 40}} {ParticleInit {Lifetime 1}}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = Particles().size();
    tRef<eGenerator> generator = Started(c.text, 100);
    generator->Emit();
    size_t visible = 0;
    for (size_t i = before; i < Particles().size(); ++i) {
      visible += Particles()[i].Has(eParticle::FlagVisible) ? 1 : 0;
    }
    // Thinned particles are still made and counted here; they just lack the visible flag.
    const size_t made = Particles().size() - before;
    if (c.allVisible) {
      EXPECT_EQ(visible, made);
    } else {
      EXPECT_GT(visible, 0u);
      EXPECT_LT(visible, made / 2);
    }
  }
  Render::VideoSettings().fxFactor = savedFactor;
}

}  // namespace
