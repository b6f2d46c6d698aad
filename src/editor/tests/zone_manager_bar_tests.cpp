// The zone bar on a GUI desktop, bound to the registry's "zone_manager"
// mode, with the ground under the mouse answered by the test and the scene
// view's centring recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/mission/zone_manager_bar.h"
#include "editor/services.h"
#include "editor/tests/dialog_boxes.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "io/localised_text.h"
#include "mission/objects/zones.h"
#include "mission/tests/helper_block_text.h"
#include "testsupport/io/text_data.h"

namespace EditorTests {
namespace {

using SceneEditor::eZoneManager;
using SceneEditor::eZoneManagerBar;

class ZoneManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    Scene::SetPickForTests([this](const tPoint2<int>&, Vec3& out) {
      out = ground_;
      return true;
    });
    SceneEditor::Services::SceneView().centerOn.Bind([this](const Vec3& point) { centredOn_.push_back(point); });
    bar_ = dynamic_cast<eZoneManagerBar*>(GUI::CreateDialog(eZoneManagerBar::kBarName, desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
    mode_ = bar_->mode;
  }
  void TearDown() override {
    if (mode_) mode_->SetDragging(false);
    Helper::eZones::Instance().Clear();
    eDdaTest::TearDown();
    eSceneControl::Remove(eTag(eZoneManager::kModeName));
    Scene::SetPickForTests(nullptr);
    SceneEditor::Services::SceneView().centerOn.Unbind();
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : bar_->GetList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  std::string Chosen() const {
    const eListboxItem* row = bar_->GetList()->GetItem(-1);
    return row ? row->GetCaption() : "";
  }
  bool Enabled(const char* name) const { return bar_->GetControl(name)->IsEnabledInChain(); }
  bool Shown(const char* name) const { return bar_->GetControl(name)->IsVisibleInChain(); }
  std::string Caption(const char* name) const { return bar_->GetControl(name)->GetCaption(); }
  std::string TakeMessage() { return EditorTests::TakeMessage(*desktop_); }
  // Answers the last input box with the text (OK), or cancels it.
  void Answer(const std::string& text, bool ok = true) {
    eInputBox* box = LastBox<eInputBox>(*desktop_);
    ASSERT_NE(box, nullptr);
    for (eDialog* child : box->GetChildren()) {
      if (auto* line = dynamic_cast<eInputLine*>(child)) line->SetText(text);
    }
    box->EndDialog(ok ? eDialogBox::kOk : eDialogBox::kCancel);
  }
  void Command(int32_t command) { bar_->SendNotify(command, nullptr); }
  // A zone made through the bar, put down at the point.
  void MakeZone(int32_t command, const std::string& name, float x, float y) {
    ground_ = Vec3(x, y, 0.0f);
    Command(command);
    Answer(name);
    Device::Input::eInputEvent left;
    left.key = eZoneManager::kLeftButton;
    (void)mode_->OnInputDown(left);
    (void)mode_->OnInputUp(left);
  }
  void TypeRadius(const std::string& text) {
    bar_->GetRadius()->SetText(text);
    Command(eZoneManagerBar::kCommandRadiusEntered);
  }

  Vec3 ground_ = Vec3::Zero;
  std::vector<Vec3> centredOn_;
  eZoneManagerBar* bar_ = nullptr;
  eZoneManager* mode_ = nullptr;
};

// A new zone is asked a name, placed at the mouse and listed selected; a
// taken name shows the message with the name and makes nothing.
TEST_F(ZoneManagerBar, ANewZoneIsNamedPlacedAndListedOnce) {
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(Enabled("delete"));
  ground_ = Vec3(40.0f, 60.0f, 0.0f);
  Command(eZoneManagerBar::kCommandNewPolygon);
  eInputBox* box = LastBox<eInputBox>(*desktop_);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "zonemanager/enter_zone");
  Answer("north");
  EXPECT_EQ(Rows(), std::vector<std::string>{"north"});
  EXPECT_EQ(Chosen(), "north");
  ASSERT_NE(mode_->GetPolygon(), nullptr);
  EXPECT_EQ(mode_->GetZoneState(), eZoneManager::StatePlacing);
  EXPECT_EQ(mode_->GetState(), eZoneManager::kStateDragging);
  EXPECT_EQ(mode_->GetCurrentZone()->GetPosition().x, 40.0f) << "at the mouse at once";
  EXPECT_FALSE(Enabled("newCircle")) << "while placing";
  EXPECT_TRUE(Shown("polygon"));
  EXPECT_FALSE(Shown("circle"));
  Device::Input::eInputEvent left;
  left.key = eZoneManager::kLeftButton;
  (void)mode_->OnInputDown(left);
  EXPECT_TRUE(Enabled("newCircle")) << "put down";
  EXPECT_TRUE(Enabled("delete"));
  EXPECT_EQ(bar_->GetPendingKind(), -1);

  Core::SetText("zonemanager/zonename_already_used", "The name %1% is taken");
  Command(eZoneManagerBar::kCommandNewCircle);
  Answer("north");
  EXPECT_NE(TakeMessage().find("The name north is taken"), std::string::npos);
  (void)Core::EraseText("zonemanager/zonename_already_used");
  EXPECT_EQ(Helper::eZones::Instance().GetZones().size(), 1u);
  EXPECT_NE(mode_->GetPolygon(), nullptr);
  // A cancelled name, and an empty one, make nothing.
  Command(eZoneManagerBar::kCommandNewCircle);
  Answer("south", false);
  Command(eZoneManagerBar::kCommandNewCircle);
  Answer("");
  EXPECT_EQ(Rows(), std::vector<std::string>{"north"});
  EXPECT_EQ(bar_->GetPendingKind(), -1);
}

// The right button while placing cancels: the new zone goes, the list keeps
// what it had chosen.
TEST_F(ZoneManagerBar, CancellingThePlacementRemovesTheNewZone) {
  MakeZone(eZoneManagerBar::kCommandNewCircle, "a", 0.0f, 0.0f);
  ground_ = Vec3(500.0f, 0.0f, 0.0f);
  Command(eZoneManagerBar::kCommandNewCircle);
  Answer("b");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"a", "b"}));
  Device::Input::eInputEvent right;
  right.key = eZoneManager::kRightButton;
  (void)mode_->OnInputDown(right);
  EXPECT_EQ(Rows(), std::vector<std::string>{"a"});
  EXPECT_EQ(Helper::eZones::Instance().Find(Helper::eRemapableId("b")), nullptr);
  EXPECT_EQ(mode_->GetZoneState(), eZoneManager::StateIdle);
  EXPECT_EQ(mode_->GetState(), eZoneManager::kStateNone);
}

