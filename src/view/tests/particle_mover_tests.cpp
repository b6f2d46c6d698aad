/*
 * Checks what one step of a mover, read from a block of text, does to a particle's velocity,
 * position, flags and stage. Step is called directly, so no view or manager takes part. The scene
 * that the mover asks about comes from services bound to lambdas, which the fixture holds for the
 * length of a test. Distances are velocity times the quant step in milliseconds, so that step has
 * to be set before the mover runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "view/particle/particle.h"
#include "view/particle/particle_mover.h"
#include "view/services.h"
#include "view/tests/particle_test_support.h"

namespace {

using ParticleSystem::eMover;
using ParticleSystem::eParticle;
using ViewTests::eBoundService;
using ViewTests::PartOf;

std::string MoverError(const std::string& text) {
  return CoreTests::FatalMessage([&text] { PartOf<eMover>(text); });
}

// A particle at `position` moving at `velocity`, tested against the ground
// before when `tested`.
eParticle MovingParticle(const Vec3& position, const Vec3& velocity, bool tested = true) {
  eParticle particle;
  particle.position = position;
  particle.velocity = velocity;
  // Without FlagTested the mover takes a ground hit as the particle's first test and only lifts
  // it; with the flag the same hit counts as a collision.
  particle.flags = tested ? eParticle::FlagTested : 0;
  return particle;
}

// A scene with flat ground at height 0 (water of level 5 where x < 0),
// no wind, and quants of `quantMs`.
class ParticleMoverScene : public testing::Test {
 protected:
  void SetUp() override { Core::GetQuantControl().SetQuantStep(20); }

  const CoreTests::eQuantControlState quantState_;
  // These bindings are emptied, not restored, when they go. A test that binds one of these
  // services again would leave it unbound for the rest of its body once the inner binding ends.
  eBoundService<decltype(View::SceneCalls().hasScene)> scene_{View::SceneCalls().hasScene, [] { return true; }};
  eBoundService<decltype(View::SceneCalls().getGroundHeight)> ground_{
      View::SceneCalls().getGroundHeight, [](float x, float) { return x < 0 ? -10.0f : 0.0f; }};
  eBoundService<decltype(View::SceneCalls().getTerrainKind)> kind_{
      View::SceneCalls().getTerrainKind, [this](float x, float) { return x < 0 ? waterKind_ : 1; }};
  eBoundService<decltype(View::SceneCalls().getWaterLevel)> water_{View::SceneCalls().getWaterLevel,
                                                                   [] { return 5.0f; }};
  int32_t waterKind_ = 3;
};

TEST(ParticleMoverReading, DefaultsAndUnits) {
  tRef<eMover> plain = PartOf<eMover>("");
  EXPECT_EQ(plain->GetCollisionFlags(), 0);
  EXPECT_FLOAT_EQ(plain->GetRestitution(), 1.0f);
  EXPECT_FLOAT_EQ(plain->GetGravity(), 0.0f);
  EXPECT_TRUE(plain->IsWindDriven());

  tRef<eMover> mover = PartOf<eMover>(
      "{Gravity {Value 4} {Value 10}} {Collisions {Objects} {Restitution 0.5} {Reflection} {Once}} {NoDependOnWind} "
      "{Value 3} {Vector 1 2 3}");
  // The later of the two values counts, and a positive gravity is stored as a downward change of
  // speed per millisecond: 10 becomes -0.025. The bare Value and Vector blocks are accepted and
  // change none of these results.
  EXPECT_FLOAT_EQ(mover->GetGravity(), -0.025f);
  EXPECT_EQ(mover->GetCollisionFlags(),
            eMover::CollideGround | eMover::CollideObjects | eMover::CollideReflect | eMover::CollideOnce);
  EXPECT_FLOAT_EQ(mover->GetRestitution(), 0.5f);
  EXPECT_FALSE(mover->IsWindDriven());

  // Damping outside (0, 1) is held just inside it.
  EXPECT_FLOAT_EQ(PartOf<eMover>("{Damping 0}")->GetDampingTime(),
                  PartOf<eMover>("{Damping 0.00001}")->GetDampingTime());
  EXPECT_FLOAT_EQ(PartOf<eMover>("{Damping 1}")->GetDampingTime(),
                  PartOf<eMover>("{Damping 0.99999}")->GetDampingTime());

  // Vector and Damping pass at the top level above but not inside these blocks, so a word is
  // judged by the block it stands in.
  EXPECT_EQ(MoverError("{Gravity {Vector 1}}"), "unexpected token");
  EXPECT_EQ(MoverError("{Collisions {Damping 0.5}}"), "unexpected token");
  EXPECT_EQ(MoverError("{Sparkle}"), "unexpected token");
}

TEST(ParticleMoverMotion, DampsPullsAndDriftsWithTheWind) {
  const CoreTests::eQuantControlState quantState;
  // "Damping 0.5" halves the speed every 20 ms, whatever the quant step.
  for (int32_t quantMs : {20, 10, 5}) {
    SCOPED_TRACE(quantMs);
    Core::GetQuantControl().SetQuantStep(quantMs);
    tRef<eMover> mover = PartOf<eMover>("{Damping 0.5} {NoDependOnWind}");
    eParticle particle = MovingParticle(Vec3::Zero, Vec3(1.0f, 0.0f, 0.0f));
    // Takes one, two or four steps to cover 20 ms. At 5 ms each step has to scale the speed by the
    // fourth root of 0.5, about 0.841.
    for (int32_t elapsed = 0; elapsed < 20; elapsed += quantMs) mover->Step(particle);
    EXPECT_NEAR(particle.velocity.x, 0.5f, 1e-5f);
  }

  Core::GetQuantControl().SetQuantStep(20);
  const eBoundService<decltype(View::SceneCalls().getWind)> wind(View::SceneCalls().getWind,
                                                                 [] { return Vec3(0.1f, 0.0f, 0.0f); });
  // Gravity 10 takes 0.025 x dt from v.z after the particle moved.
  tRef<eMover> falling = PartOf<eMover>("{Gravity {Value 10}}");
  eParticle particle = MovingParticle(Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 0.5f, 0.0f));
  falling->Step(particle);
  // The pull of 0.025 x 20 = 0.5 comes after the move, so z is still 10 here. The second step is
  // the first to fall: 10 - 0.5 x 20 = 0.
  EXPECT_FLOAT_EQ(particle.velocity.z, -0.5f);
  EXPECT_FLOAT_EQ(particle.position.z, 10.0f);
  EXPECT_FLOAT_EQ(particle.position.y, 10.0f);
  EXPECT_FLOAT_EQ(particle.position.x, 2.0f);  // the wind's drift
  falling->Step(particle);
  EXPECT_FLOAT_EQ(particle.velocity.z, -1.0f);
  EXPECT_NEAR(particle.position.z, 0.0f, 1e-5f);

  // Without a scene nothing is in the way.
  tRef<eMover> colliding = PartOf<eMover>("{Collisions {Terrain} {Once}} {NoDependOnWind}");
  eParticle below = MovingParticle(Vec3(0.0f, 0.0f, -5.0f), Vec3(0.0f, 0.0f, -0.1f), false);
  colliding->Step(below);
  EXPECT_FLOAT_EQ(below.position.z, -7.0f);
  EXPECT_FALSE(below.Has(eParticle::FlagStopped | eParticle::FlagTested));
}

TEST_F(ParticleMoverScene, BouncesWithItsRestitutionAndComesToRest) {
  tRef<eMover> mover = PartOf<eMover>("{Collisions {Terrain} {Restitution 0.5}} {NoDependOnWind}");
  eParticle particle = MovingParticle(Vec3(1.0f, 1.0f, -1.0f), Vec3(0.0f, 0.0f, -0.2f));
  particle.flags |= eParticle::FlagUpdated;
  mover->Step(particle);
  // The hit turns -0.2 into 0.2 x 0.5 = 0.1, and the move already uses the new velocity: 0 + 0.1 x
  // 20 = 2.
  EXPECT_FLOAT_EQ(particle.velocity.z, 0.1f);
  EXPECT_FLOAT_EQ(particle.position.z, 2.0f);  // lifted onto the ground, then moved
  EXPECT_EQ(particle.GetStage(), eParticle::StageCollided);
  EXPECT_TRUE(particle.Has(eParticle::FlagStageChanged | eParticle::FlagUpdated));
  EXPECT_FALSE(particle.Has(eParticle::FlagStopped));

  eParticle slow = MovingParticle(Vec3(1.0f, 1.0f, -1.0f), Vec3(0.0f, 0.0f, -0.05f));
  // A fall at 0.05 ends at rest where 0.2 still bounced, so the cutoff lies between them. The
  // velocity must then be exactly zero.
  mover->Step(slow);
  EXPECT_TRUE(slow.Has(eParticle::FlagStopped));
  EXPECT_EQ(slow.velocity.LengthSquared(), 0.0f);
  EXPECT_FLOAT_EQ(slow.position.z, 0.0f);
}

TEST_F(ParticleMoverScene, OnlyLiftsAtTheFirstTestAndStopsOnceWhenAsked) {
  struct Case {
    const char* text;
    bool tested;
    bool stopped;
    uint32_t stage;
  };
  // A first test lifts a buried particle without calling it a collision, so the stage stays
  // initial. Once stops the particle either way, but the stage moves on only if it had been tested
  // before.
  const Case cases[] = {
      {"{Collisions {Terrain}} {NoDependOnWind}", false, false, eParticle::StageInitial},
      {"{Collisions {Terrain} {Once}} {NoDependOnWind}", false, true, eParticle::StageInitial},
      {"{Collisions {Terrain} {Once}} {NoDependOnWind}", true, true, eParticle::StageCollided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    eParticle particle = MovingParticle(Vec3(1.0f, 1.0f, -3.0f), Vec3(0.0f, 0.0f, -0.5f), c.tested);
    PartOf<eMover>(c.text)->Step(particle);
    EXPECT_TRUE(particle.Has(eParticle::FlagTested));
    EXPECT_EQ(particle.Has(eParticle::FlagStopped), c.stopped);
    EXPECT_EQ(particle.GetStage(), c.stage);
    // Adding 0.5 x 20 = 10 undoes the fall of a particle that kept its velocity: lifted from -3 to
    // 0 it ends at -10, and the sum is 0. Without the lift it would be -3.
    EXPECT_GE(particle.position.z + 0.5f * 20.0f, 0.0f);  // on the ground before it moved
  }
}

TEST_F(ParticleMoverScene, LandsOnWaterAndOnObjects) {
  tRef<eMover> terrain = PartOf<eMover>("{Collisions {Terrain}} {NoDependOnWind}");
  // Water kinds: the surface at 5 is above the bed at -10.
  for (int32_t kind : {3, 4, 5, 2}) {
    SCOPED_TRACE(kind);
    waterKind_ = kind;
    eParticle particle = MovingParticle(Vec3(-1.0f, 0.0f, 2.0f), Vec3(0.0f, 0.0f, -0.2f));
    terrain->Step(particle);
    // Kinds 3, 4 and 5 lift the particle from 2 to the surface at 5, and the full bounce adds 0.2
    // x 20 = 4. Kind 2 is not water, so it falls freely above the bed: 2 - 4 = -2.
    EXPECT_FLOAT_EQ(particle.position.z, kind == 2 ? -2.0f : 9.0f);
  }

  const eBoundService<decltype(View::PerceptionCalls().getObjectHeight)> objects(
      View::PerceptionCalls().getObjectHeight, [](float, float) { return 7.0f; });
  // At 3 the particle is above the ground but below the object height of 7. It has no velocity, so
  // the lift alone decides where it ends.
  eParticle particle = MovingParticle(Vec3(1.0f, 0.0f, 3.0f), Vec3::Zero);
  PartOf<eMover>("{Collisions {Objects}} {NoDependOnWind}")->Step(particle);
  EXPECT_FLOAT_EQ(particle.position.z, 7.0f);
}

TEST_F(ParticleMoverScene, ReflectsAboutTheGroundNormalAndNeverAtRest) {
  tRef<eMover> mover = PartOf<eMover>("{Collisions {Terrain} {Reflection}} {NoDependOnWind}");
  eParticle moving = MovingParticle(Vec3(1.0f, 0.0f, -1.0f), Vec3(0.1f, 0.0f, -0.1f));
  mover->Step(moving);
  EXPECT_NEAR(moving.velocity.x, 0.1f, 1e-6f);
  EXPECT_NEAR(moving.velocity.z, 0.1f, 1e-6f);

  // A zero velocity has no direction to mirror, and normalising it would divide zero by zero and
  // give NaN. The particle has to stop on the ground instead.
  eParticle resting = MovingParticle(Vec3(1.0f, 0.0f, -1.0f), Vec3::Zero);
  mover->Step(resting);
  EXPECT_FALSE(std::isnan(resting.velocity.x) || std::isnan(resting.position.z));
  EXPECT_TRUE(resting.Has(eParticle::FlagStopped));
  EXPECT_FLOAT_EQ(resting.position.z, 0.0f);
}

}  // namespace
