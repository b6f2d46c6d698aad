// The menu widgets drawn through GUI::Draw on the OpenGL back end and read
// back, with pictures of flat colours of the test's own: the fade's
// darkening of a white desktop, the "window2" frame's dirt picture outside
// its own rectangle and its dark title band, a frame drawn at half alpha
// while disabled, a picture button's stand-in picture for a state its
// picture lacks, a menu check box at half alpha while disabled, and a widget
// wrapped in a frame by its layout record. Skipped where no OpenGL context
// can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/menu/fade_dialog.h"
#include "gui/menu/menu_checkbox.h"
#include "gui/menu/menu_factories.h"
#include "gui/menu/menu_layout.h"
#include "gui/menu/menu_picture_button.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/static_text.h"
#include "testsupport/io/memory_storage.h"

namespace {

// Side of the square screen in pixels. The fixture hands it to the base class as side_, and At
// uses it as the row length, so the two must agree.
constexpr int kMenuScreen = 256;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
// The "window2" pieces: the corners and edges, the inside, the dirt.
constexpr uint32_t kEdgeColour = 0xFFC00000u;
// White, so the title band's black shows as a clean grey over it.
constexpr uint32_t kInsideColour = 0xFFFFFFFFu;
constexpr uint32_t kDirtColour = 0xFF00C000u;
constexpr int kWindow2Border = 8;
// The "control" kind's pieces: opaque white, so alpha shows as grey on black.
constexpr int kControlBorder = 4;

// Compares the three low bytes one by one and ignores the top alpha byte. A difference of 2 passes
// and 3 fails, which leaves room for rounding in the blending: 0x75 matches 0x77, 0x74 does not.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

// Black at the alpha over the colour.
uint32_t Darkened(uint32_t under, int alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int u = static_cast<int>((under >> shift) & 0xFF);
    // The division cuts towards zero. White under alpha 101 gives 255 * 154 / 255 = 154 in each
    // channel, and alpha 255 gives 0.
    out |= static_cast<uint32_t>(u * (255 - alpha) / 255) << shift;
  }
  return out;
}

// The colour at the alpha over black.
uint32_t OnBlack(uint32_t over, int alpha) { return Darkened(over, 255 - alpha); }

// The name is a path that starts with a slash and has no extension; "resource" and ".tga" are
// added here. The lambda ignores the position, so each pixel gets the same colour.
void PutFlat(const std::string& name, int width, int height, uint32_t colour) {
  IoTests::PutMemoryFile("resource" + name + ".tga", GuiTests::MakeArgbTga(width, height, [=](int, int) { return colour; }));
}

class MenuWidgetsGl : public GuiTests::eWidgetsGlTest {
 protected:
  // Both fields are set in the constructor because googletest runs it before SetUp, so the base
  // class's SetUp already finds them.
  MenuWidgetsGl() {
    side_ = kMenuScreen;
    sampleKeyTree_ = false;
  }
  void PutFiles() override {
    const std::string window2 = "/interface/skin/game/frame/window2/";
    // All eight border pieces share one colour, so a probe anywhere on the border expects the same
    // value.
    for (const char* piece : {"top", "bottom", "left", "right", "top_left", "top_right", "bottom_left", "bottom_right"}) {
      PutFlat(window2 + piece, kWindow2Border, kWindow2Border, kEdgeColour);
    }
    PutFlat(window2 + "client", 4, 4, kInsideColour);
    PutFlat(window2 + "dirt", 4, 4, kDirtColour);
    // This kind gets no "client" or "dirt" picture here, so the tests that use it read pixels from
    // its border only.
    const std::string control = "/interface/skin/game/frame/control/";
    for (const char* piece : {"top", "bottom", "left", "right", "top_left", "top_right", "bottom_left", "bottom_right"}) {
      PutFlat(control + piece, kControlBorder, kControlBorder, kWhite);
    }
    // A button picture of three frames: normal, under the mouse, pressed.
    GuiTests::PutStrip("/interface/test/", "three", 3, 20, 10, [](int frame, int, int) {
      // Each frame has a colour of its own, so one pixel tells which frame was drawn.
      return frame == 0 ? 0xFF0000FFu : frame == 1 ? 0xFF00FF00u : 0xFFFF0000u;
    });
    // All ten frames are white, so the pixels cannot tell one slot from another; the check box
    // test asks GetCurrent for that.
    GuiTests::PutStrip("/interface/test/", "check", 10, 12, 12,
                       [](int, int, int) { return 0xFFFFFFFFu; });
  }
  // The base class goes first, since Opened is asked straight after it. Without a context the skin
  // is not loaded, and for that reason each test also begins by returning when Opened is false.
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    GuiTests::LoadKeyTree(GuiTests::WidgetSkinText());
    GUI::SetDefaultSkin();
  }
  void TearDown() override {
    if (Opened()) {
      // The skin is swapped for an empty one before the base class tears down, and only if SetUp
      // got as far as loading one.
      GuiTests::LoadKeyTree("{registry {interfaceskin {default_skin}}}");
      GUI::SetDefaultSkin();
    }
    eWidgetsGlTest::TearDown();
  }
  // Rows lie one after another, so (3, 3) is element 3 * 256 + 3 = 771. There is no range check:
  // both coordinates must stay within 0 to 255.
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    return pixels[static_cast<size_t>(y) * kMenuScreen + static_cast<size_t>(x)];
  }
  eDialog* WhiteDesktop() { return GUI::CreateColorView(desktop_, {kMenuScreen, kMenuScreen}, kWhite, {0, 0}); }
};

