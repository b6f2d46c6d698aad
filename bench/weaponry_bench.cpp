// The per-quant update of 500 weaponries, two carbines each on turrets of
// their own, aiming at fixed points while their actors circle (so every
// aim moves every quant), beside a plain loop that computes the same aim
// directions straight from the sights' positions. Before timing, one quant
// of each must give the same directions (within 1e-5 per component) for
// every weapon, and the weaponries run until every weapon has turned onto
// its aim (a turret at rest takes up to 2,000 quants of 1 ms to turn half
// round at its 90 degrees a second): the timed quants are those of weapons
// following their moving aims, the same in every repetition, rather than a
// mix of turning and following that would depend on how many quants ran
// before. Each side reports its weapons per quant.
//
//   taskset -c 2 build/bench/weaponry_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "items/stuff.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "side_by_side.h"
#include "temp_folder.h"

namespace {

constexpr int kActors = 500;

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

struct eAimed {
  Actor::eWeapon* weapon;
  eBone* sight;
  Vec3 target;
};

struct eWorld {
  eWorld() {
    Bench::EnterTempFolder("kestrand-weaponry-bench");
    WriteFile("resource/set/stuff/dummy_checker", "{item}");
    WriteFile("resource/set/stuff/carbine",
              R"({weapon_bullet {Range 300 800} {AimingTolerance 2} {Speed 700} {Gravity 0}})");
    IO::MountResources("", -1);
    Stuff::Init();
    std::string text = R"({game_entity {Skeleton
        {Bone revolute "left" {Terminator} {Speed2 90} {Position 0 5 10} {Bone "left_sight" {Position 5 0 0}}}
        {Bone revolute "right" {Terminator} {Speed2 90} {Position 0 -5 10} {Bone "right_sight" {Position 5 0 0}}}}
      {Extender "weaponry" {Place "left" {Foresight "left_sight"} {Weapon "carbine"}}
                           {Place "right" {Foresight "right_sight"} {Weapon "carbine"}}}})";
    std::string copy = text;
    IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
    eSDLReader reader(stream);
    tRef<eEntity> parsed;
    Entity::Raw::Parse(reader, parsed, "gunner");
    reader.Close();
    prototype = tRef<eGameEntity>(dynamic_cast<eGameEntity*>(parsed.Get()));
    if (!prototype) std::abort();
    for (int i = 0; i < kActors; ++i) {
      tRef<eResource> made = prototype->Instance(eResource::CopyFlag);
      tRef<eGameEntity> actor(static_cast<eGameEntity*>(made.Get()));
      actor->SetState(eEntity::StatePrototype, false);
      Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(actor.Get());
      weaponry->SetActor(actor.Get());
      const float angle = 6.2831853f * static_cast<float>(i) / kActors;
      int side = 0;
      for (Actor::eWeapon* weapon : weaponry->GetWeapons()) {
        eTarget target;
        const Vec3 point(2000.0f * std::cos(angle + side), 2000.0f * std::sin(angle + side), 15.0f);
        target.SetPoint(point);
        weapon->Aim(target);
        aimed.push_back({weapon, weapon->GetAimer()->GetAimBone(), point});
        ++side;
      }
      actors.push_back(actor);
    }
  }
  // Every actor one step further round its own small circle, a quant of
  // 100 ms later.
  void Move() {
    ++step;
    Core::GetQuantControl().SetTime(1000 + 100 * step);
    for (size_t i = 0; i < actors.size(); ++i) {
      const float phase = 0.05f * static_cast<float>(step) + static_cast<float>(i);
      actors[i]->WorldMatrix().T = Vec3(30.0f * std::cos(phase), 30.0f * std::sin(phase), 0.0f);
      actors[i]->NotifyTransform();
    }
  }
  tRef<eGameEntity> prototype;
  std::vector<tRef<eGameEntity>> actors;
  std::vector<eAimed> aimed;
  int step = 0;
};

eWorld& World() {
  static eWorld world;
  return world;
}

// The plain loop's direction: from the sight straight at the point.
Vec3 PlainDirection(const eAimed& aimed) {
  const Vec3& from = aimed.sight->GetWorldMatrix().T;
  Vec3 d(aimed.target.x - from.x, aimed.target.y - from.y, aimed.target.z - from.z);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return Vec3(d.x / length, d.y / length, d.z / length);
}

[[gnu::noinline]] void Quant() {
  World().Move();
  for (const tRef<eGameEntity>& actor : World().actors) Actor::eWeaponry::Of(actor.Get())->Update();
}

[[gnu::noinline]] float Plain() {
  World().Move();
  float sum = 0.0f;
  for (const eAimed& aimed : World().aimed) sum += PlainDirection(aimed).x;
  return sum;
}

bool SameDirections(std::string& why) {
  for (int round = 0; round < 5; ++round) {
    World().Move();
    std::vector<Vec3> plain;
    for (const eAimed& aimed : World().aimed) plain.push_back(PlainDirection(aimed));
    // The same step once more for the weaponries: nothing moved meanwhile.
    --World().step;
    Quant();
    for (size_t i = 0; i < plain.size(); ++i) {
      const Vec3& ours = World().aimed[i].weapon->GetAimer()->GetLastGoal();
      if (std::fabs(ours.x - plain[i].x) > 1e-5f || std::fabs(ours.y - plain[i].y) > 1e-5f ||
          std::fabs(ours.z - plain[i].z) > 1e-5f) {
        why = "weapon " + std::to_string(i) + " aims elsewhere than the plain loop";
        return false;
      }
    }
  }
  return true;
}

// Runs the weaponries until every weapon has aimed (once for the whole run:
// the actors then move on a few degrees between repetitions, which their
// turrets follow within a quant or two).
bool Settled(std::string& why) {
  static bool settled = false;
  constexpr int kMostQuants = 20000;
  for (int quant = 0; !settled && quant < kMostQuants; ++quant) {
    Quant();
    settled = true;
    for (const eAimed& aimed : World().aimed) {
      const int32_t aim = aimed.weapon->GetAimer()->GetState();
      if (aim != Actor::Weapon::eAimer::StateAimed && aim != Actor::Weapon::eAimer::StateAimedFlag) {
        settled = false;
        break;
      }
    }
  }
  if (!settled) why = "the weapons did not turn onto their aims in " + std::to_string(kMostQuants) + " quants";
  return settled;
}

void Run(benchmark::State& state, bool ours) {
  if (std::string why; !SameDirections(why) || !Settled(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    if (ours) {
      Quant();
    } else {
      benchmark::DoNotOptimize(Plain());
    }
  }
  state.counters["weapons"] = static_cast<double>(World().aimed.size());
  state.counters["per_weapon"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(World().aimed.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Weaponries(benchmark::State& state) { Run(state, true); }
void BM_PlainAim(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Weaponries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAim)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: the weaponries' whole update (targets, aimers, chains solved and
  // stepped) costs at most four times the plain loop that only computes the
  // same directions.
  return Bench::RunSideBySide(argc, argv, {{"weaponries / plain aim", "BM_Weaponries", "BM_PlainAim", 4.0}},
                              "per_weapon");
}
