// The cover markers of placed scene covers through the frame core on the
// OpenGL back end (SDL's offscreen driver): each kind's icon from the test
// images (a kind with an "_e" image, one with only the plain image, kinds
// with neither, which draw crosses), coloured by the cover's state, and the
// name's label and line. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cover/cover_paint.h"
#include "editor/mission/cover_manager.h"
#include "editor/mission/cover_record.h"
#include "editor/services.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/context.h"
#include "math/frustum.h"
#include "render/frame.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/gl_render_fixture.h"
#include "render/text/text_labels.h"

namespace {

class CoverPaintGl : public RenderTests::eGlRenderTest {
 protected:
  void SetUp() override {
    OpenGlDevice(kSize, WithScreenSurfaces | WithoutCulling);
    if (!Opened()) return;
    Render::eMaterial::DeviceNotify(false);
    Render::CreateCommonSpriteMesh();
    Render::InitMainContext();
    LightScene(0xFFFFFFFF, 0xFF404040, Vec3(-1, -1, -1));
    AimCamera(kSize, Vec3(0.0f, -1.0f, 300.0f), Vec3(0.0f, 0.0f, 0.0f));
    IO::Repository::Mount(KESTRAND_TEST_DATA + "/interface/scene/cover", "resource/interface/scene/cover");
    Cover::Paint::Init();
    // No label of an earlier frame stays.
    Render::CollectTextLabels();
  }
  void TearDown() override {
    if (!direct3d_) return;
    Cover::Paint::Release();
    Render::CollectTextLabels();
    Render::GetMainContext().Destroy();
    Render::ReleaseCommonSpriteMesh();
    Render::InitLights();
    CloseGlDevice();
  }

  static Cover::eRecord Placed(int32_t kind, float x, float y, uint16_t flags = 0, const char* name = "") {
    Cover::eRecord record;
    record.x = x;
    record.y = y;
    record.SetKind(kind);
    record.flags = static_cast<uint16_t>(record.flags | flags);
    record.name = eTag(name);
    return record;
  }
  void Present(const std::vector<Cover::eRecord>& records) {
    for (const Cover::eRecord& record : records) {
      SceneEditor::Services::Covers().drawRecord(Render::GetMainContext(), record);
    }
    Render::DrawFrame();
    frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  }
  // The pixel where the world point lands, alpha aside.
  uint32_t At(float x, float y, float z) { return PixelOf(Vec3(x, y, z), kSize) & 0xFFFFFFu; }
  // The middle of the icon of a cover at (x, y): the 64-pixel images make
  // quads of 16 units, turned half round from the cover's place.
  uint32_t IconAt(float x, float y) { return At(x - 8.0f, y - 8.0f, 5.0f); }
  // Whether a pixel within one of where the world point lands passes.
  template <class Test>
  bool Near(float x, float y, float z, Test&& test) const {
    return NearWorldPoint(frame_, kSize, Vec3(x, y, z), std::forward<Test>(test));
  }

