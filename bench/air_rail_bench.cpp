// A quant of 200 aircraft flying a circuit: each holds its left key under
// direct control, so its chassis' DriveTick raises the speed to the top,
// steps the turn speed toward the full turn, adds the bank target to the
// time-averaged bank filter, turns the heading and moves on, and the
// flight step holds the altitude (each aircraft climbs or sinks toward a
// target of its own) and builds the attitude rolled by the slope, which
// the Tick then moves toward the filter's average. Beside it a plain loop
// does the same integration on flat arrays (the bank filter a fixed array
// of samples per aircraft). Before timing both run 300 quanta from the same
// start and must leave every aircraft at the same place (within 1e-4
// units). Each side reports its time per aircraft and quant.
//
//   taskset -c 5 build/bench/air_rail_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_air.h"
#include "core/quant_control.h"
#include "heightmap_world.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "math/mat3.h"
#include "math/rotation.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "side_by_side.h"

namespace {

constexpr int kAircraft = 200;
constexpr int kCells = 256;
constexpr int32_t kQuantMs = 50;
constexpr int kCheckQuants = 300;
constexpr const char* kItems =
    "{Locomotion {MaxSpeed 300} {StartTime 8} {TurnRadius 150}} {sideSlopeSpeed 30} {maxSideSlope 40}"
    " {maxElevationSpeed 6} {elevationAcceleration 3}";

class ePlane : public eActor {
 public:
  ePlane() { SetKind(KindGameEntity | KindActor); }
};

// The bench's aircraft: bare actors have no skeleton to bind, so the turn
// limit the bones' binding would derive from the top speed and the turn
// radius is set here the same way.
class eBenchAirborne : public Actor::eChassisAirborne {
 public:
  void DeriveSteerMax() { steerMax_ = 2.0f * std::asin(std::clamp(maxSpeed_ * 0.5f / turnRadius_, -1.0f, 1.0f)); }
};

struct eStart {
  Vec3 at;
  Vec2 heading;
  float altitude;  // metres
};

std::vector<eStart> MakeStarts() {
  std::mt19937 random(23u);
  std::uniform_real_distribution<float> along(500.0f, static_cast<float>(kCells) * 10.0f - 500.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> height(40.0f, 120.0f);
  std::vector<eStart> starts;
  for (int i = 0; i < kAircraft; ++i) {
    const float angle = turn(random);
    starts.push_back({Vec3(along(random), along(random), height(random) * 20.0f), Vec2(std::cos(angle), std::sin(angle)),
                      height(random)});
  }
  return starts;
}

void ReadItems(Actor::eChassis& chassis) {
  std::string text = kItems;
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  chassis.Load(reader);
  reader.Close();
}

struct eWorld {
  std::vector<eStart> starts;
  std::vector<tRef<eActor>> planes;
  std::vector<tRef<eBenchAirborne>> chassis;

  eWorld() {
    (void)Bench::OpenHeightmapWorld(kCells);
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Core::GetQuantControl().SetTime(1000);
    starts = MakeStarts();
    for (const eStart& start : starts) {
      tRef<eActor> plane(new ePlane(), kAdoptRef);
      plane->SetState(eEntity::StatePrototype, false);
      plane->SetActorState(eActor::StateOperatable, true);
      Mat34& m = plane->GetTransform();
      m.R0 = Vec3(start.heading.x, start.heading.y, 0.0f);
      m.R1 = Vec3(-start.heading.y, start.heading.x, 0.0f);
      m.R2 = Vec3(0.0f, 0.0f, 1.0f);
      m.T = start.at;
      plane->NotifyTransform();
      tRef<eBenchAirborne> air(new eBenchAirborne(), kAdoptRef);
      ReadItems(*air);
      air->SetOwner(plane.Get());
      air->DeriveSteerMax();
      air->SetHeading(start.heading);
      air->SetMode(Actor::eChassisAirborne::ModeFlying);
      air->TargetAltitude(start.altitude);
      air->SetCommandBits(Actor::eChassis::CommandDirect | Actor::eChassis::CommandLeft);
      air->SetCurrentSpeed(air->GetMaxSpeed() * 0.5f);
      plane->SetChassis(tRef<eResource>(air.Get()));
      planes.push_back(plane);
      chassis.push_back(air);
    }
  }
  void Quant() {
    for (const tRef<eBenchAirborne>& air : chassis) air->Tick();
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + kQuantMs);
  }
};

// The same flight on flat arrays.
struct ePlain {
  static constexpr int kSamples = 8;
  struct eFilter {
    int32_t times[kSamples];
    float values[kSamples];
    int count = 0;
    float average = 0.0f;
  };
  std::vector<Vec3> position;
  std::vector<Vec2> heading;
  std::vector<float> speed, turn, zSpeed, slope, target;
  std::vector<eFilter> filters;
  std::vector<Mat34> attitude;
  std::vector<bool> moved;
  float top, push, steerMax, bankRate, maxBank, rateLimit, bankLimit, climb, rise;
  int32_t time = 1000;

