// The colour picker: the strip's gradient, channels that clamp and parse
// hexadecimal, palette clicks and drags off the palette, the nearest-pixel
// rule, the two boxes' OK/Cancel behaviour and a colour property that
// follows every change of the live box opened from its browse button.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/server.h"
#include "dda/value.h"
#include "device/key_code.h"
#include "editor/browser/color_browser.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/scroller.h"
#include "scene/environment/environment_parameters.h"

namespace ColorBrowserTests {

using SceneEditor::eColorBrowser;
using SceneEditor::eColorBrowserBox;
using SceneEditor::eColorPicker;

// The mouse's buttons as the device reports them.
constexpr uint32_t kLeft = Device::Input::MouseButtonCode(0);
constexpr uint32_t kRight = Device::Input::MouseButtonCode(1);

// The test palette: 8 x 8, red along x, green along y, blue fixed, and a
// white pixel at (2, 5).
constexpr int kSide = 8;
uint32_t PalettePixel(int x, int y) {
  if (x == 2 && y == 5) return 0xFFFFFFFFu;
  return 0xFF000000u | (static_cast<uint32_t>(x * 30) << 16) | (static_cast<uint32_t>(y * 30) << 8) | 0x40u;
}

std::optional<uint32_t> g_screen;
std::optional<uint32_t> ReadTestScreen(int32_t, int32_t) { return g_screen; }

// An opener that reads the box's colour whenever it raises 3.
class eColourOpener : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    eRGBAColor colour;
    if (info.source && DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(eRGBAColor)) && value.Get(colour)) {
      taken.push_back(colour.GetValue());
    }
  }
  std::vector<uint32_t> taken;
};

class ColorBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    GuiTests::PutStrip("/interface/editor/", "pickrgb", 1, kSide, kSide,
                       [](int, int x, int y) { return PalettePixel(x, y); });
    GuiTests::PutStrip("/interface/cursor/", "pick", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    reads_.mouseButtons = [this] { return buttons_; };
    eColorPicker::SetScreenReaderForTests(&ReadTestScreen);
    g_screen.reset();
  }
  void TearDown() override {
    eColorPicker::SetScreenReaderForTests(nullptr);
    eDdaTest::TearDown();
  }
  eColorBrowser* MakeBrowser() { return new eColorBrowser(desktop_, {10, 10}); }
  // The channel's field gets the text as the user types it.
  static void Type(SceneEditor::eColorControl& control, const std::string& text) {
    control.input->SetText(text);
    control.input->RaiseNotify(3);
  }
  // A left click (or, with the button held, a drag) at a desktop point.
  void ClickAt(eColorPicker& picker, const tPoint2<int>& point) {
    mouse_ = point;
    buttons_ = kLeft;
    picker.OnLeftPress(eDialog::eInputEvent{});
    buttons_ = 0;
    picker.OnLeftRelease(eDialog::eInputEvent{});
  }
  // The desktop point of a palette pixel.
  static tPoint2<int> PickerPoint(const eColorPicker& picker, int x, int y) {
    const tPoint2<int> origin = picker.ToLocal({0, 0});
    return {x - origin.x, y - origin.y};
  }
  uint32_t buttons_ = 0;
};

TEST(ColorGradient, TheStripRunsFromBlackThroughTheColourToWhite) {
  constexpr uint32_t base = 0xFF804020u;
  EXPECT_EQ(SceneEditor::GradientRow(base, 0, 100), 0xFF000000u);
  EXPECT_EQ(SceneEditor::GradientRow(base, 25, 100), 0xFF402010u);
  EXPECT_EQ(SceneEditor::GradientRow(base, 50, 100), base);
  // (a - 0.5) x 2 x 255 = 244.8 at row 98: every channel past 255 stops there.
  EXPECT_EQ(SceneEditor::GradientRow(base, 98, 100), 0xFFFFFFFFu);
  EXPECT_EQ(SceneEditor::GradientRow(base, 75, 100), 0xFFFFBF9Fu);
  EXPECT_EQ(SceneEditor::Brightness(0xFF7F7F7Fu), 211);
  EXPECT_EQ(SceneEditor::Brightness(0xFF000060u), 32);
}

TEST_F(ColorBrowser, ANewBrowserShowsWhiteWithTheMarkerOnTheWhitePixel) {
  eColorBrowser* browser = MakeBrowser();
  EXPECT_EQ(browser->GetColor().GetValue(), 0xFFFFFFFFu);
  for (auto* control : {browser->red, browser->green, browser->blue}) {
    EXPECT_EQ(control->value, 255);
    EXPECT_EQ(control->slider->value, 255);
    EXPECT_EQ(control->input->GetCaption(), "255");
  }
  ASSERT_EQ(browser->picker->PaletteWidth(), kSide) << "the palette is read from the picture";
  EXPECT_EQ(browser->picker->PaletteAt(3, 1), PalettePixel(3, 1));
  EXPECT_EQ(browser->picker->markerX, 2);
  EXPECT_EQ(browser->picker->markerY, 5);
  const std::vector<uint32_t>& rows = browser->bright->Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kSide));
  EXPECT_EQ(rows.front(), 0xFF000000u);
  EXPECT_EQ(rows[kSide / 2], 0xFFFFFFFFu);
  EXPECT_EQ(browser->bright->marker, kSide / 2);
}

