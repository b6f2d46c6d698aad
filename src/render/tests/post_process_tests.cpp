// The post-processing chain and bloom on the recording device: the blur's
// passes and constants by pixel shader version, the screen blend's texture
// factor, a chain whose targets cannot be made, and the bloom frame (the
// dialog layer on top, kept hidden when hidden, the miniature saved once).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/user_folder.h"
#include "render/bloom.h"
#include "render/caps.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "render/post_process.h"
#include "render/tests/image_files.h"
#include "render/video_mesh.h"
#include "render/video_settings.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"

namespace {

using Render::ePostProcessChain;

// What the device had at each draw of the quad.
struct eQuadDraw {
  // Carried over from one draw to the next, as a render state stays set on the device; the two
  // lists and the mask below start empty again after each draw.
  uint32_t alphaBlend = 0;
  std::vector<std::vector<uint64_t>> pixelConstants;   // each SetPixelShaderConstantF since the last draw
  std::vector<std::vector<uint64_t>> vertexConstants;  // likewise
  // Bit n stands for stage n, so stages 0 to 3 together give 0xF.
  uint32_t stagesBound = 0;                            // stages given a texture since the last draw
};

class ePostProcessTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    eImageTest::SetUp();
    // The shaders of the sample game folder.
    for (const char* file : {"postprocess/blur/7samples.fx", "postprocess/blur/4samples.fx", "postprocess/luminance.fx",
                             "postprocess/bloom.fx"}) {
      Put(std::string("/shader/") + file,
          TestSupport::ReadFile(std::string(KESTRAND_SAMPLE_DATA + "/resource/shader/") + file));
    }
    // Version 20 selects the seven-sample blur. PostProcess::Init picks the form, so a test that
    // wants the other one changes the version before calling it.
    Render::Caps().psVersion = 20;
    RenderTests::Variable("r_stateOptimize").SetInt(0);  // every call reaches the log as it is made
  }
  void TearDown() override {
    // This also runs after tests that started neither module or have already shut one down, so
    // both calls must bear being made then.
    Render::Bloom::Shutdown();
    Render::PostProcess::Shutdown();
    Render::VideoSettings() = savedSettings_;
    Render::Caps() = savedCaps_;
    eImageTest::TearDown();
  }

  // Walks the calls logged since the last Clear and closes one entry at each DrawPrimitive.
  // Indexed draws close none, and whatever is set after the last quad is left out.
  std::vector<eQuadDraw> QuadDraws() const {
    std::vector<eQuadDraw> draws;
    eQuadDraw current;
    for (const D3D9::eCall& call : direct3d_->Log().Calls()) {
      if (call.Matches("SetRenderState", {D3D9::RS_ALPHABLENDENABLE})) current.alphaBlend = uint32_t(call.args[1]);
      if (call.Matches("SetPixelShaderConstantF")) current.pixelConstants.push_back(call.args);
      if (call.Matches("SetVertexShaderConstantF")) current.vertexConstants.push_back(call.args);
      // Unbinding a stage logs a zero texture and must not count as a use of that stage.
      if (call.Matches("SetTexture") && call.args[1] != 0) current.stagesBound |= 1u << call.args[0];
      if (call.Matches("DrawPrimitive")) {
        draws.push_back(current);
        current.pixelConstants.clear();
        current.vertexConstants.clear();
        current.stagesBound = 0;
      }
    }
    return draws;
  }

  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const Render::eCaps savedCaps_ = Render::Caps();
};

