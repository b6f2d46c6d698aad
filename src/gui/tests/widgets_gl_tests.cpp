// One GUI frame of widgets in the sample game folder's "default_skin" (its
// key tree, font and pictures), drawn through GUI::Draw on the OpenGL back
// end and read back: a text button normal and disabled (faces, bevels and
// the caption's glyphs against the same caption laid out on the face by the
// text drawing alone), a checked check box (its sunken box and the check
// frame's pixels), a radio group with its checked button's pressed face,
// and a progress bar's 50-pixel filler; a scroll bar's buttons, track and
// thumb, and sliders' ends, fillers and thumbs; a scrolled list box with its
// selected row (its band and its text's glyphs) and its scroll bar, and an
// input line with a selection; the console's completion list, gone with the
// line that Enter ran. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "core/eventable.h"
#include "device/window_system.h"
#include "gui/console.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/event_queue.h"
#include "gui/gui_frame.h"
#include "gui/hit_mask.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scroller.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "platform/window/virtual_window_system.h"
#include "render/camera.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "startup/core_init.h"
#include "testsupport/io/memory_storage.h"

namespace {

using GuiTests::kNothingDrawn;
using GuiTests::kScreenSide;

// The sample skin's colours.
constexpr uint32_t kButtonFace = 0xFF4A5568u;
constexpr uint32_t kButtonLight = 0xFF94AAD0u;  // each channel doubled
constexpr uint32_t kButtonDark = 0xFF252A34u;   // each channel halved
constexpr uint32_t kDisabledFace = 0xFF3A3F48u;
constexpr uint32_t kPressedFace = 0xFF3A4252u;
constexpr uint32_t kCheckFace = 0xFF1E232Cu;
constexpr uint32_t kCheckInk = 0xFFE8ECF0u;  // frame 0: the tick for a dark face
constexpr uint32_t kFiller = 0xFF00C000u;

using WidgetsGl = GuiTests::eWidgetsGlTest;

TEST_F(WidgetsGl, ButtonsCheckBoxRadioGroupAndProgressBarInTheSampleSkin) {
  if (!Opened()) return;
  eTextbutton* ok = GUI::CreateTextButton(desktop_, "Ok", {4, 4});
  eTextbutton* off = GUI::CreateTextButton(desktop_, "No", {4, 30});
  off->SetEnabled(false);
  eCheckbox* check = GUI::CreateCheckbox(desktop_, "", {80, 4});
  check->state = eCheckbox::kChecked;
  check->OnStateChanged();
  eRadiogroup* group = eRadiogroup::New(desktop_, {4, 56});
  eTextRadiobutton* first = GUI::CreateTextRadioButton(group, "A", {0, 0});
  eTextRadiobutton* second = GUI::CreateTextRadioButton(group, "B", {first->GetSize().x + 4, 0});
  group->Resize(100, first->GetSize().y);
  group->Select(0);
  eProgressBar* bar = GUI::CreateProgressBar(desktop_, false, kFiller, {100, 8}, {4, 100});
  bar->SetValue(0.5f);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
  const tPoint2<int> size = ok->GetSize();
  ASSERT_GT(size.x, 12);
  ASSERT_GT(size.y, 8);
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {4, 4, kButtonLight, "the raised button's top-left edge"},
      {4 + size.x - 1, 4 + size.y - 1, kButtonDark, "its bottom-right edge"},
      {5, 5, kButtonFace, "its face inside the edge"},
      {4 + size.x, 8, kNothingDrawn, "right of the button"},
      {5, 31, kDisabledFace, "the disabled button's face"},
      {81, 5, kCheckFace, "the check box's sunken square"},
      {80, 4, 0xFF0F1116u, "the square's dark top-left edge"},
      {80 + 3, 4 + 6, kCheckInk, "the tick's first stroke"},
      {80 + 10, 4 + 3, kCheckInk, "the tick's top end"},
      {80 + 8, 4 + 8, kCheckFace, "below the tick"},
      {5, 57, kPressedFace, "the checked radio button's pressed face"},
      {4 + first->GetSize().x + 5, 57, kButtonFace, "the other radio button's face"},
      {4, 100, kFiller, "the filler's first pixel"},
      {53, 107, kFiller, "the filler's last pixel, 50 pixels on"},
      {54, 103, kNothingDrawn, "past the filler"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(probe.x, probe.y);
  }

  // Inside their one-pixel edges the buttons show the caption laid out on
  // the face, glyph for glyph.
  const struct {
    eTextbutton* button;
    const char* style;
    uint32_t face;
  } captions[] = {{ok, "f(dejavu)c(ffffff)x.y.", kButtonFace}, {off, "f(dejavu)c(8a909a)x.y.", kDisabledFace}};
  for (const auto& c : captions) {
    const tPoint2<int> at0 = c.button->GetLocation();
    const std::vector<uint32_t> reference = CaptionOnFace(c.button->GetCaption(), c.style, size, c.face);
    int ink = 0;
    int differ = 0;
    for (int y = 1; y < size.y - 1; ++y) {
      for (int x = 1; x < size.x - 1; ++x) {
        const uint32_t expected = reference[static_cast<size_t>(y) * size.x + static_cast<size_t>(x)];
        ink += expected != (c.face | 0xFF000000u);
        if (at(at0.x + x, at0.y + y) != expected && ++differ <= 5) {
          ADD_FAILURE() << c.button->GetCaption() << " at " << x << "," << y << ": " << std::hex
                        << at(at0.x + x, at0.y + y) << " != " << expected;
        }
      }
    }
    EXPECT_GT(ink, 10) << "the caption has glyphs";
    EXPECT_EQ(differ, 0);
  }
  EXPECT_EQ(second->visualState, eButton::kStateNormal);
}

TEST_F(WidgetsGl, ScrollBarAndSlidersInTheSampleSkin) {
  if (!Opened()) return;
  // The sample skin's parts: 12 pixels thick, the bar's ends 12 and its
  // thumb 20 long, the slider's ends 4 and its thumb 8.
  constexpr uint32_t kPrevious = 0xFF6A7890u;
  constexpr uint32_t kNext = 0xFF6A7891u;
  constexpr uint32_t kBarTrack = 0xFF1A1F28u;
  constexpr uint32_t kBarThumb = 0xFFB0C4DEu;
  constexpr uint32_t kSliderTrack = 0xFF202630u;
  constexpr uint32_t kSliderFiller = 0xFF3C8CDCu;
  constexpr uint32_t kSliderThumb = 0xFFE0E4EAu;
  constexpr uint32_t kFirstEnd = 0xFF606874u;
  constexpr uint32_t kSecondEnd = 0xFF606875u;
  auto place = [&](eScroller* control, int length, int maximum, int value, const tPoint2<int>& location) {
    control->SetLength(length);
    control->SetRange(0, maximum);
    control->SetValue(value);
    control->SetLocation(location);
  };
  // Track 100 - 24 - 20 = 56: value 5 of 10 puts the thumb at 12 + 28.
  place(GUI::CreateScrollBar(desktop_, 1), 100, 10, 5, {4, 4});
  // Track 80 - 8 - 8 = 64: value 2 of 4 puts the thumb at 4 + 32; the
  // filler covers half of the 72 pixels between the ends.
  place(GUI::CreateSlider(desktop_, 0), 80, 4, 2, {30, 4});
  place(GUI::CreateSlider(desktop_, 0), 80, 4, 0, {30, 30});
  eSlider* disabled = GUI::CreateSlider(desktop_, 0);
  place(disabled, 80, 4, 2, {30, 50});
  disabled->SetEnabled(false);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {4, 4, kPrevious, "the previous button"},
      {15, 15, kPrevious, "its far corner"},
      {10, 16, kBarTrack, "the track below it"},
      {10, 43, kBarTrack, "the track just above the thumb"},
      {10, 44, kBarThumb, "the thumb's first row"},
      {4, 63, kBarThumb, "the thumb's last row"},
      {10, 64, kBarTrack, "the track just below the thumb"},
      {15, 92, kNext, "the next button at the far end"},
      {16, 50, kNothingDrawn, "right of the bar"},
      {30, 9, kFirstEnd, "the slider's first end"},
      {34, 9, kSliderFiller, "the filler from the track's start"},
      {65, 9, kSliderFiller, "the filler's last pixel before the thumb"},
      {66, 9, kSliderThumb, "the slider's thumb"},
      {73, 9, kSliderThumb, "the thumb's last column"},
      {74, 9, kSliderTrack, "the empty track past the thumb"},
      {109, 9, kSecondEnd, "the second end"},
      {34, 35, kSliderThumb, "a slider at 0: its thumb at the start"},
      {42, 35, kSliderTrack, "and no filler after it"},
      {66, 55, kSliderFiller, "a disabled slider: no thumb over its filler"},
      {70, 55, kSliderTrack, "its filler ends half way"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(probe.x, probe.y);
  }
}

TEST_F(WidgetsGl, AScrolledListBoxWithItsSelectionAndScrollBarAndAnInputLineWithASelection) {
  if (!Opened()) return;
  constexpr uint32_t kListFace = 0xFF1C2230u;
  constexpr uint32_t kSelected = 0xFF3C5A8Cu;
  constexpr uint32_t kBarTrack = 0xFF1A1F28u;
  constexpr uint32_t kBarThumb = 0xFFB0C4DEu;
  constexpr uint32_t kPrevious = 0xFF6A7890u;
  // 10 rows of 10 in view, 20 rows, row 3 selected, scrolled down by 2.
  eListbox* list = GUI::CreateListbox(desktop_, {100, 100}, 10, {4, 4});
  for (int i = 0; i < 20; ++i) list->AddItem("row " + std::to_string(i), -1);
  list->Select(3);
  list->OnWheel(2);
  ASSERT_EQ(list->topRow, 2);
  ASSERT_EQ(list->scrollBar->value, 2);
  ASSERT_EQ(list->itemWidth, 88);
  // "abcdef" with "bcd" selected.
  constexpr uint32_t kLineFace = 0xFF2A3140u;
  constexpr uint32_t kLineSelection = 0xFF3C5A8Cu;
  eInputLine* line = GUI::CreateInputLine(desktop_, 100, {4, 110});
  line->SetText("abcdef");
  line->selectionAnchor = 1;
  line->selectionEnd = 4;
  const std::string lineStyle = "f(dejavu)c(dde3ea)";
  const int xs = 4 + GUI::GetCharWidth('a', lineStyle);
  const int xe =
      xs + GUI::GetCharWidth('b', lineStyle) + GUI::GetCharWidth('c', lineStyle) + GUI::GetCharWidth('d', lineStyle);
  const int lineHeight = GUI::GetLineHeight(lineStyle);
  ASSERT_EQ(line->GetSize().y, lineHeight);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
  // Row 3 is the second row in view (y 14 to 23). The bar's track is
  // 100 - 2 x 12 - 20 = 56 long: value 2 of 10 puts the thumb at 12 + 11.
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {80, 8, kListFace, "the list's face behind an unselected row"},
      {80, 14, kSelected, "the selected row's band, top"},
      {91, 23, kSelected, "its band, bottom right"},
      {80, 24, kListFace, "the row below"},
      {92, 4, kPrevious, "the scroll bar right of the rows"},
      {97, 26, kBarTrack, "the track above the thumb"},
      {97, 27, kBarThumb, "the thumb's first row"},
      {97, 46, kBarThumb, "its last row"},
      {97, 47, kBarTrack, "the track below it"},
      {104, 50, kNothingDrawn, "right of the list"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(probe.x, probe.y);
  }
  // The selected row's text, inset by the skin's offset of 2, glyph for
  // glyph as the text drawing lays it out on the band.
  const tPoint2<int> box(88 - 4, 10);
  const std::vector<uint32_t> reference = CaptionOnFace("row 3", "f(dejavu)c(ffffff)", box, kSelected);
  int ink = 0;
  int differ = 0;
  for (int y = 0; y < box.y; ++y) {
    for (int x = 0; x < box.x; ++x) {
      const uint32_t expected = reference[static_cast<size_t>(y) * box.x + static_cast<size_t>(x)];
      ink += expected != kSelected;
      if (at(4 + 2 + x, 14 + y) != expected && ++differ <= 5) {
        ADD_FAILURE() << "row 3's text at " << x << "," << y << ": " << std::hex << at(4 + 2 + x, 14 + y)
                      << " != " << expected;
      }
    }
  }
  EXPECT_GT(ink, 10) << "the text has glyphs";
  EXPECT_EQ(differ, 0);

  // The line: its face, the selection's band behind the selected letters
  // (one pixel short of their end), white ink on it, the face again after.
  int selectionInk = 0;
  int band = 0;
  for (int y = 110; y < 110 + lineHeight; ++y) {
    for (int x = xs; x < xe - 1; ++x) {
      band += at(x, y) == kLineSelection;
      selectionInk += at(x, y) == 0xFFFFFFFFu;
    }
  }
  EXPECT_GT(band, (xe - 1 - xs) * lineHeight / 2) << "mostly the selection's face";
  EXPECT_GT(selectionInk, 3) << "the selected letters in white";
  EXPECT_EQ(at(xs - 1, 110), kLineFace) << std::hex << at(xs - 1, 110);
  EXPECT_EQ(at(xs, 110), kLineSelection) << std::hex << at(xs, 110);
  EXPECT_EQ(at(xe + 1, 110), kLineFace) << std::hex << at(xe + 1, 110);
  EXPECT_EQ(at(100, 110 + lineHeight / 2), kLineFace) << "past the text";
}

// A screen large enough for the open console above the list and the line.
class ConsoleGl : public WidgetsGl {
 protected:
  ConsoleGl() { side_ = 384; }
};

TEST_F(ConsoleGl, TheOpenConsoleWithItsLinesAndPromptBesideAListBoxAndAnInputLine) {
  if (!Opened()) return;
  constexpr uint32_t kConsoleFace = 0xFF101820u;
  constexpr uint32_t kListFace = 0xFF1C2230u;
  constexpr uint32_t kSelected = 0xFF3C5A8Cu;
  constexpr uint32_t kBarTrack = 0xFF1A1F28u;
  constexpr uint32_t kBarThumb = 0xFFB0C4DEu;
  constexpr uint32_t kLineSelection = 0xFF3C5A8Cu;
  const std::string style = "f(dejavu)c(dde3ea)";
  const int lineHeight = GUI::GetLineHeight(style);
  ASSERT_GT(lineHeight, 0);
  auto* console = dynamic_cast<GUI::eConsole*>(desktop_->FindByPath("console"));
  ASSERT_NE(console, nullptr);
  const int height = console->GetSize().y;
  ASSERT_EQ(height, 16 * lineHeight);
  ASSERT_LT(height + 110, side_);
  GUI::ResetConsoleBuffer();
  GUI::WriteConsole(0, "first\nsecond\n<c(ffe080)>third");
  console->SetEnabled(true);

  // Below the console: 20 rows of 10, row 3 selected, scrolled down by 2;
  // "abcdef" with "bcd" selected.
  const int top = height + 4;
  eListbox* list = GUI::CreateListbox(desktop_, {100, 100}, 10, {4, top});
  for (int i = 0; i < 20; ++i) list->AddItem("row " + std::to_string(i), -1);
  list->Select(3);
  list->OnWheel(2);
  ASSERT_EQ(list->topRow, 2);
  eInputLine* line = GUI::CreateInputLine(desktop_, 100, {120, top});
  line->SetText("abcdef");
  line->selectionAnchor = 1;
  line->selectionEnd = 4;
  const int xs = 120 + GUI::GetCharWidth('a', style);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * side_ + static_cast<size_t>(x)]; };
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {side_ - 2, 2, kConsoleFace, "the console's face, top right"},
      {side_ - 2, height - 1, kConsoleFace, "its bottom row"},
      {80, top + 4, kListFace, "the list's face behind an unselected row"},
      {80, top + 14, kSelected, "the selected row's band"},
      {97, top + 22, kBarTrack, "the track above the thumb"},
      {97, top + 23, kBarThumb, "the thumb's first row (value 2 of 10 on a 56-pixel track)"},
      {97, top + 42, kBarThumb, "its last row"},
      {97, top + 43, kBarTrack, "the track below it"},
      {xs, top + lineHeight / 2, kLineSelection, "the input line's selection"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(probe.x, probe.y);
  }

  // Glyph for glyph as the text drawing lays them out on the face: the
  // newest line in its own colour on the row above the prompt's, and the
  // prompt. Each box leaves out the one pixel row the two rows share.
  const auto compare = [&](const std::string& text, int x0, int y0, const tPoint2<int>& box, const char* what) {
    const std::vector<uint32_t> reference = CaptionOnFace(text, style, {box.x, lineHeight}, kConsoleFace);
    int ink = 0;
    int differ = 0;
    for (int y = 0; y < box.y; ++y) {
      for (int x = 0; x < box.x; ++x) {
        const uint32_t expected = reference[static_cast<size_t>(y) * box.x + static_cast<size_t>(x)];
        ink += expected != kConsoleFace;
        if (at(x0 + x, y0 + y) != expected && ++differ <= 5) {
          ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << at(x0 + x, y0 + y)
                        << " != " << expected;
        }
      }
    }
    EXPECT_GT(ink, 5) << what << " has glyphs";
    EXPECT_EQ(differ, 0) << what;
  };
  compare("<c(ffffff)><c(ffe080)>third", 0, height - 2 * lineHeight, {200, lineHeight - 1}, "the newest line");
  compare("> ", 0, height - lineHeight - 1, {console->GetPromptWidth() + 1, lineHeight}, "the prompt");
  GUI::ResetConsoleBuffer();
}

