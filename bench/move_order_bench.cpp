// A quant of 200 infantry moves with their crowd handling: 200 soldiers in
// a block of 20 x 10 (26 units apart, so each has up to eight neighbours
// within the 40-unit circle), each following a long route of its own on a
// chassis that keeps its moving bit set and stands (so the crowd is the same
// every quant), the move order stepping as it does in the game: refreshes
// every 0.2-0.3 s with the occupancy, look-ahead and route-end checks, the
// chassis' follow command, then the neighbour scan over the area storage and
// the push, relax and clamps of the side offset. Beside it a plain loop does
// the same neighbour scan (the same storage query, the soldiers found by a
// word in their body's handle) and the same vector arithmetic on plain
// arrays. Before timing both run 50 quants and must leave every soldier with
// the same side offset. Each side reports its moves per quant.
//
//   taskset -c 5 build/bench/move_order_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/move_order.h"
#include "actor/services.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "math/box3.h"
#include "scene/scene_storage.h"
#include "side_by_side.h"

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kSoldiers = kColumns * kRows;
constexpr float kSpacing = 26.0f;
constexpr float kRadius = 8.0f;
constexpr float kProfileRadii[2] = {6.0f, 8.0f};

// The chassis: it stands with its moving bit set and answers "moving".
class eStandingChassis : public eResource {
 public:
  Vec3 position;
  int32_t state = 0;
  eActor* owner = nullptr;
};

eStandingChassis& ChassisOf(const eResource* part) {
  return *static_cast<eStandingChassis*>(const_cast<eResource*>(part));
}

class eSoldier : public eActor {
 public:
  eSoldier() { SetKind(KindGameEntity | KindActor | KindHuman); }
};

void BindWorld() {
  Actor::eChassisCalls& chassis = Actor::ChassisCalls();
  chassis.getPosition.Bind([](const eResource* part) { return ChassisOf(part).position; });
  chassis.getMovementState.Bind([](const eResource* part) { return ChassisOf(part).state; });
  chassis.setMovementState.Bind([](eResource* part, int32_t state) { ChassisOf(part).state = state; });
  chassis.orderMove.Bind([](eResource*, Order::eOrder&, int32_t) { return 2; });
  chassis.motionWord.Bind([](const eResource*) { return 0x10u; });
  chassis.lookAheadDistance.Bind([](const eResource*) { return 100.0f; });
  chassis.createLocomotionPath.Bind(
      [](eResource*, const Actor::eRoute& route, bool, Actor::eRouteCursor& cursor) -> tRef<eResource> {
        cursor = Actor::eRouteCursor();
        cursor.length = route.Length();
        return tRef<eResource>(new eResource(), kAdoptRef);
      });
  chassis.constrain.Bind([](eResource* part, Mat34& out, const Vec3* position, const Vec3*) {
    if (!position) return;
    out.T = *position;
    ChassisOf(part).position = *position;
  });
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  pather.makeUnit.Bind([](const eActor& actor, uint32_t flags) {
    Actor::ePatherUnit unit;
    unit.actor = &actor;
    unit.flags = flags;
    unit.radius = kRadius;
    unit.profileFlags = Actor::ePatherUnit::ProfileInfantry;
    unit.profileRadii[0] = kProfileRadii[0];
    unit.profileRadii[1] = kProfileRadii[1];
    return unit;
  });
}

Vec3 StartOf(int i) {
  return Vec3(200.0f + static_cast<float>(i % kColumns) * kSpacing, 200.0f + static_cast<float>(i / kColumns) * kSpacing,
              0.0f);
}

struct eWorld {
  std::vector<tRef<eActor>> soldiers;
  std::vector<tRef<eStandingChassis>> chassis;
  std::vector<tRef<Order::eMove>> moves;

  eWorld() {
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetQuantStep(50);
    Core::GetQuantControl().SetTime(1000);
    BindWorld();
    Scene::GetSpatialStorage(0).Init(Box3(Vec3(-100, -100, -1000), Vec3(1200, 1200, 1000)));
    for (int i = 0; i < kSoldiers; ++i) {
      tRef<eActor> soldier(new eSoldier(), kAdoptRef);
      soldier->SetState(eEntity::StatePrototype, false);
      tRef<eStandingChassis> part(new eStandingChassis(), kAdoptRef);
      part->owner = soldier.Get();
      soldier->SetChassis(part);
      auto body = std::make_unique<eGameEntityZone>();
      body->SetKind(eGameEntityZone::KindArea)
          .SetMotion(eGameEntityZone::MotionMove)
          .SetMasks(eGameEntityZone::MaskBody, 0)
          .SetBounding(std::make_unique<eBoundingSphere3>(kRadius, Vec3()))
          .Attach(soldier.Get());
      body->Handle().SetUserWord(static_cast<uint32_t>(i));
      soldier->AddZone(std::move(body));
      const Vec3 at = StartOf(i);
      part->position = at;
      part->state = 2;  // every neighbour follows from the first quant on, as in the plain loop
      soldier->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
      soldier->NotifyTransform();
      // A long route along x, alternately one way and the other by row.
      Actor::eRoute route;
      const float to = (i / kColumns) % 2 == 0 ? at.x + 5000.0f : at.x - 5000.0f;
      route.points = {Vec3(to, at.y, 0), at};
      route.found = true;
      route.cost = route.Length();
      route.unit = Actor::PathfindingCalls().makeUnit(*soldier, 0);
      tRef<Order::eMove> move = Order::eMove::Create(route, 0);
      move->SetOwner(soldier.Get());
      moves.push_back(move);
      chassis.push_back(part);
      soldiers.push_back(soldier);
    }
  }
  void Quant() {
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 50);
    for (const tRef<Order::eMove>& move : moves) move->Update();
  }
};

