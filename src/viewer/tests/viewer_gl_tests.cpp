// The viewer drawn through the GUI's frame on the OpenGL back end and read
// back: a mesh shown mirrored in its second axis, a texture page's texels
// and outlines, and the playback panel's slider filler. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bone/skeleton.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/scroller.h"
#include "math/box3.h"
#include "render/camera.h"
#include "render/image/bitmap_manager.h"
#include "render/lights.h"
#include "testsupport/io/text_data.h"
#include "view/tests/ply_writer.h"
#include "view/view.h"
#include "viewer/animation_panel.h"
#include "viewer/sprite_dialog.h"
#include "viewer/viewer_dialog.h"

namespace {

using ERV::eViewerDialog;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kFiller = 0xFF0000FFu;

// A red square in the xy plane over x 0 ... 1 and y 0.3 ... 1, facing +z:
// unmirrored it lies on the side of +y only.
std::string RedSquare() {
  ViewTests::ePlyWriter w;
  w.Bounds(0, 0.3f, 0, 1, 1, 0).Mesh(0x112, 0, 2, 0x401);
  w.Str("/texture/test/red");
  w.Vert(4, 32, 0);
  const float corners[4][2] = {{0, 0.3f}, {1, 0.3f}, {0, 1}, {1, 1}};
  for (const auto& c : corners) w.Position(c[0], c[1], 0).F32(0).F32(0).F32(1).F32(c[0]).F32(c[1]);
  w.Indices({0, 1, 2, 2, 1, 3});
  return w.Bytes();
}

class ViewerGl : public GuiTests::eWidgetsGlTest {
 protected:
  ViewerGl() { side_ = 256; }
  void PutFiles() override {
    IoTests::PutMemoryFile("resource/texture/test/red.tga", GuiTests::MakeArgbTga(4, 4, [](int, int) { return kRed; }));
    IoTests::PutMemoryFile("resource/test/square.ply", RedSquare());
    IoTests::PutMemoryFile("resource/test/square.mdl", R"({Skeleton {Bone "body" {VolumeView "/test/square.ply"}}})");
    IoTests::PutMemoryFile("resource/texture/test/green.tga",
                           GuiTests::MakeArgbTga(16, 16, [](int, int) { return kGreen; }));
    IoTests::PutMemoryFile("resource/test/page.etf", R"({textures {effects uncompressed "/texture/test/green"}})");
    // The slider's filler, in a colour nothing else has.
    IoTests::PutMemoryFile("resource/interface/skin/default/slider/h_filler_00.tga",
                           GuiTests::MakeArgbTga(4, 12, [](int, int) { return kFiller; }));
  }
  void TearDown() override {
    if (page_) page_->Destroy();
    page_ = nullptr;
    eWidgetsGlTest::TearDown();
  }
  eViewerDialog& Open(const std::string& name) {
    // Looking down on the xy plane from the side of -y.
    AimCamera(static_cast<uint32_t>(side_), Vec3(0.5f, -2.0f, 4.0f), Vec3(0.5f, 0.0f, 0.0f));
    page_ = new eViewerDialog(name);
    page_->SetParent(desktop_);
    page_->Create();
    // Shown as the page manager shows it, without the resolution change.
    page_->SetVisible(true);
    return *page_;
  }
  // The pixel at a world point in the frame last read.
  uint32_t At(const std::vector<uint32_t>& pixels, const Vec3& world) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * static_cast<float>(side_));
    const int y = static_cast<int>((1.0f - clip.y) * 0.5f * static_cast<float>(side_));
    EXPECT_TRUE(x >= 0 && x < side_ && y >= 0 && y < side_) << x << " " << y;
    return pixels[static_cast<size_t>(y * side_ + x)] | 0xFF000000u;
  }

  eViewerDialog* page_ = nullptr;
};

// A mesh file is drawn with its second axis mirrored: the square shows on
// the side of -y; the same mesh in a model shows where it lies.
TEST_F(ViewerGl, AMeshShowsMirroredAndAModelAsItLies) {
  if (!Opened()) return;
  struct eCase {
    const char* file;
    float shownY;
  };
  for (const eCase& c : {eCase{"/test/square.ply", -0.65f}, eCase{"/test/square.mdl", 0.65f}}) {
    SCOPED_TRACE(c.file);
    eViewerDialog& page = Open(c.file);
    ASSERT_EQ(page.errorText, "");
    const std::vector<uint32_t> pixels = DrawAndRead();
    const uint32_t shown = At(pixels, Vec3(0.5f, c.shownY, 0.0f));
    const uint32_t other = At(pixels, Vec3(0.5f, -c.shownY, 0.0f));
    EXPECT_GT((shown >> 16) & 0xFF, 0x40u) << std::hex << shown;
    EXPECT_EQ(shown & 0xFFFF, 0u) << std::hex << shown;
    EXPECT_EQ(other, 0xFF000000u) << std::hex << other;
    page_->Destroy();
    page_ = nullptr;
  }
}

