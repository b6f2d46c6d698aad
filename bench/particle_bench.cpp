// One quant of the particle manager with 40,000 live particles of one
// particle view, beside a plain loop over arrays (one per field) doing the
// same arithmetic on the same particles (without the ground, with no branch
// per particle, so that it runs as vector code): the damping, gravity and wind of
// the view's mover, the lifetime's count-down and, with ground collisions,
// the same ground query (the heightmap cell under the particle, water cells
// raised to the water level) with the same bounce. The scene's entries are
// bound to the functions the loop calls directly.
//
// Each measured quant starts from the same particles (put back outside the
// timing): spread over a 4,096-unit square, some below the ground, some
// already tested against it, moving every way. Before timing, one quant on
// each side is compared field by field, bit for bit; a difference fails the
// run. Beside the time per particle (`per_particle`) every benchmark reports
// how many particles touched the ground in that quant (`landed`).
//
//   taskset -c 2 build/bench/particle_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "side_by_side.h"
#include "view/particle/particle.h"
#include "view/particle/particle_manager.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_view.h"
#include "view/services.h"
#include "view/view.h"

namespace {

using ParticleSystem::eParticle;

constexpr int kParticles = 40000;
constexpr int32_t kStep = 20;
constexpr int kCells = 128;
constexpr float kCellSize = 32.0f;
constexpr float kWaterLevel = 3.0f;
const Vec3 kWind(0.01f, -0.005f, 0.0f);

// --- The scene --------------------------------------------------------------------------------------

struct eGround {
  std::vector<float> heights;
  std::vector<int32_t> kinds;
};

const eGround& Ground() {
  static const eGround ground = [] {
    eGround made;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(0.0f, 10.0f);
    for (int i = 0; i < kCells * kCells; ++i) {
      made.heights.push_back(height(random));
      made.kinds.push_back(i % 7 == 0 ? 4 : 1);  // one cell in seven is water
    }
    return made;
  }();
  return ground;
}

int CellOf(float x, float y) {
  const int cx = std::clamp(static_cast<int>(x / kCellSize), 0, kCells - 1);
  const int cy = std::clamp(static_cast<int>(y / kCellSize), 0, kCells - 1);
  return cy * kCells + cx;
}

// The ground queries both sides make, out of line on both.
[[gnu::noinline]] float GroundHeight(float x, float y) { return Ground().heights[static_cast<size_t>(CellOf(x, y))]; }
[[gnu::noinline]] int32_t TerrainKind(float x, float y) { return Ground().kinds[static_cast<size_t>(CellOf(x, y))]; }

void BindScene() {
  View::SceneCalls().hasScene.Bind([] { return true; });
  View::SceneCalls().getWind.Bind([] { return kWind; });
  View::SceneCalls().getGroundHeight.Bind(&GroundHeight);
  View::SceneCalls().getTerrainKind.Bind(&TerrainKind);
  View::SceneCalls().getWaterLevel.Bind([] { return kWaterLevel; });
}

// --- The particles --------------------------------------------------------------------------------

struct eStart {
  Vec3 position, velocity;
  int32_t lifetime;
  uint32_t flags;
};

std::vector<eStart> Starts() {
  std::vector<eStart> starts;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(0.0f, kCells * kCellSize);
  std::uniform_real_distribution<float> up(-2.0f, 14.0f);
  std::uniform_real_distribution<float> speed(-0.3f, 0.3f);
  for (int i = 0; i < kParticles; ++i) {
    eStart s;
    s.position = Vec3(across(random), across(random), up(random));
    s.velocity = Vec3(speed(random), speed(random), speed(random));
    s.lifetime = 1000000;
    s.flags =
        eParticle::FlagUpdated | eParticle::FlagVisible | eParticle::KindPoint | (i % 3 ? eParticle::FlagTested : 0);
    starts.push_back(s);
  }
  return starts;
}

tRef<eParticleView> MakeView(bool collisions) {
  std::string text = std::string("ParticleView {Mover {Damping 0.9} {Gravity {Value 1}}") +
                     (collisions ? " {Collisions {Terrain} {Restitution 0.5}}" : "") + "}";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.Next();
  const tRef<eView> view = eView::Create(reader);
  return tRef<eParticleView>(dynamic_cast<eParticleView*>(view.Get()));
}

// The manager with the particles, newest first in the order of `starts`.
class eOurs {
 public:
  eOurs(bool collisions, const std::vector<eStart>& starts) : view_(MakeView(collisions)) {
    for (size_t i = starts.size(); i-- > 0;) {
      manager_.AddSystemParticle(nullptr, view_.Get(), 1, Vec3::Zero, Vec3::Zero, 0.0f, false, true);
    }
    Reset(starts);
  }