// The same neighbour scan and arithmetic on plain arrays.
struct ePlain {
  std::vector<Vec2> position;
  std::vector<Vec2> offset;
  std::vector<int32_t> state;
  std::vector<eSpatialStorage::eHandle*> handles;
  std::vector<int32_t> neighbours;

  ePlain() {
    for (int i = 0; i < kSoldiers; ++i) {
      const Vec3 at = StartOf(i);
      position.emplace_back(at.x, at.y);
      offset.emplace_back();
      state.push_back(2);
    }
  }
  void Quant() {
    const float quantScale = 0.02f * static_cast<float>(Core::GetQuantControl().GetQuantStep());
    for (size_t i = 0; i < position.size(); ++i) {
      const Vec2 p = position[i];
      eBoundingCircle2 circle(p, 40.0f);
      eSpatialStorage::eHandle query;
      query.Init(&Scene::GetSpatialStorage(0), &circle, 0, eGameEntityZone::MaskBody);
      handles.clear();
      query.Query(handles);
      neighbours.clear();
      for (eSpatialStorage::eHandle* handle : handles) {
        const eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
        if (!owner || !(owner->GetKind() & eEntity::KindHuman)) continue;
        const auto k = static_cast<int32_t>(handle->GetUserWord());
        if (k == static_cast<int32_t>(i) || std::find(neighbours.begin(), neighbours.end(), k) != neighbours.end()) {
          continue;
        }
        neighbours.push_back(k);
      }
      Vec2 push;
      for (int32_t k : neighbours) {
        if (state[static_cast<size_t>(k)] != 2) continue;
        Vec2 away;
        p.Minus(away, position[static_cast<size_t>(k)]);
        const float profileRadius = kProfileRadii[away.LengthSquared() < 0.1f * 0.1f ? 0 : 1];
        away.ScaleToLength(1.0f);
        push.AddScaled(away, kRadius / profileRadius);
      }
      Vec2& side = offset[i];
      const float length = std::sqrt(side.LengthSquared());
      if (length > 0.0f) {
        Vec2 unit;
        unit.SetScaled(side, 1.0f / length);
        push.AddScaled(unit, length > 12.0f ? -1.0f : -std::sqrt(length / 12.0f));
      }
      if (push.LengthSquared() > 16.0f) push.ScaleToLength(4.0f);
      side.AddScaled(push, quantScale);
      if (side.LengthSquared() > 24.0f * 24.0f) side.ScaleToLength(24.0f);
    }
  }
};

void Check(eWorld& world, ePlain& plain) {
  for (int t = 0; t < 50; ++t) {
    world.Quant();
    plain.Quant();
  }
  for (int i = 0; i < kSoldiers; ++i) {
    const Vec2& ours = world.moves[static_cast<size_t>(i)]->GetSideOffset();
    const Vec2& theirs = plain.offset[static_cast<size_t>(i)];
    if (ours.x != theirs.x || ours.y != theirs.y) std::abort();
  }
}

void Run(benchmark::State& state, bool ours) {
  static eWorld world;
  static ePlain plain;
  static const bool checked = (Check(world, plain), true);
  (void)checked;
  for (auto _ : state) {
    if (ours) {
      world.Quant();
      benchmark::DoNotOptimize(world.moves.front()->GetSideOffset());
    } else {
      plain.Quant();
      benchmark::DoNotOptimize(plain.offset.front());
    }
  }
  state.counters["per_move"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSoldiers,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MoveOrders(benchmark::State& state) { Run(state, true); }
void BM_PlainCrowd(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_MoveOrders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: an infantry move's quant with its crowd handling costs at most
  // twice the plain loop's neighbour scan and arithmetic.
  return Bench::RunSideBySide(argc, argv, {{"move orders / plain crowd", "BM_MoveOrders", "BM_PlainCrowd", 2.0}},
                              "per_move");
}
