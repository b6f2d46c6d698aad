// The clipping mode's bar: its layout, the typed limits kept in order and
// within their bounds, text that is no number refused, "Set" taking the
// camera's values, choosing a preset in the list (or none), and the scene
// events showing the values again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/eventable.h"
#include "editor/camera/clipping_manager.h"
#include "editor/camera/clipping_manager_bar.h"
#include "editor/tests/history_marks.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/group.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/tree_view.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"

namespace EditorTests {
namespace {

using SceneEditor::eClippingManager;
using SceneEditor::eClippingManagerBar;

Scene::eClipper* AddPreset(const char* name, float minD, float maxD, float minA, float maxA) {
  Scene::eClippers& presets = Scene::Clippers();
  auto* preset = static_cast<Scene::eClipper*>(presets.CreateItem(name));
  preset->distance.min = minD;
  preset->distance.max = maxD;
  preset->viewAngle.min = minA;
  preset->viewAngle.max = maxA;
  presets.push_back(preset);
  return preset;
}

class ClippingManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    GuiTests::PutStrip("/interface/skin/editor/", "treeitem_turn", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    Scene::Clippers().Reset();
    near_ = AddPreset("near", 300.0f, 800.0f, 30.0f, 60.0f);
    far_ = AddPreset("far", 1000.0f, 3000.0f, 45.0f, 80.0f);
    savedCamera_.Assign(eCamera::Perspective());
    bar_ = dynamic_cast<eClippingManagerBar*>(GUI::CreateDialog(eClippingManagerBar::kBarName, desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
  }
  void TearDown() override {
    eCamera::Perspective().Assign(savedCamera_);
    eDdaTest::TearDown();
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eClippingManager::kModeName));
    Scene::Clippers().Reset();
  }

  eInputLine* Line(const char* name) const {
    return dynamic_cast<eInputLine*>(bar_->FindByPath(std::string("current/frame/") + name));
  }
  std::string Shown(const char* name) const {
    const eInputLine* line = Line(name);
    return line ? line->GetCaption() : "<missing>";
  }
  // Types the text into the line and accepts it (Enter).
  void Type(int32_t limit, const std::string& text) {
    eInputLine* line = bar_->GetInput(limit);
    line->SetText(text);
    line->RaiseNotify(7);
  }
  void Choose(const std::string& path) { bar_->GetPresetList()->GetTree()->SelectPath(DDA::ePath(path), false); }

  eClippingManagerBar* bar_ = nullptr;
  Scene::eClipper* near_ = nullptr;
  Scene::eClipper* far_ = nullptr;
  eCamera savedCamera_;
};

TEST_F(ClippingManagerBar, TheBarListsThePresetsAndHoldsFourLimitRows) {
  EXPECT_EQ(bar_->GetPresetList(), bar_->FindByPath("presets"));
  EXPECT_EQ(bar_->GetPresetList()->GetServer(), &Scene::Clippers());
  // The list fits whole rows within its 250 pixels.
  EXPECT_LE(bar_->GetPresetList()->GetSize().y, 250);
  EXPECT_GT(bar_->GetPresetList()->GetSize().y, 200);
  eGroup* current = bar_->GetCurrentGroup();
  ASSERT_EQ(current, bar_->FindByPath("current"));
  EXPECT_EQ(current->GetCaption(), " ? ");
  EXPECT_EQ(current->GetSize().y, 150);
  EXPECT_GE(current->GetLocation().y, bar_->GetPresetList()->GetLocation().y + 250 + 10);
  for (const char* name : {"minD", "maxD", "minA", "maxA"}) {
    SCOPED_TRACE(name);
    eInputLine* line = Line(name);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetSize().x, 45);
    // The row's "Set" button 60 pixels right of the line, at the row's end.
    const eDialog* set = nullptr;
    for (const eDialog* child : line->GetParent()->GetChildren()) {
      if (child->GetCaption() == "Set" && child->GetLocation().y == line->GetLocation().y) set = child;
    }
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetLocation().x - line->GetLocation().x, 60);
  }
}