  void Reset(const std::vector<eStart>& starts) {
    size_t i = 0;
    for (eParticle* p = manager_.GetNewest(); p; p = p->next, ++i) {
      p->position = starts[i].position;
      p->velocity = starts[i].velocity;
      p->lifetime = starts[i].lifetime;
      p->flags = (p->flags & eParticle::BatchMask) | starts[i].flags;
    }
  }

  void Quant() { manager_.Update(); }
  eParticleManager& Manager() { return manager_; }

 private:
  tRef<eParticleView> view_;
  eParticleManager manager_;
};

// The peer's quant without the ground: the mover's arithmetic with no
// branch per particle (a stopped particle keeps its bits through a mask of
// all ones, the count-down is a max), which the compiler turns into vector
// code (asked for here: the build's -O2 vectorises only loops that need no
// remainder); the same bits as the loop with branches.
[[gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")]] void MoveWithoutGround(
    float* __restrict x, float* __restrict y, float* __restrict z, float* __restrict vx, float* __restrict vy,
    float* __restrict vz, int32_t* __restrict lifetime, uint32_t* __restrict flags, size_t n, float gravity,
    float damping) {
  const float dt = static_cast<float>(kStep);
  const float windX = kWind.x * dt, windY = kWind.y * dt, windZ = kWind.z * dt;
  const auto blend = [](float moved, float kept, uint32_t keep) {
    return std::bit_cast<float>((std::bit_cast<uint32_t>(moved) & ~keep) | (std::bit_cast<uint32_t>(kept) & keep));
  };
  constexpr int kStoppedBit = std::countr_zero(eParticle::FlagStopped);
  constexpr uint32_t kDyingStage = eParticle::StageDying << eParticle::StageShift;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t f = flags[i];
    const uint32_t keep = 0u - ((f >> kStoppedBit) & 1u);
    const float ox = x[i], oy = y[i], oz = z[i], ovx = vx[i], ovy = vy[i], ovz = vz[i];
    x[i] = blend((ox + ovx * dt) + windX, ox, keep);
    y[i] = blend((oy + ovy * dt) + windY, oy, keep);
    z[i] = blend((oz + ovz * dt) + windZ, oz, keep);
    vx[i] = blend(ovx * damping, ovx, keep);
    vy[i] = blend(ovy * damping, ovy, keep);
    vz[i] = blend(ovz * damping + dt * gravity, ovz, keep);
    const int32_t life = std::max(lifetime[i], INT32_MIN + kStep) - kStep;
    lifetime[i] = life;
    const uint32_t dies = 0u - static_cast<uint32_t>(life <= 0);
    const uint32_t dying = (f & ~eParticle::StageMask) | kDyingStage;
    flags[i] = ((dying & dies) | (f & ~dies)) & ~eParticle::FlagStageChanged;
  }
}

// The same particles as arrays, with the same arithmetic.
class ePeer {
 public:
  ePeer(bool collisions, const std::vector<eStart>& starts) : collisions_(collisions) {
    const tRef<eParticleView> view = MakeView(collisions);
    const ParticleSystem::eMover& mover = *view->GetMover();
    restitution_ = mover.GetRestitution();
    gravity_ = mover.GetGravity();
    damping_ = std::exp(-static_cast<float>(kStep) / mover.GetDampingTime());
    const size_t n = starts.size();
    for (auto* field : {&x, &y, &z, &vx, &vy, &vz}) field->resize(n);
    lifetime.resize(n);
    flags.resize(n);
    Reset(starts);
  }

  void Reset(const std::vector<eStart>& starts) {
    for (size_t i = 0; i < starts.size(); ++i) {
      x[i] = starts[i].position.x;
      y[i] = starts[i].position.y;
      z[i] = starts[i].position.z;
      vx[i] = starts[i].velocity.x;
      vy[i] = starts[i].velocity.y;
      vz[i] = starts[i].velocity.z;
      lifetime[i] = starts[i].lifetime;
      flags[i] = starts[i].flags;
    }
  }

  void Quant() {
    if (collisions_) {
      Move<true>();
    } else {
      MoveFree();
    }
  }

  std::vector<float> x, y, z, vx, vy, vz;
  std::vector<int32_t> lifetime;
  std::vector<uint32_t> flags;

