// Game control's scene view on a page of the desktop: named, the desktop's
// size, the desktop's scene view; without a registered "shutter_dialog" it
// has no bands and "shutter/on" reaches nothing (no fatal error); a child
// named "shutter" answers "shutter/on" and "shutter/frame" through it. The
// default keyboard focus: the scenario window while it is shown and
// enabled, else the scene view.
#include <gtest/gtest.h>

#include <typeinfo>

#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/control/scene_view.h"
#include "gamecontrol/scene_view_creation.h"
#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/input_root.h"
#include "gui/tests/gui_test_support.h"

namespace SceneViewCreationTests {

// Cinematic bands as the interface's shutter is reflected.
class eBands : public eDialog {
 public:
  void DDA_Handle() override {
    DDA::Parameter<bool>("on", &on);
    DDA::Parameter<int>("frame", &frame);
  }
  bool on = true;
  int frame = 0;
};

class SceneViewCreation : public GuiTests::eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    screen_ = {800, 600};
    desktop_ = &MakeDesktop();
    desktop_->Resize(800, 600);
    page_ = new eDialog();
    page_->Create();
    page_->SetParent(desktop_);
  }

  GUI::eDesktop* desktop_ = nullptr;
  eDialog* page_ = nullptr;
};

TEST_F(SceneViewCreation, AViewOnThePageTheDesktopsSizeWithoutBandsWhileNoneAreRegistered) {
  eSceneView* view = GameControl::CreateSceneView(page_);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(eSceneView::Instance(), view);
  EXPECT_EQ(view->GetParent(), page_);
  EXPECT_EQ(view->GetName(), "scene_view");
  EXPECT_EQ(view->GetSize(), tPoint2<int>(800, 600));
  EXPECT_EQ(view->FindByPath("shutter"), nullptr);
  DDA::eValue on;
  on.Set(true);
  EXPECT_FALSE(DDA::Set(*view, DDA::ePath("shutter/on"), on, &typeid(bool))) << "reaches nothing";
}

TEST_F(SceneViewCreation, TheShutterChildAnswersTheViewsShutterProperties) {
  eSceneView* view = GameControl::CreateSceneView(page_);
  auto* bands = new eBands();
  bands->Create();
  bands->SetName("shutter");
  bands->SetParent(view);
  DDA::eValue value;
  value.Set(false);
  ASSERT_TRUE(DDA::Set(*view, DDA::ePath("shutter/on"), value, &typeid(bool)));
  EXPECT_FALSE(bands->on);
  value.Set(7);
  ASSERT_TRUE(DDA::Set(*view, DDA::ePath("shutter/frame"), value, &typeid(int)));
  EXPECT_EQ(bands->frame, 7);
  DDA::eValue read;
  ASSERT_TRUE(DDA::Get(*view, DDA::ePath("shutter/frame"), read, &typeid(int)));
  int frame = 0;
  EXPECT_TRUE(read.Get(frame));
  EXPECT_EQ(frame, 7);
}

TEST_F(SceneViewCreation, TheScenarioWindowTakesTheDefaultFocusWhileItIsShownAndEnabled) {
  eSceneView* view = GameControl::CreateSceneView(page_);
  EXPECT_EQ(GUI::GetDefaultFocusDialog(), view);
  auto* scenario = new eDialog();
  scenario->Create();
  scenario->SetName("scenario");
  scenario->flags2 |= eDialog::kFocusable;  // it takes the keys of its answers
  scenario->SetParent(page_);
  EXPECT_EQ(GUI::GetDefaultFocusDialog(), scenario);
  GUI::SetKeyboardFocus(nullptr);
  EXPECT_EQ(GUI::GetKeyboardFocus(), scenario) << "a cleared focus goes to it";
  scenario->SetEnabled(false);
  EXPECT_EQ(GUI::GetDefaultFocusDialog(), view);
  scenario->SetEnabled(true);
  scenario->SetVisible(false);
  EXPECT_EQ(GUI::GetDefaultFocusDialog(), view);
  view->SetVisible(false);
  EXPECT_EQ(GUI::GetDefaultFocusDialog(), nullptr);
}

}  // namespace SceneViewCreationTests