// Version 20 takes seven taps through one stage, so each direction is one draw and the blur two.
// Version 14 takes four taps, one per stage; the seven weights and a padding entry then need two
// draws per direction, four in all.
TEST_F(ePostProcessTest, TheBlurTakesOnePassPerDirectionWithSevenSamplesAndTwoWithFour) {
  struct eCase {
    int32_t psVersion;
    size_t draws;
    uint32_t stages;
  };
  for (const eCase& c : {eCase{20, 2, 0x1}, eCase{14, 4, 0xF}}) {
    SCOPED_TRACE(c.psVersion);
    Render::Caps().psVersion = c.psVersion;
    Render::PostProcess::Init();
    EXPECT_EQ(Render::PostProcess::GetTapsPerPass(), c.psVersion >= 20 ? 7 : 4);
    ePostProcessChain chain(4, D3D9::FMT_X8R8G8B8, 2);  // 16 x 16 of the 64 x 64 screen
    ASSERT_TRUE(chain.IsReady());
    EXPECT_FLOAT_EQ(chain.GetHalfTexel()[0], 0.5f / 16.0f);
    Render::eSurface* first = chain.GetSource();
    Log().Clear();
    chain.Blur();
    EXPECT_EQ(chain.GetSource(), first) << "two swaps";
    const std::vector<eQuadDraw> draws = QuadDraws();
    ASSERT_EQ(draws.size(), c.draws);
    float sum = 0.0f;
    for (size_t d = 0; d < draws.size(); ++d) {
      const eQuadDraw& draw = draws[d];
      // The first group of a direction writes, the second adds.
      const bool second = c.draws == 4 && d % 2 == 1;
      EXPECT_EQ(draw.alphaBlend, second ? 1u : 0u) << d;
      EXPECT_EQ(draw.stagesBound, c.stages) << d;
      const size_t taps = c.psVersion >= 20 ? 7 : 4;
      ASSERT_EQ(draw.pixelConstants.size(), taps);
      for (size_t k = 0; k < taps; ++k) {
        // The second group goes on at table entry 4: its k of 0 to 3 reads taps 4 to 7.
        const size_t tap = (second ? 4 : 0) + k;
        const float weight = ePostProcessChain::kWeights[tap] * ePostProcessChain::kWeightScale;
        EXPECT_EQ(draw.pixelConstants[k][2], D3D9::FloatBits(weight)) << tap;
        const bool horizontal = d < draws.size() / 2;
        // The table counts in half texels: an offset of 2 would be 2 x 0.5 / 16 = 1/16, one texel
        // of the 16-wide target. It goes into the first float (args[2]) for the horizontal draws
        // and into the second (args[3]) for the vertical ones.
        const float offset = ePostProcessChain::kOffsets[tap] * (0.5f / 16.0f);
        EXPECT_EQ(draw.vertexConstants[k][horizontal ? 2 : 3], D3D9::FloatBits(offset)) << tap;
        // Only the horizontal half is summed, over both of its groups, because one direction alone
        // has to add up to 1 to keep the brightness.
        if (d < draws.size() / 2) sum += weight;
      }
    }
    // Tap 7, the padding of the four-sampler form, weighs nothing.
    if (c.draws == 4) {
      EXPECT_EQ(draws[1].pixelConstants[3][2], D3D9::FloatBits(0.0f));
    }
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    // The next case needs Init to choose again for its own version.
    Render::PostProcess::Shutdown();
  }
}

TEST_F(ePostProcessTest, TheScreenBlendScalesTheSourceByTheTextureFactor) {
  ePostProcessChain chain(4, D3D9::FMT_X8R8G8B8, 1);
  ASSERT_TRUE(chain.IsReady());
  EXPECT_EQ(chain.GetDestination(), nullptr);
  const struct {
    float amount;
    uint32_t factor;
  } cases[] = {{0.5f, 0xFFFFFFFF}, {0.25f, 0xFF7F7F7F}, {0.0f, 0xFF000000}};
  // The factors follow 255 x 2 x amount, cut to a whole number, in the three colour bytes while
  // alpha stays FF: 0.5 gives 255 (FF), 0.25 gives 127.5 and so 127 (7F), and 0 gives black.
  for (const auto& c : cases) {
    chain.ScreenBlend(c.amount);
    EXPECT_EQ(State(D3D9::RS_TEXTUREFACTOR), c.factor) << c.amount;
  }
  EXPECT_EQ(State(D3D9::RS_SRCBLEND), uint32_t(D3D9::BLEND_ONE));
  // One and inverse source colour make the result s + d(1 - s), which cannot pass 1: two halves
  // give 0.75, not 1.
  EXPECT_EQ(State(D3D9::RS_DESTBLEND), uint32_t(D3D9::BLEND_INVSRCCOLOR));
  EXPECT_EQ(Recording().BoundTexture(0), chain.GetSource()->GetTexture());
}

