#include <gtest/gtest.h>

#include <string>

#include "gui/tests/widget_test_support.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/static_text.h"
#include "render/sprite/sprite.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/text_data.h"
#include "viewer/animation_panel.h"
#include "viewer/sprite_dialog.h"
#include "viewer/viewer_dialog.h"

namespace {

using ERV::eViewerDialog;

// An animated bitmap of four frames of 100 ms each, played through the
// viewer page on the sprites' real-time clock (a fake one here).
class SpriteDialog : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::PutStrip("/interface/test/", "combo_button", 5, 12, 12, [](int, int, int) { return 0xFF102030u; });
    std::string description = "{bitmap";
    for (int f = 0; f < 4; ++f) {
      const std::string file = "run_0" + std::to_string(f) + ".tga";
      IoTests::PutMemoryFile("resource/test/" + file, GuiTests::MakeArgbTga(6, 4, [f](int, int) {
                               return 0xFF000000u | static_cast<uint32_t>(f * 40);
                             }));
      description += " {Frame \"" + file + "\" 100}";
    }
    IoTests::PutMemoryFile("resource/test/run.ebm", description + "}");
    clock_.SetMs(10000);
    page_ = new eViewerDialog("/test/run.ebm");
    page_->SetParent(desktop_);
    page_->Create();
    ASSERT_NE(page_->spriteDialog, nullptr);
    sprite_ = page_->spriteDialog;
  }
  void TearDown() override {
    if (page_) page_->Destroy();
    eWidgetTest::TearDown();
  }
  void Command(int32_t command) {
    eDialog::eNotifyInfo info{0, command};
    page_->OnNotify(info);
  }
  // Time passes and a quant updates the panel from the sprite.
  int32_t After(int32_t ms) {
    clock_.AdvanceMs(ms);
    eEvent quant;
    quant.id = eViewerDialog::kEventQuant;
    page_->HandleEvent(quant);
    EXPECT_EQ(page_->panel->GetFrame(), sprite_->GetShownFrame());
    return sprite_->GetShownFrame();
  }
  void PressPlay() {
    page_->panel->playButton->checked = true;
    page_->panel->playButton->OnStateChanged();
  }

  TestSupport::eFakeClock clock_;
  eViewerDialog* page_ = nullptr;
  ERV::eSpriteDialog* sprite_ = nullptr;
};

TEST_F(SpriteDialog, AnAnimatedBitmapStandsOnItsFirstFrameWithAPanelOfItsFrames) {
  EXPECT_TRUE(sprite_->IsAnimated());
  EXPECT_EQ(sprite_->GetFrameCount(), 4);
  EXPECT_EQ(After(250), 0);  // paused until played
  EXPECT_EQ(page_->panel->info->GetCaption(), "1 (4)");
  Command(eViewerDialog::kTogglePanel);
  EXPECT_TRUE(page_->panel->eDialog::flags & eDialog::kVisible);
}

// Play runs the frames on the clock; Pause leaves the frame where it is,
// Stop returns it to the start; a run that is not looped ends on the last
// frame and tells the panel; Play there starts it over.
TEST_F(SpriteDialog, PlayPauseStopAndTheEndOfARun) {
  PressPlay();
  EXPECT_EQ(After(150), 1);
  page_->panel->pauseButton->checked = true;
  page_->panel->pauseButton->OnStateChanged();
  EXPECT_TRUE(page_->panel->IsPaused());
  EXPECT_EQ(After(200), 1);
  page_->panel->pauseButton->checked = false;
  page_->panel->pauseButton->OnStateChanged();
  EXPECT_EQ(After(100), 2);
  eDialog::eNotifyInfo stop{0, eAnimationPanel::kStop};
  page_->panel->OnNotify(stop);
  EXPECT_EQ(After(0), 0);
  EXPECT_EQ(After(300), 0);

  PressPlay();
  EXPECT_EQ(After(500), 3);
  EXPECT_FALSE(page_->panel->IsPlaying());  // the run ended
  PressPlay();
  EXPECT_EQ(After(50), 0);
  EXPECT_EQ(After(100), 1);
}

// The frame buttons and the slider show a frame, clamped to the bitmap's,
// and playing goes on from it.
TEST_F(SpriteDialog, FrameStepsAndTheSliderSeekAndPlayingGoesOnFromThere) {
  Command(eViewerDialog::kPrevFrame);
  EXPECT_EQ(After(0), 0);
  Command(eViewerDialog::kNextFrame);
  Command(eViewerDialog::kNextFrame);
  EXPECT_EQ(After(0), 2);
  Command(eViewerDialog::kEnd);
  EXPECT_EQ(After(0), 3);
  Command(eViewerDialog::kNextFrame);
  EXPECT_EQ(After(0), 3);
  page_->panel->SetFrame(1);
  Command(eViewerDialog::kSlider);
  EXPECT_EQ(After(0), 1);
  PressPlay();
  EXPECT_EQ(After(150), 2);
  Command(eViewerDialog::kBegin);  // while playing: on from the start
  EXPECT_EQ(After(50), 0);
  EXPECT_EQ(After(100), 1);
}

// Reverse while playing keeps the shown frame and runs back from it.
TEST_F(SpriteDialog, ReverseKeepsTheShownFrameAndRunsBack) {
  PressPlay();
  EXPECT_EQ(After(250), 2);
  eDialog::eNotifyInfo reverse{0, eAnimationPanel::kReverseChanged};
  page_->panel->OnNotify(reverse);
  EXPECT_TRUE(sprite_->reverse);
  EXPECT_EQ(After(0), 2);
  EXPECT_EQ(After(100), 1);
  EXPECT_EQ(After(100), 0);
}

}  // namespace
