// The picture of an item drag drawn through GUI::Draw on the OpenGL back
// end (SDL's offscreen driver) with the block font of the text tests, then
// read back: the item's icon centred in its cells, its amount at the top
// right of them, the whole centred on the mouse, opaque at the start of
// the pulse (fake clock at 0); nothing else on the screen. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include "gui/drag_drop.h"
#include "gui/services.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/text_functions.h"
#include "render/image/target_manager.h"
#include "render/screen_formats.h"
#include "render/tests/image_files.h"
#include "render/tests/text_fixture.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr int kDragSide = 128;
constexpr uint32_t kIconColour = 0xFF00FF00u;
constexpr uint32_t kDragBackground = 0xFF000000u;
constexpr tPoint2<int> kDragMouse{64, 64};
// Two cells of 32 x 16 wide; the icon 20 x 10.
constexpr tPoint2<int> kCell{32, 16};
constexpr tPoint2<int> kIcon{20, 10};

class DragDropGl : public GuiTests::eWidgetsGlTest {
 protected:
  DragDropGl() {
    side_ = kDragSide;
    mouse_ = kDragMouse;
    sampleKeyTree_ = false;
  }
  void PutFiles() override {
    IoTests::PutMemoryFile("resource/interface/font/block.bin", RenderTests::BlockGlyphs(10, 10));
    IoTests::PutMemoryFile("resource/interface/font/arial.font",
                           "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/block.bin\"}}");
    std::string icon;
    for (int i = 0; i < kIcon.x * kIcon.y; ++i) RenderTests::PutLong(icon, kIconColour);
    IoTests::PutMemoryFile("resource/texture/test/icon.tga", RenderTests::MakeTga(2, kIcon.x, kIcon.y, 32, 0x28, icon));
  }
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    // The shared target page, as after a video mode was applied (its depth
    // in the mode's format).
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
    eEvent applied;
    applied.id = 104;
    eEvent::Send(applied);
    icon_ = tRef<eSprite>(new eSprite(), kAdoptRef);
    icon_->Load("/texture/test/icon", eSprite::KindInterface, 0);
    GUI::Services::Items().itemFacts.Bind([this](const GUI::DragNDrop::eItemLocation& at) {
      GUI::DragNDrop::eItemFacts facts;
      if (at.item != &stack_) return facts;
      facts.item = &stack_;
      facts.amount = 30;
      facts.block = 10;
      facts.cells = {2, 1};
      return facts;
    });
    GUI::Services::Items().icon.Bind([this](const GUI::DragNDrop::eItemLocation&) { return icon_.Get(); });
    GUI::Services::Items().cellSize.Bind([] { return kCell; });
  }
  void TearDown() override {
    if (!direct3d_) return;
    GUI::CancelRunningDrag();
    GUI::Services::Items().itemFacts.Unbind();
    GUI::Services::Items().icon.Unbind();
    GUI::Services::Items().cellSize.Unbind();
    icon_.Reset();
    // The desktop goes before the target page it may draw into.
    if (desktop_) desktop_->Destroy();
    desktop_ = nullptr;
    GUI::SetDesktop(nullptr);
    GUI::ClearEvents();
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    eWidgetsGlTest::TearDown();
  }

  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  TestSupport::eFakeClock clock_;
  tRef<eSprite> icon_;
  int stack_ = 0;
};

TEST_F(DragDropGl, TheDraggedItemsIconAndAmountFollowTheMouse) {
  if (!Opened()) return;
  GUI::DragNDrop::eItemLocation at;
  at.item = &stack_;
  auto* drag = new GUI::DragNDrop::eStuffInfo(desktop_, at);
  drag->Begin();
  ASSERT_EQ(drag->GetAmount(), 30);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto pixel = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kDragSide + static_cast<size_t>(x)]; };
  // The cells' top-left corner on the screen, and the icon's inside them.
  const tPoint2<int> cells(kDragMouse.x - kCell.x, kDragMouse.y - kCell.y / 2);
  const tPoint2<int> icon(cells.x + (2 * kCell.x - kIcon.x) / 2, cells.y + (kCell.y - kIcon.y) / 2);
  int iconPixels = 0;
  int elsewhere = 0;
  int amountInk = 0;
  tPoint2<int> number;
  GUI::MeasureText(number, "30", "s(8)e(shadow)");
  ASSERT_GT(number.x, 0);
  for (int y = 0; y < kDragSide; ++y) {
    for (int x = 0; x < kDragSide; ++x) {
      const uint32_t c = pixel(x, y);
      const bool inIcon = x >= icon.x && x < icon.x + kIcon.x && y >= icon.y && y < icon.y + kIcon.y;
      const bool inAmount =
          x >= cells.x + 2 * kCell.x - number.x && x < cells.x + 2 * kCell.x && y >= cells.y && y < cells.y + number.y;
      if (inIcon && !inAmount) {
        iconPixels += c == kIconColour;
      } else if (inAmount) {
        amountInk += c != kDragBackground && c != kIconColour;
      } else if (c != kDragBackground) {
        if (++elsewhere <= 5) ADD_FAILURE() << "drawn at " << x << "," << y << ": " << std::hex << c;
      }
    }
  }
  int iconArea = 0;
  for (int y = icon.y; y < icon.y + kIcon.y; ++y) {
    for (int x = icon.x; x < icon.x + kIcon.x; ++x) {
      const bool inAmount = x >= cells.x + 2 * kCell.x - number.x && y < cells.y + number.y;
      iconArea += !inAmount;
    }
  }
  EXPECT_EQ(iconPixels, iconArea) << "the icon, opaque, centred in the cells";
  EXPECT_GT(amountInk, 5) << "the amount's glyphs at the cells' top right";
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