  explicit ePlain(const eWorld& world) {
    const Actor::eChassisAirborne& air = *world.chassis[0];
    top = air.GetMaxSpeed();
    push = air.GetStartAcceleration();
    steerMax = air.GetSteerMax();
    bankRate = air.GetFlightParams().bankRate;
    maxBank = air.GetFlightParams().maxBank;
    rateLimit = air.GetBankRateLimit();
    bankLimit = air.GetBankLimit();
    climb = air.GetFlightParams().elevationAcceleration;
    rise = air.GetFlightParams().maxElevationSpeed;
    for (const eStart& start : world.starts) {
      position.push_back(start.at);
      heading.push_back(start.heading);
      speed.push_back(top * 0.5f);
      turn.push_back(0.0f);
      zSpeed.push_back(0.0f);
      slope.push_back(0.0f);
      target.push_back(start.altitude * 20.0f);
    }
    filters.resize(position.size());
    attitude.resize(position.size(), Mat34::Identity);
    moved.resize(position.size(), false);
  }

  // A vector over its length, as the flight step divides.
  static Vec3 Unit(const Vec3& v) {
    const float length = v.Length();
    return Vec3(v.x / length, v.y / length, v.z / length);
  }

  static void Add(eFilter& f, int32_t now, float value) {
    if (f.count == kSamples) {
      for (int k = 1; k < kSamples; ++k) {
        f.times[k - 1] = f.times[k];
        f.values[k - 1] = f.values[k];
      }
      --f.count;
    }
    f.times[f.count] = now;
    f.values[f.count] = value;
    ++f.count;
    if (f.count == 1) {
      f.average = value;
    } else {
      float sum = 0.0f;
      float span = 0.0f;
      for (int k = 0; k + 1 < f.count; ++k) {
        const float dt = static_cast<float>(f.times[k + 1] - f.times[k]);
        sum += (f.values[k] + f.values[k + 1]) / 2.0f * dt;
        span += dt;
      }
      if (span < 2.0f) span = 1.0f;
      f.average = (0.0f + sum) / span;
    }
    int keep = 0;
    while (keep + 1 < f.count && now - f.times[keep] > Actor::eChassisAirborne::kBankWindow) ++keep;
    for (int k = keep; k < f.count; ++k) {
      f.times[k - keep] = f.times[k];
      f.values[k - keep] = f.values[k];
    }
    f.count -= keep;
  }

