/*
 * Follows a particle view from its text block to the end of its emission. The helpers read the
 * view through the factory, and RunQuant drives it through the registry. Activation makes the view
 * wait, the next quants let it emit into the fixture's manager, and losing its generator takes it
 * off the registry while its particles live on. The reading tests never activate a view, so they
 * need no manager.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/checksum.h"
#include "core/quant_control.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/particle/entity_generator.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_view.h"
#include "view/particle/particle_visualizer.h"
#include "view/services.h"
#include "view/tests/particle_test_support.h"

namespace {

using ViewTests::eBoundService;

// The view of the kind word that the text starts with.
tRef<eView> MadeView(const std::string& text) {
  IoTests::eTextReader reader(text);
  // The factory expects the reader to stand on the kind word already, so the reader is moved onto
  // it first.
  reader->Next();
  return eView::Create(*reader);
}

tRef<eParticleView> ParticleViewOf(const std::string& text) {
  tRef<eView> view = MadeView("ParticleView " + text);
  auto* particleView = dynamic_cast<eParticleView*>(view.Get());
  EXPECT_NE(particleView, nullptr);
  // The new reference is made while the first one still holds the view, so the object stays alive
  // throughout. A failed cast is reported but still returns a null reference.
  return tRef<eParticleView>(particleView);
}

std::string ParticleViewError(const std::string& text) {
  return CoreTests::FatalMessage([&text] { MadeView("ParticleView " + text); });
}

eBone* ParticleViewBone() {
  static int bone = 0;
  // The pointer only serves as a non-null owner and must not be read through, as no bone lies
  // behind it. The static keeps the address valid and the same for each call.
  return reinterpret_cast<eBone*>(&bone);
}

using eViewRegistry = eQuantable<eParticleView>;

// One quant as the manager runs it.
void RunQuant() {
  // The first Flush takes in the views that are waiting, so that a view just activated emits in
  // this very quant. The last one settles the registry before the test looks, so a view that ended
  // during Run already reads as off.
  eViewRegistry::Flush();
  eViewRegistry::Run();
  eViewRegistry::Flush();
}

class ParticleViewRun : public testing::Test {
 protected:
  void SetUp() override {
    eParticleManager::SetCurrent(&manager_);
    Core::GetQuantControl().SetQuantStep(100);
  }
  // The test body's views are gone by now, and manager_ is destroyed only after this, so the
  // current pointer is cleared before it could dangle.
  void TearDown() override { eParticleManager::SetCurrent(nullptr); }

  const CoreTests::eRandomState randomState_;
  const CoreTests::eQuantControlState quantState_;
  eParticleManager manager_;
};

TEST(ParticleViewReading, TheFactoryMakesItWithItsPartsAndName) {
  tRef<eView> view = MadeView(
      "ParticleView \"Sparks\" {Generator {TotalParticles 10}} {Offset 1 2 3} {Mover {Damping 0.5}} "
      "{Visualizer} {Fire}");
  auto* particles = dynamic_cast<eParticleView*>(view.Get());
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(view->GetKind(), eView::KindParticle);
  EXPECT_EQ(view->GetName().GetText(), "sparks");
  ASSERT_NE(particles->GetGenerator(), nullptr);
  EXPECT_EQ(particles->GetGenerator()->GetOffset().z, 3.0f);
  EXPECT_EQ(particles->GetGenerator()->GetOffset().x, 1.0f);
  EXPECT_NE(particles->GetMover(), nullptr);
  EXPECT_NE(particles->GetVisualizer(), nullptr);
  EXPECT_TRUE(view->HasFlag(eView::FlagFire));

  tRef<eParticleView> thrower = ParticleViewOf("{EntityGenerator {TotalParticles 2}}");
  // Both kinds of generator are kept in the same place, so GetGenerator returns this one too and a
  // cast tells them apart.
  EXPECT_NE(dynamic_cast<ParticleSystem::eEntityGenerator*>(thrower->GetGenerator()), nullptr);
}

TEST(ParticleViewReading, RefusesAnOffsetBeforeItsGeneratorAndSecondParts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The offset is stored in the generator, which therefore has to be read first. The two generator
  // kinds exclude each other, and the message names the kind of the second block.
  const Case cases[] = {
      {"{Offset 0 0 1} {Generator}", "Generator must be defined before 'offset'"},
      {"{Generator} {Generator}", "Multiply definition of generator"},
      {"{EntityGenerator} {Generator}", "Multiply definition of generator"},
      {"{Generator} {EntityGenerator}", "Multiply definition of entity generator"},
      {"{Mover} {Mover}", "Multiply definition of mover"},
      {"{Visualizer} {Visualizer}", "Multiply definition of visualizer"},
      {"{Sparkle}", "unexpected token"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParticleViewError(c.text), c.error) << c.text;
}

TEST(ParticleViewReading, ACopyOwnsItsGeneratorAndSharesTheRest) {
  tRef<eParticleView> view = ParticleViewOf("{Generator {TotalParticles 10}} {Offset 0 0 4} {Mover} {Visualizer}");
  tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  auto* copied = dynamic_cast<eParticleView*>(copy.Get());
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, view.Get());
  ASSERT_NE(copied->GetGenerator(), nullptr);
  // The generator must not be shared, because a view drops its own when its emission ends, and the
  // copy may still be emitting.
  EXPECT_NE(copied->GetGenerator(), view->GetGenerator());
  EXPECT_EQ(copied->GetGenerator()->GetTotalParticles(), view->GetGenerator()->GetTotalParticles());
  EXPECT_EQ(copied->GetGenerator()->GetOffset().z, 4.0f);
  EXPECT_EQ(copied->GetMover(), view->GetMover());
  EXPECT_EQ(copied->GetVisualizer(), view->GetVisualizer());
}

TEST_F(ParticleViewRun, WithoutAGeneratorItNeverRegisters) {
  tRef<eParticleView> view = ParticleViewOf("{Mover} {Visualizer}");
  view->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
  view->Bind(nullptr);
  // Neither activating nor binding may register a view that has nothing to emit.
  EXPECT_EQ(view->GetIndex(), eViewRegistry::kOff);
  RunQuant();
  EXPECT_TRUE(manager_.GetLiveCount() == 0);
}

TEST_F(ParticleViewRun, ARegisteredViewEmitsOncePerQuantUntilItsGeneratorEnds) {
  // 10 particles per 100 ms quant for 0.3 s.
  tRef<eParticleView> view =
      ParticleViewOf("{Generator {TotalParticles 1000} {TimeToLive 0.3} {ParticleInit {Lifetime 10}}}");
  view->SetOwner(ParticleViewBone());
  view->SetActive(eView::CommandActivate);
  EXPECT_EQ(view->GetIndex(), eViewRegistry::kWaiting);
  EXPECT_TRUE(view->HasFlag(eParticleView::FlagRunning));
  view->Bind(nullptr);  // bound while waiting: still waiting once
  EXPECT_EQ(eViewRegistry::GetWaitingCount(), 1u);

  RunQuant();
  EXPECT_GE(view->GetIndex(), 0);
  // The 10 fits 1000 particles spread over a lifetime of 10 seconds: 100 a second, or 10 in 100
  // ms. That lifetime outlasts the test, so the live count is also the number emitted so far.
  EXPECT_EQ(static_cast<size_t>(manager_.GetLiveCount()), 10u);
  eChecksum checksum;
  view->AddToChecksum(checksum);
  eChecksum expected;
  // The type matters as well as the value, since the checksum runs over the raw bytes: the view
  // must add exactly these four.
  const int32_t live = 10;
  expected.Add(&live, sizeof live);
  EXPECT_EQ(checksum.GetValue(), expected.GetValue());

  RunQuant();
  RunQuant();  // the generator's time is over: it goes, the view leaves
  EXPECT_EQ(static_cast<size_t>(manager_.GetLiveCount()), 30u);
  EXPECT_EQ(view->GetGenerator(), nullptr);
  EXPECT_TRUE(view->HasFlag(eParticleView::FlagFinished));
  EXPECT_FALSE(view->HasFlag(eParticleView::FlagRunning));
  EXPECT_EQ(view->GetIndex(), eViewRegistry::kOff);

  eChecksum untouched;
  view->AddToChecksum(untouched);
  // A finished view adds nothing, not even a zero, although 30 of its particles are still alive in
  // the manager.
  EXPECT_EQ(untouched.GetValue(), eChecksum::kStart);
  RunQuant();
  EXPECT_EQ(static_cast<size_t>(manager_.GetLiveCount()), 30u);
}

TEST_F(ParticleViewRun, AnInactiveViewDoesNotEmitAndARestartEndsTheEmission) {
  tRef<eParticleView> view = ParticleViewOf("{Generator {TotalParticles 1000} {ParticleInit {Lifetime 10}}}");
  view->SetActive(eView::CommandActivate);
  view->SetActive(eView::CommandDeactivate);
  RunQuant();
  EXPECT_TRUE(manager_.GetLiveCount() == 0);
  EXPECT_GE(view->GetIndex(), 0);  // still running, only idle

  view->SetActive(eView::CommandActivate);
  RunQuant();
  // The idle quant is not made up for: one active quant gives 10 particles, not 20.
  EXPECT_EQ(static_cast<size_t>(manager_.GetLiveCount()), 10u);
  view->SetActive(eView::CommandDeactivate | eView::CommandRestartTimers);
  // The restart drops the generator at once, but the view leaves the registry only with the next
  // quant.
  EXPECT_EQ(view->GetGenerator(), nullptr);
  RunQuant();
  EXPECT_EQ(view->GetIndex(), eViewRegistry::kOff);
  EXPECT_EQ(static_cast<size_t>(manager_.GetLiveCount()), 10u);  // the particles stay
}

TEST_F(ParticleViewRun, AFireGoesOutInWater) {
  float boneZ = 0.5f;
  const eBoundService<decltype(View::BoneCalls().getWorldMatrix)> world(View::BoneCalls().getWorldMatrix,
                                                                        [&boneZ](eBone*) {
                                                                          Mat34 matrix = Mat34::Identity;
                                                                          matrix.T = Vec3(5, 5, boneZ);
                                                                          return matrix;
                                                                        });
  const eBoundService<decltype(View::SceneCalls().getTerrainKind)> kind(View::SceneCalls().getTerrainKind,
                                                                        [](float x, float) { return x > 0 ? 4 : 1; });
  const eBoundService<decltype(View::SceneCalls().getWaterLevel)> water(View::SceneCalls().getWaterLevel,
                                                                        [] { return 0.0f; });
  tRef<eParticleView> fire = ParticleViewOf("{Fire} {Generator {TotalParticles 100} {ParticleInit {Lifetime 10}}}");
  fire->SetOwner(ParticleViewBone());
  // Fire views are night views: the test's scene is always at night.
  const eBoundService<decltype(View::SceneCalls().isNight)> night(View::SceneCalls().isNight, [] { return true; });
  // The lambda holds boneZ by reference, so assigning to it moves the bone. At x = 5 the ground is
  // water of level 0; a height of 1.5 burns and 0.9 goes out, so the limit lies between them.
  boneZ = 1.5f;  // 1.5 above the water: it burns
  fire->SetActive(eView::CommandActivate);
  RunQuant();
  ASSERT_NE(fire->GetGenerator(), nullptr);
  const size_t emitted = static_cast<size_t>(manager_.GetLiveCount());
  EXPECT_GT(emitted, 0u);
  boneZ = 0.9f;
  RunQuant();
  EXPECT_EQ(fire->GetGenerator(), nullptr);
  EXPECT_TRUE(fire->HasFlag(eParticleView::FlagFinished));
  EXPECT_GT(static_cast<size_t>(manager_.GetLiveCount()), emitted);  // this quant's emission came first
}

}  // namespace
