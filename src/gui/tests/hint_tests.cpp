// The hint window: its size from the text and the offset, its place above
// the cursor inside the desktop, the show and hide timers, and its fading
// in, read from a painted frame.
#include <gtest/gtest.h>

#include <string>

#include "gui/draw_context.h"
#include "gui/hint.h"
#include "gui/tests/widget_test_support.h"
#include "gui/text_functions.h"
#include "render/text/font.h"
#include "testsupport/core/state_guards.h"

namespace HintTests {

namespace {

using namespace GuiTests;

class Hints : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    // A font whose glyphs are 9 x 14 blocks, a pixel apart,: ten letters measure 100 x 14.
    Put("/interface/font/tall.bin", RenderTests::BlockGlyphs(9, 14));
    Put("/interface/font/tall.font",
        "{font {name \"Tall\"} {size 8} {height 14} {binary_data \"/interface/font/tall.bin\"}}");
    Render::ReleaseFonts();
    Render::LoadFonts();
    LoadKeyTree(R"skin({registry {interfaceskin {default_skin
        {hint {face_color "0xfff4d0"} {frame_color "0x4a4030"} {text_style "f(Tall)"} {offset "3"}}}}})skin");
    GUI::SetDefaultSkin();
    desktop_->SetSize(1024, 768);
    hint_ = GUI::GetHintWindow();
  }
  // The fonts' pictures belong to this test's device; a later test on
  // another device must not draw with them.
  void TearDown() override {
    Render::ReleaseFonts();
    eWidgetTest::TearDown();
  }

  // A dialog with the hint text under the rectangle, the mouse moved onto it.
  eProbe* Hover(const std::string& text, const Rect& rect, const tPoint2<int>& at) {
    eProbe* probe = Probe(desktop_, "probe", rect);
    probe->SetHint(text);
    MoveTo(at.x, at.y);
    return probe;
  }
  bool Shown() const { return (hint_->flags & eDialog::kVisible) != 0; }
  // The opacity the hint paints itself with (into a picture: the pixels are
  // the OpenGL test's).
  uint8_t PaintedOpacity() {
    const tRef<eSprite> target = Target(128, 32);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*target);
    hint_->Paint(drawing, 0);
    return hint_->GetOpacity();
  }

  GUI::eHint* hint_ = nullptr;
  const CoreTests::eSavedVariable showDelay_{*Core::FindVariable("ui_hintShowDelay")};
  const CoreTests::eSavedVariable hideDelay_{*Core::FindVariable("ui_hintHideDelay")};
};

TEST_F(Hints, TheHintFitsTheTextAndSitsAboveTheCursorInsideTheDesktop) {
  ASSERT_NE(hint_, nullptr) << "the desktop made it";
  EXPECT_EQ(hint_->GetName(), "hint");
  tPoint2<int> text;
  GUI::MeasureText(text, "abcdefghij", "f(Tall)");
  ASSERT_EQ(text, tPoint2<int>(100, 14));

  const struct {
    tPoint2<int> cursor;
    tPoint2<int> location;
  } cases[] = {
      {{1000, 10}, {918, 0}},    // kept inside the right and top edges
      {{300, 200}, {300, 178}},  // its bottom 5 pixels above the cursor
      {{1023, 767}, {918, 745}},
  };
  eProbe* probe = Hover("abcdefghij", Rect(0, 0, 1024, 768), {0, 0});
  for (const auto& c : cases) {
    MoveTo(c.cursor.x, c.cursor.y);
    GUI::ShowHintNow();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(GUI::GetHintSource(), probe);
    EXPECT_EQ(hint_->GetSize(), tPoint2<int>(106, 17)) << "the text, the offset on both sides and below";
    EXPECT_EQ(hint_->GetLocation(), c.location) << c.cursor.x << "," << c.cursor.y;
    EXPECT_EQ(hint_->GetTextChild()->GetLocation(), tPoint2<int>(3, 1)) << "the text centred";
  }

  probe->SetHint("abc");  // the shown dialog's text changed: shown again
  EXPECT_EQ(hint_->GetSize(), tPoint2<int>(36, 17));
  GUI::CancelHint();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(GUI::GetHintSource(), nullptr);
}

TEST_F(Hints, ShowHintNowIsOpaqueAtOnceAndTheShowTimerFadesIn) {
  Core::FindVariable("ui_hintShowDelay")->SetInt(500);
  Core::FindVariable("ui_hintHideDelay")->SetInt(4000);
  Hover("abcdefghij", Rect(100, 100, 300, 300), {150, 150});

  GUI::ShowHintNow();
  EXPECT_TRUE(hint_->IsFadedIn());
  EXPECT_EQ(PaintedOpacity(), 255);
  EXPECT_EQ(hint_->GetTextChild()->GetOpacity(), 255);

  GUI::RestartHint();
  EXPECT_FALSE(Shown());
  RunMs(490);
  EXPECT_FALSE(Shown()) << "before the show delay";
  RunMs(10);
  ASSERT_TRUE(Shown());
  EXPECT_FALSE(hint_->IsFadedIn());
  EXPECT_LT(PaintedOpacity(), 20) << "transparent when it appears";
  clock_.AdvanceMs(150);
  const uint8_t halfway = PaintedOpacity();
  EXPECT_GT(halfway, 100);
  EXPECT_LT(halfway, 200);
  EXPECT_EQ(hint_->GetTextChild()->GetOpacity(), halfway) << "the text fades with the face";
  clock_.AdvanceMs(150);
  EXPECT_EQ(PaintedOpacity(), 255) << "300 ms after the show";
  EXPECT_TRUE(hint_->IsFadedIn());

  RunMs(3680);  // 3980 ms after the show
  EXPECT_TRUE(Shown());
  RunMs(30);
  EXPECT_FALSE(Shown()) << "the hide delay";
}

TEST_F(Hints, ADialogWithoutHintTextLeavesTheHintHidden) {
  Hover("", Rect(100, 100, 300, 300), {150, 150});
  RunMs(600);
  EXPECT_FALSE(Shown());
  GUI::ShowHintNow();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(GUI::GetHintSource(), nullptr);

  // Moving onto another dialog hides a shown hint and starts the delay again.
  eProbe* other = Probe(desktop_, "other", Rect(400, 100, 500, 200));
  other->SetHint("other");
  MoveTo(450, 150);
  RunMs(500);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(GUI::GetHintSource(), other);
  MoveTo(150, 150);
  EXPECT_FALSE(Shown());
}

}  // namespace

}  // namespace HintTests
