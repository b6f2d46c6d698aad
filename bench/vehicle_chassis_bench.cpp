// A quant of 1,000 vehicles driven by hand on a flat heightmap: 500 trucks
// on wheeled chassis holding the forward key and a steering key (the steer
// ramps to full lock, then they drive on their circle) and 500 tanks on
// tracked chassis holding the forward key and a turning key (driving on
// their turning circle). Each vehicle takes one chassis step a quant
// through DriveTick: the speed step, the straight or arc step, the ground
// fit of the six points of its contact rectangle, and the roll of its four
// wheel bones. Beside it a plain loop does the same integration on flat
// arrays of floats (the speed step of a single forward gear on level
// ground, the steering, the arc, the same six height queries and plane fit,
// the wheel angles). Before timing both run 200 quants and must leave every
// vehicle at the same place (within 1e-6 of its coordinates, a few float
// steps at 1,000 units; the largest difference is printed). Each side
// reports its time per vehicle and quant.
//
//   taskset -c 5 build/bench/vehicle_chassis_bench --benchmark_repetitions=9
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
#include "bone/skeleton.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_vehicle.h"
#include "chassis/chassis_wheel.h"
#include "core/quant_control.h"
#include "map_files.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "pather/collision_tracks.h"
#include "pather/profiles.h"
#include "scene/camera/clip_regions.h"
#include "scene/play_flag.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"

namespace {

constexpr int kTrucks = 500;
constexpr int kTanks = 500;
constexpr int kCells = 128;
constexpr int32_t kQuantMs = 20;
constexpr int kCheckQuants = 200;
constexpr float kPiF = 3.14159265358979f;
constexpr float kWheelRadius = 8.0f;  // 0.4 m

// A vehicle's skeleton: the pivots 3 m ahead and 2 m behind, four wheels.
constexpr const char* kSkeleton = R"({Bone "body"
  {Bone "basis" {Parameters "wheelradius = 0.4"}}
  {Bone "pivot_front" {Position 60 0 0} {Parameters "main"}}
  {Bone "pivot_back" {Position -40 0 0}}
  {Bone revolute "wheel_fl" {Position 60 20 -8}}
  {Bone revolute "wheel_fr" {Position 60 -20 -8}}
  {Bone revolute "wheel_bl" {Position -40 20 -8}}
  {Bone revolute "wheel_br" {Position -40 -20 -8}}})";

class eVehicleActor : public eActor {
 public:
  eVehicleActor() { SetKind(KindGameEntity | KindActor); }
};

// A flat heightmap of `cells` cells of 10 units, one terrain type.
void OpenFlatWorld(int cells) {
  const float side = static_cast<float>(cells) * 10.0f;
  Scene::InitBuiltInTerrainTypes();
  Scene::SetPlayRunning(true);
  const Box3 map(Vec3(0, 0, -1024), Vec3(side, side, 4096));
  Scene::GetSpatialStorage(0).Init(map);
  Scene::GetSpatialStorage(1).Init(map);
  Scene::CreateTerritory();
  std::string out = Bench::MapHeightmapBytes(cells, true);
  IO::eBufferStream stream(out.data(), static_cast<int32_t>(out.size()));
  Scene::GetCurrentTerritory()->GetHeightmap()->Read(stream);
  Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(side, side));
  // The vehicles' pather profile (id 0), which their collision tracks ask.
  std::string profiles = R"({pathers {Profile "vehicle" {Radius 2.5} {Terrain "ground" 1}}})";
  IO::eBufferStream profileStream(profiles.data(), static_cast<int32_t>(profiles.size()));
  eSDLReader reader(profileStream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  Pather::ReadProfiles(reader);
  reader.ExpectBlockEnd();
  reader.Close();
}

struct eStart {
  Vec3 at;
  Vec2 heading;
  bool left = false;
};

std::vector<eStart> MakeStarts(int count, uint32_t seed) {
  std::mt19937 random(seed);
  const float side = static_cast<float>(kCells) * 10.0f;
  std::uniform_real_distribution<float> along(350.0f, side - 350.0f);
  std::uniform_real_distribution<float> turn(0.0f, 2.0f * kPiF);
  std::vector<eStart> starts;
  for (int i = 0; i < count; ++i) {
    const float angle = turn(random);
    starts.push_back({Vec3(along(random), along(random), 0.0f), Vec2(std::cos(angle), std::sin(angle)), i % 2 == 0});
  }
  return starts;
}

