// The polygon tool: strokes that refine or delete the land's triangles,
// the lattice a new land gets, and its bar's level and wireframe switch.
#include <gtest/gtest.h>

#include <cmath>

#include "core/console.h"
#include "editor/land/land_bars.h"
#include "editor/land/land_create_info.h"
#include "editor/land/lattice_grid.h"
#include "editor/land/polygon_tool.h"
#include "editor/land/polygon_tool_bar.h"
#include "editor/tests/land_fixture.h"
#include "editor/tests/lattice_checker.h"
#include "editor/tests/real_land_fixture.h"
#include "editor/tests/shell_fixture.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/radio_button.h"
#include "render/layer.h"

namespace {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_PolygonTool;

// A new land of the create info's parameters, made by the tool itself.
class PolygonTool : public LandTests::LandEditorTest {
 protected:
  // The base set-up makes editor_, and a fatal failure in it returns only from that function, so
  // it is asked about before editor_ is used.
  void SetUp() override {
    LandTests::LandEditorTest::SetUp();
    if (HasFatalFailure()) return;
    Bind(tRef<eBigMesh>(new eBigMesh(), kAdoptRef));
    tool_ = dynamic_cast<eLE_PolygonTool*>(editor_->GetTool(eLandEditor::kToolPolygon));
    ASSERT_NE(tool_, nullptr);
    editor_->SelectTool(eLandEditor::kToolPolygon);
  }
  // The size is in metres: 40 units for 2 m make 20 units a metre, so "16x16" asks for 16 * 20 =
  // 320 units a side.
  void NewLand(int32_t triangle, const char* size) {
    SceneEditor::eLandCreateInfo info;
    info.triangle = triangle;
    info.side = 4;  // "2 m": 40 units
    info.mapSize = size;
    tool_->OnNewLand(info);
  }
  // One whole stroke: press, a move of one unit, release. The coordinates serve as land positions:
  // the deletion test looks for its hole around the same (-100, -100) that it strokes.
  void Stroke(int32_t button, int x, int y) {
    MoveTo(x, y);
    Press(button);
    clock_.AdvanceMs(10);
    MoveTo(x + 1, y);
    Release(button);
  }

