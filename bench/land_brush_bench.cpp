// The terrain editor's height brush beside a plain loop.
//
// The land: a mesh of 128 x 128 squares of 40 units (129 x 129 vertices,
// 5,120 units a side, position, normal, colour and one texture coordinate
// set a vertex) and a 512 x 512 heightmap of 10-unit cells under it. A
// stroke of the height tool (radius 400 units, sharpness and intensity 0.5)
// is a press, ten mouse moves of 40 units and the release, as the mode runs
// it: the stroke's land operation takes the mesh's undo snapshot at its
// start, each move is one brush step, and the release brings the mesh's
// normals along; the heightmap then takes the mesh's heights over the
// stroke's box. The plain loop raises the same vertices by the same falloff
// in a std::vector<float> of positions, walking only the square of grid
// vertices around each step.
//
// Before timing, the tool's brush and the plain loop each raise a fresh land
// at the same eleven points by the same amount, and every height must agree
// (a difference fails the run). Both report the steps they made (`step`, the
// figure of the table: time per step); the brush's steps alone (no snapshot,
// no sync) are shown beside the loop as well. Undo: 1,000 strokes go into the
// history, which keeps what its byte budget allows; all of those are
// undone: `undo` is the time per undo, `undone` their number and `undo_ms`
// the whole undo in milliseconds.
//
//   taskset -c 2 build/bench/land_brush_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_tool.h"
#include "editor/tests/land_meshes.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "scene/terrain/heightmap.h"
#include "side_by_side.h"
#include "view/big_mesh/big_mesh.h"

namespace {

constexpr int32_t kSquares = 128;
constexpr int32_t kSide = kSquares + 1;
constexpr float kStep = 40.0f;
constexpr float kRadius = 400.0f;
constexpr int kMoves = 10;
constexpr int kStepsPerStroke = kMoves + 1;
constexpr int kUndoStrokes = 1000;
// The stroke runs along x through the land's middle.
constexpr float kStartX = 2000.0f;
constexpr float kStartY = 2560.0f;
constexpr float kSpeed = 50.0f;  // ed_hetSpeed's default

tRef<eBigMesh> FlatLand() { return LandTests::FlatMesh(kSquares, kStep); }

// The terrain mode over the flat land, the mouse at a ground point of the
// same x and y.
class eLand {
 public:
  eLand() {
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    Scene::SetPickForTests([](const tPoint2<int>& pixel, Vec3& out) {
      out = Vec3(static_cast<float>(pixel.x), static_cast<float>(pixel.y), 0.0f);
      return true;
    });
    SceneEditor::History::Clear(0);
    eSceneControl::SetCurrent(SceneEditor::eLandEditor::kModeName);
    editor_ = dynamic_cast<SceneEditor::eLandEditor*>(eSceneControl::Current());
    editor_->GetCurrentTool()->radius = kRadius;
    entity_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    heightmap_.Grow(tPoint2<int>(512, 512), tPoint2<int>(0, 0), false);
    Reset();
  }
  ~eLand() {
    SceneEditor::History::Clear(0);
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(SceneEditor::eLandEditor::kModeName));
    SceneEditor::LandContext().Clear();
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
  }
  eLand(const eLand&) = delete;
  eLand& operator=(const eLand&) = delete;

  // A fresh flat land bound to the context.
  void Reset() {
    mesh_ = FlatLand();
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = entity_.Get();
    context.bigMesh = mesh_.Get();
  }
  // One stroke as the mode runs it, then the heightmap over its box.
  void Stroke() {
    Device::Input::eInputEvent event;
    event.key = SceneEditor::eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kPress;
    mouse_ = tPoint2<int>(static_cast<int>(kStartX), static_cast<int>(kStartY));
    editor_->OnInputDown(event);
    for (int i = 1; i <= kMoves; ++i) {
      mouse_ = tPoint2<int>(static_cast<int>(kStartX + kStep * static_cast<float>(i)), static_cast<int>(kStartY));
      editor_->OnMouseMove(mouse_);
    }
    event.flags = Device::Input::eInputEvent::kRelease;
    editor_->OnInputUp(event);
    editor_->HeightmapFromMesh(heightmap_, Mat34::Identity, editor_->GetDirtyBox());
  }
  // The tool's brush alone at the stroke's points, each by `amount`.
  void Brush(float amount) {
    for (int i = 0; i <= kMoves; ++i) {
      editor_->GetCurrentTool()->ApplyBrush(Vec3(kStartX + kStep * static_cast<float>(i), kStartY, 0.0f),
                                            SceneEditor::eBrushParams{1, amount});
    }
  }
  std::vector<float> Heights() const {
    std::vector<float> out;
    for (uint32_t v = 0; v < static_cast<uint32_t>(kSide * kSide); ++v) out.push_back(mesh_->GetPosition(v).z);
    return out;
  }

