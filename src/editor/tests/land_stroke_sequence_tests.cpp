// Height strokes on a real level, mixed with undo, redo and saves, as a
// designer makes them: the level of the land save tests (a flat mesh of
// 10 x 10 squares of 20 units over a heightmap of 20 x 20 cells of 10, here
// flat at 0 like the mesh), the terrain mode current (so the land patches
// are off, as in the editor) and the camera straight above each stroke's
// point. The heights that come out are checked against a model of our own:
// each applied stroke raises every mesh vertex within the brush radius by
// the brush falloff times the stroke's amount, and every heightmap node takes
// the height of the mesh triangle above it, truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/tests/real_land_fixture.h"
#include "gui/device_state.h"
#include "io/memory_stream.h"
#include "render/camera.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "testsupport/fake_clock.h"
#include "view/big_mesh/big_mesh.h"

namespace LandSaveTests {

namespace {

using SceneEditor::eLandEditor;
namespace History = SceneEditor::History;

constexpr int kSquares = 10;
constexpr float kSquare = 20.0f;
constexpr int kCells = 20;
constexpr float kRadius = 50.0f;
// ed_hetSpeed, the brush's sharpness and intensity at their defaults.
constexpr double kSpeed = 50.0;
constexpr double kSharpness = 0.5;
constexpr double kIntensity = 0.5;

struct eStroke {
  float x, y;
  int64_t ms;
};

// The land as the model sees it: vertex heights of the flat mesh.
using eModelMesh = std::vector<double>;

void ModelStroke(eModelMesh& mesh, const eStroke& stroke) {
  const double amount = static_cast<double>(stroke.ms) * 0.01;
  for (int y = 0; y <= kSquares; ++y) {
    for (int x = 0; x <= kSquares; ++x) {
      const double dx = x * kSquare - stroke.x;
      const double dy = y * kSquare - stroke.y;
      const double g = dx * dx + dy * dy;
      if (!(g < kRadius * kRadius)) continue;
      const double falloff = (g * (kSharpness - 1.0) / (kRadius * kRadius) + 1.0) * kIntensity;
      mesh[static_cast<size_t>(y * (kSquares + 1) + x)] += falloff * amount * kSpeed;
    }
  }
}

// The height of the mesh above a point inside it: each square is cut along
// its diagonal from (x, y) to (x + 1, y + 1).
double ModelHeight(const eModelMesh& mesh, double px, double py) {
  const int x = std::min(static_cast<int>(px / kSquare), kSquares - 1);
  const int y = std::min(static_cast<int>(py / kSquare), kSquares - 1);
  const double u = px / kSquare - x;
  const double v = py / kSquare - y;
  const auto z = [&mesh](int i, int j) { return mesh[static_cast<size_t>(j * (kSquares + 1) + i)]; };
  const double a = z(x, y), b = z(x + 1, y), c = z(x, y + 1), d = z(x + 1, y + 1);
  return u >= v ? a + u * (b - a) + v * (d - b) : a + v * (c - a) + u * (d - c);
}

class LandStrokeSequenceTest : public LandSaveTest {
 protected:
  void SetUp() override {
    LandSaveTest::SetUp();
    if (HasFatalFailure()) return;
    // The heightmap flat at 0 under the flat mesh: every node then follows
    // the mesh.
    eHeightmap flat;
    flat.Grow(tPoint2<int>(kCells, kCells), tPoint2<int>(0, 0), false);
    IO::eMemoryStream bytes(4096);
    flat.Write(bytes);
    (void)Put("map/test/map.net", LandFileBytes(bytes));
    for (const char* name : {"map.ply", "map.net", "map.grs"})
      files_.push_back(folder_.Read(std::string("resource/map/test/") + name));
    Reload();
    reads_.mousePosition = [] { return tPoint2<int>(320, 320); };
    reads_.keyModifiers = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    eCamera::Perspective().SetViewport(Vec2(640, 640));
    eCamera::Perspective().SetFieldOfView(0.8f);
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    ASSERT_EQ(eSceneControl::Current(), editor_);
    editor_->GetTool(eLandEditor::kToolHeight)->radius = kRadius;
  }
  void TearDown() override {
    GUI::SetDeviceReadsForTests(nullptr);
    eCamera::Perspective().Assign(savedCamera_);
    LandSaveTest::TearDown();
  }

  void Stroke(const eStroke& stroke) {
    // Straight above the point, so that the ground under the middle of
    // the view is the point whatever the heights around it.
    eCamera::Perspective().SetLookAt(Vec3(stroke.x, stroke.y - 0.01f, 600), Vec3(stroke.x, stroke.y, 0), 0, false);
    Device::Input::eInputEvent event;
    event.key = eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kPress;
    editor_->OnInputDown(event);
    // The mouse reports every frame of 100 ms.
    for (int64_t left = stroke.ms; left > 0; left -= 100) {
      clock_.AdvanceMs(std::min<int64_t>(left, 100));
      editor_->OnMouseMove(tPoint2<int>(320, 320));
    }
    event.flags = Device::Input::eInputEvent::kRelease;
    editor_->OnInputUp(event);
  }

