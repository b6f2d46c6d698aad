// The terrain editor's height brush on a map of 1024 x 1024, beside a plain
// loop.
//
// The map: a land entity whose "land" extender reads a heightmap of 2048 x
// 2048 cells of 10 units (gently rolling hills, the generated map heightmap
// of map_files.h) from a game folder of the run's own and stamps it into the
// scene's territory, and a land mesh of 1024 x 1024 squares of 20 units over
// the same ground (1,050,625 vertices of 36 bytes, 2,097,152 faces: 62 MB),
// its heights those of the heightmap. The terrain mode runs over it as in the
// editor: its ground point under the mouse is found in the land heightmap
// through a camera looking down on the stroke.
//
// A stroke is a press, ten mouse moves of 40 units along x and the release
// (the height tool at radius 200, sharpness and intensity 0.5). The first
// step is timed on ground no stroke touched before (what the brush learns of
// the mesh there is made then); the rest on eight places in turn, as a
// designer works an area. What is timed, each alone (the rest of the stroke
// untimed):
// - `first`: the press: the history takes the stroke's operation, and its
//   first step runs;
// - `move`: a mouse move: one step (the ground point, what the history keeps
//   of the place, the brush);
// - `end`: the release: the land heightmap, the territory and the normals
//   brought along over the stroke's box;
// - `undo`, `redo`: the history's undo and redo of a stroke just made.
// The figures are CPU time per event. The land view's copy of the moved
// vertices to its GPU buffers is not part of them (it runs with the frame's
// drawing).
// The plain loop raises the same vertices by the same falloff in a
// std::vector<float> of positions, walking only the square of grid vertices
// around each step; `brush` is the height tool's brush alone at the same
// points, for the breakdown.
//
// What is compared: before timing, the tool's brush and the plain loop
// raise the map at the same points by the same amount, and every height
// must agree; an undo must give back the mesh and the land heightmap as
// they were before the stroke, byte for byte, and the redo what the stroke
// left (a difference fails the run).
//
// History: what a stroke keeps in the history once it has been undone and
// redone (both ways of what it touched), beside the bytes the stroke changes
// (the mesh's vertices under its box and the 120 units about it whose
// normals follow, the land heightmap's cells under its box): the history
// must grow with the area a stroke touches, not with the map.
//
// Goals: every part of a stroke within a frame at 60 frames a second; undo
// and redo within 50 ms; a step within 10 times the plain raise of the
// same vertices; a stroke's history within 5 times the bytes it changes
// (both ways, with the indices and the heightmap tiles about the box).
//
//   taskset -c 2 build/bench/land_brush_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "editor/land/land_tool.h"
#include "editor/tests/land_meshes.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_heightmap_extender.h"
#include "gui/device_state.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "map_files.h"
#include "render/camera.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"
#include "temp_folder.h"
#include "view/big_mesh/big_mesh.h"

namespace {

namespace History = SceneEditor::History;
using SceneEditor::eLandEditor;

constexpr int32_t kSquares = 1024;
constexpr int32_t kSide = kSquares + 1;
constexpr float kSquare = 20.0f;
constexpr int32_t kCells = 2048;
constexpr float kRadius = 200.0f;
constexpr int kMoves = 10;
constexpr float kMove = 40.0f;
constexpr float kSpeed = 50.0f;  // ed_hetSpeed's default
constexpr float kViewport = 1024.0f;

// The mesh height at a vertex: the heightmap's cell there.
float HillAt(int32_t x, int32_t y) { return static_cast<float>(Bench::MapHillHeight(2 * x, 2 * y)); }

tRef<eBigMesh> HillMesh() {
  tRef<eBigMesh> mesh = LandTests::FlatMesh(kSquares, kSquare);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const float z = HillAt(x, y);
      std::memcpy(mesh->vertexCopy.data() + static_cast<size_t>(y * kSide + x) * 36 + 8, &z, sizeof z);
    }
  }
  mesh->BuildGrid();
  return mesh;
}