// The ranges kept in order, angles within 0 .. 90 and distances not below
// 0; the inputs show the preset's values afterwards.
TEST_F(ClippingManagerBar, TypedLimitsKeepEachRangeOrderedAndBounded) {
  const struct {
    int32_t limit;
    const char* text;
    float minD, maxD, minA, maxA;  // from 120 .. 300, 30 .. 60
    const char* shows;             // the four inputs afterwards
  } cases[] = {
      {eClippingManagerBar::kMinDistance, "500", 500, 600, 30, 60, "500 600 30 60"},
      {eClippingManagerBar::kMaxDistance, "50", 0, 50, 30, 60, "0 50 30 60"},
      {eClippingManagerBar::kMaxDistance, "250", 120, 250, 30, 60, "120 250 30 60"},
      {eClippingManagerBar::kMinDistance, "-40", 0, 300, 30, 60, "0 300 30 60"},
      {eClippingManagerBar::kMinAngle, "89.5", 120, 300, 89.5f, 90, "120 300 89.5 90"},
      {eClippingManagerBar::kMinAngle, "120", 120, 300, 90, 90, "120 300 90 90"},
      {eClippingManagerBar::kMinAngle, "-5", 120, 300, 0, 60, "120 300 0 60"},
      {eClippingManagerBar::kMaxAngle, "20", 120, 300, 19, 20, "120 300 19 20"},
      {eClippingManagerBar::kMaxAngle, "0.5", 120, 300, 0, 0.5f, "120 300 0 0.5"},
      {eClippingManagerBar::kMaxAngle, "200", 120, 300, 30, 90, "120 300 30 90"},
  };
  Choose("near");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " = " << c.text);
    near_->distance.min = 120.0f;
    near_->distance.max = 300.0f;
    near_->viewAngle.min = 30.0f;
    near_->viewAngle.max = 60.0f;
    Type(c.limit, c.text);
    EXPECT_FLOAT_EQ(near_->distance.min, c.minD);
    EXPECT_FLOAT_EQ(near_->distance.max, c.maxD);
    EXPECT_FLOAT_EQ(near_->viewAngle.min, c.minA);
    EXPECT_FLOAT_EQ(near_->viewAngle.max, c.maxA);
    EXPECT_EQ(Shown("minD") + " " + Shown("maxD") + " " + Shown("minA") + " " + Shown("maxA"), c.shows);
  }
  // The other preset is untouched.
  EXPECT_FLOAT_EQ(far_->distance.min, 1000.0f);
}

// Text that is no number changes nothing and the kept value shows again, as
// it does when the editing is cancelled.
TEST_F(ClippingManagerBar, TextThatIsNoNumberIsRefusedAndCancelShowsTheKeptValue) {
  Choose("near");
  for (const char* text : {"", "abc", "12x", "nan", "inf", "1e99"}) {
    SCOPED_TRACE(text);
    Type(eClippingManagerBar::kMaxDistance, text);
    EXPECT_FLOAT_EQ(near_->distance.max, 800.0f);
    EXPECT_EQ(Shown("maxD"), "800");
  }
  Type(eClippingManagerBar::kMaxDistance, " 900 ");
  EXPECT_FLOAT_EQ(near_->distance.max, 900.0f);
  bar_->GetInput(eClippingManagerBar::kMinAngle)->SetText("77");
  bar_->GetInput(eClippingManagerBar::kMinAngle)->RaiseNotify(8);
  EXPECT_EQ(Shown("minA"), "30");
  EXPECT_FLOAT_EQ(near_->viewAngle.min, 30.0f);
}

TEST_F(ClippingManagerBar, SetTakesTheCamerasDistanceOrViewAngle) {
  Choose("near");
  eCamera& camera = eCamera::Perspective();
  camera.SetDistance(750.0f);
  camera.SetViewAngle(42.5f * 0.017453292f);
  camera.Update("test");
  bar_->SendNotify(eClippingManagerBar::SetCommand(eClippingManagerBar::kMaxDistance), nullptr);
  EXPECT_FLOAT_EQ(near_->distance.max, 750.0f);
  EXPECT_EQ(Shown("maxD"), "750");
  bar_->SendNotify(eClippingManagerBar::SetCommand(eClippingManagerBar::kMinAngle), nullptr);
  EXPECT_NEAR(near_->viewAngle.min, 42.5f, 1e-4f);
  EXPECT_EQ(Shown("minA"), "42.5");
  // The camera's distance above the max, set as the min, pushes the max.
  camera.SetDistance(2000.0f);
  camera.Update("test");
  bar_->SendNotify(eClippingManagerBar::SetCommand(eClippingManagerBar::kMinDistance), nullptr);
  EXPECT_FLOAT_EQ(near_->distance.min, 2000.0f);
  EXPECT_FLOAT_EQ(near_->distance.max, 2100.0f);
}

