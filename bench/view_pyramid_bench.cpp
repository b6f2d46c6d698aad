// The view pyramid kept up to date as models move: 20,000 entity models on a
// 6400 x 6400 scene, a tenth of them moving each frame (steps of up to 150
// units, so many change cells), 40 ms of game time per frame so that each
// model's boxes are recomputed every 0.4 s and only translated in between.
// Ours: eViewPyramid::ProcessMoved, the scene's once-a-frame call, which
// updates the moved models' boxes and only the cells they touch. The peer: a
// plain loop that moves the same boxes in arrays and recomputes every cell
// of the seven levels from scratch.
//
// Ours does more than the peer: it also brings each moved model's own boxes
// up to date (translated, or recomputed when due) and keeps the occluders'
// half of every node; the goal allows for that.
//
// Before timing, both sides run the same frames and every node's count and
// box are compared (a difference fails the run). Both report the models
// moved per frame (`moved`).
//
//   taskset -c 2 build/bench/view_pyramid_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "entity/drawing/view_pyramid.h"
#include "entity/entity.h"
#include "side_by_side.h"

namespace {

constexpr int kModels = 20000;
constexpr int kMoving = kModels / 10;
constexpr int kLevels = 7;
constexpr int kSide = 64;  // cells along a side of the finest level
constexpr float kScene = 6400.0f;
constexpr int32_t kFrameMs = 40;

// Every coordinate is a whole number well inside a float's exact range, so
// translated and recomputed boxes agree to the bit on both sides.
struct eModelSpec {
  Vec3 position;
  Vec3 half;  // half extents
};

struct eStep {
  float dx = 0;
  float dy = 0;
};

// What both sides share: where the models start and how each frame moves
// them (frame f moves the tenth of models starting at (f % 10) * 2000, by
// its step, forward on even passes over the models and back on odd ones).
struct eScript {
  std::vector<eModelSpec> models;
  std::vector<eStep> steps;

  eScript() {
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> coordinate(200, 6200);
    std::uniform_int_distribution<int> size(1, 20);
    std::uniform_int_distribution<int> step(-150, 150);
    for (int i = 0; i < kModels; ++i) {
      models.push_back({Vec3(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)), 0.0f),
                        Vec3(static_cast<float>(size(random)), static_cast<float>(size(random)), 4.0f)});
      steps.push_back({static_cast<float>(step(random)), static_cast<float>(step(random))});
    }
  }
  template <class Move>
  void Frame(int64_t frame, Move&& move) const {
    const int first = static_cast<int>(frame % 10) * kMoving;
    const float sign = (frame / 10) % 2 == 0 ? 1.0f : -1.0f;
    for (int i = first; i < first + kMoving; ++i) move(i, sign * steps[i].dx, sign * steps[i].dy);
  }
};

const eScript& Script() {
  static const eScript script;
  return script;
}

struct eCell {
  Box3 box;
  int32_t count = 0;
};

// The peer: boxes in an array, every cell recomputed each frame.
class eScratch {
 public:
  eScratch() : boxes_(kModels), levels_(kLevels) {
    for (int level = 0; level < kLevels; ++level) levels_[level].resize(size_t{1} << (2 * level));
    for (int i = 0; i < kModels; ++i) {
      const eModelSpec& spec = Script().models[i];
      boxes_[i] = Box3(Vec3(spec.position.x - spec.half.x, spec.position.y - spec.half.y, 0.0f),
                       Vec3(spec.position.x + spec.half.x, spec.position.y + spec.half.y, 2.0f * spec.half.z));
    }
    Recompute();
  }
  void Frame(int64_t frame) {
    Script().Frame(frame, [this](int i, float dx, float dy) {
      boxes_[i].min.x += dx;
      boxes_[i].max.x += dx;
      boxes_[i].min.y += dy;
      boxes_[i].max.y += dy;
    });
    Recompute();
  }
  const eCell& Cell(int level, int x, int y) const { return levels_[level][static_cast<size_t>(x + (y << level))]; }

 private:
  static int CellOf(float centre) {
    const float cell = centre * static_cast<float>(kSide) / kScene;
    if (!(cell >= 1.0f)) return 0;
    if (!(cell < static_cast<float>(kSide - 1))) return kSide - 1;
    return static_cast<int>(cell);
  }
  void Recompute() {
    for (std::vector<eCell>& level : levels_) std::fill(level.begin(), level.end(), eCell());
    std::vector<eCell>& finest = levels_[kLevels - 1];
    for (const Box3& box : boxes_) {
      const int x = CellOf((box.min.x + box.max.x) * 0.5f);
      const int y = CellOf((box.min.y + box.max.y) * 0.5f);
      eCell& cell = finest[static_cast<size_t>(x + y * kSide)];
      if (cell.count++ == 0) {
        cell.box = box;
      } else {
        cell.box.Merge(box);
      }
    }
    for (int level = kLevels - 2; level >= 0; --level) {
      const int side = 1 << level;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          eCell& parent = levels_[level][static_cast<size_t>(x + y * side)];
          for (int k = 0; k < 4; ++k) {
            const eCell& child = Cell(level + 1, 2 * x + (k & 1), 2 * y + ((k >> 1) & 1));
            if (child.count == 0) continue;
            if (parent.count == 0) {
              parent.box = child.box;
            } else {
              parent.box.Merge(child.box);
            }
            parent.count += child.count;
          }
        }
      }
    }
  }

  std::vector<Box3> boxes_;
  std::vector<std::vector<eCell>> levels_;
};