  // Mesh and heightmap against the model.
  void ExpectModel(const eModelMesh& model) {
    SceneEditor::eLandContext& land = Land();
    ASSERT_TRUE(land.IsBound());
    for (uint32_t v = 0; v < model.size(); ++v) {
      ASSERT_NEAR(land.bigMesh->GetPosition(v).z, model[v], 0.01) << "vertex " << v;
    }
    const eHeightmap* heights = land.GetHeightmap();
    ASSERT_NE(heights, nullptr);
    ASSERT_GE(heights->GetLevelCount(), 1);
    ASSERT_EQ(heights->GetLevel(0).grid.Width(), kCells);
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        const double expected = std::trunc(ModelHeight(model, i * 10.0, j * 10.0));
        // A model's height a hair off a whole number may truncate the other way.
        ASSERT_NEAR(heights->GetCell(0, i, j)->height, expected, 1.0) << "cell " << i << ", " << j;
      }
    }
    // The ground the scene stands on follows the land.
    const eTerritory* territory = Scene::GetCurrentTerritory();
    ASSERT_NE(territory, nullptr);
    ASSERT_TRUE(territory->HasTerrain());
    EXPECT_NEAR(territory->GetHeight(Vec3(100, 100, 0)), ModelHeight(model, 100, 100), 1.5);
  }

  // The level's land files as made, so that each case starts from them.
  void PutLevelAgain() {
    const char* names[] = {"map.ply", "map.net", "map.grs"};
    for (size_t i = 0; i < files_.size(); ++i) (void)Put(std::string("map/test/") + names[i], files_[i]);
    Reload();
  }

  std::vector<std::string> files_;
  const eCamera savedCamera_ = eCamera::Perspective();
  TestSupport::eFakeClock clock_;
  GUI::eDeviceReads reads_;
};

// Each row a sequence of strokes, undos, redos and saves; after every step
// the land must be what the model gives for the strokes then applied.
TEST_F(LandStrokeSequenceTest, StrokesAfterUndoRedoAndSaveFollowTheModel) {
  const eStroke first{100, 100, 400};
  const eStroke second{130, 90, 300};
  const struct {
    const char* name;
    std::string steps;  // s stroke, u undo, r redo, w save
  } cases[] = {
      {"stroke, undo, stroke", "sus"},
      {"stroke, undo, redo, stroke", "surs"},
      {"stroke, save, undo, stroke", "swus"},
      {"stroke, stroke, undo, undo, redo, stroke", "ssuurs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutLevelAgain();
    ASSERT_EQ(eSceneControl::Current(), editor_);
    std::vector<eStroke> applied;
    std::vector<eStroke> undone;
    int made = 0;
    for (const char step : c.steps) {
      SCOPED_TRACE(std::string("after ") + step);
      if (step == 's') {
        const eStroke stroke = made++ == 0 ? first : second;
        Stroke(stroke);
        applied.push_back(stroke);
        undone.clear();
      } else if (step == 'u') {
        History::Undo();
        undone.push_back(applied.back());
        applied.pop_back();
      } else if (step == 'r') {
        History::Redo();
        applied.push_back(undone.back());
        undone.pop_back();
      } else {
        Manager().SaveMap("");
      }
      eModelMesh model(static_cast<size_t>((kSquares + 1) * (kSquares + 1)), 0.0);
      for (const eStroke& stroke : applied) ModelStroke(model, stroke);
      ExpectModel(model);
      if (HasFatalFailure()) return;
    }
  }
}

// An undo after a save changes the land from what was saved: the land
// counts as changed again and the next save writes it, so the level reloads
// without the undone stroke (and, redone and saved, with it).
TEST_F(LandStrokeSequenceTest, AnUndoAfterASaveIsWrittenByTheNextSave) {
  const eStroke stroke{100, 100, 400};
  eModelMesh flat(static_cast<size_t>((kSquares + 1) * (kSquares + 1)), 0.0);
  eModelMesh raised = flat;
  ModelStroke(raised, stroke);
  Stroke(stroke);
  Manager().SaveMap("");
  ASSERT_EQ(Land().changedFlags, 0u);
  History::Undo();
  EXPECT_EQ(Land().changedFlags, 3u);
  Manager().SaveMap("");
  Reload();
  ExpectModel(flat);
  History::Clear(6);
  // The same for a redo after a save of the undone land.
  PutLevelAgain();
  Stroke(stroke);
  History::Undo();
  Manager().SaveMap("");
  History::Redo();
  EXPECT_EQ(Land().changedFlags, 3u);
  Manager().SaveMap("");
  Reload();
  ExpectModel(raised);
}

}  // namespace

}  // namespace LandSaveTests
