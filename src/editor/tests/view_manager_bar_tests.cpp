// The view mode's bar: the game speed as the bar's one request at the
// quant control, kept in the desktop state, and given back when the bar
// goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/quant_control.h"
#include "editor/camera/camera_dialog.h"
#include "editor/desktop_state.h"
#include "editor/mission/view_manager_bar.h"
#include "editor/property_browser.h"
#include "editor/tests/history_marks.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "mission/mine_services.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/widgets/group.h"
#include "gui/widgets/radio_button.h"
#include "testsupport/io/text_data.h"

namespace EditorTests {
namespace {

using SceneEditor::eViewManagerBar;

// Drives a bar whose speed list files a request at the shared quant control under an id taken from
// the bar's own pointer. A chosen index becomes a request target, and the desktop state saves that
// index and loads it back into the standing bar. The fixture gives each test a new bar under the
// desktop, and later checks compare the bar's index with the request found for it. The last test
// works on the bar's property browser instead, through the current scene control and a selection
// callback, both shared and put back afterwards.
class ViewManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    bar_ = MakeBar();
  }
  // A test that destroyed the bar itself must leave bar_ null, or it would be destroyed twice. The
  // bar goes while its parent desktop, which belongs to the base fixture, still exists.
  void TearDown() override {
    if (bar_) bar_->Destroy();
    RunMs(10);
    SceneEditor::State::ResetLoadedForTests();
    eDdaTest::TearDown();
  }
  eViewManagerBar* MakeBar() {
    auto* bar = new eViewManagerBar();
    bar->Resize(250, 700);
    bar->SetParent(desktop_);
    bar->Create();
    return bar;
  }
  // Null means that the bar holds no request. The id comes from bar_, so this is of use only while
  // bar_ points to the bar.
  const eQuantControl::eRequest* Request() const {
    return Core::GetQuantControl().FindRequest(eQuantControl::IdOf(bar_));
  }
  static std::string Written() {
    return IoTests::Written([](eSDLWriter& writer) { SceneEditor::State::WriteDesktop(writer); });
  }

  eViewManagerBar* bar_ = nullptr;
};

TEST_F(ViewManagerBar, EachStepRequestsTheInverseFactorAndOneXLeavesNoRequest) {
  EXPECT_EQ(bar_->GetSpeeds()->index, 3);
  EXPECT_EQ(Request(), nullptr);
  // Index 3 is left out because it leaves no request. Index 5 comes twice, so choosing the current
  // step again must keep the request and its target.
  const struct {
    int32_t index;
    float target;
  } cases[] = {{0, 0.1f}, {1, 0.2f}, {2, 0.5f}, {4, 1.25f}, {5, 2.0f}, {5, 2.0f}, {6, 5.0f}, {7, 10.0f}};
  for (const auto& c : cases) {
    bar_->ChooseSpeed(c.index);
    const eQuantControl::eRequest* request = Request();
    ASSERT_NE(request, nullptr) << c.index;
    EXPECT_FLOAT_EQ(request->target, c.target) << c.index;
    EXPECT_TRUE(bar_->HoldsRequest());
  }
  // Step 0 files a request first, so step 3 has to withdraw one rather than merely not make one.
  bar_->ChooseSpeed(0);
  bar_->ChooseSpeed(3);
  EXPECT_EQ(Request(), nullptr);
  EXPECT_FALSE(bar_->HoldsRequest());
  EXPECT_FLOAT_EQ(Core::GetQuantControl().GetTargetSpeed(), 1.0f);
}

TEST_F(ViewManagerBar, ClosingTheBarRestoresNormalSpeed) {
  bar_->ChooseSpeed(2);
  ASSERT_NE(Request(), nullptr);
  // Taken before Destroy, since the id is derived from the pointer that is cleared below.
  const eQuantControl::eId owner = eQuantControl::IdOf(bar_);
  bar_->Destroy();
  bar_ = nullptr;
  RunMs(10);
  EXPECT_EQ(Core::GetQuantControl().FindRequest(owner), nullptr);
  EXPECT_FLOAT_EQ(Core::GetQuantControl().GetTargetSpeed(), 1.0f);
}