TEST_F(ZoneManagerBar, TheRadiusIsTypedInMetresAndOnlyAPositiveNumberIsTaken) {
  MakeZone(eZoneManagerBar::kCommandNewCircle, "camp", 0.0f, 0.0f);
  Helper::eZoneCircle* circle = mode_->GetCircle();
  ASSERT_NE(circle, nullptr);
  EXPECT_TRUE(Shown("circle"));
  EXPECT_FALSE(Shown("polygon"));
  EXPECT_EQ(bar_->GetRadius()->GetCaption(), "8") << "150 units";
  struct eCase {
    const char* typed;
    float radius;
    const char* shown;
  };
  for (const eCase& c : {eCase{"7", 140.0f, "7"}, eCase{"0", 140.0f, "7"}, eCase{"-3", 140.0f, "7"},
                         eCase{"many", 140.0f, "7"}, eCase{"2.5", 50.0f, "2"}}) {
    SCOPED_TRACE(c.typed);
    TypeRadius(c.typed);
    EXPECT_FLOAT_EQ(circle->radius, c.radius);
    EXPECT_EQ(bar_->GetRadius()->GetCaption(), c.shown);
  }
}

// The point panel: the count, the selected index, and deletion (the
// button or the Delete key) only with a selected point of at least 4.
TEST_F(ZoneManagerBar, ThePointPanelFollowsTheSelectedPoint) {
  MakeZone(eZoneManagerBar::kCommandNewPolygon, "field", 0.0f, 0.0f);
  EXPECT_EQ(Caption("points"), "4");
  EXPECT_FALSE(Shown("currentpointtext"));
  EXPECT_FALSE(Shown("currentpointvalue"));
  EXPECT_FALSE(Enabled("deletepoint"));
  mode_->SetSelectedPoint(2);
  Command(eZoneManagerBar::kCommandRefresh);
  EXPECT_TRUE(Shown("currentpointvalue"));
  EXPECT_EQ(Caption("currentpointvalue"), "2");
  EXPECT_TRUE(Enabled("deletepoint"));
  bar_->GetPolygonPanel()->SetVisible(true);
  Press(eZoneManagerBar::kKeyDelete);
  EXPECT_EQ(Caption("points"), "3");
  EXPECT_EQ(Caption("currentpointvalue"), "1");
  EXPECT_FALSE(Enabled("deletepoint")) << "three points stay";
  Command(eZoneManagerBar::kCommandDeletePoint);
  EXPECT_EQ(mode_->GetPolygon()->points.size(), 3u);
  // "add": the next click inserts.
  Command(eZoneManagerBar::kCommandAddPoint);
  EXPECT_EQ(mode_->GetZoneState(), eZoneManager::StateInserting);
}