  void Quant() {
    const float q = static_cast<float>(kQuantMs);
    const float a = steerMax * bankRate / maxBank;
    for (size_t i = 0; i < position.size(); ++i) {
      float& v = speed[i];
      v = std::clamp(v + q * push, -top, top);
      // The left key: toward the full turn one way.
      float t = turn[i];
      const float d = -a;
      if (d * t <= 0.0f) t = t > a * q ? t - a * q : (t < -a * q ? t + a * q : 0.0f);
      t = std::clamp(t + d * q, -steerMax, steerMax);
      turn[i] = t;
      Add(filters[i], time, t / steerMax * maxBank);
      Vec2 h = heading[i];
      if (t != 0.0f) {
        const float alpha = t * q;
        const float c = std::cos(alpha);
        const float s = std::sin(alpha);
        h = Vec2(h.x * c - h.y * s, h.x * s + h.y * c);
      }
      const float step = q * v;
      const Vec3 at = position[i];
      const Vec3 point(at.x + h.x * step, at.y + h.y * step, at.z);
      // Altitude hold.
      float& w = zSpeed[i];
      const float e = target[i] - at.z;
      const float stop = w / climb;
      if (std::fabs(e) > (w - stop * climb * 0.5f) * stop) {
        w = std::clamp(w + (e > 0.0f ? 1.0f : -1.0f) * climb * q, -rise, rise);
      } else {
        w = w > climb * q ? w - climb * q : (w < -climb * q ? w + climb * q : 0.0f);
      }
      float height;
      if (std::fabs(e) < std::fabs(w) * q && std::fabs(stop) < q) {
        w = 0.0f;
        height = target[i];
      } else {
        height = at.z + w * q;
      }
      // Attitude along the step, rolled by the slope; level before the
      // first step, when the aircraft has no velocity yet.
      Vec3 f(h.x, h.y, 0.0f);
      Vec3 up(0.0f, 0.0f, 1.0f);
      if (moved[i]) {
        f = Unit(Vec3(v * h.x * q, v * h.y * q, w * q));
        const Vec3 side(h.y, -h.x, 0.0f);
        up.SetCross(side, f);
        Mat3 roll;
        MakeAxisAngleRotation(roll, f, slope[i]);
        RotateVector(up, up, roll);
      }
      moved[i] = true;
      Vec3 forward;
      forward.SetAddScaled(f, up, -(f.x * up.x + f.y * up.y + f.z * up.z));
      forward = Unit(forward);
      Mat34& m = attitude[i];
      m.R0 = forward;
      m.R1.SetCross(up, forward);
      m.R2 = up;
      m.T = Vec3(point.x, point.y, height);
      // The heading follows the owner's forward axis in the ground plane, as
      // the chassis takes it back from the moved owner.
      Vec2 next(forward.x, forward.y);
      next.ScaleToLength(1.0f);
      heading[i] = next;
      position[i] = m.T;
      // The slope follows the bank filter.
      const float limit = rateLimit * q;
      float& r = slope[i];
      r += std::clamp(filters[i].average - r, -limit, limit);
      r = std::clamp(r, -bankLimit, bankLimit);
    }
    time += kQuantMs;
  }
};

eWorld& World() {
  static auto* world = new eWorld();
  return *world;
}

void Check() {
  eWorld checkWorld;
  ePlain plain(checkWorld);
  for (int quant = 0; quant < kCheckQuants; ++quant) {
    checkWorld.Quant();
    plain.Quant();
  }
  for (size_t i = 0; i < plain.position.size(); ++i) {
    const Vec3& ours = checkWorld.planes[i]->GetPosition();
    const Vec3& theirs = plain.position[i];
    if (std::fabs(ours.x - theirs.x) > 1e-4f || std::fabs(ours.y - theirs.y) > 1e-4f ||
        std::fabs(ours.z - theirs.z) > 1e-4f) {
      std::fprintf(stderr, "aircraft %zu: (%.6f %.6f %.6f) against the plain loop's (%.6f %.6f %.6f)\n", i,
                   static_cast<double>(ours.x), static_cast<double>(ours.y), static_cast<double>(ours.z),
                   static_cast<double>(theirs.x), static_cast<double>(theirs.y), static_cast<double>(theirs.z));
      std::abort();
    }
  }
}

void PerAircraft(benchmark::State& state) {
  const double steps = static_cast<double>(state.iterations()) * kAircraft;
  state.counters["per_aircraft"] =
      benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AirborneChassisQuant(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  eWorld& world = World();
  for (auto _ : state) world.Quant();
  PerAircraft(state);
}

void BM_PlainFlightQuant(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  static auto* plain = new ePlain(World());
  for (auto _ : state) plain->Quant();
  PerAircraft(state);
}

BENCHMARK(BM_AirborneChassisQuant)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFlightQuant)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: an aircraft's quant of flight at most twice the plain loop.
  return Bench::RunSideBySide(argc, argv,
                              {{"airborne chassis / plain flight, 200 aircraft on a circuit", "BM_AirborneChassisQuant",
                                "BM_PlainFlightQuant", 2.0}},
                              "per_aircraft");
}