TEST_F(ConsoleGl, EnterTakesTheCompletionListOffTheScreenWithTheLine) {
  if (!Opened()) return;
  auto* console = dynamic_cast<GUI::eConsole*>(desktop_->FindByPath("console"));
  ASSERT_NE(console, nullptr);
  GUI::ResetConsoleBuffer();
  auto stroke = [](int32_t key) {
    for (const uint16_t flags : {Device::Input::eInputEvent::kPress, Device::Input::eInputEvent::kRelease}) {
      Device::Input::eInputEvent message;
      message.kind = Device::Input::eInputEvent::kKeyboard;
      message.flags = flags;
      message.key = key;
      GUI::SendInputToDesktop(message);
    }
  };
  stroke(41);  // the grave key opens it
  eInputLine* line = console->GetInputLine();
  line->SetText("s_mod");
  stroke(31);  // s, typed: the list offers "s_mods"
  ASSERT_TRUE(line->IsCompletionListShown());
  // Where the list opens: under the line, at least 150 wide and one row of
  // 27 high.
  const tPoint2<int> at = line->ToScreen({0, line->GetSize().y + 7});
  ASSERT_LT(at.y + 27, side_);
  const auto inked = [&](const std::vector<uint32_t>& pixels) {
    int count = 0;
    for (int y = at.y; y < at.y + 27; ++y) {
      for (int x = at.x; x < at.x + 150; ++x) count += pixels[static_cast<size_t>(y) * side_ + x] != kNothingDrawn;
    }
    return count;
  };
  EXPECT_GT(inked(DrawAndRead()), 150 * 27 / 2) << "the list is on the screen";
  stroke(28);
  EXPECT_EQ(line->GetCaption(), "");
  EXPECT_EQ(inked(DrawAndRead()), 0) << "Enter ran the line and took its list away";
  GUI::ResetConsoleBuffer();
}