// Ours: entities whose models the scene's pyramid holds.
class eWorld {
 public:
  eWorld() {
    Core::GetQuantControl().SetTime(0);
    eViewPyramid().Build(kLevels, Vec2(0, 0), Vec2(kScene, kScene));
    for (const eModelSpec& spec : Script().models) {
      tRef<eEntity> entity(new eEntity(), kAdoptRef);
      entity->SetState(eEntity::StatePrototype, false);
      entity->SetConstraint(eEntity::ConstrainNone);
      eSkeleton& skeleton = entity->GetOrCreateSkeleton();
      skeleton.SetExplicitVolume(Vec3(-spec.half.x, -spec.half.y, 0.0f),
                                 Vec3(spec.half.x, spec.half.y, 2.0f * spec.half.z));
      entity->SetPlacement(&spec.position, nullptr, eEntity::PlacePosition);
      skeleton.UpdateVolumes(true);
      entities_.push_back(entity);
    }
    eViewPyramid().ProcessMoved(true);
  }
  ~eWorld() {
    entities_.clear();
    eViewPyramid().ReleaseLevels();
  }
  eWorld(const eWorld&) = delete;
  eWorld& operator=(const eWorld&) = delete;

  // The models move (as the quant would move them); not timed.
  void Move(int64_t frame) {
    Core::GetQuantControl().SetTime(static_cast<int32_t>(frame * kFrameMs));
    Script().Frame(frame, [this](int i, float dx, float dy) {
      eEntity& entity = *entities_[static_cast<size_t>(i)];
      (void)entity.GetSkeleton()->GetWorldMatrix();  // a frame drew it since its last move
      const Vec3 to(entity.GetPosition().x + dx, entity.GetPosition().y + dy, 0.0f);
      entity.SetPlacement(&to, nullptr, eEntity::PlacePosition);
      entity.NotifyTransform();
    });
  }
  static void Process() { eViewPyramid().ProcessMoved(false); }

  static SpatialPyramid::eViewPyramid& eViewPyramid() { return SpatialPyramid::eViewPyramid::Get(); }

 private:
  std::vector<tRef<eEntity>> entities_;
};

bool SameNodes(const SpatialPyramid::eViewPyramid& pyramid, const eScratch& scratch) {
  for (int level = 0; level < kLevels; ++level) {
    for (int y = 0; y < (1 << level); ++y) {
      for (int x = 0; x < (1 << level); ++x) {
        const SpatialPyramid::View::eNodeHalf& ours = pyramid.NodeAt(level, x, y).halves[0];
        const eCell& peer = scratch.Cell(level, x, y);
        if (ours.count != peer.count) return false;
        if (peer.count == 0) continue;
        if (ours.box.min.x != peer.box.min.x || ours.box.min.y != peer.box.min.y || ours.box.min.z != peer.box.min.z ||
            ours.box.max.x != peer.box.max.x || ours.box.max.y != peer.box.max.y || ours.box.max.z != peer.box.max.z) {
          return false;
        }
      }
    }
  }
  return true;
}

// Twenty-five frames on both sides (every model moves, back and forth, and
// is recomputed on the way), then every node compared.
bool SameResults() {
  eWorld world;
  eScratch scratch;
  if (!SameNodes(eWorld::eViewPyramid(), scratch)) return false;
  for (int64_t frame = 1; frame <= 25; ++frame) {
    world.Move(frame);
    eWorld::Process();
    scratch.Frame(frame);
  }
  return SameNodes(eWorld::eViewPyramid(), scratch);
}

void BM_ProcessMoved(benchmark::State& state) {
  if (!SameResults()) {
    state.SkipWithError("the pyramid and the recomputed cells differ");
    return;
  }
  eWorld world;
  int64_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.Move(++frame);
    state.ResumeTiming();
    eWorld::Process();
  }
  state.counters["moved"] = kMoving;
}

void BM_RecomputeEveryCell(benchmark::State& state) {
  if (!SameResults()) {
    state.SkipWithError("the pyramid and the recomputed cells differ");
    return;
  }
  eScratch scratch;
  int64_t frame = 0;
  for (auto _ : state) {
    scratch.Frame(++frame);
    benchmark::DoNotOptimize(scratch.Cell(0, 0, 0).count);
  }
  state.counters["moved"] = kMoving;
}

BENCHMARK(BM_ProcessMoved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecomputeEveryCell)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv, {{"ProcessMoved / recompute every cell", "BM_ProcessMoved", "BM_RecomputeEveryCell", 1.5}});
}
