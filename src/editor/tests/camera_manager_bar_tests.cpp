// The camera path bar over the mission's camera paths: a new key's time and
// view, the time scale and its refusals, storing the camera, choosing a path
// (and its preview while the mission is simulated), and the mode's shutter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "editor/control/scene_view.h"
#include "editor/mission/camera_manager.h"
#include "editor/mission/camera_manager_bar.h"
#include "editor/tests/dialog_boxes.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/input_line.h"
#include "editor/tests/history_marks.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/camera_paths.h"
#include "render/camera.h"
#include "scene/play_flag.h"

namespace EditorTests {
namespace {

using Helper::Camera::eKeyFrame;
using Helper::Camera::eTrajectory;
using SceneEditor::eCameraManager;
using SceneEditor::eCameraManagerBar;

// A scene view with a shutter, as game control's view has one.
class eShutterView : public eSceneView {
 public:
  void DDA_Handle() override {
    eSceneView::DDA_Handle();
    if (DDA::BeginGroup("shutter")) {
      DDA::Parameter<bool>("on", &shutter);
      DDA::EndGroup();
    }
  }
  bool shutter = false;
};

float Distance(const Vec3& a, const Vec3& b) {
  Vec3 d;
  return a.Minus(d, b).Length();
}

class CameraManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    // The tree rows' turn picture.
    GuiTests::PutStrip("/interface/skin/editor/", "treeitem_turn", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    bar_ = dynamic_cast<eCameraManagerBar*>(GUI::CreateDialog("se_camera_manager", desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
    // The view camera the keys take: 100 from (10, 20, 0), looking down at
    // 45 degrees from the south.
    saved_.Assign(eCamera::Perspective());
    eCamera::Perspective().SetLookAt(Vec3(10.0f, -50.7107f, 70.7107f), Vec3(10.0f, 20.0f, 0.0f), 0, false);
  }
  void TearDown() override {
    Scene::SetPlayRunning(false);
    Helper::Camera::Trajectories().Stop();
    Helper::Camera::Trajectories().Clear();
    eCamera::Perspective().Assign(saved_);
    eDdaTest::TearDown();
    eSceneControl::Remove(eTag(eCameraManager::kModeName));
  }

  // A path of keys at the times, each looking from (time, 0, 100) at
  // (time, 0, 0).
  static eTrajectory* MakePath(const char* name, const std::vector<int32_t>& times) {
    auto* path = static_cast<eTrajectory*>(Helper::Camera::Trajectories().FindOrCreate(name, nullptr));
    for (const int32_t time : times) {
      eKeyFrame key;
      key.time = time;
      key.position = Vec3(static_cast<float>(time), 0.0f, 100.0f);
      key.lookAt = Vec3(static_cast<float>(time), 0.0f, 0.0f);
      (void)path->AddKey(key);
    }
    return path;
  }
  // Chooses the path's row in the path list.
  void Choose(const char* name) {
    eEvent initialised;
    initialised.id = eCameraManagerBar::kEventSceneInitialised;
    bar_->HandleEvent(initialised);
    bar_->GetPathList()->GetTree()->SelectPath(DDA::ePath(name), false);
  }
  // A new key inserted at the index, as the key list's item command makes
  // it, and the list's change notification.
  static eKeyFrame* Insert(eTrajectory& path, size_t index, int32_t time) {
    auto* key = new eKeyFrame();
    key->time = time;
    path.insert(path.begin() + static_cast<std::ptrdiff_t>(index), key);
    path.NamesChanged();
    return key;
  }
  bool Enabled(const char* name) const { return bar_->GetControl(name)->IsEnabledInChain(); }
  void Answer(const std::string& text) {
    eInputBox* box = LastBox<eInputBox>(*desktop_);
    ASSERT_NE(box, nullptr);
    for (eDialog* child : box->GetChildren()) {
      if (auto* line = dynamic_cast<eInputLine*>(child)) line->SetText(text);
    }
    box->EndDialog(eDialogBox::kOk);
  }
  static std::vector<int32_t> Times(const eTrajectory& path) {
    std::vector<int32_t> times;
    for (const eKeyFrame* key : path) times.push_back(key->time);
    return times;
  }
  static void ExpectCameraIn(const eKeyFrame& key) {
    const eKeyFrame view = eKeyFrame::FromCamera(eCamera::Perspective());
    EXPECT_NEAR(Distance(key.lookAt, view.lookAt), 0.0f, 1e-3f);
    EXPECT_NEAR(Distance(key.position, view.position), 0.0f, 1e-3f);
    EXPECT_NEAR(Distance(key.lookAt, Vec3(10.0f, 20.0f, 0.0f)), 0.0f, 0.01f);
  }

  eCameraManagerBar* bar_ = nullptr;
  eCamera saved_;
};

TEST_F(CameraManagerBar, ChoosingAPathEnablesItsButtonsAndListsItsKeys) {
  EXPECT_FALSE(Enabled("preview"));
  EXPECT_FALSE(Enabled("timescale"));
  EXPECT_FALSE(Enabled("kf_update"));
  eTrajectory* path = MakePath("intro", {0, 4000});
  Choose("intro");
  EXPECT_EQ(bar_->mode->GetCurrentPath(), path);
  EXPECT_TRUE(Enabled("preview"));
  EXPECT_TRUE(Enabled("timescale"));
  EXPECT_FALSE(Enabled("kf_update"));
  EXPECT_EQ(bar_->GetKeyList()->GetServer(), path);
  // A key row chosen enables "Update"; the mode draws its crosses.
  bar_->GetKeyList()->GetTree()->SelectPath(DDA::ePath(path->ItemName((*path)[1])), false);
  EXPECT_EQ(bar_->mode->GetChosenKey(), 1);
  EXPECT_TRUE(Enabled("kf_update"));
  // The scene made anew: no path, nothing listed.
  eEvent initialised;
  initialised.id = eCameraManagerBar::kEventSceneInitialised;
  bar_->HandleEvent(initialised);
  EXPECT_EQ(bar_->mode->GetCurrentPath(), nullptr);
  EXPECT_EQ(bar_->GetKeyList()->GetServer(), nullptr);
  EXPECT_FALSE(Enabled("preview"));
}

TEST_F(CameraManagerBar, APathDeletedFromTheListIsLetGo) {
  MakePath("intro", {0, 4000});
  MakePath("outro", {0});
  Choose("intro");
  // As the list's "Delete" does it, then its change notification.
  Helper::Camera::eTrajectories& paths = Helper::Camera::Trajectories();
  const int index = paths.FindByName("intro");
  DDA::eServer* deleted = paths.ItemAt(static_cast<size_t>(index));
  paths.EraseItem(static_cast<size_t>(index));
  paths.DeleteItem(deleted);
  bar_->SendNotify(eCameraManagerBar::kCommandPathsChanged, nullptr);
  EXPECT_TRUE(bar_->mode->GetCurrentPathName().IsEmpty());
  EXPECT_EQ(bar_->GetKeyList()->GetServer(), nullptr);
  EXPECT_FALSE(Enabled("preview"));
  EXPECT_FALSE(Enabled("timescale"));
  bar_->SendNotify(eCameraManagerBar::kCommandStoreCamera, nullptr);
  bar_->SendNotify(eCameraManagerBar::kCommandKeysChanged, nullptr);
  // Another change keeps a path that is still there.
  Choose("outro");
  bar_->SendNotify(eCameraManagerBar::kCommandPathsChanged, nullptr);
  EXPECT_EQ(bar_->mode->GetCurrentPathName().GetText(), "outro");
}

TEST_F(CameraManagerBar, ANewKeyTakesItsTimeFromItsNeighboursAndTheViewCamera) {
  struct eCase {
    std::vector<int32_t> times;
    size_t at;
    int32_t created;  // the time the list gives it
    int32_t expected;
    bool stored;
  };
  for (const eCase& c : std::vector<eCase>{
           {{4000}, 1, 0, 5000, true},           // appended: a second later
           {{4000, 6000}, 1, 0, 5000, true},     // between: halfway
           {{4000, 4001}, 1, 0, 4000, true},     // halfway truncated
           {{4000, 4001}, 1, 4000, 4000, false},  // already there: left alone
           {{4000}, 0, 250, 250, true},           // first: its time stays
       }) {
    SCOPED_TRACE(c.expected);
    Helper::Camera::Trajectories().Clear();
    eTrajectory* path = MakePath("intro", c.times);
    Choose("intro");
    eKeyFrame* key = Insert(*path, c.at, c.created);
    bar_->SendNotify(eCameraManagerBar::kCommandKeysChanged, nullptr);
    EXPECT_EQ(key->time, c.expected);
    if (c.stored) {
      ExpectCameraIn(*key);
    } else {
      EXPECT_EQ(Distance(key->lookAt, Vec3()), 0.0f);
    }
    // A second change with no new key changes nothing more.
    const Vec3 before = key->position;
    bar_->SendNotify(eCameraManagerBar::kCommandKeysChanged, nullptr);
    EXPECT_EQ(Distance(key->position, before), 0.0f);
  }
}

TEST_F(CameraManagerBar, TimescaleTakesOnlyAPositiveNumber) {
  eTrajectory* path = MakePath("intro", {7, 4000});
  Choose("intro");
  bar_->SendNotify(eCameraManagerBar::kCommandTimescale, nullptr);
  EXPECT_EQ(BoxText(*LastBox<eInputBox>(*desktop_)).find(eCameraManagerBar::kTimescalePrompt) != std::string::npos,
            true);
  Answer("0.5");
  EXPECT_EQ(Times(*path), (std::vector<int32_t>{3, 2000}));
  for (const char* typed : {"abc", "0", "-2", "", "2x", "nan", "inf"}) {
    SCOPED_TRACE(typed);
    bar_->SendNotify(eCameraManagerBar::kCommandTimescale, nullptr);
    Answer(typed);
    EXPECT_NE(TakeMessage(*desktop_).find(eCameraManagerBar::kTimescaleRefused), std::string::npos);
    EXPECT_EQ(Times(*path), (std::vector<int32_t>{3, 2000}));
  }
}

TEST_F(CameraManagerBar, StoringTheCameraNeedsAChosenKeyInsideThePath) {
  eTrajectory* path = MakePath("intro", {0, 4000});
  Choose("intro");
  // None chosen: nothing changes (and the editor goes on).
  bar_->SendNotify(eCameraManagerBar::kCommandStoreCamera, nullptr);
  bar_->StoreCamera(2);
  bar_->StoreCamera(-1);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Distance((*path)[i]->lookAt, Vec3(static_cast<float>((*path)[i]->time), 0.0f, 0.0f)), 0.0f);
  }
  // A key chosen whose row then went: still nothing.
  bar_->mode->SetChosenKey(5);
  bar_->SendNotify(eCameraManagerBar::kCommandStoreCamera, nullptr);
  EXPECT_EQ(Distance((*path)[1]->lookAt, Vec3(4000.0f, 0.0f, 0.0f)), 0.0f);
  // The chosen key takes the camera.
  bar_->GetKeyList()->GetTree()->SelectPath(DDA::ePath(path->ItemName((*path)[1])), false);
  bar_->SendNotify(eCameraManagerBar::kCommandStoreCamera, nullptr);
  ExpectCameraIn(*(*path)[1]);
  EXPECT_EQ((*path)[1]->time, 4000);
}

TEST_F(CameraManagerBar, ChoosingAPathWhileSimulatingPreviewsIt) {
  MakePath("intro", {0, 4000});
  MakePath("outro", {0, 2000});
  Choose("intro");
  EXPECT_FALSE(Helper::Camera::Trajectories().GetPlayback().IsPlaying());
  Scene::SetPlayRunning(true);
  Choose("outro");
  const Helper::Camera::ePlayback& playback = Helper::Camera::Trajectories().GetPlayback();
  ASSERT_TRUE(playback.IsPlaying());
  EXPECT_EQ(playback.GetPath()->GetName(), "outro");
  EXPECT_EQ(bar_->GetControl("preview")->GetCaption(), "Stop");
  // Preview again stops it; the next quant shows "Preview".
  bar_->SendNotify(eCameraManagerBar::kCommandPreview, nullptr);
  EXPECT_FALSE(playback.IsPlaying());
  eEvent quant;
  quant.id = eCameraManagerBar::kEventQuantBefore;
  bar_->HandleEvent(quant);
  EXPECT_EQ(bar_->GetControl("preview")->GetCaption(), "Preview");
}

TEST_F(CameraManagerBar, DeactivationRestoresTheShutter) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    auto view = std::make_unique<eShutterView>();
    view->shutter = before;
    bar_->mode->Activate(true);
    EXPECT_TRUE(view->shutter);
    bar_->mode->Activate(false);
    EXPECT_EQ(view->shutter, before);
  }
  // A view without a shutter is left alone.
  auto plain = std::make_unique<eSceneView>();
  bar_->mode->Activate(true);
  bar_->mode->Activate(false);
}