TEST_F(ViewManagerBar, TheSpeedIsSavedUnlessOneXAndASavedSevenStartsAtATenth) {
  EXPECT_EQ(Written().find("speed"), std::string::npos) << Written();
  bar_->ChooseSpeed(1);
  // The list index is stored, not the target: step 1 is written as 1, though it requests 0.2.
  EXPECT_NE(Written().find("{speed 1}"), std::string::npos) << Written();

  // As LoadDesktop reads: phase 0, then the file.
  SceneEditor::State::Root().Notify(0);
  IoTests::eTextReader seven("{editor_desktop {view_manager {speed 7}}}");
  ASSERT_TRUE(SceneEditor::State::ReadDesktop(*seven, "text"));
  EXPECT_EQ(bar_->GetSpeeds()->index, 7);
  ASSERT_NE(Request(), nullptr);
  EXPECT_FLOAT_EQ(Request()->target, 10.0f);

  // A state without "speed" keeps "1x".
  SceneEditor::State::Root().Notify(0);
  // The bar still stands at 7 with a target of 10 here, so index 3 and the missing request cannot
  // be left over from an earlier step.
  IoTests::eTextReader none("{editor_desktop {view_manager}}");
  ASSERT_TRUE(SceneEditor::State::ReadDesktop(*none, "text"));
  EXPECT_EQ(bar_->GetSpeeds()->index, 3);
  EXPECT_EQ(Request(), nullptr);
}

TEST_F(ViewManagerBar, TheCameraPanelHoldsTheCameraDialog) {
  eGroup* camera = bar_->GetCameraGroup();
  ASSERT_NE(camera, nullptr);
  // Children sit in the group's client area if it has one. The two strict size checks at the end
  // also need that client, since a group compared with itself would not be larger.
  const eDialog* inside = camera->client ? camera->client : camera;
  ASSERT_EQ(inside->GetChildren().size(), 1u);
  EXPECT_NE(dynamic_cast<SceneEditor::eCameraDialog*>(inside->GetChildren().front()), nullptr);
  // The group is large enough to show the whole panel.
  EXPECT_GE(inside->GetSize().x, SceneEditor::eCameraDialog::kWidth);
  EXPECT_GE(inside->GetSize().y, SceneEditor::eCameraDialog::kHeight);
  EXPECT_GT(camera->GetSize().x, inside->GetSize().x);
  EXPECT_GT(camera->GetSize().y, inside->GetSize().y);
}

// Outside the actors' mode the recorded property operation belongs to no
// document: an edit applied to the shown unit marks the document that
// stores the unit (the map for a map entity, else the mission).
TEST_F(ViewManagerBar, AnEditOfTheShownUnitMarksTheDocumentThatStoresIt) {
  struct eCase {
    int layer;
    const char* marked;
  };
  eSceneControl::SetCurrent("game_manager");
  // Layer 1 is the map's; layers 2 and 0 both fall to the mission.
  for (const eCase& c : {eCase{1, "map"}, eCase{2, "mission"}, eCase{0, "mission"}}) {
    SCOPED_TRACE(c.layer);
    tRef<eGameEntity> unit(new eGameEntity(), kAdoptRef);
    unit->SetLayer(c.layer);
    // The callback holds the local unit by reference, so it has to be unbound before the round
    // ends and the unit is released.
    Helper::GameControlSelectionCalls().getActiveUnit.Bind([&unit] { return static_cast<eEntity*>(unit.Get()); });
    SceneEditor::ePropertyBrowser& browser = *bar_->GetBrowser();
    browser.Rebuild();
    bool found = false;
    for (GUI::eDDAProperties::eEntry& entry : browser.editor->GetProperties()->entries) {
      if (entry.entry.path.ToString() != "discovered") continue;
      bool discovered = false;
      (void)entry.entry.value.Get(discovered);
      // Flipping the value guarantees a real difference, and the modified flag set below marks the
      // entry as edited, as no control is operated here.
      entry.entry.value.Set(!discovered);
      entry.state |= GUI::eDDAProperties::kModified;
      found = true;
    }
    ASSERT_TRUE(found);
    // Opened only after the entry has been edited, so that the marks compared below come from
    // applying the edit.
    const eCleanHistoryScope clean;
    browser.editor->SendNotify(GUI::eDDAEditor::kCommandApplyAsked, nullptr);
    EXPECT_EQ(MarkedDocuments(), c.marked);
    Helper::GameControlSelectionCalls().getActiveUnit.Unbind();
    // With the callback gone, this rebuild keeps the browser from showing a unit that is about to
    // be released.
    browser.Rebuild();
  }
  eSceneControl::SetCurrent(eTag());
}

}  // namespace
}  // namespace EditorTests
