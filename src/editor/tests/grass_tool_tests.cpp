// The grass tool over a land made in code with the grass patterns of the
// scene's grass tests ("meadow": two variants, any turn; "reeds": three
// variants, a fixed turn). The program generator is seeded, and a replica
// of it says which cells each step must choose and what they must hold: the
// number and order of draws are behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/random.h"
#include "editor/history.h"
#include "editor/land/grass_tool.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "editor/tests/land_fixture.h"
#include "entity/land/grass_extender.h"
#include "io/repository.h"
#include "scene/grass/grass.h"
#include "scene/tests/grass_test_support.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_GrassTool;
using SceneTests::kGrass;
namespace History = SceneEditor::History;

class GrassToolTest : public LandEditorTest {
 protected:
  static constexpr uint32_t kSeed = 0x5EED1234u;

  void SetUp() override {
    LandEditorTest::SetUp();
    IO::Repository::Clear();
    SceneTests::LoadGrassSet(SceneTests::kGrassSet);
    ASSERT_EQ(Scene::Grass::GetPatterns().size(), 2u);
    extender_ = tRef<Entity::eLandGrassExtender>(new Entity::eLandGrassExtender(), kAdoptRef);
    SceneEditor::LandContext().grassExtender = extender_.Get();
    editor_->SelectTool(eLandEditor::kToolGrass);
    savedRandom_ = Core::g_InterfaceRandom;
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    Core::g_InterfaceRandom = eRandom(kSeed, 0);
  }
  void TearDown() override {
    Core::g_InterfaceRandom = savedRandom_;
    LandEditorTest::TearDown();
    extender_ = tRef<Entity::eLandGrassExtender>();
    IO::Repository::Clear();
  }

  eLE_GrassTool& Tool() { return *static_cast<eLE_GrassTool*>(editor_->GetTool(eLandEditor::kToolGrass)); }
  Scene::Grass::eManager* Grass() { return extender_->GetGrass(); }
  // A grid of the cell size over 0..200 in x and y, every cell holding `word`.
  void GiveGrid(float cellSize, uint32_t word) {
    tRef<Scene::Grass::eManager> grid(new Scene::Grass::eManager(cellSize), kAdoptRef);
    grid->ExtendTo(Box2(Vec2(0, 0), Vec2(200, 200)));
    const Scene::Grass::eCellRect cells = grid->GetGrid();
    for (int32_t y = cells.y0; y < cells.y1; ++y) {
      for (int32_t x = cells.x0; x < cells.x1; ++x) grid->SetCell(x, y, word);
    }
    const Scene::Grass::eSource source(*grid);
    extender_->SetGrass(&source);
  }
  // The cells of the grid whose centre lies within the radius of (cx, cy),
  // row by row (no test puts a centre on the rim).
  std::vector<std::pair<int32_t, int32_t>> CellsUnder(float cx, float cy, float r) {
    std::vector<std::pair<int32_t, int32_t>> out;
    const Scene::Grass::eCellRect grid = Grass()->GetGrid();
    const float s = Grass()->GetCellSize();
    for (int32_t y = grid.y0; y < grid.y1; ++y) {
      for (int32_t x = grid.x0; x < grid.x1; ++x) {
        const float dx = (x + 0.5f) * s - cx, dy = (y + 0.5f) * s - cy;
        if (dx * dx + dy * dy < r * r) out.emplace_back(x, y);
      }
    }
    return out;
  }
  static float Unit(eRandom& random) { return static_cast<float>(random.Next()) * (1.0f / 16777216.0f); }

  SceneTests::eGrassDescriptions descriptions_{"tuft", "reed", "clover"};
  tRef<Entity::eLandGrassExtender> extender_;
  eRandom savedRandom_;
};