TEST_F(ColorBrowser, ChannelFieldsClampParseHexAndIgnoreText) {
  eColorBrowser* browser = MakeBrowser();
  struct eCase {
    const char* typed;
    int value;
  };
  const eCase cases[] = {{"300", 255}, {"0x80", 128}, {"12", 12}, {"-5", 0}, {"abc", 0}, {"0X1f", 31}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.typed);
    browser->SetColor(eRGBAColor(0xFF000000u), true);
    Type(*browser->red, c.typed);
    EXPECT_EQ(browser->red->value, c.value);
    EXPECT_EQ(browser->red->slider->value, c.value);
    EXPECT_EQ(browser->GetColor().GetValue(), 0xFF000000u | (static_cast<uint32_t>(c.value) << 16));
    browser->red->input->RaiseNotify(8);  // editing ends: the field shows the value
    EXPECT_EQ(browser->red->input->GetCaption(), std::to_string(c.value));
  }
}

// Typed key by key, each key lands after what the field shows: the field
// keeps the text being typed, so a hexadecimal value reads whole ("0x80"
// is 128, not 80) and the channel follows every key; when the editing
// ends the field shows the value in decimal.
TEST_F(ColorBrowser, AChannelTypedKeyByKeyReadsHexadecimalWhole) {
  eColorBrowser* browser = MakeBrowser();
  struct eCase {
    const char* keys;
    std::vector<int> values;  // after each key
  };
  const eCase cases[] = {
      {"0x80", {0, 0, 8, 128}},
      {"0x1f", {0, 0, 1, 31}},
      {"0XfF", {0, 0, 15, 255}},
      {"200", {2, 20, 200}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.keys);
    browser->SetColor(eRGBAColor(0xFF000000u), true);
    SceneEditor::eColorControl& red = *browser->red;
    red.input->SetText("");
    const std::string keys = c.keys;
    for (size_t i = 0; i < keys.size(); ++i) {
      Type(red, red.input->GetCaption() + keys[i]);
      EXPECT_EQ(red.value, c.values[i]) << "after " << keys.substr(0, i + 1);
      EXPECT_EQ(red.slider->value, c.values[i]);
    }
    EXPECT_EQ(red.input->GetCaption(), c.keys);
    EXPECT_EQ(browser->GetColor().GetValue(), 0xFF000000u | (static_cast<uint32_t>(c.values.back()) << 16));
    red.input->RaiseNotify(8);
    EXPECT_EQ(red.input->GetCaption(), std::to_string(c.values.back()));
  }
}

TEST_F(ColorBrowser, APaletteClickTakesThePixelAndADragOffItTheScreenPixel) {
  eColorBrowser* browser = MakeBrowser();
  eColorPicker& picker = *browser->picker;
  const tPoint2<int> origin = picker.ToLocal({0, 0});
  auto at = [&](int x, int y) { return tPoint2<int>(x - origin.x, y - origin.y); };
  int raised = 0;
  struct eCounter : public eDialog {
    explicit eCounter(int& count) : count(count) {}
    void OnNotify(eNotifyInfo&) override { ++count; }
    int& count;
  };
  auto* counter = new eCounter(raised);
  counter->Create();
  counter->SetParent(desktop_);
  browser->MapNotify(counter, 3, 1);

  ClickAt(picker, at(6, 3));
  EXPECT_EQ(browser->GetColor().GetValue(), PalettePixel(6, 3));
  EXPECT_EQ(browser->red->value, 180);
  EXPECT_EQ(browser->green->value, 90);
  EXPECT_EQ(picker.markerX, 6);
  EXPECT_EQ(picker.markerY, 3);
  EXPECT_EQ(raised, 1) << "one change, one notification";

  // Off the palette: the screen's pixel (0x00BBGGRR), the marker on the
  // nearest palette pixel.
  g_screen = 0x0040785Bu;  // red 0x5B, green 0x78: nearest (3, 4)
  ClickAt(picker, at(kSide + 20, 2));
  EXPECT_EQ(browser->GetColor().GetValue(), 0xFF5B7840u);
  EXPECT_EQ(picker.markerX, 3);
  EXPECT_EQ(picker.markerY, 4);

  // Off the window: nothing read, the colour stays.
  g_screen.reset();
  ClickAt(picker, at(-30, -30));
  EXPECT_EQ(browser->GetColor().GetValue(), 0xFF5B7840u);

  // Without the left button alone nothing is tracked.
  mouse_ = at(1, 1);
  buttons_ = kLeft | kRight;
  picker.OnLeftPress(eDialog::eInputEvent{});
  picker.OnLeftRelease(eDialog::eInputEvent{});
  EXPECT_EQ(browser->GetColor().GetValue(), 0xFF5B7840u);
}

