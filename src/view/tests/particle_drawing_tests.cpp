/*
 * Drives particles through the particle manager on the recording device and checks what reaches
 * the render layers: batch growth, clipping, draw order, fog and random state. A test describes
 * its effects in the effect world, builds a manager from text that names them, adds particles or
 * runs particle systems, then queues a frame into a context and counts or inspects the primitives.
 * Several checks draw one frame first, because a batch makes its mesh on its first frame. The
 * tests change global state such as the camera, screen formats, repository, current manager and
 * current random generator, so set-up and tear-down frame every one of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/target_manager.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/sprite/sprite_animation.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/memory_storage.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_view.h"
#include "view/services.h"
#include "view/tests/particle_effect_fixture.h"
#include "view/tests/particle_test_support.h"
#include "view/view.h"

namespace {

using ParticleSystem::eParticle;
using ViewTests::eBoundService;
using ViewTests::eEffectWorld;

// A sprite with a texture of its own, so that its batch is its own, drawn
// with the blend mode.
tRef<eSprite> DrawingSprite(uint32_t blend) {
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->CreateTexture({8, 8}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
  sprite->GetMaterial()->SetBlend(blend);
  return sprite;
}

// An effect animator whose colour channel draws a random value: it must
// draw from the particle's own generator.
tRef<Sprite::eFXAnimator> RandomAnimator() {
  tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
  animator->timer.duration = 400;
  Sprite::eFunctional light;
  light.channel = Sprite::ChannelLight;
  light.min.value = 0.5f;
  light.min.spread = 0.25f;
  animator->AddChannel(light, false);
  // Cleared after AddChannel, so the bit ends up off whatever that call did to it, and the other
  // flag bits keep their values. The animator must not pass for a constant one, since its light
  // has a spread of 0.25 around 0.5.
  animator->flags = static_cast<uint8_t>(animator->flags & ~Sprite::eFXAnimator::FlagAllConstant);
  return animator;
}

// A running particle view of the text, emitting from 0.5 above the origin
// once the manager runs its quant.
tRef<eParticleView> RunningSystem(const std::string& text) {
  // The class name goes in front of the text because eView::Create picks the type from the reader,
  // which Next has to place on the first token beforehand.
  IoTests::eTextReader reader("ParticleView " + text);
  reader->Next();
  tRef<eView> view = eView::Create(*reader);
  // A view of another type turns into null here. The check then records a failure and the null is
  // returned without being activated, so callers get an empty reference.
  tRef<eParticleView> system(dynamic_cast<eParticleView*>(view.Get()));
  EXPECT_TRUE(system);
  if (system) system->SetActive(eView::CommandActivate);
  return system;
}

// Points of two colours, and sprites of a visualiser whose sprite's effect
// animator draws a random light.
constexpr const char* kPointSystem =
    "{Generator {TotalParticles 20} {EmissionArea {Speed 40}} {ParticleInit {Speed 0.01} {Lifetime 1}} "
    "{Color 0xFF0000FF} {Color 0xFF00FF00}} {Offset 0 0 0.5}";
// Both stages name "/glow", the picture that SetUp puts at resource/glow.tga, so this text needs
// the fixture's repository to be in place.
constexpr const char* kSpriteSystem =
    "{Generator {TotalParticles 20} {EmissionArea {Speed 40}} {ParticleInit {Speed 0.01} {Lifetime 0.5 0.2}}} "
    "{Offset 0 0 0.5} {Mover {Damping 0.5}} "
    "{Visualizer {Stage Initial {Sprite \"/glow\" {Light 0.5 0.25}}} {Stage Dying {Sprite \"/glow\"}}}";

// Only the translation is set and the axes stay those of the identity, so the three numbers are
// exactly where the particle lies.
Mat34 DrawAt(float x, float y, float z) {
  Mat34 transform = Mat34::Identity;
  transform.T = Vec3(x, y, z);
  return transform;
}

// Particles drawn on the recording device with the sample game folder's
// shaders. The main camera projects with the identity, so a particle's
// world position is its clip position.
class ParticleDrawing : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    // Files left by an earlier test go first. The mount comes after entering the sample folder
    // because its path is relative. If entering fails, the assertion leaves SetUp at once and the
    // test body does not run, but TearDown still does.
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    // The 16 bytes of pixel data are 2 x 2 pixels of 4 bytes each.
    IoTests::PutMemoryFile("resource/glow.tga", RenderTests::MakeTga(2, 2, 2, 32, 8, std::string(16, '\x7f')));
    eCamera::Perspective().SetProjectionMatrix(Mat44::Identity);
    Core::GetQuantControl().SetQuantStep(20);
  }
  void TearDown() override {
    // The global pointer is cleared before the manager is released, so it does not outlive what it
    // points to.
    eParticleManager::SetCurrent(nullptr);
    manager_.Reset();
    eCamera::Perspective().Assign(savedCamera_);
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    RenderTests::eRenderTest::TearDown();
  }

  // The primitives one frame of the manager queued, layer by layer.
  std::vector<const Render::ePrimitive*> Frame(Render::eContext& context) {
    // The returned pointers belong to the layers of the caller's context, so they are valid only
    // as long as that context is alive and not initialised again.
    context.Init(true);
    manager_->Draw(context);
    std::vector<const Render::ePrimitive*> primitives;
    for (const auto& layer : context.GetLayers()) {
      for (const auto& operation : layer->GetOperations()) {
        primitives.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
      }
    }
    return primitives;
  }
  // How many particles one frame drew: points, or quads of two triangles.
  int32_t Drawn() {
    Render::eContext context;
    int32_t drawn = 0;
    for (const Render::ePrimitive* primitive : Frame(context)) {
      // A point batch counts one primitive per particle, while a sprite takes two triangles: a
      // primitive of 6 triangles stands for 3 particles. The context is local, so the counting has
      // to finish before it goes.
      drawn += primitive->vertexFormat == eParticleBatch::kPointFormat ? primitive->primitiveCount
                                                                       : primitive->primitiveCount / 2;
    }
    return drawn;
  }

  // The saved values are taken while the fixture is constructed, before SetUp changes the formats
  // and the camera, so TearDown can put the earlier state back.
  const eCamera savedCamera_ = eCamera::Perspective();
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  const CoreTests::eRandomState randomState_;
  const CoreTests::eQuantControlState quantState_;
  IoTests::eWorkingFolder workingFolder_;
  eEffectWorld world_;
  tRef<eParticleManager> manager_;
};

TEST_F(ParticleDrawing, ABatchGrowsByTwoThousandAfterItOverflows) {
  world_.Describe("fx/smoke", DrawingSprite(Render::eMaterial::BlendTest));
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/smoke\"}}");
  // 2500 is chosen to lie between the first capacity of 2000 and the second of 4000, so one growth
  // step is enough to show them all.
  for (int i = 0; i < 2500; ++i) manager_->Add(nullptr, "fx/smoke", DrawAt(0, 0, 0.5f), false, true);
  const eParticleBatch& batch = *manager_->GetBatches()[1];
  // Nothing is reserved until a frame is drawn. The first frame then makes room for 2000, draws
  // 1999 and notes the overflow; the second acts on that note and grows to 4000, which holds all
  // 2500.
  EXPECT_EQ(batch.GetCapacity(), 0);
  // One short of its room, then the rest the next frame.
  EXPECT_EQ(Drawn(), 1999);
  EXPECT_EQ(batch.GetCapacity(), 2000);
  EXPECT_TRUE(batch.HasOverflowed());
  EXPECT_EQ(Drawn(), 2500);
  EXPECT_EQ(batch.GetCapacity(), 4000);
  EXPECT_EQ(Drawn(), 2500);
  // A lost device takes the mesh; the batch starts again at 2000.
  manager_->ReleaseBatchMeshes();
  EXPECT_EQ(batch.GetMesh(), nullptr);
  EXPECT_EQ(Drawn(), 1999);
  EXPECT_EQ(batch.GetCapacity(), 2000);
}

TEST_F(ParticleDrawing, OnlyParticlesInsideTheWidenedClipVolumeAreDrawn) {
  world_.Describe("fx/smoke", DrawingSprite(Render::eMaterial::BlendTest));
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/smoke\"}}");
  struct Case {
    Vec3 position;
    bool drawn;
  };
  // The limits themselves still count as inside: x and y reach 1.1 either way, and z runs from 0.1
  // to 1.0. The rejected cases lie just past one limit each, such as x = 1.11 or z = 0.09.
  const Case cases[] = {
      {{1.1f, 0.0f, 0.5f}, true},     {{-1.1f, -1.1f, 0.1f}, true}, {{0.0f, 1.1f, 1.0f}, true},
      {{0.0f, 0.0f, 1.0001f}, false}, {{1.11f, 0.0f, 0.5f}, false}, {{0.0f, 0.0f, 0.09f}, false},
      {{0.0f, -1.11f, 0.5f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
    // A new manager for each case keeps the particles of earlier cases out of the count.
    manager_ = eEffectWorld::Manager("{Group {FX \"fx/smoke\"}}");
    manager_->Add(nullptr, "fx/smoke", DrawAt(c.position.x, c.position.y, c.position.z), false, true);
    Drawn();  // the batch's first frame makes its mesh
    EXPECT_EQ(Drawn(), c.drawn ? 1 : 0);
  }
}

TEST_F(ParticleDrawing, AlphaSortedParticlesDrawInDepthStripesAlphaBeforeLight) {
  tRef<eSprite> smoke = DrawingSprite(Render::eMaterial::BlendBlend);
  tRef<eSprite> fire = DrawingSprite(Render::eMaterial::BlendAdd);
  world_.Describe("fx/smoke", smoke).view->SetLayer(Render::LAYER_ALPHASORT);
  world_.Describe("fx/fire", fire).view->SetLayer(Render::LAYER_ALPHASORT);
  struct Case {
    const char* name;
    std::vector<float> fireDepths;
    std::vector<float> smokeDepths;
    std::vector<std::string> expected;  // "a<n>" alpha, "l<n>" light, in draw order
  };
  const Case cases[] = {
      {"one depth: one stripe", {0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {"a3", "l2"}},
      {"two stripes, farther first", {0.2f, 0.8f}, {0.8f, 0.2f}, {"a1", "l1", "a1", "l1"}},
      {"light only in the far stripe", {0.9f}, {0.9f, 0.3f}, {"a1", "l1", "a1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager_ = eEffectWorld::Manager("{Group {FX \"fx/smoke\"} {FX \"fx/fire\"}}");
    // Fire is added before smoke, so alpha coming first within a stripe cannot be a result of the
    // order of adding.
    for (float z : c.fireDepths) manager_->Add(nullptr, "fx/fire", DrawAt(0, 0, z), false, true);
    for (float z : c.smokeDepths) manager_->Add(nullptr, "fx/smoke", DrawAt(0, 0, z), false, true);
    Drawn();
    Render::eContext context;
    std::vector<std::string> order;
    for (const Render::ePrimitive* primitive : Frame(context)) {
      EXPECT_EQ(primitive->layer, Render::LAYER_ALPHASORT);
      const bool light = primitive->material->GetBlend() == Render::eMaterial::BlendAdd;
      // The blend mode tells the two effects apart, and halving the triangles gives the particles.
      // In the second case the stripe at 0.8 gives "a1", "l1" before the one at 0.2 does the same;
      // in the third, the near stripe has no fire and queues no light primitive at all.
      order.push_back((light ? "l" : "a") + std::to_string(primitive->primitiveCount / 2));
    }
    EXPECT_EQ(order, c.expected);
  }
}

TEST_F(ParticleDrawing, FogableParticlesShowWhatTheirOwnerOrTheFogLets) {
  world_.Describe("fx/smoke", DrawingSprite(Render::eMaterial::BlendTest));
  static int actor = 0;
  // The address only serves as an identity: the functions bound below ignore the actor or hand the
  // pointer back, and none reads through it.
  eActor* owner = reinterpret_cast<eActor*>(&actor);
  bool ownerSeen = true;
  const eBoundService<decltype(View::SceneCalls().isFogOfWarOn)> fog(View::SceneCalls().isFogOfWarOn,
                                                                     [] { return true; });
  const eBoundService<decltype(View::ActorCalls().getId)> id(View::ActorCalls().getId, [](const eActor*) { return 5; });
  // The flag is captured by reference, so changing it between frames changes what the owner
  // answers without binding the service again.
  const eBoundService<decltype(View::ActorCalls().getVisibilityFade)> fade(
      View::ActorCalls().getVisibilityFade, [&](const eActor*) { return ownerSeen ? 1.0f : 0.0f; });
  const eBoundService<decltype(View::SceneCalls().findActor)> find(
      View::SceneCalls().findActor, [&](int32_t found) { return found == 5 ? owner : nullptr; });
  const eBoundService<decltype(View::PerceptionCalls().isPointFogged)> fogged(
      View::PerceptionCalls().isPointFogged, [](const Vec3& point) { return point.x < 0.0f; });
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/smoke\"}}");
  // It lies at x = -0.5, which the bound fog test calls fogged, so its appearing once the owner is
  // seen shows that the fog is not what decides. The counts run 1 (only the one in sight), 2 (the
  // owned one joins), then 2 again.
  manager_->Add(owner, "fx/smoke", DrawAt(-0.5f, 0, 0.5f), true, true);    // its owner decides
  manager_->Add(nullptr, "fx/smoke", DrawAt(-0.5f, 0, 0.5f), true, true);  // in the fog
  manager_->Add(nullptr, "fx/smoke", DrawAt(0.5f, 0, 0.5f), true, true);   // in sight
  ownerSeen = false;
  EXPECT_EQ(Drawn(), 1);
  ownerSeen = true;
  EXPECT_EQ(Drawn(), 2);
  // Seen once, seen for good: the owner hides it no more.
  ownerSeen = false;
  EXPECT_EQ(Drawn(), 2);
}

// The simulation's random draws, and both program generators as a whole.
struct eRandomPicture {
  uint32_t gameSeed, gameCount, interfaceSeed, interfaceCount;
  eRandom* current;
  // Compares all five fields, so a changed seed, an extra draw or a switched current generator
  // each makes two pictures differ.
  bool operator==(const eRandomPicture&) const = default;
};
eRandomPicture TakeRandomPicture() {
  return {Core::g_GameRandom.GetSeed(), Core::g_GameRandom.GetCount(), Core::g_InterfaceRandom.GetSeed(),
          Core::g_InterfaceRandom.GetCount(), Core::g_CurrentRandom};
}

TEST_F(ParticleDrawing, DrawingLeavesTheRandomGeneratorsAsTheyWere) {
  tRef<eSprite> animated = DrawingSprite(Render::eMaterial::BlendTest);
  animated->SetAnimator(RandomAnimator());
  world_.Describe("fx/glow", animated);
  manager_ = eEffectWorld::Manager("{Group {FX \"fx/glow\"}}");
  // The particle systems below are not handed a manager, so this one is made current before they
  // are created.
  eParticleManager::SetCurrent(manager_.Get());
  Core::g_CurrentRandom = &Core::g_GameRandom;
  const tRef<eParticleView> points = RunningSystem(kPointSystem);
  const tRef<eParticleView> sprites = RunningSystem(kSpriteSystem);
  for (int i = 0; i < 5; ++i) {
    manager_->Add(nullptr, "fx/glow", DrawAt(0.1f * static_cast<float>(i), 0, 0.5f), false, true);
    manager_->Update();
  }
  // Every kind is there to draw.
  int kinds[3] = {0, 0, 0};
  for (const eParticle* particle = manager_->GetNewest(); particle; particle = particle->next) {
    // The kind is held from bit 18 upwards, and shifting it down gives the index 0, 1 or 2.
    ++kinds[particle->GetKind() >> 18];
  }
  ASSERT_GT(kinds[0], 0);
  ASSERT_GT(kinds[1], 0);
  ASSERT_EQ(kinds[2], 5);
  for (int frame = 0; frame < 3; ++frame) {
    const eRandomPicture before = TakeRandomPicture();
    // More than five means that the systems' particles were drawn too, not just the five effects,
    // so the comparison after it covers them.
    EXPECT_GT(Drawn(), 5);
    EXPECT_TRUE(TakeRandomPicture() == before) << "frame " << frame;
  }
}

// The simulation fields of every live particle, newest first.
std::vector<float> SimulationOf(const eParticleManager& manager) {
  std::vector<float> fields;
  for (const eParticle* particle = manager.GetNewest(); particle; particle = particle->next) {
    // Eleven numbers per particle, so comparing two lists also compares how many particles live
    // and in which order they are linked.
    fields.insert(fields.end(), {particle->position.x, particle->position.y, particle->position.z, particle->velocity.x,
                                 particle->velocity.y, particle->velocity.z, particle->angle,
                                 static_cast<float>(particle->lifetime), static_cast<float>(particle->seed),
                                 static_cast<float>(particle->animDuration), static_cast<float>(particle->GetStage())});
  }
  return fields;
}

TEST_F(ParticleDrawing, ARunThatDrawsMatchesARunThatDoesNot) {
  tRef<eSprite> animated = DrawingSprite(Render::eMaterial::BlendTest);
  animated->SetAnimator(RandomAnimator());
  world_.Describe("fx/glow", animated);
  world_.Describe("fx/mark", DrawingSprite(Render::eMaterial::BlendBlend));
  const auto run = [this](bool draw) {
    // Seed, current generator and time are all reset, so both runs start from the same state
    // although they share one fixture.
    Core::g_GameRandom.SetSeed(1234);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetTime(0);
    manager_ = eEffectWorld::Manager("{Group {FX \"fx/glow\"} {CountLimit 5}} {Group {FX \"fx/mark\"} {TimeLimit 1}}");
    eParticleManager::SetCurrent(manager_.Get());
    const tRef<eParticleView> points = RunningSystem(kPointSystem);
    const tRef<eParticleView> sprites = RunningSystem(kSpriteSystem);
    for (int quant = 0; quant < 500; ++quant) {
      Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 20);
      // Every seventh quant adds an effect, even quants a mark and odd ones a glow: 0 mark, 7
      // glow, 14 mark. The position takes a random number in both runs, so a draw that used up a
      // number would shift the positions that follow.
      if (quant % 7 == 0) {
        const float x = Core::RandomSigned() * 0.5f;
        manager_->Add(nullptr, quant % 2 ? "fx/glow" : "fx/mark", DrawAt(x, 0, 0.5f), false, true);
      }
      manager_->Update();
      if (draw) Drawn();
    }
    // The result is gathered while both systems are still alive, since they are released when the
    // lambda returns.
    return std::make_pair(SimulationOf(*manager_), TakeRandomPicture().gameSeed);
  };
  const auto drawn = run(true);
  const auto undrawn = run(false);
  // Two empty lists would compare equal, so this makes sure that there was something to compare.
  EXPECT_FALSE(drawn.first.empty());
  EXPECT_EQ(drawn.first, undrawn.first);
  EXPECT_EQ(drawn.second, undrawn.second);
}

}  // namespace