 private:
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{0, 0};
  SceneEditor::eLandEditor* editor_ = nullptr;
  tRef<eGameEntity> entity_;
  tRef<eBigMesh> mesh_;
  eHeightmap heightmap_;
};

// The plain loop: positions x, y, z per vertex of the same grid.
std::vector<float> PlainLand() {
  std::vector<float> land(static_cast<size_t>(kSide * kSide) * 3);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      float* p = &land[static_cast<size_t>(y * kSide + x) * 3];
      p[0] = x * kStep;
      p[1] = y * kStep;
      p[2] = 0.0f;
    }
  }
  return land;
}

void PlainStep(std::vector<float>& land, float cx, float cy, float amount) {
  const float r2 = kRadius * kRadius;
  const float sharpness = 0.5f, intensity = 0.5f;
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor((cx - kRadius) / kStep)));
  const int32_t x1 = std::min(kSide - 1, static_cast<int32_t>(std::ceil((cx + kRadius) / kStep)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor((cy - kRadius) / kStep)));
  const int32_t y1 = std::min(kSide - 1, static_cast<int32_t>(std::ceil((cy + kRadius) / kStep)));
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      float* p = &land[static_cast<size_t>(y * kSide + x) * 3];
      const float d2 = (p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy);
      if (!(d2 < r2)) continue;
      p[2] += (d2 * (sharpness - 1.0f) / r2 + 1.0f) * intensity * amount * kSpeed;
    }
  }
}

void PlainStroke(std::vector<float>& land, float amount) {
  for (int i = 0; i <= kMoves; ++i) PlainStep(land, kStartX + kStep * static_cast<float>(i), kStartY, amount);
}

// Both sides raise a fresh land at the same points by the same amount.
bool SameHeights(eLand& land) {
  land.Reset();
  land.Brush(0.37f);
  const std::vector<float> ours = land.Heights();
  std::vector<float> plain = PlainLand();
  PlainStroke(plain, 0.37f);
  float raised = 0.0f;
  for (size_t v = 0; v < ours.size(); ++v) {
    if (std::fabs(ours[v] - plain[v * 3 + 2]) > 1e-3f) return false;
    raised = std::max(raised, ours[v]);
  }
  land.Reset();
  return raised > 1.0f;
}

void StepCounter(benchmark::State& state, double steps) {
  state.counters["step"] =
      benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HeightStroke(benchmark::State& state) {
  eLand land;
  if (!SameHeights(land)) {
    state.SkipWithError("the height tool and the plain loop raised the land differently");
    return;
  }
  for (auto _ : state) land.Stroke();
  StepCounter(state, kStepsPerStroke);
}

void BM_PlainRaise(benchmark::State& state) {
  std::vector<float> plain = PlainLand();
  for (auto _ : state) {
    PlainStroke(plain, 0.01f);
    benchmark::DoNotOptimize(plain.data());
  }
  StepCounter(state, kStepsPerStroke);
}

// The tool's brush steps alone (no snapshot, no sync), for the breakdown.
void BM_BrushOnly(benchmark::State& state) {
  eLand land;
  for (auto _ : state) land.Brush(0.01f);
  StepCounter(state, kStepsPerStroke);
}

void BM_LandUndo(benchmark::State& state) {
  eLand land;
  size_t undone = 0;
  double totalMs = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    land.Reset();
    SceneEditor::History::Clear(0);
    for (int i = 0; i < kUndoStrokes; ++i) land.Stroke();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    undone = 0;
    while (SceneEditor::History::LastApplied()) {
      SceneEditor::History::Undo();
      ++undone;
    }
    totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  StepCounter(state, static_cast<double>(undone));
  state.counters["undone"] = static_cast<double>(undone);
  state.counters["undo_ms"] = totalMs;
}

BENCHMARK(BM_HeightStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRaise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrushOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandUndo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // 60 steps a second at least; an undo of a stroke within a frame's 20 ms.
  return Bench::RunSideBySide(
      argc, argv,
      {{"height step incl. snapshot and sync (<= 1/60 s)", "BM_HeightStroke", "", 1.0e9 / 60.0},
       {"height step / plain raise of the same vertices", "BM_HeightStroke", "BM_PlainRaise", 10.0},
       {"brush step alone / plain raise", "BM_BrushOnly", "BM_PlainRaise", 0.0},
       {"land undo, per stroke (<= 20 ms)", "BM_LandUndo", "", 20.0e6}},
      "step");
}