// The camera paths are stored with the mission and no operation records
// their edits: the lists' changes, a stored view and a time scale mark the
// mission changed; choosing, and a refused scale, do not.
TEST_F(CameraManagerBar, PathEditsMarkTheMission) {
  eTrajectory* path = nullptr;
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"a path added or renamed", [&] { bar_->GetPathList()->RaiseNotify(4); }, "mission"},
      {"a key added",
       [&] {
         (void)Insert(*path, 1, 0);
         bar_->GetKeyList()->RaiseNotify(4);
       },
       "mission"},
      {"the view stored into a key",
       [&] {
         bar_->GetKeyList()->GetTree()->SelectPath(DDA::ePath(path->ItemName((*path)[1])), false);
         bar_->SendNotify(eCameraManagerBar::kCommandStoreCamera, nullptr);
       },
       "mission"},
      {"the view stored with no key chosen", [&] { bar_->SendNotify(eCameraManagerBar::kCommandStoreCamera, nullptr); },
       "none"},
      {"the times scaled",
       [&] {
         bar_->SendNotify(eCameraManagerBar::kCommandTimescale, nullptr);
         Answer("2");
       },
       "mission"},
      {"a refused scale",
       [&] {
         bar_->SendNotify(eCameraManagerBar::kCommandTimescale, nullptr);
         Answer("0");
         EXPECT_NE(TakeMessage(*desktop_), "");
       },
       "none"},
      {"a path chosen", [&] { Choose("intro"); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    Helper::Camera::Trajectories().Clear();
    path = MakePath("intro", {0, 4000});
    Choose("intro");
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EditorTests