TEST_F(ePostProcessTest, AChainWithoutItsTargetsSaysSoAndBloomDrawsTheFramePlainly) {
  Log().FailNext("CreateTexture", D3D9::ERR_OUTOFVIDEOMEMORY, 2);  // the try and the one after eviction
  {
    ePostProcessChain chain(4, D3D9::FMT_X8R8G8B8, 2);
    EXPECT_FALSE(chain.IsReady());
    EXPECT_EQ(chain.GetSource(), nullptr);
  }
  Render::VideoSettings().postProcessOn = true;
  Render::VideoSettings().postProcessAmount = 0.5f;
  Log().FailNext("CreateTexture", D3D9::ERR_OUTOFVIDEOMEMORY, 2);
  // The capture has to exist before Init, which is where the warning is printed.
  CoreTests::eConsoleLines console({"con_warnings"});
  Render::Bloom::Init();
  EXPECT_FALSE(Render::Bloom::HasChain());
  EXPECT_EQ(console.Count("frames are drawn without bloom"), 1u);
  // Frames go on without bloom, and without trying again.
  Render::InitMainContext();
  Log().Clear();
  Render::DrawFrame();
  // A new attempt would be logged whether it succeeded or not, so a count of zero shows that none
  // was made.
  EXPECT_EQ(Log().Count("CreateTexture"), 0u);
  EXPECT_EQ(Log().Count("StretchRect"), 0u);
  // The base fixture does not destroy the main context, so a test that makes one does it here.
  Render::GetMainContext().Destroy();
}

// Turns bloom on and makes the main context, but does not start Bloom itself: the chain appears
// with the first frame drawn. TearDown destroys the context before the base class shuts bloom and
// post-processing down.
class eBloomFrameTest : public ePostProcessTest {
 protected:
  void SetUp() override {
    ePostProcessTest::SetUp();
    Render::VideoSettings().postProcessOn = true;
    Render::VideoSettings().postProcessAmount = 0.5f;
    Render::PostProcess::Init();
    Render::InitMainContext();
  }
  void TearDown() override {
    Render::GetMainContext().Destroy();
    ePostProcessTest::TearDown();
  }
  // A draw of the dialog layer, told apart by its primitive count.
  void SubmitDialogDraw() {
    mesh_ = tRef<eVideoMesh>(new eVideoMesh(false, false), kAdoptRef);
    mesh_->Create(D3D9::FVF_XYZ | D3D9::FVF_DIFFUSE, 4, 6);
    Render::ePrimitive* primitive = RenderTests::MakePrimitive(Render::LAYER_DIALOG, material_.Get(), 0x0100, 20);
    primitive->mesh = mesh_;
    primitive->vertexFormat = mesh_->fvf;
    // Submit hands the primitive over, so it is not deleted here; mesh_ keeps the test's own
    // reference to the mesh.
    primitive->Submit(Render::GetMainContext());
  }

  tRef<RenderTests::eTestMaterial> material_ = RenderTests::MakeMaterial();
  tRef<eVideoMesh> mesh_;
};