TEST_F(ColorBrowser, TheNearestPixelTiesGoToTheLargestXThenTheLargestY) {
  eColorBrowser* browser = MakeBrowser();
  eColorPicker& picker = *browser->picker;
  // 3 x 2: grey 0x10 at (0, 0), (2, 0) and (2, 1), black at (1, 0) and (0, 1),
  // 0x11 at (1, 1).
  picker.SetPalette(3, 2, {0xFF101010u, 0xFF000000u, 0xFF101010u, 0xFF000000u, 0xFF111111u, 0xFF101010u});
  struct eCase {
    uint32_t colour;
    int x, y;
  };
  const eCase cases[] = {{0xFF101010u, 2, 1}, {0xFF111111u, 1, 1}, {0xFF000000u, 1, 0}, {0xFF0F1010u, 2, 1}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.colour);
    picker.colour = eRGBAColor(c.colour);
    picker.FindNearest();
    EXPECT_EQ(picker.markerX, c.x);
    EXPECT_EQ(picker.markerY, c.y);
  }
}

TEST_F(ColorBrowser, AStripClickPicksItsRowWithoutRedrawingTheGradient) {
  eColorBrowser* browser = MakeBrowser();
  browser->SetColor(eRGBAColor(0xFF804020u), true);
  const std::vector<uint32_t> gradient = browser->bright->Rows();
  const tPoint2<int> origin = browser->bright->ToLocal({0, 0});
  mouse_ = {2 - origin.x, 0 - origin.y};
  buttons_ = kLeft;
  browser->bright->OnLeftPress(eDialog::eInputEvent{});
  buttons_ = 0;
  browser->bright->OnLeftRelease(eDialog::eInputEvent{});
  EXPECT_EQ(browser->GetColor().GetValue(), 0xFF000000u) << "the top row is black";
  EXPECT_EQ(browser->bright->Rows(), gradient);
  EXPECT_EQ(browser->bright->marker, 0);
  // A channel change draws the gradient of the new colour.
  Type(*browser->green, "255");
  EXPECT_EQ(browser->bright->Rows()[kSide / 2], 0xFF00FF00u);
}

TEST_F(ColorBrowser, TheBoxesAreSizedAndTitledAndTheLiveOneGivesTheInitialColourBackOnCancel) {
  for (const char* name : {"color_browser", "color_browser_with_update"}) {
    SCOPED_TRACE(name);
    auto* box = dynamic_cast<eColorBrowserBox*>(GUI::CreateDialogOnDesktop(name));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSize(), tPoint2<int>(185, 320));
    EXPECT_EQ(box->GetTitle(), "Select color");
    DDA::eValue written;
    written.Set(eRGBAColor(0xFF102030u));
    ASSERT_TRUE(DDA::Set(*box, DDA::ePath("value"), written, nullptr));
    EXPECT_EQ(box->browser->GetColor().GetValue(), 0xFF102030u);
    Type(*box->browser->blue, "0x99");
    DDA::eValue read;
    ASSERT_TRUE(DDA::Get(*box, DDA::ePath("value"), read, &typeid(eRGBAColor)));
    eRGBAColor shown;
    ASSERT_TRUE(read.Get(shown));
    EXPECT_EQ(shown.GetValue(), 0xFF102099u);
    // Cancel closes the box; the live one first hands the initial colour
    // back to its opener.
    auto* opener = new eColourOpener();
    opener->Create();
    opener->SetParent(desktop_);
    box->MapNotify(opener, 3, 1);
    box->SendNotify(eDialogBox::kCancel, nullptr);
    const bool live = std::string(name) == "color_browser_with_update";
    EXPECT_EQ(opener->taken.empty() ? 0u : opener->taken.back(), live ? 0xFF102030u : 0u);
    GUI::DestroyDeferredDialogs();
    opener->Destroy();
  }
}

TEST_F(ColorBrowser, AHazeColourFollowsEveryChangeOfTheLiveBoxAndCancelTakesItBack) {
  Scene::Environment::eHazeParameters haze;
  haze.color = eRGBAColor(0xFF102030u);
  GUI::eDDAEditor* editor = MakeEditor();
  editor->SetServer(&haze);
  Select(*editor, "color");
  editor->SendNotify(GUI::eDDAEditor::kCommandActivate, nullptr);
  auto* box = dynamic_cast<eColorBrowserBox*>(desktop_->FindByPath("color_browser_with_update"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->initial.GetValue(), 0xFF102030u);
  EXPECT_EQ(box->browser->GetColor().GetValue(), 0xFF102030u);
  // What the editor committed, applied to the preset.
  auto shown = [&] {
    Settle();
    editor->ApplyModified(&haze);
    return haze.color.GetValue();
  };
  Type(*box->browser->red, "0xff");
  EXPECT_EQ(shown(), 0xFFFF2030u);
  ClickAt(*box->browser->picker, PickerPoint(*box->browser->picker, 6, 3));
  EXPECT_EQ(shown(), PalettePixel(6, 3));
  box->SendNotify(eDialogBox::kCancel, nullptr);
  Settle();
  EXPECT_EQ(shown(), 0xFF102030u);
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(desktop_->FindByPath("color_browser_with_update"), nullptr);
  editor->Destroy();
}

}  // namespace ColorBrowserTests