// Choosing a zone in the list makes it current, shows its panel and centres
// the view on it; delete removes the chosen zone.
TEST_F(ZoneManagerBar, TheListChoosesCentresAndDeletes) {
  MakeZone(eZoneManagerBar::kCommandNewCircle, "a", 100.0f, 200.0f);
  MakeZone(eZoneManagerBar::kCommandNewPolygon, "b", -300.0f, 50.0f);
  mode_->SetZoneState(eZoneManager::StateIdle);
  centredOn_.clear();
  bar_->GetList()->Select(0);
  EXPECT_EQ(mode_->GetCurrentZone(), Helper::eZones::Instance().Find(Helper::eRemapableId("a")));
  EXPECT_TRUE(Shown("circle"));
  ASSERT_EQ(centredOn_.size(), 1u);
  EXPECT_EQ(centredOn_[0].x, 100.0f);
  EXPECT_EQ(centredOn_[0].y, 200.0f);
  bar_->GetList()->Select(1);
  EXPECT_TRUE(Shown("polygon"));
  ASSERT_EQ(centredOn_.size(), 2u);
  EXPECT_EQ(centredOn_[1].x, -300.0f);
  Command(eZoneManagerBar::kCommandDelete);
  EXPECT_EQ(Rows(), std::vector<std::string>{"a"});
  EXPECT_EQ(Chosen(), "");
  EXPECT_EQ(mode_->GetCurrentZone(), nullptr);
  EXPECT_FALSE(Shown("circle"));
  EXPECT_FALSE(Shown("polygon"));
  // A scene loaded (1011): the list anew, nothing chosen.
  bar_->GetList()->Select(0);
  eEvent loaded;
  loaded.id = eZoneManagerBar::kEventSceneInitialised;
  eEvent::Send(loaded);
  EXPECT_EQ(Chosen(), "");
  EXPECT_EQ(mode_->GetCurrentZone(), nullptr);
}

// A typed name (the input line keeps no control characters) is kept as
// typed and comes back from the mission file as the same zone: quotes,
// braces, backslashes and bytes beyond ASCII do not break the file.
TEST_F(ZoneManagerBar, TypedNamesComeBackFromTheMissionFile) {
  const std::vector<std::string> names = {"he said \"go\"", "{zone \"x\"}", "back\\slash",
                                          "\xC3\xA9t\xC3\xA9", ";; not a comment", "del\x7F"};
  float x = 0.0f;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    MakeZone(eZoneManagerBar::kCommandNewCircle, name, x += 100.0f, 0.0f);
    EXPECT_EQ(Chosen(), Helper::eRemapableId(name).GetText());
  }
  ASSERT_EQ(Helper::eZones::Instance().GetZones().size(), names.size());
  const std::string saved = IoTests::Written([](eSDLWriter& writer) { Helper::eZones::Instance().Save(writer); });
  mode_->SelectZone(Helper::eRemapableId());
  Helper::eZones::Instance().Clear();
  MissionTests::LoadHelperBlock(saved);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(Helper::eZones::Instance().Find(Helper::eRemapableId(name)), nullptr);
  }
  EXPECT_EQ(Helper::eZones::Instance().GetZones().size(), names.size());
}

}  // namespace
}  // namespace EditorTests