  eLE_PolygonTool* tool_ = nullptr;
};

// Both lattices have a first edge of 40 units along x and differ in the second. The square one
// goes straight down; the other goes to (20, -34.64), which is 40 long again, so its triangles are
// equilateral.
TEST_F(PolygonTool, ANewLandIsALevelZeroLatticeOfTheMapSize) {
  const struct {
    int32_t triangle;
    Vec2 b;
  } cases[] = {{0, Vec2(0.0f, -40.0f)}, {1, Vec2(40.0f * 0.5f, -40.0f * 0.8660254f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.triangle);
    // A fresh mesh for each case, so that the second one cannot pass on what the first one built.
    Bind(tRef<eBigMesh>(new eBigMesh(), kAdoptRef));
    NewLand(c.triangle, "16x16");
    EXPECT_FLOAT_EQ(mesh_->basis.edge1.x, 40.0f);
    EXPECT_FLOAT_EQ(mesh_->basis.edge1.y, 0.0f);
    EXPECT_NEAR(mesh_->basis.edge2.x, c.b.x, 1e-3f);
    EXPECT_NEAR(mesh_->basis.edge2.y, c.b.y, 1e-3f);
    // Texture coordinates (x / T, -y / T) for a tile of 15 m = 300 units.
    EXPECT_NEAR(mesh_->basis.texEdge2.x, c.b.x / 300.0f, 1e-6f);
    // The sign turns over: the square lattice's -40 gives 40 / 300, about 0.133, and the other's
    // -34.64 about 0.115.
    EXPECT_NEAR(mesh_->basis.texEdge2.y, -c.b.y / 300.0f, 1e-6f);
    const LandTests::eMeshReport report = LandTests::CheckLatticeMesh(*mesh_);
    EXPECT_EQ(report.fault, "");
    // 320 x 320 units covered, and no more than a row of cells beyond.
    EXPECT_GE(mesh_->bounds.max.x, 160.0f);
    EXPECT_LE(mesh_->bounds.min.x, -160.0f);
    EXPECT_GE(report.area, 320.0 * 320.0);
    // One row of 40 units on each side makes 320 + 2 * 40 = 400 a side, hence the upper limit.
    EXPECT_LT(report.area, 400.0 * 400.0);
  }
}

// Every step is judged by a full check of the mesh. Face counts tell whether a stroke did
// something, and the covered area tells whether it only split faces or took ground away.
TEST_F(PolygonTool, LeftStrokesRefineAndRightStrokesDeleteUnderTheBrush) {
  NewLand(0, "16x16");
  // Taken before the first stroke, so that later meshes are compared with the land as it was made.
  const Box2 outline(Vec2(mesh_->bounds.min.x, mesh_->bounds.min.y), Vec2(mesh_->bounds.max.x, mesh_->bounds.max.y));
  const double area = LandTests::CheckLatticeMesh(*mesh_, &outline).area;
  const uint32_t faces = LandTests::CheckLatticeMesh(*mesh_).faces;
  // Level 0 over level 0: nothing.
  tool_->radius = 50.0f;
  // The level is not set here: the stroke relies on the tool starting at level 0.
  Stroke(eLandEditor::kLeftButton, 10, 10);
  EXPECT_EQ(LandTests::CheckLatticeMesh(*mesh_).faces, faces);
  // The levels go up and down again over overlapping places, from (31, -11) for level 3 to (10,
  // -20) for level 0, so each later stroke meets ground that is already refined unevenly.
  for (const int32_t level : {3, 5, 1, 0}) {
    SCOPED_TRACE(level);
    tool_->level = level;
    Stroke(eLandEditor::kLeftButton, 10 + 7 * level, -20 + 3 * level);
    const LandTests::eMeshReport report = LandTests::CheckLatticeMesh(*mesh_, &outline);
    EXPECT_EQ(report.fault, "");
    // Changing the level splits or joins faces but neither adds nor removes ground; the tolerance
    // is one part in ten thousand of the area.
    EXPECT_NEAR(report.area, area, area * 1e-4);
    if (level == 3) {
      EXPECT_GT(report.faces, faces + 16);
    }
  }
  EXPECT_TRUE(editor_->GetChangedKinds() == 0);  // the stroke's end ran the updates
  // The right button: a hole where faces met the brush, nothing else.
  tool_->radius = 30.0f;
  Stroke(eLandEditor::kRightButton, -100, -100);
  const LandTests::eMeshReport holed = LandTests::CheckLatticeMesh(*mesh_);
  // The brush's circle covers about 2827 square units. Whole faces go, so the hole must be larger
  // than 60 * 60 = 3600, yet smaller than 200 * 200.
  EXPECT_LT(holed.area, area - 3600.0);
  EXPECT_GT(holed.area, area - 200.0 * 200.0);
  for (uint32_t f = 0; f < mesh_->GetFaceCount(); ++f) {
    // A deleted face keeps its place in the array and is only flagged, so the loop has to skip it;
    // the faces left must all be clear of the circle.
    if (mesh_->grid.faceWords[f] & eBigMesh::FaceRemoved) continue;
    Vec3 t[3];
    mesh_->GetTriangle(f, t);
    SceneEditor::eLatticeTriangle face;
    for (int i = 0; i < 3; ++i) face.corner[i] = t[i];
    EXPECT_FALSE(face.Intersects(eBoundingCircle2(Vec2(-100, -100), 30.0f))) << f;
  }
}

// A stroke is one land operation: undo gives the mesh before it back.
TEST_F(PolygonTool, UndoTakesAStrokeBack) {
  NewLand(0, "16x16");
  const uint32_t faces = LandTests::CheckLatticeMesh(*mesh_).faces;
  tool_->level = 4;
  tool_->radius = 40.0f;
  Stroke(eLandEditor::kLeftButton, 0, 0);
  // An assertion, since on an unchanged mesh the comparison after the undo would pass whatever
  // undo did.
  ASSERT_GT(LandTests::CheckLatticeMesh(*mesh_).faces, faces);
  SceneEditor::History::Undo();
  const LandTests::eMeshReport back = LandTests::CheckLatticeMesh(*mesh_);
  EXPECT_EQ(back.fault, "");
  EXPECT_EQ(back.faces, faces);
  SceneEditor::History::Redo();
  EXPECT_GT(LandTests::CheckLatticeMesh(*mesh_).faces, faces);
}

// The brush is applied directly instead of through Stroke, because a finished stroke leaves no
// changed kinds to look at. They are read between the tool's end of the stroke and the editor's.
TEST_F(PolygonTool, AStrokeThatWidensTheMeshMarksItsExtentChanged) {
  NewLand(0, "16x16");
  tool_->radius = 30.0f;
  editor_->BeginStroke();
  // With radius 30 the circle reaches from x = 170 to x = 230.
  tool_->ApplyBrush(Vec3(200.0f, 0.0f, 0.0f), {1, 1.0f});
  tool_->EndStroke();
  EXPECT_GT(mesh_->bounds.max.x, 200.0f);
  EXPECT_NE(editor_->GetChangedKinds() & 1u, 0u);
  editor_->EndStroke();
}

// The bar over a loaded level: the level box sets the tool's level, the
// wireframe box r_wireframe 2 while the tool is current.
class PolygonBar : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTests::ShellTest::SetUp();
    if (HasFatalFailure()) return;
    bar_ = dynamic_cast<SceneEditor::eLandEditorBar*>(GUI::CreateDialog("se_land_manager", desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
    polygon_ = dynamic_cast<SceneEditor::eLE_PolygonToolBar*>(bar_->GetToolBar(eLandEditor::kToolPolygon));
    ASSERT_NE(polygon_, nullptr);
  }
  // The console variable and the render override outlive the test, so both go back to 0. The
  // current mode is unset before it is removed, and the shell goes last.
  void TearDown() override {
    wireframe_->SetInt(0);
    Render::SetWireframeOverride(0);
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    ShellTests::ShellTest::TearDown();
  }
  // Writing the state tells nobody, so the box's handler is called by hand to pass the change on.
  void Check(bool on) {
    polygon_->GetWireframeBox()->state = on ? eCheckbox::kChecked : eCheckbox::kUnchecked;
    polygon_->GetWireframeBox()->OnStateChanged();
  }

  SceneEditor::eLandEditorBar* bar_ = nullptr;
  SceneEditor::eLE_PolygonToolBar* polygon_ = nullptr;
  // Looked up while the fixture is constructed, which is before SetUp runs.
  Core::eConsoleVariable* wireframe_ = Core::FindVariable("r_wireframe");
};

TEST_F(PolygonBar, TheWireframeSwitchFollowsTheToolAndTheBox) {
  bar_->tools->Select(eLandEditor::kToolPolygon);
  EXPECT_EQ(wireframe_->GetInt(), 0);
  Check(true);
  EXPECT_EQ(wireframe_->GetInt(), 2);
  EXPECT_EQ(Render::GetWireframeOverride(), 2);
  // Another tool: off; back: on again while checked.
  bar_->tools->Select(eLandEditor::kToolHeight);
  EXPECT_EQ(wireframe_->GetInt(), 0);
  EXPECT_EQ(Render::GetWireframeOverride(), 0);
  bar_->tools->Select(eLandEditor::kToolPolygon);
  EXPECT_EQ(wireframe_->GetInt(), 2);
  Check(false);
  EXPECT_EQ(wireframe_->GetInt(), 0);
  // The box's unchecked state is kept as well: leaving the tool and coming back does not turn the
  // wireframe on.
  bar_->tools->Select(eLandEditor::kToolHeight);
  bar_->tools->Select(eLandEditor::kToolPolygon);
  EXPECT_EQ(wireframe_->GetInt(), 0);
}

// Checks both directions. The index in the box is the level itself, 0 to 5, so no conversion
// stands between them.
TEST_F(PolygonBar, TheLevelBoxSetsTheToolsLevel) {
  auto* tool = dynamic_cast<eLE_PolygonTool*>(bar_->mode->GetTool(eLandEditor::kToolPolygon));
  ASSERT_NE(tool, nullptr);
  eCombobox* levels = polygon_->GetLevelBox();
  ASSERT_EQ(levels->GetCount(), 6);
  EXPECT_EQ(levels->GetSelection(), 0);
  levels->SetSelection(4);
  EXPECT_EQ(tool->level, 4);
  tool->level = 2;
  // The level was written past the box, which shows the new value once the tool is selected.
  bar_->tools->Select(eLandEditor::kToolPolygon);
  EXPECT_EQ(levels->GetSelection(), 2);
}

}  // namespace