TEST_F(MenuWidgetsGl, AFadeDarkensTheWholeDesktopByItsAlpha) {
  if (!Opened()) return;
  const struct {
    float value;
    // The expected alphas fit (1 - value) * 255 cut to an integer. 0.5 gives 127.5, so 127. 0.6f
    // is stored slightly above 0.6, so the product falls just short of 102 and becomes 101.
    int alpha;
  } cases[] = {{0.6f, 101}, {0.0f, 255}, {1.0f, 0}, {0.5f, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(eFadeDialog::AlphaOf(c.value), c.alpha);
    eDialog* white = WhiteDesktop();
    // Over a small dialog in a corner: the fade reaches past it, over the
    // whole desktop.
    eDialog* owner = GUI::CreatePanel(desktop_, {10, 10}, {200, 200});
    eFadeDialog* fade = GUI::CreateFade(owner, c.value);
    ASSERT_EQ(fade->GetAlpha(), c.alpha);
    const std::vector<uint32_t> pixels = DrawAndRead();
    // A fade held to its owner's bounds would miss at least the first and last of these points.
    for (const tPoint2<int> point : {tPoint2<int>(3, 3), tPoint2<int>(128, 60), tPoint2<int>(250, 250)}) {
      EXPECT_TRUE(Near(At(pixels, point.x, point.y), Darkened(kWhite, c.alpha)))
          << point.x << "," << point.y << ": " << std::hex << At(pixels, point.x, point.y);
    }
    // The desktop's own children (console, hint) stay.
    owner->Destroy();
    white->Destroy();
    // Finishes the destroying before the next case, so that its picture starts without this
    // round's dialogs.
    GUI::DestroyDeferredDialogs();
  }
}

TEST_F(MenuWidgetsGl, AWindow2FrameDrawsItsDirtOutsideItselfAndADarkTitleBand) {
  if (!Opened()) return;
  eFrameView* frame = GUI::CreateWindow2(desktop_, "", {100, 60});
  frame->SetLocation({80, 80});
  ASSERT_EQ(frame->GetBorder(), tPoint2<int>(kWindow2Border, kWindow2Border));
  ASSERT_EQ(frame->GetTitleOffset(), 56);
  // This comes to 116 x 132, so the frame at (80, 80) covers x 80 to 195 and y 80 to 211.
  EXPECT_EQ(frame->GetSize(), tPoint2<int>(100 + 2 * kWindow2Border, 60 + 2 * kWindow2Border + 56))
      << "the client's size, both borders and the title band";
  EXPECT_EQ(frame->client->GetLocation(), tPoint2<int>(kWindow2Border, kWindow2Border + 56));
  const std::vector<uint32_t> pixels = DrawAndRead();
  // The dirt: 164 x 216 from (-63, -60) of the frame, beneath the frame's
  // own pieces.
  const struct {
    // On the screen the dirt covers x 17 to 180 and y 20 to 235. Two points are its extreme corner
    // pixels, and the black ones lie one pixel beyond its left, top and bottom edges.
    int x, y;
    uint32_t expected;
    const char* what;
  } points[] = {
      {80 - 63, 80 - 60, kDirtColour, "the dirt's top-left corner, outside the frame"},
      {80 - 63 + 163, 80 - 60 + 215, kDirtColour, "the dirt's bottom-right corner, inside the frame's width"},
      {80 - 64, 80 - 30, kBlack, "left of the dirt"},
      {80 - 30, 80 - 61, kBlack, "above the dirt"},
      {80 + 50, 80 - 60 + 216, kBlack, "below the dirt"},
      {80 + 2, 80 + 2, kEdgeColour, "the top-left corner piece over the dirt"},
      {80 + 50, 80 + kWindow2Border + 20, Darkened(kInsideColour, 0x88), "the title band: black at 0x88"},
      {80 + 50, 80 + kWindow2Border + 56 + 20, kInsideColour, "the inside below the band"},
      {80 + 115 - 2, 80 + 100, kEdgeColour, "the right edge"},
  };
  for (const auto& point : points) {
    EXPECT_TRUE(Near(At(pixels, point.x, point.y), point.expected))
        << point.what << " at " << point.x << "," << point.y << ": " << std::hex << At(pixels, point.x, point.y)
        << " != " << point.expected;
  }
}

TEST_F(MenuWidgetsGl, ADisabledFrameIsDrawnAtHalfAlphaAndWholeAgainWhenEnabled) {
  if (!Opened()) return;
  eFrameView* frame = GUI::CreateFrameWindow(desktop_, eFrameView::kControl, "", {20, 20});
  frame->SetLocation({40, 40});
  const tPoint2<int> corner(41, 41);
  // With borders of 4 the frame is 28 wide, so x 54 lies on the top edge between the corner
  // pieces.
  const tPoint2<int> edge(40 + 14, 41);
  // The third round shows that disabling leaves no lasting change to the picture.
  for (const bool enabled : {true, false, true}) {
    SCOPED_TRACE(enabled);
    frame->SetEnabled(enabled);
    const std::vector<uint32_t> pixels = DrawAndRead();
    // The desktop behind is black, so white at alpha 127 reads as 127 in each channel.
    const uint32_t expected = enabled ? kWhite : OnBlack(kWhite, 127);
    EXPECT_TRUE(Near(At(pixels, corner.x, corner.y), expected)) << std::hex << At(pixels, corner.x, corner.y);
    EXPECT_TRUE(Near(At(pixels, edge.x, edge.y), expected)) << std::hex << At(pixels, edge.x, edge.y);
    EXPECT_EQ(frame->Color, kWhite) << "the tint is put back after the paint";
  }
}

TEST_F(MenuWidgetsGl, APictureButtonShowsTheMouseOverPictureForAStateItsPictureLacks) {
  if (!Opened()) return;
  eMenuPictureTextButton* button = GUI::CreateMenuPictureButton(desktop_, "", "/interface/test/three", nullptr);
  button->SetLocation({30, 30});
  // The size of one frame of the strip, not of the whole strip.
  EXPECT_EQ(button->GetSize(), tPoint2<int>(20, 10));
  ASSERT_NE(button->text, nullptr);
  EXPECT_EQ(button->text->GetName(), "text");
  const struct {
    bool enabled;
    uint32_t expected;
    const char* what;
  } cases[] = {{true, 0xFF0000FFu, "normal: frame 0"}, {false, 0xFF00FF00u, "disabled: no frame 3, so frame 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    button->SetEnabled(c.enabled);
    EXPECT_EQ(button->visualState, c.enabled ? eButton::kStateNormal : eButton::kStateDisabled);
    const std::vector<uint32_t> pixels = DrawAndRead();
    // The middle of the button. The comparison is exact, without Near, because the frames are
    // opaque and nothing is blended.
    EXPECT_EQ(At(pixels, 40, 35), c.expected) << std::hex << At(pixels, 40, 35);
  }
}

TEST_F(MenuWidgetsGl, AMenuCheckBoxIsDrawnAtHalfAlphaWhileDisabled) {
  if (!Opened()) return;
  eMenuCheckbox* box = GUI::CreateMenuCheckbox(desktop_, "", nullptr);
  box->SetLocation({60, 60});
  EXPECT_EQ(box->GetCurrent(), eMenuCheckbox::kSlotUnchecked);
  // The field is set directly, without a click, so UpdateState is called before the slot is read
  // again.
  box->state = eCheckbox::kChecked;
  box->UpdateState();
  EXPECT_EQ(box->GetCurrent(), eMenuCheckbox::kSlotChecked);
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    box->SetEnabled(enabled);
    const std::vector<uint32_t> pixels = DrawAndRead();
    // The frame test expects 127 where this one expects 128; Near's tolerance is wide enough to
    // accept either value in both.
    const uint32_t expected = enabled ? kWhite : OnBlack(kWhite, 128);
    EXPECT_TRUE(Near(At(pixels, 66, 66), expected)) << std::hex << At(pixels, 66, 66);
  }
}

TEST_F(MenuWidgetsGl, ALayoutWithTheFrameFlagPutsTheWidgetIntoAFrame) {
  if (!Opened()) return;
  GUI::eMenuLayout layout;
  layout.location = {50, 70};
  layout.size = {40, 20};
  layout.frameKind = eFrameView::kControl;
  layout.flags = GUI::eMenuLayout::kApplyLocation | GUI::eMenuLayout::kApplySize | GUI::eMenuLayout::kWrapInFrame;
  eStaticText* label = GUI::CreateLabel(desktop_, "", &layout);
  // A wrapped label sits in the frame's client, so the frame is two parents up. A label without a
  // parent gives null, which the assertion below catches.
  auto* frame = dynamic_cast<eFrameView*>(label->GetParent() ? label->GetParent()->GetParent() : nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(label->GetParent(), frame->client);
  EXPECT_EQ(frame->GetParent(), desktop_);
  EXPECT_EQ(label->GetLocation(), tPoint2<int>(0, 0));
  EXPECT_EQ(label->GetSize(), tPoint2<int>(40, 20));
  // The record's location is where the widget itself ends up: the frame moves back by its border
  // to (46, 66), and the client inside it starts at (50, 70) again.
  EXPECT_EQ(frame->GetLocation(), tPoint2<int>(50 - kControlBorder, 70 - kControlBorder));
  EXPECT_EQ(frame->GetSize(), tPoint2<int>(40 + 2 * kControlBorder, 20 + 2 * kControlBorder));
  // A frame location and a border of the record's own.
  layout.frameLocation = {5, 6};
  // With kUseFrameSize this is the border's thickness, not the frame's outer size: 40 + 2 * 2 = 44
  // and 20 + 2 * 3 = 26. The flags set for the first label still apply.
  layout.frameSize = {2, 3};
  layout.frameFlags = GUI::eMenuLayout::kUseFrameLocation | GUI::eMenuLayout::kUseFrameSize;
  eStaticText* second = GUI::CreateLabel(desktop_, "", &layout);
  auto* framed = dynamic_cast<eFrameView*>(second->GetParent()->GetParent());
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(framed->GetLocation(), tPoint2<int>(5, 6));
  EXPECT_EQ(framed->GetBorder(), tPoint2<int>(2, 3));
  EXPECT_EQ(framed->GetSize(), tPoint2<int>(44, 26));
  EXPECT_EQ(second->GetSize(), tPoint2<int>(40, 20));
  const std::vector<uint32_t> pixels = DrawAndRead();
  // This is the first frame's corner, at (46, 66). The second frame covers x 5 to 48 and y 6 to
  // 31, so it does not reach this pixel.
  EXPECT_EQ(At(pixels, 50 - kControlBorder, 70 - kControlBorder), kWhite) << "the frame's corner where it lies";
}

}  // namespace
