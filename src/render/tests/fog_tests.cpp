// The fog-of-war layer and its copies on the recording device: when the
// layer draws, which primitives the meshes' copies come from and what the
// copies become, and a context the fog map does not fit.
#include <gtest/gtest.h>

#include <vector>

#include "io/repository.h"
#include "render/context.h"
#include "render/fog_material.h"
#include "render/fog_overlay.h"
#include "render/layer_registry.h"
#include "render/post_process.h"
#include "render/scene_services.h"
#include "render/tests/render_fixture.h"
#include "testsupport/io/game_folder.h"

namespace {

using RenderTests::Variable;

// Shares one context whose fog decision comes from two callbacks reading mode_ and fogOn_, so a
// test changes what the layer sees by assigning those members. The defaults, mode 1 with the fog
// on, are the one combination in which the layer draws.
class eFogOverlayTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    Variable("r_stateOptimize").SetInt(0);
    Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    // The fog material picks the simple family's vertex shaders.
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::Fog::CreateOverlay();
    Render::Services::Scene().getSceneMode.Bind([this] { return mode_; });
    Render::Services::Scene().isFogOfWarOn.Bind([this] { return fogOn_; });
    // Built with true, the context takes fog copies; the copy test below shows that one built with
    // false takes none.
    context_.Init(true);
  }
  void TearDown() override {
    context_.Destroy();
    // Both callbacks capture this fixture, so they have to go before it is destroyed.
    Render::Services::Scene().getSceneMode.Unbind();
    Render::Services::Scene().isFogOfWarOn.Unbind();
    Render::Fog::ReleaseOverlay();
    Render::eMaterial::DeviceNotify(false);  // the shaders belong to this device
    IO::Repository::Clear();
    eRenderTest::TearDown();
  }
  Render::eLayer& FogLayer() { return *context_.FindLayer(Render::LAYER_FOGOFWAR); }

  // As a member this is constructed before SetUp runs, so it sees the variable's value before
  // SetUp turns the caching off.
  const CoreTests::eSavedVariable caching_{Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
  int32_t mode_ = 1;
  bool fogOn_ = true;
  Render::eContext context_;
  tRef<RenderTests::eTestMaterial> material_ = RenderTests::MakeMaterial();
};

// Nothing is submitted here: HasItems answers from the scene callbacks alone, since the overlay
// has to be drawn even when no unit sees anything.
TEST_F(eFogOverlayTest, TheLayerDrawsOnlyInGameModeWithTheFogSwitchOn) {
  ASSERT_NE(Render::Fog::GetFogMap(), nullptr);
  EXPECT_EQ(Render::Fog::GetFogMap()->GetSize(), tPoint2<int>(64, 64)) << "the screen's size";
  struct eCase {
    int32_t mode;
    bool fogOn;
    bool draws;
  };
  // Mode 2 with the fog on must not draw, so the mode has to equal 1 and not merely differ from 0.
  for (const eCase& c : {eCase{1, true, true}, eCase{1, false, false}, eCase{0, true, false}, eCase{2, true, false}}) {
    mode_ = c.mode;
    fogOn_ = c.fogOn;
    EXPECT_EQ(FogLayer().HasItems(), c.draws) << c.mode << " " << c.fogOn;
  }
  // TearDown unbinds the same callbacks again, so unbinding twice has to stay possible.
  Render::Services::Scene().getSceneMode.Unbind();
  Render::Services::Scene().isFogOfWarOn.Unbind();
  EXPECT_FALSE(FogLayer().HasItems()) << "without a scene there is no fog";
}