// The map, the terrain mode over it and the stroke's mouse.
class eMap {
 public:
  eMap() {
    Bench::EnterTempFolder("land_brush_bench");
    const std::string net = Bench::MapHeightmapBytes(kCells);
    Write("resource/map/b/land.net", net);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Scene::InitBuiltInTerrainTypes();
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    Scene::SetCurrent(scene_.Get());
    Scene::CreateTerritory();
    Entity::Raw::Init();
    std::string text = R"({game_entity {Skeleton {Bone "terrain"}} {Extender "land" {Heightmap "/map/b/land.net"}}})";
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    tRef<eEntity> description;
    Entity::Raw::Parse(reader, description, "land");
    reader.Close();
    tRef<eResource> copy = description->Instance(eResource::CopyFlag);
    land_ = tRef<eGameEntity>(static_cast<eGameEntity*>(copy.Get()));
    land_->SetState(eEntity::StatePrototype, false);
    land_->SetConstraint(eEntity::ConstrainNone);
    land_->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    land_->NotifyTransform();
    land_->SendExtenderEvent(Entity::eExtender::EventRefresh);
    scene_->SetLand(land_.Get());

    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(kViewport, kViewport));
    camera.SetFieldOfView(0.8f);
    History::Clear(0);
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    editor_->GetCurrentTool()->radius = kRadius;
    mesh_ = HillMesh();
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = land_.Get();
    context.heightmapExtender = Entity::eLandHeightmapExtender::Find(land_.Get());
    context.bigMesh = mesh_.Get();
    ok_ = editor_ && context.GetHeightmap() && Scene::GetCurrentTerritory()->HasTerrain();
  }
  ~eMap() {
    History::Clear(0);
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    SceneEditor::LandContext().Clear();
    GUI::SetDeviceReadsForTests(nullptr);
    Scene::SetCurrent(nullptr);
    Scene::ReleaseTerritory();
  }
  eMap(const eMap&) = delete;
  eMap& operator=(const eMap&) = delete;

  static eMap& Get() {
    static eMap map;
    return map;
  }
  bool IsOk() const { return ok_; }

  // The next stroke's start: with `fresh`, ground no stroke has touched
  // yet, somewhere else on the map each time; otherwise one of eight places
  // in turn, as a designer works an area of the map.
  void NextPlace(bool fresh) {
    const int place = fresh ? ++fresh_ + 8 : (++place_ % 8);
    const float span = kSquares * kSquare - 1600.0f;
    start_ = Vec2(800.0f + std::fmod(static_cast<float>(place) * 1733.0f, span),
                  800.0f + std::fmod(static_cast<float>(place) * 2861.0f, span));
    eCamera::Perspective().SetLookAt(Vec3(start_.x + 200.0f, start_.y - 0.1f, 1600.0f),
                                     Vec3(start_.x + 200.0f, start_.y, 0.0f), 0, false);
  }
  void Press() {
    mouse_ = Scene::WorldToPixel(Ground(0));
    Device::Input::eInputEvent event;
    event.key = eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kPress;
    editor_->OnInputDown(event);
  }
  void Move(int i) {
    mouse_ = Scene::WorldToPixel(Ground(i));
    editor_->OnMouseMove(mouse_);
    // The land view takes the change record every frame.
    mesh_->changes.vertices.clear();
  }
  void Release() {
    Device::Input::eInputEvent event;
    event.key = eLandEditor::kLeftButton;
    event.flags = Device::Input::eInputEvent::kRelease;
    editor_->OnInputUp(event);
  }
  void Stroke() {
    Press();
    for (int i = 1; i <= kMoves; ++i) Move(i);
    Release();
  }

  // The tool's brush alone at the stroke's points, each by `amount`.
  void Brush(float amount) {
    for (int i = 0; i <= kMoves; ++i) {
      editor_->GetCurrentTool()->ApplyBrush(Ground(i), SceneEditor::eBrushParams{1, amount});
      mesh_->changes.vertices.clear();
    }
  }
  const Vec2& Start() const { return start_; }
  eBigMesh& Mesh() const { return *mesh_; }
  const eHeightmap& Heights() const { return *SceneEditor::LandContext().GetHeightmap(); }

 private:
  static void Write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream file(name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) std::abort();
  }
  Vec3 Ground(int i) const {
    const float x = start_.x + kMove * static_cast<float>(i);
    return Vec3(x, start_.y, Heights().GetHeight(Vec3(x, start_.y, 0.0f), 0));
  }

  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{0, 0};
  tRef<eScene> scene_;
  tRef<eGameEntity> land_;
  tRef<eBigMesh> mesh_;
  eLandEditor* editor_ = nullptr;
  Vec2 start_;
  int place_ = 0;
  int fresh_ = 0;
  bool ok_ = false;
};

