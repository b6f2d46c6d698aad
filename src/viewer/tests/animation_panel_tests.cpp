/*
 * Checks the panel against a parent that records what it is told. Tests drive the panel in three
 * ways: by toggling its state buttons, by handing commands straight to OnNotify, and by calling
 * its frame setters. They then compare the recorded numbers, whose order matters, with the panel's
 * state and its widgets. The record is cleared between steps where only the next reaction counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/widget_test_support.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/static_text.h"
#include "viewer/animation_panel.h"

namespace {

// The parent: records every notification the panel raises, in order.
class eRecorder : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    raised.push_back(info.command);
    eDialog::OnNotify(info);
  }
  std::vector<int32_t> raised;
};

class AnimationPanel : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::PutStrip("/interface/test/", "combo_button", 5, 12, 12, [](int, int, int) { return 0xFF102030u; });
    parent_ = new eRecorder;
    parent_->SetParent(desktop_);
    parent_->Create();
    parent_->Resize(800, 600);
  }
  void TearDown() override {
    parent_->Destroy();
    eWidgetTest::TearDown();
  }

  // A panel over the names, its notifications mapped to the same numbers of
  // the parent after it was created (as the viewer maps them).
  eAnimationPanel& MakePanel(std::vector<std::string> names, bool full) {
    // With no skeleton the names start empty, so they are filled in by hand, and before Create,
    // which reads them for the slider's range and the list.
    auto* panel = new eAnimationPanel(parent_, nullptr);
    panel->animationNames = std::move(names);
    panel->Create(full);
    // Commands 11, 13, 14, 16 and 17 are left out because the panel handles them itself and never
    // raises them to its parent.
    for (int32_t code : {3, 4, 5, 6, 7, 8, 9, 10, 12, 15}) panel->MapNotify(parent_, code, code);
    return *panel;
  }
  // Goes past the widgets, so a checkbox keeps its old look while the panel's flag changes.
  static void Command(eAnimationPanel& panel, int32_t command) {
    eDialog::eNotifyInfo info{0, command};
    panel.OnNotify(info);
  }
  // A click on a state button: its flag toggles and it clicks.
  static void Toggle(eTextStatebutton* button) {
    button->checked = !button->checked;
    button->OnStateChanged();
  }

  eRecorder* parent_ = nullptr;
};

TEST_F(AnimationPanel, PlayPauseAndStopMoveThroughTheThreeStates) {
  eAnimationPanel& panel = MakePanel({}, false);
  // Pause while stopped raises nothing and shows Pause released again.
  Toggle(panel.pauseButton);
  EXPECT_TRUE(parent_->raised.empty());
  EXPECT_FALSE(panel.pauseButton->checked);

  Toggle(panel.playButton);   // play
  Toggle(panel.pauseButton);  // pause
  EXPECT_TRUE(panel.IsPlaying() && panel.IsPaused());
  // Play shows released while paused, so the next toggle checks it and takes the resume path
  // instead of the stop path.
  EXPECT_FALSE(panel.playButton->checked);
  Toggle(panel.pauseButton);  // resume
  Toggle(panel.pauseButton);  // pause again
  Toggle(panel.playButton);   // play from paused resumes
  EXPECT_TRUE(panel.IsPlaying() && !panel.IsPaused());
  Toggle(panel.playButton);  // released: stop
  // The two 5s come by different ways: the first from releasing Pause, the second from pressing
  // Play while paused. The refused pause at the start left nothing in the record.
  EXPECT_EQ(parent_->raised, (std::vector<int32_t>{3, 4, 5, 4, 5, 6}));
  EXPECT_FALSE(panel.IsPlaying());
  EXPECT_FALSE(panel.playButton->checked);
}

TEST_F(AnimationPanel, SettingsChangedWhilePlayingRaiseResumeOnce) {
  eAnimationPanel& panel = MakePanel({}, true);
  // Stopped: nothing is raised, but the settings change.
  Command(panel, eAnimationPanel::kLoop);
  EXPECT_TRUE(parent_->raised.empty());
  EXPECT_TRUE(panel.IsLoop());

  Toggle(panel.playButton);
  parent_->raised.clear();
  Command(panel, eAnimationPanel::kLoop);
  EXPECT_EQ(parent_->raised, std::vector<int32_t>{5});
  parent_->raised.clear();
  Command(panel, eAnimationPanel::kReverseChanged);
  // The reversal itself comes first, then the restart that any changed setting causes during a
  // run.
  EXPECT_EQ(parent_->raised, (std::vector<int32_t>{12, 5}));
  parent_->raised.clear();
  // Parsing stops at the "x" and keeps 2.5; the empty text further down gives 0, not the previous
  // speed.
  panel.FindByPath("speed")->SetText("2.5x");
  Command(panel, eAnimationPanel::kSpeedAccepted);
  EXPECT_EQ(parent_->raised, std::vector<int32_t>{5});
  EXPECT_EQ(panel.speed, 2.5f);
  panel.FindByPath("speed")->SetText("");
  Command(panel, eAnimationPanel::kSpeedAccepted);
  EXPECT_EQ(panel.speed, 0.0f);

  // Paused: nothing.
  Toggle(panel.pauseButton);
  parent_->raised.clear();
  Command(panel, eAnimationPanel::kLoop);
  EXPECT_TRUE(parent_->raised.empty());
}

TEST_F(AnimationPanel, AFullPanelStartsWithTheFirstAnimationAndAChoiceStopsTheOldOneFirst) {
  eAnimationPanel& panel = MakePanel({"walk", "run"}, true);
  EXPECT_EQ(panel.currentAnimation, "walk");
  EXPECT_TRUE(parent_->raised.empty());  // mapped after the first choice

  Toggle(panel.playButton);
  parent_->raised.clear();
  panel.animationList->SetSelection(1);
  // Only the stop is raised. The choice adds no number of its own, so the new name has to be read
  // from currentAnimation.
  EXPECT_EQ(parent_->raised, std::vector<int32_t>{6});
  EXPECT_EQ(panel.currentAnimation, "run");
  EXPECT_FALSE(panel.IsPlaying());

  // Without names Create makes no first choice, so the current name stays empty.
  eAnimationPanel& empty = MakePanel({}, true);
  EXPECT_EQ(empty.currentAnimation, "");
}

TEST_F(AnimationPanel, TheSliderAndItsCounterFollowTheFrames) {
  eAnimationPanel& panel = MakePanel({}, false);
  panel.SetFrameCount(100);
  // The counter shows value + 1 and maximum + 1, hence 101 for a count of 100.
  EXPECT_EQ(panel.info->GetCaption(), "1 (101)");
  panel.SetFrame(40);
  EXPECT_EQ(panel.GetFrame(), 40);
  EXPECT_EQ(panel.info->GetCaption(), "41 (101)");
  panel.SetFrame(500);
  EXPECT_EQ(panel.GetFrame(), 100);
  EXPECT_EQ(panel.info->GetCaption(), "101 (101)");
  panel.SetFrame(-3);
  EXPECT_EQ(panel.GetFrame(), 0);
  EXPECT_TRUE(parent_->raised.empty());  // moved by the viewer, not the designer

  panel.SetFrame(7);
  panel.SetFrameCount(0);
  panel.SetFrameCount(-2);
  // Counts of 0 and below return before the slider is touched, so both the position 7 and the old
  // maximum of 100 survive.
  EXPECT_EQ(panel.GetFrame(), 7);
  EXPECT_EQ(panel.slider->maximum, 100);

  // The end of a run returns to stopped without raising anything.
  Toggle(panel.playButton);
  parent_->raised.clear();
  Command(panel, eAnimationPanel::kRunEnded);
  EXPECT_FALSE(panel.IsPlaying());
  EXPECT_FALSE(panel.playButton->checked);
  EXPECT_TRUE(parent_->raised.empty());
}

TEST_F(AnimationPanel, TheLayoutSpansTheBottomOfTheScreen) {
  eAnimationPanel& panel = MakePanel({"a"}, true);
  EXPECT_EQ(panel.GetSize().x, desktop_->GetSize().x);
  EXPECT_EQ(panel.GetSize().y, 100);
  EXPECT_EQ(panel.GetLocation().y, desktop_->GetSize().y - 100);
  EXPECT_EQ(panel.slider->GetLocation(), (tPoint2<int>{10, 10}));
  // The slider's left margin of 10, its width and the gap of 3 given to After; the buttons of the
  // second row follow each other with no gap.
  EXPECT_EQ(panel.info->GetLocation().x, 10 + panel.slider->GetSize().x + 3);
  EXPECT_EQ(panel.playButton->GetHintText(), "Play");
  EXPECT_EQ(panel.pauseButton->GetLocation().x, panel.playButton->GetLocation().x + panel.playButton->GetSize().x);
  EXPECT_NE(panel.FindByPath("speed"), nullptr);
  EXPECT_EQ(MakePanel({}, false).animationList, nullptr);
}

}  // namespace