TEST_F(WidgetsGl, AResizerGripDrawsItsLinesAndWhileDraggedTheOutlineOfTheSizeDragged) {
  if (!Opened()) return;
  IoTests::PutMemoryFile("resource/interface/cursor/resizer.tga",
                         RenderTests::MakeTga(2, 1, 1, 32, 0x28, std::string("\xff\xff\xff\xff", 4)));
  tPoint2<int> mouse(side_ - 1, side_ - 1);
  reads_.mousePosition = [&] { return mouse; };
  auto* window = new eDialog();
  window->Create();
  window->SetParent(desktop_);
  window->Resize(60, 40);
  window->SetLocation({20, 20});
  auto* grip = new GUI::eDialogResizer();
  grip->SetParent(window);
  grip->Create();
  ASSERT_EQ(grip->GetLocation(), tPoint2<int>(45, 25));
  constexpr uint32_t kGripColour = 0xFF7A8699u;  // the sample skin's frame colour
  constexpr uint32_t kWorking = 0xFFFFE080u;
  {
    const std::vector<uint32_t> pixels = DrawAndRead();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
    const int gx = 20 + 45;
    const int gy = 20 + 25;
    EXPECT_EQ(at(gx + 7, gy + 7), kGripColour) << "the first grip line's middle";
    EXPECT_EQ(at(gx + 10, gy + 10), kGripColour) << "the third line's";
    EXPECT_EQ(at(gx + 2, gy + 2), kNothingDrawn) << "above the lines";
  }
  // Dragged 30 right and 20 down: the 90 x 60 outline, three pixels thick
  // inwards, while the window keeps its size.
  mouse = {70, 50};
  grip->BeginTracking();
  mouse = {100, 70};
  grip->Track();
  ASSERT_EQ(grip->GetTrackedSize(), tPoint2<int>(90, 60));
  {
    const std::vector<uint32_t> pixels = DrawAndRead();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kScreenSide + static_cast<size_t>(x)]; };
    EXPECT_EQ(at(50, 20), kWorking) << "the outline's top";
    EXPECT_EQ(at(50, 22), kWorking) << "its third row";
    EXPECT_EQ(at(50, 24), kNothingDrawn) << "inside the frame";
    EXPECT_EQ(at(110, 60), kWorking) << "its right side past the window";
    EXPECT_EQ(at(50, 80), kWorking) << "its bottom";
    EXPECT_EQ(at(50, 81), kNothingDrawn) << "below it";
  }
  grip->EndTracking(false);
  EXPECT_EQ(window->GetSize(), tPoint2<int>(90, 60));
}

}  // namespace