// The plain loop: positions x, y, z per vertex of the same grid.
std::vector<float> PlainLand() {
  std::vector<float> land(static_cast<size_t>(kSide) * kSide * 3);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      float* p = &land[static_cast<size_t>(y * kSide + x) * 3];
      p[0] = static_cast<float>(x) * kSquare;
      p[1] = static_cast<float>(y) * kSquare;
      p[2] = HillAt(x, y);
    }
  }
  return land;
}

void PlainStep(std::vector<float>& land, float cx, float cy, float amount) {
  const float r2 = kRadius * kRadius;
  const float sharpness = 0.5f, intensity = 0.5f;
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor((cx - kRadius) / kSquare)));
  const int32_t x1 = std::min(kSide - 1, static_cast<int32_t>(std::ceil((cx + kRadius) / kSquare)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor((cy - kRadius) / kSquare)));
  const int32_t y1 = std::min(kSide - 1, static_cast<int32_t>(std::ceil((cy + kRadius) / kSquare)));
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      float* p = &land[static_cast<size_t>(y * kSide + x) * 3];
      const float d2 = (p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy);
      if (!(d2 < r2)) continue;
      p[2] += (d2 * (sharpness - 1.0f) / r2 + 1.0f) * intensity * amount * kSpeed;
    }
  }
}

void PlainStroke(std::vector<float>& land, const Vec2& start, float amount) {
  for (int i = 0; i <= kMoves; ++i) PlainStep(land, start.x + kMove * static_cast<float>(i), start.y, amount);
}

// The brush and the plain loop raise the same points by the same amount;
// then a stroke's undo gives the land back byte for byte and its redo what
// the stroke left. The map is as it was afterwards.
bool SameResults(eMap& map) {
  std::vector<float> plain = PlainLand();
  map.NextPlace(true);
  map.Brush(0.37f);
  PlainStroke(plain, map.Start(), 0.37f);
  float raised = 0.0f;
  for (size_t v = 0; v < plain.size() / 3; ++v) {
    const float ours = map.Mesh().GetPosition(static_cast<uint32_t>(v)).z;
    if (std::fabs(ours - plain[v * 3 + 2]) > 1e-3f) return false;
    raised = std::max(raised, ours - plain[v * 3 + 2] + 0.37f * 0.5f * kSpeed);
  }
  map.Brush(-0.37f);
  const auto state = [&map] {
    const eHeightmap::eLevel& level = map.Heights().GetLevel(0);
    return std::make_pair(map.Mesh().vertexCopy,
                          std::vector<eHeightmap::eCell>(level.grid.Data(), level.grid.End()));
  };
  const auto before = state();
  map.NextPlace(true);
  map.Stroke();
  const auto after = state();
  if (after == before) return false;
  History::Undo();
  if (state() != before) return false;
  History::Redo();
  if (state() != after) return false;
  History::Undo();
  return raised > 1.0f;
}