// A preset's row, or a row of one of its values, makes it current and names
// the group; no row chosen leaves none, and the common region's values show.
TEST_F(ClippingManagerBar, ChoosingARowMakesItsPresetCurrent) {
  Choose("far");
  EXPECT_EQ(Scene::Clippers().GetEditedName(), eTag("far"));
  EXPECT_EQ(bar_->GetCurrentGroup()->GetCaption(), " far ");
  EXPECT_EQ(Shown("minD"), "1000");
  EXPECT_EQ(Shown("maxA"), "80");
  EXPECT_EQ(&eClippingManager::CurrentPreset(), far_);

  Choose("near/distance");
  EXPECT_EQ(Scene::Clippers().GetEditedName(), eTag("near"));
  EXPECT_EQ(bar_->GetCurrentGroup()->GetCaption(), " near ");
  EXPECT_EQ(Shown("maxD"), "800");

  bar_->GetPresetList()->GetTree()->Select(-1);
  bar_->SendNotify(eClippingManagerBar::kCommandChoose, nullptr);
  EXPECT_TRUE(Scene::Clippers().GetEditedName().IsEmpty());
  EXPECT_EQ(bar_->GetCurrentGroup()->GetCaption(), " ? ");
  const Scene::eClipper& common = Scene::Clippers().Common();
  EXPECT_EQ(Shown("minD"), std::to_string(static_cast<int>(common.distance.min)));
}

// Events 1008 and 1011 show the presets and the current values again.
TEST_F(ClippingManagerBar, SceneEventsShowTheValuesAgain) {
  Choose("near");
  for (const int id : {eClippingManagerBar::kEventSceneSetUp, eClippingManagerBar::kEventSceneInitialised}) {
    SCOPED_TRACE(id);
    near_->distance.max += 5.0f;
    bar_->GetPresetList()->SetServer(nullptr);
    eEvent event;
    event.id = id;
    eEvent::Send(event);
    EXPECT_EQ(Shown("maxD"), std::to_string(static_cast<int>(near_->distance.max)));
    EXPECT_EQ(bar_->GetPresetList()->GetServer(), &Scene::Clippers());
    EXPECT_EQ(bar_->GetCurrentGroup()->GetCaption(), " near ");
  }
  // A reset scene has no chosen preset any more.
  Scene::Clippers().Reset();
  eEvent reset;
  reset.id = eClippingManagerBar::kEventSceneInitialised;
  eEvent::Send(reset);
  EXPECT_EQ(bar_->GetCurrentGroup()->GetCaption(), " ? ");
}

// Showing the bar makes the clipping mode current.
TEST_F(ClippingManagerBar, ShowingTheBarMakesItsModeCurrent) {
  bar_->SetVisible(false);
  bar_->SetVisible(true);
  EXPECT_EQ(eSceneControl::Current(), bar_->mode);
}

// Typed limits and the list's edits change the map's presets, which no
// operation records: they mark the map changed; a limit typed as it is,
// and refused text, do not.
TEST_F(ClippingManagerBar, EditedPresetsMarkTheMap) {
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"a limit typed", [&] { Type(eClippingManagerBar::kMaxDistance, "900"); }, "map"},
      {"a limit typed as it is", [&] { Type(eClippingManagerBar::kMaxDistance, "800"); }, "none"},
      {"refused text", [&] { Type(eClippingManagerBar::kMaxDistance, "abc"); }, "none"},
      {"a preset changed in the list", [&] { bar_->GetPresetList()->RaiseNotify(4); }, "map"},
      {"a preset chosen", [&] { Choose("far"); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    near_->distance.max = 800.0f;
    Choose("near");
    const EditorTests::eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(EditorTests::MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EditorTests
