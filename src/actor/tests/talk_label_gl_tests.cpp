// A unit's phrase drawn on the OpenGL back end (SDL's offscreen driver) and
// read back: green text centred above the unit's projected point while the
// phrase shows (its debug text with v_talks), nothing once its time is over, and a phrase whose own
// markup is cut short drawn as far as its plain text goes. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "actor/actor.h"
#include "actor/talk_extender.h"
#include "actor/tests/fake_world.h"
#include "core/console.h"
#include "render/camera.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "render/tests/text_fixture.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "testsupport/io/memory_storage.h"

namespace TalkLabelGlTests {

namespace {

using Actor::eTalkExtender;

constexpr uint32_t kSize = 96;
constexpr uint32_t kBackground = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

class TalkLabelGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    AimCamera(kSize, Vec3(0, -300, 20), Vec3(0, 0, 20));
    Render::CreateCommonSpriteMesh();
    savedParallel_.Assign(eCamera::Parallel());
    eCamera& parallel = eCamera::Parallel();
    parallel.SetFieldOfView(0.0f);
    parallel.SetCentred(true);
    parallel.SetViewAngle(std::numbers::pi_v<float> / 2.0f);
    parallel.SetViewport(Vec2(kSize, kSize));
    IoTests::PutMemoryFile("resource/interface/font/block.bin", RenderTests::BlockGlyphs(10, 10));
    IoTests::PutMemoryFile("resource/interface/font/arial.font",
                           "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/block.bin\"}}");
    Render::LoadFonts();
    Render::CreateTextLayers();
    world_.emplace();
    unit_ = world_->NewActor();
    unit_->GetOrCreateExtender(eTag("talk"));
  }
  void TearDown() override {
    unit_ = nullptr;
    world_.reset();
    if (!direct3d_) return;
    Render::ShutdownText();
    eCamera::Parallel().Assign(savedParallel_);
    Render::ReleaseCommonSpriteMesh();
    CloseGlDevice();
  }
  eTalkExtender& Talk() const { return *eTalkExtender::Of(unit_.Get()); }
  // The unit's talk extender hears the draw; the frame is cleared, drawn
  // and read back.
  std::vector<uint32_t> Present() {
    Render::eContext context;
    context.Init(true);
    Talk().HandleEvent({Entity::eExtender::EventDraw, reinterpret_cast<intptr_t>(&context)});
    context.BeginScene(true);
    Render::eDevice& device = *Render::GetDevice();
    device.Clear(0, nullptr, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, kBackground, 1.0f, 0);
    Render::GetCommonMesh()->Reset();
    context.Draw(true);
    Render::CollectTextLabels();
    std::vector<uint32_t> frame(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x)
        frame[y * kSize + x] = D3D9Tests::BackBufferPixel(*device_, x, y) | 0xFF000000u;
    }
    return frame;
  }
  // The screen point of the label's anchor, 20 units above the unit.
  static tPoint2<int> Anchor() {
    Vec3 clip;
    ProjectPoint(clip, Vec3(0, 0, 20), eCamera::Perspective().GetViewProjection());
    return {static_cast<int>((clip.x + 1.0f) * 0.5f * kSize), static_cast<int>((1.0f - clip.y) * 0.5f * kSize)};
  }
  static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[y * kSize + x]; }
  static int Count(const std::vector<uint32_t>& frame, uint32_t colour) {
    int n = 0;
    for (uint32_t pixel : frame) n += pixel == colour;
    return n;
  }

  std::optional<ActorTests::eFakeWorld> world_;
  tRef<eActor> unit_;
  eCamera savedParallel_;
};

TEST_F(TalkLabelGl, APhraseShowsGreenAboveTheUnitUntilItsTimeEnds) {
  if (!Opened()) return;
  world_->SetTime(1000);
  Talk().ShowText("ab", "", 2.0f);
  const std::vector<uint32_t> frame = Present();
  const tPoint2<int> anchor = Anchor();
  // "ab": two 10 x 10 glyphs, 22 wide, centred on the anchor and ending
  // above it.
  EXPECT_EQ(At(frame, anchor.x - 6, anchor.y - 5), kGreen);
  EXPECT_EQ(At(frame, anchor.x + 6, anchor.y - 5), kGreen);
  EXPECT_EQ(At(frame, anchor.x, anchor.y + 6), kBackground) << "nothing below the point";
  EXPECT_EQ(At(frame, anchor.x - 20, anchor.y - 5), kBackground) << "nothing left of the text";
  EXPECT_GT(Count(frame, kGreen), 100);
  const int shade = Count(frame, kBackground) + Count(frame, kGreen);
  EXPECT_LT(shade, static_cast<int>(kSize * kSize)) << "the shadow darkens pixels beside the glyphs";
  // With v_talks the debug text ("abab", 44 wide) is drawn instead.
  Talk().ShowText("ab", "abab", 2.0f);
  Core::eConsoleVariable& debug = *Core::FindVariable("v_talks");
  debug.SetInt(1);
  const std::vector<uint32_t> wide = Present();
  debug.SetInt(0);
  EXPECT_NE(At(wide, anchor.x - 20, anchor.y - 5), kBackground);
  world_->SetTime(3000);
  unit_->SetActorState(eActor::StateOperatable, true);
  Talk().HandleEvent({Entity::eExtender::EventQuant, 0});
  EXPECT_FALSE(Talk().IsShowing());
  EXPECT_EQ(Count(Present(), kBackground), static_cast<int>(kSize * kSize)) << "gone after its time";
}

TEST_F(TalkLabelGl, APhrasesOwnMarkupEndsItsTextWithoutHarm) {
  if (!Opened()) return;
  world_->SetTime(1000);
  Talk().ShowText("ab", "", 2.0f);
  const std::vector<uint32_t> plain = Present();
  Talk().ShowText("ab<c(zz", "", 2.0f);
  const std::vector<uint32_t> cut = Present();
  EXPECT_GT(Count(cut, kGreen), 100);
  EXPECT_EQ(cut, plain) << "the text ends at the tag that never closes";
}

}  // namespace

}  // namespace TalkLabelGlTests