// Planting: every cell under a full-strength brush of 1-metre cells is
// chosen (chance 1); each then takes a variant draw and, unless its pattern
// keeps a fixed turn, a turn draw: variant x 4096 + pattern, bit 3 of byte 3.
// A fixed-turn pattern leaves the cell's turn as it was.
TEST_F(GrassToolTest, PlantingWritesVariantPatternAndMarkInDrawOrder) {
  const struct {
    int32_t pattern;
    uint32_t variants;
    bool turns;
  } cases[] = {{0, 2, true}, {1, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    GiveGrid(20.0f, 0x00330000u);  // a turn but no grass
    Core::g_InterfaceRandom = eRandom(kSeed, 0);
    Tool().pattern = c.pattern;
    Tool().sharpness = 1.0f;
    Tool().intensity = 1.0f;
    Tool().radius = 95.0f;
    Tool().ApplyArea(eBoundingCircle2(Vec2(100, 100), 95.0f), SceneEditor::eBrushParams{1, 0.25f});
    const auto under = CellsUnder(100, 100, 95);
    eRandom replica(kSeed, 0);
    for (size_t i = 0; i < under.size(); ++i) (void)Unit(replica);
    std::set<std::pair<int32_t, int32_t>> planted;
    for (const auto& [x, y] : under) {
      const uint32_t variant = replica.Next() % c.variants;
      uint32_t turn = 0x33;
      if (c.turns) turn = static_cast<uint32_t>(std::trunc(Unit(replica) * 255.0f));
      const uint32_t expected = (turn << 16) | kGrass | (variant * 4096 + static_cast<uint32_t>(c.pattern));
      ASSERT_EQ(Grass()->GetCell(x, y), expected) << x << "," << y;
      planted.emplace(x, y);
    }
    EXPECT_EQ(Core::g_InterfaceRandom.GetCount(), replica.GetCount());
    EXPECT_EQ(Core::g_InterfaceRandom.GetSeed(), replica.GetSeed());
    for (int32_t y = 0; y < 10; ++y) {
      for (int32_t x = 0; x < 10; ++x) {
        if (planted.count({x, y})) continue;
        ASSERT_EQ(Grass()->GetCell(x, y), 0x00330000u) << x << "," << y;
      }
    }
    EXPECT_NE(SceneEditor::LandContext().changedFlags & 4u, 0u);
  }
}

// The chance of a cell: falloff x (s / 20)^2 against one draw per cell under
// the brush. The right button clears (the first four bytes become zero)
// exactly the cells the replica chooses, with no pattern chosen.
TEST_F(GrassToolTest, CellChanceIsFalloffTimesCellAreaInSquareMetres) {
  const struct {
    float cellSize, sharpness, intensity;
  } cases[] = {{20.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 1.0f}, {10.0f, 0.5f, 0.5f}, {20.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cellSize);
    SCOPED_TRACE(c.sharpness);
    const uint32_t full = kGrass | 0x00401001u;
    GiveGrid(c.cellSize, full);
    Core::g_InterfaceRandom = eRandom(kSeed, 0);
    Tool().pattern = -1;
    Tool().sharpness = c.sharpness;
    Tool().intensity = c.intensity;
    Tool().radius = 95.0f;
    Tool().ApplyArea(eBoundingCircle2(Vec2(100, 100), 95.0f), SceneEditor::eBrushParams{-1, -0.5f});
    const float density = (c.cellSize / 20.0f) * (c.cellSize / 20.0f);
    eRandom replica(kSeed, 0);
    int32_t cleared = 0;
    const auto under = CellsUnder(100, 100, 95);
    for (const auto& [x, y] : under) {
      const float u = Unit(replica);
      const float dx = (x + 0.5f) * c.cellSize - 100, dy = (y + 0.5f) * c.cellSize - 100;
      const float chance = ((dx * dx + dy * dy) * (c.sharpness - 1.0f) / (95.0f * 95.0f) + 1.0f) * c.intensity * density;
      const bool chosen = chance > u;
      cleared += chosen;
      ASSERT_EQ(Grass()->GetCell(x, y), chosen ? 0u : full) << x << "," << y;
    }
    EXPECT_EQ(Core::g_InterfaceRandom.GetCount(), under.size());
    // Neither none nor all: the chance is really drawn.
    EXPECT_GT(cleared, 0);
    EXPECT_LT(cleared, static_cast<int32_t>(under.size()));
  }
}

// Without a pattern, or with one the pattern list no longer holds (the list
// was read again), the left button plants nothing and draws nothing; the
// land without a grid gets one over its extent (the 200 x 200 mesh: ten
// 1-metre cells a side) at the first stroke that paints.
TEST_F(GrassToolTest, NoPatternPlantsNothingAndTheFirstStrokeMakesTheGrid) {
  EXPECT_EQ(Grass(), nullptr);
  for (const int32_t none : {-1, 2, 4095}) {
    Tool().pattern = none;
    Tool().ApplyArea(eBoundingCircle2(Vec2(100, 100), 95.0f), SceneEditor::eBrushParams{1, 1.0f});
    EXPECT_EQ(Grass(), nullptr) << none;
  }
  EXPECT_EQ(Core::g_InterfaceRandom.GetCount(), 0u);
  Tool().pattern = 0;
  Tool().ApplyArea(eBoundingCircle2(Vec2(100, 100), 95.0f), SceneEditor::eBrushParams{1, 1.0f});
  ASSERT_NE(Grass(), nullptr);
  const Scene::Grass::eCellRect grid = Grass()->GetGrid();
  EXPECT_EQ(grid.x0, 0);
  EXPECT_EQ(grid.y0, 0);
  EXPECT_EQ(grid.x1, 10);
  EXPECT_EQ(grid.y1, 10);
  EXPECT_FALSE(Grass()->IsEmpty());
}

// A brush over the map's edge paints only the grid's cells.
TEST_F(GrassToolTest, ABrushOverTheEdgeStaysInsideTheGrid) {
  GiveGrid(20.0f, 0);
  Tool().pattern = 0;
  Tool().sharpness = 1.0f;
  Tool().intensity = 1.0f;
  Tool().radius = 60.0f;
  Tool().ApplyArea(eBoundingCircle2(Vec2(-10, 210), 60.0f), SceneEditor::eBrushParams{1, 1.0f});
  EXPECT_EQ(Grass()->GetWidth(), 10);
  EXPECT_NE(Grass()->GetCell(0, 9), 0u);
  EXPECT_EQ(Grass()->GetCell(5, 5), 0u);
}

// CTRL+click takes the pattern of the cell under the mouse; outside the grid
// the pattern stays.
TEST_F(GrassToolTest, CtrlClickPicksThePatternUnderTheMouse) {
  GiveGrid(20.0f, 0);
  Grass()->SetCell(3, 4, kGrass | 0x3001);
  Tool().pattern = -1;
  mouse_ = tPoint2<int>(70, 90);
  Press(eLandEditor::kLeftButton, eLandEditor::kModCtrl);
  EXPECT_EQ(Tool().pattern, 1);
  mouse_ = tPoint2<int>(-70, 90);
  Press(eLandEditor::kLeftButton, eLandEditor::kModCtrl);
  EXPECT_EQ(Tool().pattern, 1);
  EXPECT_EQ(History::GetCount(), 0u);
}

// One grass stroke is one "Land" operation (": grass "); the grass is
// marked changed for the save; undo gives back the cells the stroke found
// (none at all when the land had no grid: the grid goes), redo the cells it
// left; either leaves the grass marked changed.
TEST_F(GrassToolTest, AStrokeIsOneUndoableOperationOverTheGrass) {
  for (const bool hadGrid : {false, true}) {
    SCOPED_TRACE(hadGrid);
    History::Clear(0);
    SceneEditor::LandContext().changedFlags = 0;
    if (hadGrid) {
      GiveGrid(20.0f, 0);
      Grass()->SetCell(1, 1, kGrass | 0x1000);
    } else if (Grass()) {
      Grass()->Clear();
    }
    std::vector<uint32_t> before;
    for (int32_t i = 0; i < 100; ++i) before.push_back(Grass() ? Grass()->GetCell(i % 10, i / 10) : 0u);
    Tool().pattern = 1;
    Tool().sharpness = 1.0f;
    Tool().intensity = 1.0f;
    Tool().radius = 60.0f;
    mouse_ = tPoint2<int>(100, 100);
    Press(eLandEditor::kLeftButton);
    clock_.AdvanceMs(100);
    MoveTo(120, 100);
    Release(eLandEditor::kLeftButton);
    ASSERT_EQ(History::GetCount(), 1u);
    auto* operation = dynamic_cast<History::eOperationLand*>(History::GetOperation(0));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->description, ": grass ");
    EXPECT_EQ(SceneEditor::LandContext().changedFlags, 4u);
    ASSERT_NE(Grass(), nullptr);
    std::vector<uint32_t> after;
    for (int32_t i = 0; i < 100; ++i) after.push_back(Grass()->GetCell(i % 10, i / 10));
    EXPECT_NE(after, before);

    History::Undo();
    EXPECT_EQ(Grass()->GetWidth(), hadGrid ? 10 : 0);
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(Grass()->GetCell(i % 10, i / 10), before[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(SceneEditor::LandContext().changedFlags, 4u);
    History::Redo();
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(Grass()->GetCell(i % 10, i / 10), after[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(SceneEditor::LandContext().changedFlags, 4u);
  }
}

}  // namespace LandTests