TEST_F(eBloomFrameTest, TheDialogLayerIsDrawnOverTheBloomUnlessItIsHidden) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    Render::SetLayerShown(Render::LAYER_DIALOG, !hidden);
    SubmitDialogDraw();
    Log().Clear();
    Render::DrawFrame();
    EXPECT_TRUE(Render::Bloom::HasChain()) << "made by the first bloom frame";
    const std::vector<std::string> methods =
        Log().Methods({"StretchRect", "DrawPrimitive", "DrawIndexedPrimitive", "SetRenderState"});
    std::vector<std::string> draws;
    for (const std::string& method : methods) {
      if (method != "SetRenderState") draws.push_back(method);
    }
    // One copy of the frame, two blur passes and the screen blend; the dialog's indexed draw must
    // come after them, or the bloom would cover it.
    const std::vector<std::string> expected =
        hidden ? std::vector<std::string>{"StretchRect", "DrawPrimitive", "DrawPrimitive", "DrawPrimitive"}
               : std::vector<std::string>{"StretchRect", "DrawPrimitive", "DrawPrimitive", "DrawPrimitive",
                                          "DrawIndexedPrimitive"};
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(Render::IsLayerShown(Render::LAYER_DIALOG), !hidden);
    EXPECT_EQ(Recording().BoundRenderTarget(), Render::GetScreenBackBuffer()->GetSurface());
    // The hidden layer is emptied too, so what was submitted to it does not pile up or appear once
    // it is shown again.
    for (const auto& layer : Render::GetMainContext().GetLayers()) EXPECT_FALSE(layer->HasItems()) << layer->GetId();
  }
  // The switch belongs to no context and the last round leaves it off, so it is put back for later
  // tests.
  Render::SetLayerShown(Render::LAYER_DIALOG, true);
}

TEST_F(eBloomFrameTest, TheGlowPathThresholdsThenAddsByTheScreenOperation) {
  Core::eConsoleVariable& glow = RenderTests::Variable("r_bloomGlow");
  const CoreTests::eSavedVariable saved(glow);
  glow.SetFloat(1.0f);
  // The screen blend takes amounts from 0 to 0.5; others are held there
  // rather than wrapping round the factor's byte.
  const struct {
    float amount;
    uint32_t factor;
  } cases[] = {{0.5f, 0xFFFFFFFFu}, {0.25f, 0xFF7F7F7Fu}, {0.75f, 0xFFFFFFFFu}, {-0.1f, 0xFF000000u}};
  // Without the limit 0.75 would give 2 x 0.75 x 255 = 382, or 0x17E, whose low byte is 7E: a
  // stronger setting would look weaker.
  for (const auto& c : cases) {
    Render::VideoSettings().postProcessAmount = c.amount;
    Log().Clear();
    Render::DrawFrame();
    // Luminance, two blur passes, then the screen blend.
    EXPECT_EQ(Log().Count("DrawPrimitive"), 4u);
    // Finds the writes to register 2 and takes the first, since the luminance pass runs before the
    // blur. The floats start at args[2], so args[5] is the fourth: -100/255, about -0.39.
    const auto cut = Log().Find("SetPixelShaderConstantF", {2});
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.front().args[5], D3D9::FloatBits(-100.0f / 255.0f));
    EXPECT_EQ(State(D3D9::RS_TEXTUREFACTOR), c.factor) << c.amount;
    EXPECT_EQ(State(D3D9::RS_FOGENABLE), 0u);
  }
}

TEST_F(eBloomFrameTest, TheMiniatureIsSavedOnceAndTheSwitchGoesBack) {
  Core::eConsoleVariable& save = RenderTests::Variable("r_bloomSaveMini");
  const CoreTests::eSavedVariable saved(save);
  save.SetInt(1);
  Render::DrawFrame();
  EXPECT_EQ(save.GetInt(), 0);
  // A debug picture goes to the user folder with the screenshots.
  EXPECT_NE(std::remove((folder_.Path() + "/bloommini.bmp").c_str()), 0) << "not into the game folder";
  const std::string written = Platform::GetUserFolder() + "screenshots/bloommini.bmp";
  // Removing the file both proves that it was written and clears the way: after the second frame a
  // failing remove shows that no new one was made.
  ASSERT_EQ(std::remove(written.c_str()), 0) << "written once";
  Render::DrawFrame();
  EXPECT_NE(std::remove(written.c_str()), 0) << "and not again";
}

}  // namespace