struct eWorld {
  std::vector<eStart> trucks = MakeStarts(kTrucks, 21u);
  std::vector<eStart> tanks = MakeStarts(kTanks, 22u);
  std::vector<tRef<eActor>> actors;
  std::vector<Actor::eChassisVehicle*> chassis;
  tRef<Actor::eChassis> truckPrototype;
  tRef<Actor::eChassis> tankPrototype;

  eWorld() {
    // One forward gear of ratio 1, the description's rates otherwise.
    truckPrototype = Prototype("wheel");
    tankPrototype = Prototype("track");
    for (const eStart& start : trucks) Add(*truckPrototype, start);
    if (tankPrototype) {
      for (const eStart& start : tanks) Add(*tankPrototype, start);
    }
  }
  static tRef<Actor::eChassis> Prototype(const char* kind) {
    tRef<Actor::eChassis> made = Actor::CreateChassisByName(kind);
    if (!made) return made;
    std::string text = "{Locomotion {Gears 1}}";
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    made->Load(reader);
    reader.Close();
    return made;
  }
  void Add(const Actor::eChassis& prototype, const eStart& start) {
    tRef<eActor> actor(new eVehicleActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetPlacement(&start.at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    std::string text = kSkeleton;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    actor->GetOrCreateSkeleton().Load(reader);
    reader.Close();
    actor->NotifyTransform();
    tRef<Actor::eChassis> made = prototype.Instantiate(actor.Get());
    auto* vehicle = static_cast<Actor::eChassisVehicle*>(made.Get());
    actor->SetChassis(tRef<eResource>(made.Get()));
    vehicle->LockDriverPlaces();
    // No crew places: these vehicles drive without one.
    Entity::ePlacer::eCrewRequest none = vehicle->GetDriverPlaces();
    none.places.clear();
    vehicle->SetDriverGroup(none);
    vehicle->SetHeading(start.heading);
    vehicle->PlaceOnGround(actor->GetTransform(), &start.at, nullptr);
    actor->NotifyTransform();
    vehicle->SetCommandBits(Actor::eChassis::CommandDirect | Actor::eChassis::CommandForward |
                            (start.left ? Actor::eChassis::CommandLeft : Actor::eChassis::CommandRight));
    actors.push_back(actor);
    chassis.push_back(vehicle);
  }
  void Quant() {
    auto& quant = Core::GetQuantControl();
    quant.SetTime(quant.GetTime() + kQuantMs);
    for (Actor::eChassisVehicle* vehicle : chassis) vehicle->DriveTick();
  }
};

// The speed step of a single forward gear of ratio 1 on level ground with
// the forward key held: the engine's push less the drag, up to the top.
float SpeedStep(float v, float start, float stop, float top, float quant) {
  float engine = start / 1.0f * quant;
  float drag = stop * quant;
  if (engine * v > 0.0f) {
    if (engine > drag) {
      engine -= drag;
      drag = 0.0f;
    } else if (engine >= -drag) {
      drag -= std::fabs(engine);
      engine = 0.0f;
    } else {
      engine += drag;
      drag = 0.0f;
    }
  }
  v = std::clamp(v + engine, -top - drag, top + drag);
  if (v > drag) return v - drag;
  if (v < -drag) return v + drag;
  return 0.0f;
}

Vec2 Rotated(const Vec2& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

float Wrap(float angle) {
  angle = std::remainder(angle, 2.0f * kPiF);
  if (angle <= -kPiF) angle += 2.0f * kPiF;
  return angle;
}

// The same driving on plain arrays: per vehicle a position, a heading, a
// speed, a steer angle and four wheel angles.
struct ePlain {
  std::vector<float> x, y, z, hx, hy, speed, steer, side;
  // The fitted frame's forward and left axes (level ground: horizontal).
  std::vector<float> fx, fy, lx, ly;
  // Each truck's pivots, measured in its own frame as it was placed.
  std::vector<float> wheelbase, pivot;
  std::vector<float> wheels;  // four per vehicle
  std::vector<uint8_t> tracked;
  float start = 0, stop = 0, top = 0, steerOn = 0, steerOff = 0, steerMax = 0;
  float turnRadius = 0, rear = 0, front = 0, half = 0;

  explicit ePlain(const eWorld& world) {
    const auto& truck = static_cast<const Actor::eChassisWheel&>(*world.chassis.front());
    start = truck.GetStartAcceleration();
    stop = truck.GetStopDeceleration();
    top = truck.GetMaxSpeed();
    steerOn = truck.GetSteerOnRate();
    steerOff = truck.GetSteerOffRate();
    steerMax = truck.GetSteerMax();
    rear = truck.GetRearOffset();
    front = truck.GetFrontOffset();
    half = truck.GetHalfWidth();
    if (world.chassis.size() > world.trucks.size()) {
      turnRadius = world.chassis.back()->GetTurnRadius();
    }
    for (size_t i = 0; i < world.chassis.size(); ++i) {
      const bool tank = i >= world.trucks.size();
      const eStart& s = tank ? world.tanks[i - world.trucks.size()] : world.trucks[i];
      x.push_back(s.at.x);
      y.push_back(s.at.y);
      z.push_back(0.0f);
      hx.push_back(s.heading.x);
      hy.push_back(s.heading.y);
      fx.push_back(0.0f);
      fy.push_back(0.0f);
      lx.push_back(0.0f);
      ly.push_back(0.0f);
      speed.push_back(0.0f);
      steer.push_back(0.0f);
      side.push_back(s.left ? 1.0f : -1.0f);
      tracked.push_back(tank ? 1 : 0);
      const auto* wheeled = tank ? nullptr : static_cast<const Actor::eChassisWheel*>(world.chassis[i]);
      wheelbase.push_back(wheeled ? wheeled->GetWheelbase() : 0.0f);
      pivot.push_back(wheeled ? wheeled->GetMainPivotOffset() : 0.0f);
      for (int k = 0; k < 4; ++k) wheels.push_back(0.0f);
      Fit(x.size() - 1);
    }
  }

  // The six points' plane under the vehicle, and its frame facing the
  // heading.
  void Fit(size_t i) {
    Vec2 f(hx[i], hy[i]);
    f.ScaleToLength(1.0f);
    Vec3 forward(f.x, f.y, 0.0f);
    forward.ScaleToLength(1.0f);
    Vec3 left(-forward.y, forward.x, 0.0f);
    left.ScaleToLength(1.0f);
    fx[i] = forward.x;
    fy[i] = forward.y;
    lx[i] = left.x;
    ly[i] = left.y;
    ePlaneFit fit;
    fit.Reset();
    for (const float along : {rear, 0.0f, front}) {
      for (const float across : {half, -half}) {
        const float px = x[i] + f.x * along + f.y * across;
        const float py = y[i] + f.y * along - f.x * across;
        fit.Add(px - x[i], py - y[i], Scene::GetTerrainHeight(Vec3(px, py, 0.0f)));
      }
    }
    z[i] = fit.Solve() ? fit.C : 0.0f;
  }

  void Quant() {
    const float q = static_cast<float>(kQuantMs);
    for (size_t i = 0; i < x.size(); ++i) {
      speed[i] = SpeedStep(speed[i], start, stop, top, q);
      const float d = speed[i] * q;
      if (!tracked[i]) {
        // The key steers on from where it is (the right key positive).
        const float rate = -side[i] * steerOn;
        float angle = steer[i];
        if (rate * angle <= 0.0f) {
          const float back = steerOff * q;
          angle = std::fabs(angle) <= back ? 0.0f : angle - std::copysign(back, angle);
        }
        steer[i] = std::clamp(angle + rate * q, -steerMax, steerMax);
        if (std::fabs(steer[i]) < 0.05f) {
          // Along the forward axis of the fitted frame.
          x[i] += fx[i] * d;
          y[i] += fy[i] * d;
          Vec2 kept(hx[i], hy[i]);
          kept.ScaleToLength(1.0f);
          hx[i] = kept.x;
          hy[i] = kept.y;
        } else {
          const float radius = wheelbase[i] / std::tan(steer[i]);
          const float yaw = d / radius;
          const float cx = x[i] + pivot[i] * hx[i] - radius * hy[i];
          const float cy = y[i] + pivot[i] * hy[i] + radius * hx[i];
          const Vec2 about = Rotated(Vec2(x[i] - cx, y[i] - cy), yaw);
          x[i] = cx + about.x;
          y[i] = cy + about.y;
          Vec2 turned = Rotated(Vec2(hx[i], hy[i]), yaw);
          turned.ScaleToLength(1.0f);
          hx[i] = turned.x;
          hy[i] = turned.y;
        }
      } else {
        // On the turning circle: about the centre on the side of the key,
        // the step along the forward axis brought back onto the circle.
        const float px = x[i] + fx[i] * d;
        const float py = y[i] + fy[i] * d;
        Vec2 across(lx[i], ly[i]);
        across.ScaleToLength(1.0f);
        const float offset = -turnRadius * side[i];
        const float cx = x[i] + across.x * offset;
        const float cy = y[i] + across.y * offset;
        Vec2 u(px - cx, py - cy);
        u.ScaleToLength(1.0f);
        x[i] = cx + u.x * turnRadius;
        y[i] = cy + u.y * turnRadius;
        Vec2 kept(side[i] * u.y, -side[i] * u.x);
        kept.ScaleToLength(1.0f);
        hx[i] = kept.x;
        hy[i] = kept.y;
      }
      Fit(i);
      for (int k = 0; k < 4; ++k) {
        float& angle = wheels[i * 4 + static_cast<size_t>(k)];
        angle = Wrap(angle + d / kWheelRadius);
      }
    }
  }
};

eWorld& World() {
  static auto* world = [] {
    OpenFlatWorld(kCells);
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Core::GetQuantControl().SetTime(1000);
    return new eWorld();
  }();
  return *world;
}

void Check() {
  eWorld& world = World();
  eWorld check;
  ePlain plain(check);
  for (int quant = 0; quant < kCheckQuants; ++quant) {
    check.Quant();
    plain.Quant();
  }
  // Equal up to float noise: 1e-6 of the coordinate (a float's step at
  // 1,000 units is 6e-5, and the two sides round sines and normalisations
  // apart by a step now and then).
  const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)); };
  float worst = 0.0f;
  for (size_t i = 0; i < check.actors.size(); ++i) {
    const Vec3& ours = check.actors[i]->GetPosition();
    worst = std::max({worst, std::fabs(ours.x - plain.x[i]), std::fabs(ours.y - plain.y[i])});
    if (!near(ours.x, plain.x[i]) || !near(ours.y, plain.y[i]) || std::fabs(ours.z - plain.z[i]) > 1e-4f) {
      std::fprintf(stderr, "vehicle %zu: (%.6f %.6f %.6f) against (%.6f %.6f %.6f)\n", i, ours.x, ours.y, ours.z,
                   plain.x[i], plain.y[i], plain.z[i]);
      std::abort();
    }
  }
  std::fprintf(stderr, "%zu vehicles after %d quants: positions equal, largest difference %g units%s\n",
               check.actors.size(), kCheckQuants, static_cast<double>(worst),
               world.tankPrototype ? "" : " (no tracked kind linked: trucks only)");
  Pather::eCollisionTracks::Clear();
}

void PerVehicle(benchmark::State& state, size_t count) {
  const double steps = static_cast<double>(state.iterations()) * static_cast<double>(count);
  state.counters["per_vehicle"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VehicleChassisQuant(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  eWorld& world = World();
  for (auto _ : state) world.Quant();
  PerVehicle(state, world.chassis.size());
}

void BM_PlainVehicleQuant(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  static auto* plain = new ePlain(World());
  for (auto _ : state) plain->Quant();
  PerVehicle(state, plain->x.size());
}

BENCHMARK(BM_VehicleChassisQuant)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVehicleQuant)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: a vehicle's quant of direct driving at most twice the plain loop.
  return Bench::RunSideBySide(argc, argv,
                              {{"vehicle chassis / plain loop, 1,000 vehicles driven by hand", "BM_VehicleChassisQuant",
                                "BM_PlainVehicleQuant", 2.0}},
                              "per_vehicle");
}