// The sample hut as the program shows it: every pixel that the hut covers
// (those a full white ambient light shows) has some light of the viewer's
// own, whichever way its face looks; before the viewer lit its model, the
// program's lights were all zero and the walls turned away from the eye read
// black.
TEST_F(ViewerGl, TheSampleHutIsLitWhereverItShows) {
  if (!Opened()) return;
  // The lights as the program starts: nothing set them.
  LightScene(0xFF000000, 0xFF000000, Vec3(0, 0, -1));
  eViewerDialog& page = Open("/entity/sample/hut.ply");
  ASSERT_EQ(page.errorText, "");
  Box3 bounds;
  ASSERT_FALSE(page.skeleton->GetViews().empty());
  page.skeleton->GetViews()[0].view->GetBounds(bounds, Mat34::Identity);
  const Vec3 centre((bounds.min.x + bounds.max.x) / 2, -(bounds.min.y + bounds.max.y) / 2,
                    (bounds.min.z + bounds.max.z) / 2);
  const float reach = std::max({bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z});
  AimCamera(static_cast<uint32_t>(side_), Vec3(centre.x + reach, centre.y - 1.5f * reach, centre.z + reach), centre);
  const std::vector<uint32_t> shown = DrawAndRead();
  const D3D9::eLight saved = Render::GetLightSlot(2);
  LightScene(0xFF000000, 0xFFFFFFFF, Vec3(0, 0, -1));
  const std::vector<uint32_t> covered = DrawAndRead();
  Render::GetLightSlot(2) = saved;
  int hut = 0;
  int black = 0;
  // Below the file name's line.
  for (size_t i = static_cast<size_t>(side_) * 16; i < covered.size(); ++i) {
    if ((covered[i] & 0xFFFFFF) == 0) continue;
    ++hut;
    black += (shown[i] & 0xFFFFFF) == 0;
  }
  EXPECT_GT(hut, side_ * side_ / 20);
  EXPECT_EQ(black, 0) << "of " << hut;
}

// A texture map shows its first page centred at its own size; R outlines
// the packed rectangles in grey over it.
TEST_F(ViewerGl, ATexturePageShowsItsTexelsAndROutlinesItsRectangles) {
  if (!Opened()) return;
  eViewerDialog& page = Open("/test/page.etf");
  ASSERT_NE(page.spriteDialog, nullptr);
  const tPoint2<int> at = page.spriteDialog->GetLocation();
  const tPoint2<int> size = page.spriteDialog->GetSize();
  ASSERT_EQ(Bitmap::GetCommonPages().size(), 1u);
  const Rect& rect = Bitmap::GetCommonPages()[0].rects[0];
  std::vector<uint32_t> pixels = DrawAndRead();
  const auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y * side_ + x)] | 0xFF000000u; };
  EXPECT_EQ(pixel(at.x + rect.left + 8, at.y + rect.top + 8), kGreen);
  EXPECT_EQ(pixel(at.x + rect.left, at.y + rect.top), kGreen);
  EXPECT_EQ(pixel(at.x + size.x + 2, at.y + size.y / 2), 0xFF000000u);
  eDialog::eNotifyInfo rects{0, eViewerDialog::kToggleRects};
  page.OnNotify(rects);
  pixels = DrawAndRead();
  EXPECT_EQ(pixel(at.x + rect.left, at.y + rect.top), 0xFF646464u);
  EXPECT_EQ(pixel(at.x + rect.left + 8, at.y + rect.top + 8), kGreen);
  // The background colour clears the frame around the page.
  page.background = eRGBAColor(0xFF203040u);
  pixels = DrawAndRead();
  EXPECT_EQ(pixel(at.x + size.x + 2, at.y + size.y / 2), 0xFF203040u);
  EXPECT_EQ(pixel(at.x + rect.left + 8, at.y + rect.top + 8), kGreen);
  // Zoomed, the page fills the larger dialog.
  page.OnNotify(rects);
  eDialog::eNotifyInfo zoomIn{0, eViewerDialog::kZoomIn};
  page.OnNotify(zoomIn);
  page.OnNotify(zoomIn);  // 1.69
  const tPoint2<int> zoomedAt = page.spriteDialog->GetLocation();
  const tPoint2<int> zoomed = page.spriteDialog->GetSize();
  ASSERT_GT(zoomed.x, size.x + 8);
  pixels = DrawAndRead();
  EXPECT_EQ(pixel(zoomedAt.x + zoomed.x - 3, zoomedAt.y + zoomed.y - 3), kGreen);
}

// The panel shown below the model: its slider's filler covers the part of
// the track up to the position.
TEST_F(ViewerGl, ThePanelsSliderFillsUpToThePosition) {
  if (!Opened()) return;
  eViewerDialog& page = Open("/test/square.mdl");
  ASSERT_NE(page.panel, nullptr);
  page.panel->SetVisible(true);
  page.panel->SetFrame(10);
  const std::vector<uint32_t> pixels = DrawAndRead();
  eSlider& slider = *page.panel->slider;
  const tPoint2<int> origin{page.panel->GetLocation().x + slider.GetLocation().x,
                            page.panel->GetLocation().y + slider.GetLocation().y};
  const int middle = origin.y + slider.GetSize().y / 2;
  const auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y * side_ + x)] | 0xFF000000u; };
  // 10 of 100 over a 400-pixel track.
  EXPECT_EQ(pixel(origin.x + 20, middle), kFiller);
  EXPECT_NE(pixel(origin.x + 100, middle), kFiller);
}

}  // namespace
