// A quant of 500 soldiers following their move orders on foot chassis: each
// follows a prepared path of four lines (a zigzag across the benchmark
// heightmap) through OrderMove, which samples the facing, advances the
// cursor by the ground speed under the terrain normal, turns the heading by
// at most the turn rate and places the soldier on the heightmap (track
// marks off: the soldiers lay none). Beside it a plain loop advances 500
// cursors over the same paths with the same arithmetic on plain arrays and
// places the points on the heightmap. Before timing both run 200 quants and
// must leave every soldier at the same place. Each side reports its time per
// soldier and quant.
//
//   taskset -c 5 build/bench/foot_chassis_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "chassis/chassis_foot.h"
#include "core/quant_control.h"
#include "heightmap_world.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "pather/locomotion_path.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"

namespace {

constexpr int kSoldiers = 500;
constexpr int kCells = 256;
constexpr int32_t kQuantMs = 50;
constexpr int kCheckQuants = 200;

class eSoldier : public eActor {
 public:
  eSoldier() { SetKind(KindGameEntity | KindActor | KindHuman); }
};

// The zigzag of soldier i: four legs of 150 to 400 units from a random
// point well inside the map.
std::vector<std::vector<Vec2>> MakeRoutes() {
  std::mt19937 random(11u);
  std::uniform_real_distribution<float> along(600.0f, static_cast<float>(kCells) * 10.0f - 600.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> leg(150.0f, 400.0f);
  std::vector<std::vector<Vec2>> routes;
  for (int i = 0; i < kSoldiers; ++i) {
    std::vector<Vec2> route{Vec2(along(random), along(random))};
    float angle = turn(random);
    for (int k = 0; k < 4; ++k) {
      const float length = leg(random);
      route.emplace_back(route.back().x + length * std::cos(angle), route.back().y + length * std::sin(angle));
      angle += (k % 2 == 0 ? 1.0f : -1.0f) * 1.2f;
    }
    routes.push_back(route);
  }
  return routes;
}

void FillPath(Locomotion::ePath& path, const std::vector<Vec2>& route) {
  for (size_t k = 1; k < route.size(); ++k) path.AddLine(static_cast<uint8_t>(k - 1), route[k - 1], route[k]);
  path.Prepare();
}

Vec2 Heading(const std::vector<Vec2>& route) {
  Vec2 heading(route[1].x - route[0].x, route[1].y - route[0].y);
  heading.ScaleToLength(1.0f);
  return heading;
}

struct eWorld {
  std::vector<std::vector<Vec2>> routes;
  std::vector<tRef<eActor>> soldiers;
  std::vector<Actor::eChassisFoot*> feet;
  std::vector<tRef<Order::eMove>> moves;

  eWorld() {
    (void)Bench::OpenHeightmapWorld(kCells);
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    routes = MakeRoutes();
    const tRef<Actor::eChassisFoot> prototype(new Actor::eChassisFoot(), kAdoptRef);
    for (int i = 0; i < kSoldiers; ++i) {
      tRef<eActor> soldier(new eSoldier(), kAdoptRef);
      soldier->SetState(eEntity::StatePrototype, false);
      const std::vector<Vec2>& route = routes[static_cast<size_t>(i)];
      const Vec3 at(route[0].x, route[0].y, 0.0f);
      soldier->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
      soldier->NotifyTransform();
      tRef<Actor::eChassis> chassis = prototype->Instantiate(soldier.Get());
      auto* foot = static_cast<Actor::eChassisFoot*>(chassis.Get());
      soldier->SetChassis(tRef<eResource>(chassis.Get()));
      tRef<Actor::eChassis::eMovePath> moving(new Actor::eChassis::eMovePath(), kAdoptRef);
      FillPath(moving->path, route);
      moving->cursor.Init(&moving->path);
      foot->SetMovePath(moving);
      foot->SetDriveState(Actor::eChassis::DriveMoving);
      foot->SetHeadingAndPlace(at, Heading(route));
      moves.push_back(Order::eMove::Create(Actor::eRoute(), 0));
      feet.push_back(foot);
      soldiers.push_back(soldier);
    }
  }
  void Quant() {
    for (size_t i = 0; i < feet.size(); ++i) {
      const int32_t answer = feet[i]->OrderMove(*moves[i], Actor::eChassis::RequestContinue);
      if (answer == Actor::eChassis::ResultDone) feet[i]->GetMovePath()->cursor.Init(&feet[i]->GetMovePath()->path);
    }
  }
};

// The same following on plain arrays: a cursor, a heading and a position
// per soldier.
struct ePlain {
  std::vector<Locomotion::ePath> paths;
  std::vector<Locomotion::eCursor> cursors;
  std::vector<Vec2> heading;
  std::vector<Vec3> position;
  float speed = 0.0f;
  float turnRate = 0.0f;

  explicit ePlain(const eWorld& world) {
    paths.resize(world.routes.size());
    for (size_t i = 0; i < world.routes.size(); ++i) {
      FillPath(paths[i], world.routes[i]);
      heading.push_back(Heading(world.routes[i]));
      const Vec3 at(world.routes[i][0].x, world.routes[i][0].y, 0.0f);
      position.emplace_back(at.x, at.y, Scene::GetTerrainHeight(at));
    }
    cursors.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) cursors[i].Init(&paths[i]);
    speed = world.feet[0]->GetMovementSpeed();
    turnRate = world.feet[0]->GetCurrentTurnRate();
  }
  void Quant() {
    const float quant = static_cast<float>(Core::GetQuantControl().GetQuantStep());
    const float limit = turnRate * quant;
    for (size_t i = 0; i < cursors.size(); ++i) {
      Locomotion::eCursor& cursor = cursors[i];
      if (cursor.GetTravelled() >= cursor.GetTotal()) cursor.Init(&paths[i]);
      Vec2& h = heading[i];
      Vec3 normal;
      Scene::GetTerrainNormal(normal, position[i]);
      const Vec3 side(-h.y, h.x, 0.0f);
      const Vec3 forward = CrossProduct(side, normal);
      const float vx = forward.x * speed;
      const float vy = forward.y * speed;
      Vec2 point;
      Vec2 facing;
      cursor.Sample(point, facing);
      cursor.Advance(std::sqrt(vx * vx + vy * vy) * quant);
      cursor.GetPoint(point);
      float angle = std::atan2(facing.y, facing.x) - std::atan2(h.y, h.x);
      if (angle > 3.14159265358979f) angle -= 2.0f * 3.14159265358979f;
      if (angle < -3.14159265358979f) angle += 2.0f * 3.14159265358979f;
      angle = std::clamp(angle, -limit, limit);
      const float c = std::cos(angle);
      const float s = std::sin(angle);
      Vec2 turned(h.x * c - h.y * s, h.x * s + h.y * c);
      turned.ScaleToLength(1.0f);
      h = turned;
      const Vec3 at(point.x, point.y, position[i].z);
      position[i] = Vec3(point.x, point.y, Scene::GetTerrainHeight(at));
    }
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
    const Vec3& ours = checkWorld.soldiers[i]->GetPosition();
    const Vec3& theirs = plain.position[i];
    if (std::fabs(ours.x - theirs.x) > 1e-3f || std::fabs(ours.y - theirs.y) > 1e-3f ||
        std::fabs(ours.z - theirs.z) > 1e-3f) {
      std::abort();
    }
  }
}

void PerSoldier(benchmark::State& state) {
  const double steps = static_cast<double>(state.iterations()) * kSoldiers;
  state.counters["per_soldier"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FootChassisQuant(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  eWorld& world = World();
  for (auto _ : state) world.Quant();
  PerSoldier(state);
}

void BM_PlainCursorQuant(benchmark::State& state) {
  static const bool checked = (Check(), true);
  (void)checked;
  static auto* plain = new ePlain(World());
  for (auto _ : state) plain->Quant();
  PerSoldier(state);
}

BENCHMARK(BM_FootChassisQuant)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCursorQuant)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: a soldier's quant of path following at most twice the plain loop.
  return Bench::RunSideBySide(argc, argv,
                              {{"foot chassis / plain cursors, 500 soldiers following paths", "BM_FootChassisQuant",
                                "BM_PlainCursorQuant", 2.0}},
                              "per_soldier");
}