 private:
  template <bool kCollide>
  void Move() {
    const float dt = static_cast<float>(kStep);
    const float restitution = restitution_, gravity = gravity_, damping = damping_;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
      if (!(flags[i] & eParticle::FlagStopped)) {
        if constexpr (kCollide) {
          float height = GroundHeight(x[i], y[i]);
          const int32_t kind = TerrainKind(x[i], y[i]);
          if (kind >= 3 && kind <= 5) height = std::max(height, kWaterLevel);
          if (height > z[i]) {
            z[i] = height;
            if (flags[i] & eParticle::FlagTested) {
              vz[i] = -(restitution * vz[i]);
              if (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i] < 0.0009f) {
                vx[i] = vy[i] = vz[i] = 0.0f;
                flags[i] |= eParticle::FlagStopped;
              }
              flags[i] = (flags[i] & ~eParticle::StageMask) | (eParticle::StageCollided << eParticle::StageShift) |
                         eParticle::FlagStageChanged;
            }
          }
          flags[i] |= eParticle::FlagTested;
        }
        x[i] = x[i] + vx[i] * dt;
        y[i] = y[i] + vy[i] * dt;
        z[i] = z[i] + vz[i] * dt;
        x[i] = x[i] + kWind.x * dt;
        y[i] = y[i] + kWind.y * dt;
        z[i] = z[i] + kWind.z * dt;
        vx[i] *= damping;
        vy[i] *= damping;
        vz[i] *= damping;
        vz[i] += dt * gravity;
      }
      lifetime[i] = lifetime[i] > INT32_MIN + kStep ? lifetime[i] - kStep : INT32_MIN;
      if (lifetime[i] <= 0) {
        flags[i] = (flags[i] & ~eParticle::StageMask) | (eParticle::StageDying << eParticle::StageShift) |
                   eParticle::FlagStageChanged;
      }
      flags[i] &= ~eParticle::FlagStageChanged;
    }
  }

  // Without the ground: the same arithmetic with no branch per particle.
  void MoveFree() {
    MoveWithoutGround(x.data(), y.data(), z.data(), vx.data(), vy.data(), vz.data(), lifetime.data(), flags.data(),
                      x.size(), gravity_, damping_);
  }

  bool collisions_;
  float restitution_ = 0, gravity_ = 0, damping_ = 0;
};

bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether one quant leaves both sides with the same particles, bit for bit.
bool SameQuant(bool collisions, const std::vector<eStart>& starts, std::string& why) {
  eOurs ours(collisions, starts);
  ePeer peer(collisions, starts);
  ours.Quant();
  peer.Quant();
  size_t i = 0;
  for (const eParticle* p = ours.Manager().GetNewest(); p; p = p->next, ++i) {
    const uint32_t flags = p->flags & ~eParticle::BatchMask;
    if (!Same(p->position.x, peer.x[i]) || !Same(p->position.y, peer.y[i]) || !Same(p->position.z, peer.z[i]) ||
        !Same(p->velocity.x, peer.vx[i]) || !Same(p->velocity.y, peer.vy[i]) || !Same(p->velocity.z, peer.vz[i]) ||
        p->lifetime != peer.lifetime[i] || flags != peer.flags[i]) {
      why = "particle " + std::to_string(i) + " differs after one quant";
      return false;
    }
  }
  if (i != starts.size()) {
    why = "the manager holds " + std::to_string(i) + " particles";
    return false;
  }
  return true;
}

int Landed(const std::vector<uint32_t>& flags) {
  int landed = 0;
  for (const uint32_t f : flags) landed += (f & eParticle::StageMask) != 0;
  return landed;
}

template <class Side>
void RunQuants(benchmark::State& state, bool collisions) {
  BindScene();
  Core::GetQuantControl().SetQuantStep(kStep);
  const std::vector<eStart> starts = Starts();
  std::string why;
  if (!SameQuant(collisions, starts, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  Side side(collisions, starts);
  for (auto _ : state) {
    state.PauseTiming();
    side.Reset(starts);
    state.ResumeTiming();
    side.Quant();
  }
  ePeer check(collisions, starts);
  check.Quant();
  state.counters["landed"] = Landed(check.flags);
  state.counters["per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParticles,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ManagerQuant(benchmark::State& state) { RunQuants<eOurs>(state, false); }
void ArrayLoop(benchmark::State& state) { RunQuants<ePeer>(state, false); }
void ManagerQuantWithGround(benchmark::State& state) { RunQuants<eOurs>(state, true); }
void ArrayLoopWithGround(benchmark::State& state) { RunQuants<ePeer>(state, true); }

BENCHMARK(ManagerQuant)->Unit(benchmark::kMicrosecond);
BENCHMARK(ArrayLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(ManagerQuantWithGround)->Unit(benchmark::kMicrosecond);
BENCHMARK(ArrayLoopWithGround)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"particle quant / array loop", "ManagerQuant", "ArrayLoop", 5.0},
       {"with the ground / array loop with the ground", "ManagerQuantWithGround", "ArrayLoopWithGround", 5.0}},
      "per_particle");
}
