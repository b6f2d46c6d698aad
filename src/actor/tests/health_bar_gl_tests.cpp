// The health bar of a hit soldier drawn on the OpenGL back end (SDL's
// offscreen driver) and read back: full in the bar's high colour, at 40 %
// in its middle colour, and gone 1.7 s after the hit, when the vitality no
// longer hears the draw. The timing rules (the console switch, who must be
// user-controlled) are checked without drawing. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <optional>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/vitality_extender.h"
#include "core/console.h"
#include "entity/drawing/entity_bar.h"
#include "render/context.h"
#include "render/common_mesh.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "scene/play/entity_identity.h"
#include "render/camera.h"

namespace HealthBarGlTests {

namespace {

using Actor::eVitalityExtender;

// Delivers the hit straight to the extender. Who caused it is not passed along: a test that needs
// a cause sets Scene::CurrentDamageCause() first.
void Hit(eVitalityExtender& vitality) { vitality.HandleEvent({Entity::eExtender::EventActorArgument, 0}); }

class HealthBar : public testing::Test {
 protected:
  // The returned reference keeps the actor alive. The tests hold it for as long as they use the
  // extender taken from it.
  tRef<eActor> Soldier(bool user) {
    tRef<eActor> soldier = ActorTests::Spawn(ActorTests::eBlocksFixtures::Prototype("soldier"));
    soldier->GetBrain()->SetControl(user ? Actor::ControlUser : Actor::ControlAI);
    return soldier;
  }
  // Members are built in this order and destroyed in reverse, so the world is there before the
  // fixtures and outlasts them. HealthBarGl keeps the same order by hand.
  ActorTests::eFakeWorld world_;
  ActorTests::eBlocksFixtures files_;
};

TEST_F(HealthBar, ShowsOnlyWithTheSwitchAndForHitsOfUserControlledActors) {
  const tRef<eActor> ai = Soldier(false);
  eVitalityExtender& aiVitality = *eVitalityExtender::Of(ai.Get());
  Hit(aiVitality);
  EXPECT_FALSE(aiVitality.IsShowingHealthBar()) << "neither the actor nor the cause is the user's";
  const tRef<eActor> user = Soldier(true);
  // The damage cause is global state and stays set until it is cleared, so it would also count for
  // the hits that follow.
  Scene::CurrentDamageCause().who.Set(user.Get());
  Hit(aiVitality);
  EXPECT_TRUE(aiVitality.IsShowingHealthBar()) << "hit by a user-controlled actor";
  // From here on only the soldier's own control can make the bar show.
  Scene::CurrentDamageCause().Clear();
  eVitalityExtender& userVitality = *eVitalityExtender::Of(user.Get());
  Core::eConsoleVariable& show = *Core::FindVariable("ui_showHealthBar");
  // The switch is turned off before this soldier's first hit, so no bar from an earlier hit can
  // still be showing.
  show.SetInt(0);
  Hit(userVitality);
  EXPECT_FALSE(userVitality.IsShowingHealthBar());
  // With the switch on again, death is the one reason left for no bar.
  show.SetInt(1);
  userVitality.Die();
  Hit(userVitality);
  EXPECT_FALSE(userVitality.IsShowingHealthBar()) << "not for the dead";
}

constexpr uint32_t kSize = 64;
// Opaque blue as ARGB. The full alpha matches what Pixel() puts into each value it returns.
constexpr uint32_t kBackground = 0xFF0000FF;

class HealthBarGl : public RenderTests::eGlRenderTest {
 protected:
  // Without a context this returns early and leaves world_ and files_ empty, so a test must ask
  // Opened() itself before it uses them.
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    AimCamera(kSize, Vec3(0, -12, 8), Vec3(0, 0, 0));
    Render::CreateCommonSpriteMesh();
    // The parallel camera is shared by the whole process, so its state is saved before the lines
    // below change it.
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
    // The world and the fixtures are optionals so that they can be made after the device and
    // destroyed before it closes.
    world_.emplace();
    files_.emplace();
  }
  void TearDown() override {
    // Resetting an empty optional does nothing, so this also holds when SetUp returned early.
    files_.reset();
    world_.reset();
    // Without a device the camera was never saved, and writing savedParallel_ back would overwrite
    // the shared camera with an unfilled one.
    if (!direct3d_) return;
    eEntityBar::ReleaseSprite();
    eCamera::Parallel().Assign(savedParallel_);
    Render::ReleaseCommonSpriteMesh();
    CloseGlDevice();
  }
  // The soldier's vitality hears the draw; the frame is cleared and drawn.
  void Present(eVitalityExtender& vitality) {
    Render::eContext context;
    context.Init(true);
    // The draw is sent only while the bar is showing. It comes before the clear, so what the
    // vitality adds must wait in the context until Draw; anything drawn at once would be wiped
    // out.
    if (vitality.IsShowingHealthBar()) {
      vitality.HandleEvent({Entity::eExtender::EventDraw, reinterpret_cast<intptr_t>(&context)});
    }
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
  }
  // Alpha is forced to full, so a comparison depends on the colour alone, whatever alpha the back
  // buffer holds.
  uint32_t Pixel(int x, int y) { return D3D9Tests::BackBufferPixel(*device_, x, y) | 0xFF000000u; }

  std::optional<ActorTests::eFakeWorld> world_;
  std::optional<ActorTests::eBlocksFixtures> files_;
  eCamera savedParallel_;
};

TEST_F(HealthBarGl, AHitSoldiersBarShowsItsHealthUntilItsTimeIsOver) {
  if (!Opened()) return;
  const tRef<eActor> soldier = ActorTests::Spawn(ActorTests::eBlocksFixtures::Prototype("soldier"));
  soldier->GetBrain()->SetControl(Actor::ControlUser);
  eVitalityExtender& vitality = *eVitalityExtender::Of(soldier.Get());
  Vec3 clip;
  // Turns the soldier's position into clip coordinates from -1 to 1, which the next lines map to
  // pixels with y pointing down. A point in the middle of the view gives x = 32 and top = 32 + 20
  // + 2 = 54.
  ProjectPoint(clip, soldier->GetPosition(), eCamera::Perspective().GetViewProjection());
  const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
  const int top = static_cast<int>((1.0f - clip.y) * 0.5f * kSize) + 20 + 2;
  Hit(vitality);
  ASSERT_TRUE(vitality.IsShowingHealthBar());
  Present(vitality);
  for (int dx : {-18, 0, 18}) EXPECT_EQ(Pixel(x + dx, top), eEntityBar::kHighColour) << dx;
  // Written straight into the record, because another hit would start the display time afresh.
  vitality.HealthRecord().hcurrent = 40.0f;
  world_->Advance(1000);
  Present(vitality);
  // A fill of 40 % from the left ends short of the middle, so the left sample is filled and the
  // right one is not.
  EXPECT_EQ(Pixel(x - 18, top), eEntityBar::kMiddleColour);
  EXPECT_EQ(Pixel(x + 18, top), eEntityBar::kFrameColour) << "40 % filled";
  // 1000 + 701 = 1701 ms since the hit, just past the 1.7 s.
  world_->Advance(701);
  Present(vitality);
  EXPECT_FALSE(vitality.IsShowingHealthBar()) << "the draw is no longer heard";
  // The bar is no longer showing, so Present sends no draw event and this frame holds the cleared
  // background alone.
  Present(vitality);
  for (int dx : {-18, 0, 18}) EXPECT_EQ(Pixel(x + dx, top), kBackground) << dx;
}

}  // namespace

}  // namespace HealthBarGlTests