TEST_F(eFogOverlayTest, CopiesComeFromTheOpaqueAndSilhouetteLayersOnlyAndDrawWithTheFogKey) {
  // The originals are never submitted to a context, so the test keeps their ownership.
  std::vector<std::unique_ptr<Render::ePrimitive>> originals;
  for (int32_t layer = Render::LAYER_SHADOWCASTER; layer <= Render::LAYER_DIALOG; ++layer) {
    // The layer number doubles as the primitive count, which a copy keeps, so each copy can be
    // traced back to its source layer.
    originals.emplace_back(RenderTests::MakePrimitive(layer, material_.Get(), 0x0123, layer));
    originals.back()->flags = 0x0FFF;
    Render::Fog::AddToLayer(context_, *originals.back());
  }
  std::vector<int32_t> sources;
  for (const auto& operation : FogLayer().GetOperations()) {
    const auto& copy = static_cast<const Render::ePrimitive&>(*operation);
    sources.push_back(copy.primitiveCount);
    EXPECT_EQ(copy.layer, Render::LAYER_FOGOFWAR);
    // 0x0FFF without 0x0330 leaves 0x0CCF. Starting from twelve set bits shows both that the four
    // are cleared and that the other eight are carried over.
    EXPECT_EQ(copy.flags, 0x0FFF & ~0x0330) << "texture factor, lights and bits 8, 9 cleared";
    // The test material blends (TEST) but has no texture: an untextured draw.
    EXPECT_EQ(copy.shaderKey, 0x0801);
    EXPECT_EQ(copy.material.Get(), material_.Get()) << "the layer swaps the material when it draws";
  }
  // The order is that of the AddToLayer calls. Index 3 below is layer 1 because the loop starts at
  // layer -2; that layer is in this list, so the checks look at an original that really was
  // copied.
  EXPECT_EQ(sources, (std::vector<int32_t>{0, 1, 2, 4, 9, 14, 17}));
  EXPECT_EQ(originals[3]->layer, 1) << "the original is untouched";
  EXPECT_EQ(originals[3]->shaderKey, 0x0123);

  Render::eContext reduced;
  // Layer 1 yields a copy in the full context, so empty layers here are due to the context and not
  // to the choice of primitive.
  reduced.Init(false);
  Render::Fog::AddToLayer(reduced, *originals[3]);
  for (const auto& layer : reduced.GetLayers()) EXPECT_TRUE(layer->GetOperations().empty());
  reduced.Destroy();
}

// Submits straight to the fog layer, without AddToLayer, and looks at what a complete Draw leaves
// behind.
TEST_F(eFogOverlayTest, DrawsGoThroughTheFogMaterialWritingAlphaOnly) {
  Render::ePrimitive* sight = RenderTests::MakePrimitive(Render::LAYER_FOGOFWAR, material_.Get(), 0x0100, 7);
  sight->Submit(context_);
  Render::eLayer& layer = FogLayer();
  layer.Draw();
  // The test material would log a Begin event of its own; a lone Bind shows that it was replaced
  // before drawing.
  EXPECT_EQ(RenderTests::Events(), (std::vector<std::string>{"Bind 7"}))
      << "the fog material, not the primitive's own, draws it";
  EXPECT_EQ(State(D3D9::RS_COLORWRITEENABLE), 0xFu) << "all channels again after the overlay";
  EXPECT_EQ(State(D3D9::RS_MULTISAMPLEANTIALIAS), 1u);
  EXPECT_EQ(Render::Fog::FogMaterial().GetBlend(), Render::eMaterial::BlendNone) << "untextured";
  EXPECT_FALSE(Render::Fog::FogMaterial().texture.IsFilled()) << "nothing kept past the frame";
}

TEST_F(eFogOverlayTest, AContextTheFogMapDoesNotFitDropsItsDrawsButStillComposites) {
  tRef<Render::eSurface> small = Render::PostProcess::CreateTargetTexture(2, D3D9::FMT_A8R8G8B8);
  ASSERT_NE(small, nullptr);
  // The fog map has the screen's size, 64 x 64, and does not fit this target. The target is set
  // before the primitive is submitted and the layer drawn.
  context_.SetTarget(small, nullptr);
  RenderTests::MakePrimitive(Render::LAYER_FOGOFWAR, material_.Get(), 0x0100, 7)->Submit(context_);
  Render::eLayer& layer = FogLayer();
  // Cleared so that the count below covers the calls made by Draw alone.
  Log().Clear();
  layer.Draw();
  EXPECT_TRUE(layer.GetOperations().empty());
  EXPECT_TRUE(RenderTests::Events().empty()) << "nothing drawn into the fog map";
  // No mesh was bound, so a draw in the log cannot be the dropped primitive's.
  EXPECT_NE(Log().Count("DrawPrimitive"), 0u) << "the overlay";
}

}  // namespace