  static constexpr uint32_t kSize = 256;
  std::vector<uint32_t> frame_;
};

TEST_F(CoverPaintGl, IconsTakeTheirImageAndKindsWithoutAnyDrawACross) {
  if (!Opened()) return;
  EXPECT_TRUE(Cover::Paint::HasIcon(Cover::KindHideStand));
  EXPECT_TRUE(Cover::Paint::HasIcon(Cover::KindLookLeft));
  EXPECT_FALSE(Cover::Paint::HasIcon(Cover::KindBushLie));
  Present({Placed(Cover::KindHideStand, -60, 40), Placed(Cover::KindLookLeft, 60, 40),
           Placed(Cover::KindBushLie, 0, -60)});
  // hide_stand's "_e" image is white, its plain one black: the "_e" one
  // shows, in the placed covers' cyan.
  EXPECT_EQ(IconAt(-60, 40), 0x00FFFFu);
  // look_left has only its plain image.
  EXPECT_EQ(IconAt(60, 40), 0x00FFFFu);
  // bush_lie has neither: a cross 10 units wide, nothing where an icon
  // would be.
  for (const float d : {-4.0f, -2.0f, 2.0f, 4.0f}) {
    EXPECT_TRUE(Near(d, -60.0f + d, 5.0f, [](uint32_t pixel) { return (pixel & 0xFFFFFFu) == 0x00FFFFu; })) << d;
    EXPECT_TRUE(Near(d, -60.0f - d, 5.0f, [](uint32_t pixel) { return (pixel & 0xFFFFFFu) == 0x00FFFFu; })) << d;
  }
  EXPECT_EQ(At(-8, -68, 5), 0u);
  EXPECT_EQ(At(8, -60, 5), 0u);
  EXPECT_EQ(At(0, -67, 5), 0u) << "past the cross's ends";
}

TEST_F(CoverPaintGl, TheColourTellsTheCoversStateAndOffCoversAreDimmedWithTheirAlpha) {
  if (!Opened()) return;
  const uint16_t automatic = Cover::eRecord::kAutomatic;
  Cover::eRecord named = Placed(Cover::KindHideStand, 60, -60, automatic, "gate");
  Cover::eRecord prior = Placed(Cover::KindHideStand, -60, 100, automatic);
  prior.priority = 2;
  Present({Placed(Cover::KindHideStand, -60, -60, Cover::eRecord::kOff),
           Placed(Cover::KindHideStand, 60, 40, automatic | Cover::eRecord::kMatched),
           Placed(Cover::KindHideStand, -60, 40, automatic), named, prior});
  EXPECT_EQ(IconAt(60, 40), 0xFFFF00u) << "matched";
  EXPECT_EQ(IconAt(-60, 40), 0x00FF00u) << "automatic";
  EXPECT_EQ(IconAt(60, -60), 0xFF0000u) << "named";
  EXPECT_EQ(IconAt(-60, 100), 0xFF0000u) << "with a priority";
  // Off: 0x66006666, blended by its own alpha over the black background,
  // 0x66 x 0x66 / 255 in green and blue.
  const uint32_t off = IconAt(-60, -60);
  EXPECT_EQ(off >> 16, 0u);
  EXPECT_NEAR(static_cast<int>((off >> 8) & 0xFF), 0x29, 1) << std::hex << off;
  EXPECT_NEAR(static_cast<int>(off & 0xFF), 0x29, 1) << std::hex << off;
}

TEST_F(CoverPaintGl, ANamedCoverHasItsLabelFortyUnitsUpJoinedByADarkGreenLine) {
  if (!Opened()) return;
  // From the side, so that the line up to the label shows.
  AimCamera(kSize, Vec3(0.0f, -300.0f, 60.0f), Vec3(0.0f, 0.0f, 20.0f));
  Present({Placed(Cover::KindHideStand, -60, 0, 0, "gate"), Placed(Cover::KindHideStand, 60, 0)});
  EXPECT_EQ(Render::GetTextLabelCount(), 1u);
  auto darkGreen = [](uint32_t pixel) { return (pixel & 0xFFFFFFu) == 0x007F00u; };
  for (const float z : {10.0f, 20.0f, 30.0f}) {
    EXPECT_TRUE(Near(-60.0f, 0.0f, z, darkGreen)) << z;
    EXPECT_FALSE(Near(60.0f, 0.0f, z, darkGreen)) << z;
  }
  EXPECT_FALSE(Near(-60.0f, 0.0f, 48.0f, darkGreen)) << "the line ends at the label";
}

TEST_F(CoverPaintGl, TheCoverModeDrawsEachOfItsRecordsAsItsMarker) {
  if (!Opened()) return;
  SceneEditor::Services::Covers().storeEditorList({});
  auto mode = std::make_unique<SceneEditor::eCoverManager>();
  SceneEditor::CoverList() = {Placed(Cover::KindHideStand, -60, 40), Placed(Cover::KindBushLie, 60, 40),
                              Placed(Cover::KindLookLeft, 0, -60, Cover::eRecord::kAutomatic)};
  mode->OnFrame(Render::GetMainContext());
  Render::DrawFrame();
  frame_ = D3D9Tests::BackBufferPixels(*device_, kSize, kSize);
  EXPECT_EQ(IconAt(-60, 40), 0x00FFFFu);
  EXPECT_TRUE(Near(64.0f, 44.0f, 5.0f, [](uint32_t pixel) { return (pixel & 0xFFFFFFu) == 0x00FFFFu; }));
  EXPECT_EQ(IconAt(0, -60), 0x00FF00u);
  mode.reset();
  SceneEditor::CoverList().clear();
}

}  // namespace