void PerEvent(benchmark::State& state, double events) {
  state.counters["step"] =
      benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The area the designer works: a stroke at each of its places.
bool WorkTheArea(eMap& map) {
  for (int i = 0; i < 8; ++i) {
    map.NextPlace(false);
    map.Stroke();
  }
  return true;
}

bool Ready(benchmark::State& state) {
  static const bool same = eMap::Get().IsOk() && SameResults(eMap::Get()) && WorkTheArea(eMap::Get());
  if (!same) state.SkipWithError("the land could not be made, or the brush and the plain loop disagree, or an undo "
                                 "or redo did not give the land back");
  return same;
}

void BM_StrokeFirstStep(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  for (auto _ : state) {
    state.PauseTiming();
    map.NextPlace(true);
    state.ResumeTiming();
    map.Press();
    state.PauseTiming();
    for (int i = 1; i <= kMoves; ++i) map.Move(i);
    map.Release();
    state.ResumeTiming();
  }
  PerEvent(state, 1);
}

void BM_StrokeMove(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  for (auto _ : state) {
    state.PauseTiming();
    map.NextPlace(false);
    map.Press();
    state.ResumeTiming();
    for (int i = 1; i <= kMoves; ++i) map.Move(i);
    state.PauseTiming();
    map.Release();
    state.ResumeTiming();
  }
  PerEvent(state, kMoves);
}

void BM_StrokeEnd(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  for (auto _ : state) {
    state.PauseTiming();
    map.NextPlace(false);
    map.Press();
    for (int i = 1; i <= kMoves; ++i) map.Move(i);
    state.ResumeTiming();
    map.Release();
  }
  PerEvent(state, 1);
}

void BM_Undo(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  for (auto _ : state) {
    state.PauseTiming();
    map.NextPlace(false);
    map.Stroke();
    state.ResumeTiming();
    History::Undo();
  }
  PerEvent(state, 1);
}

void BM_Redo(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  for (auto _ : state) {
    state.PauseTiming();
    map.NextPlace(false);
    map.Stroke();
    History::Undo();
    state.ResumeTiming();
    History::Redo();
  }
  PerEvent(state, 1);
}

void BM_PlainRaise(benchmark::State& state) {
  std::vector<float> plain = PlainLand();
  const Vec2 start(kSquares * kSquare * 0.5f, kSquares * kSquare * 0.5f);
  for (auto _ : state) {
    PlainStroke(plain, start, 0.01f);
    benchmark::DoNotOptimize(plain.data());
  }
  PerEvent(state, kMoves + 1);
}

// The tool's brush steps alone, for the breakdown (on one of the area's
// places).
void BM_BrushOnly(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  map.NextPlace(false);
  // Up and down again, so that the place keeps its ground.
  for (auto _ : state) {
    map.Brush(0.01f);
    map.Brush(-0.01f);
  }
  PerEvent(state, 2 * (kMoves + 1));
}

// A stroke's history after an undo and a redo, in bytes (the figure: the
// counter as seconds, so the table shows bytes where it says ns).
void BM_HistoryBytes(benchmark::State& state) {
  if (!Ready(state)) return;
  eMap& map = eMap::Get();
  double bytes = 0.0;
  int strokes = 0;
  for (auto _ : state) {
    map.NextPlace(false);
    map.Stroke();
    History::Undo();
    History::Redo();
    bytes += static_cast<double>(History::LastApplied()->GetSize());
    ++strokes;
  }
  state.counters["step"] = bytes / strokes * 1e-9;
}

// The bytes a stroke changes, the same way: the mesh's vertices under its
// box and the 120 units about it whose normals follow the new heights, and
// the land heightmap's cells under its box.
void BM_StrokeBoxBytes(benchmark::State& state) {
  constexpr float kNormals = 120.0f;
  const float across = 2.0f * kRadius + kMove * kMoves;
  const float down = 2.0f * kRadius;
  double bytes = 0.0;
  for (auto _ : state) {
    const double vertices =
        (std::floor((across + 2.0f * kNormals) / kSquare) + 1.0) * (std::floor((down + 2.0f * kNormals) / kSquare) + 1.0);
    const double cells = (std::floor(across / 10.0f) + 1.0) * (std::floor(down / 10.0f) + 1.0);
    bytes = vertices * 36.0 + cells * sizeof(eHeightmap::eCell);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["step"] = bytes * 1e-9;
}

BENCHMARK(BM_StrokeFirstStep)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_StrokeMove)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_StrokeEnd)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Redo)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PlainRaise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrushOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryBytes)->Iterations(20);
BENCHMARK(BM_StrokeBoxBytes)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  constexpr double kFrame = 1.0e9 / 60.0;
  return Bench::RunSideBySide(
      argc, argv,
      {{"first step of a stroke (<= 1/60 s)", "BM_StrokeFirstStep", "", kFrame},
       {"a step while the mouse moves (<= 1/60 s)", "BM_StrokeMove", "", kFrame},
       {"the stroke's end (<= 1/60 s)", "BM_StrokeEnd", "", kFrame},
       {"undo of a stroke (<= 50 ms)", "BM_Undo", "", 50.0e6},
       {"redo of a stroke (<= 50 ms)", "BM_Redo", "", 50.0e6},
       {"step / plain raise of the same vertices", "BM_StrokeMove", "BM_PlainRaise", 10.0},
       {"brush alone / plain raise", "BM_BrushOnly", "BM_PlainRaise", 0.0},
       {"history bytes / bytes the stroke changes", "BM_HistoryBytes", "BM_StrokeBoxBytes", 5.0}},
      "step");
}
