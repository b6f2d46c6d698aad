// One target selection of 1,000 sensed units through a selector of three
// groups with five distinct terms and the distance key: the first group
// ignores those out of range (lost to the others too, about a quarter) and
// takes the visible attackers, the second
// the tanks with the threatening ones first, the third the rest, each by
// distance. Beside it a plain loop evaluates the same terms directly and
// sorts with the same comparisons. Before timing both run once and must
// give the same units in the same order; after a warm-up call the
// selection must allocate nothing (counted over 100 calls). Each side
// reports its units per selection.
//
//   taskset -c 7 build/bench/target_select_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/target_select.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "side_by_side.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Every allocation of the program is counted, so that the selection can be
// seen to make none once its buffers have grown.
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The replaced pair allocates with malloc and frees with free; g++ sees only
// the new expressions and the free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

constexpr int kUnits = 1000;

constexpr uint32_t kRecognised = 0x1;
constexpr uint32_t kThreatening = 0x80;
constexpr uint32_t kAttacking = 0x100;
constexpr uint32_t kInRange = 0x40000;
constexpr uint32_t kPositionKnown = 0x10000000;
constexpr uint32_t kVisible = 0x20000000;

const char kSelectors[] =
    "{selector {type \"bench\"}"
    " {group {ignore {out_of_range}} {select {attacking} {not invisible}} {sort distance}}"
    " {group {select {class \"tank\"}} {sort {threating} distance}}"
    " {group {sort distance}}}";

struct eWorld {
  tRef<eActor> shooter;
  std::vector<tRef<eActor>> kinds;  // tanks and soldiers the records name
  std::vector<Actor::Sensor::eEntry> records;
  std::vector<Actor::Sensor::eEntry*> candidates;
  eTag tank{"tank"};

  eWorld() {
    std::string text = kSelectors;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    {
      eSDLReader reader(stream);
      Target::LoadSelectors(reader);
      reader.Close();
    }
    shooter = Make("{TargetSelector \"bench\"}");
    for (int i = 0; i < 8; ++i) kinds.push_back(Make(i % 2 ? "{TargetClass \"tank\"}" : "{TargetClass \"human\"}"));
    records.resize(kUnits);
    for (int i = 0; i < kUnits; ++i) {
      Actor::Sensor::eEntry& entry = records[static_cast<size_t>(i)];
      const uint32_t k = static_cast<uint32_t>(i) * 2654435761u;
      entry.unit = (k >> 7) % 5 ? kinds[(k >> 3) % kinds.size()].Get() : nullptr;
      entry.entity = entry.unit;
      // Distinct distances: nothing ties.
      entry.point = Vec3(static_cast<float>(i) * 1.5f + 3.0f, static_cast<float>((k >> 11) % 97), 0.0f);
      entry.status = kPositionKnown | ((k >> 13) % 4 ? kInRange : 0u) | ((k >> 17) % 3 ? kVisible : 0u);
      entry.relation = (entry.unit ? kRecognised : 0u) | ((k >> 19) % 4 == 0 ? kAttacking : 0u) |
                       ((k >> 23) % 3 == 0 ? kThreatening : 0u);
    }
    for (Actor::Sensor::eEntry& entry : records) candidates.push_back(&entry);
  }

  static tRef<eActor> Make(const char* blocks) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    std::string text = blocks;
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    actor->LoadBlocks(reader);
    reader.Close();
    return actor;
  }
};

// The same selection written out: the terms tested directly, the same
// comparisons, the same sort.
struct ePlain {
  struct eUnit {
    Actor::Sensor::eEntry* entry;
    float distance;
  };
  std::vector<eUnit> pool, group, result;
  std::vector<Actor::Sensor::eEntry*> out;

  void Select(const std::vector<Actor::Sensor::eEntry*>& list, const Vec3& from, const eTag& tank) {
    pool.clear();
    for (Actor::Sensor::eEntry* entry : list) pool.push_back({entry, Vec3::DistanceSquared(from, entry->point)});
    result.clear();
    const auto nearer = [](const eUnit& p, const eUnit& q) { return p.distance < q.distance; };
    // Out of range is ignored; visible attackers first.
    std::erase_if(pool, [](const eUnit& u) { return (u.entry->status & kInRange) == 0; });
    group.clear();
    std::erase_if(pool, [&](const eUnit& u) {
      if (!(u.entry->relation & kAttacking) || !(u.entry->status & kVisible)) return false;
      group.push_back(u);
      return true;
    });
    if (group.size() > 1) std::sort(group.begin(), group.end(), nearer);
    result.insert(result.end(), group.begin(), group.end());
    // Tanks, the threatening ones first.
    group.clear();
    std::erase_if(pool, [&](const eUnit& u) {
      const bool isTank = (u.entry->relation & kRecognised) && u.entry->unit && u.entry->unit->GetTargetClass() == tank;
      if (!isTank) return false;
      group.push_back(u);
      return true;
    });
    if (group.size() > 1) {
      std::sort(group.begin(), group.end(), [](const eUnit& p, const eUnit& q) {
        const bool forQ = (q.entry->relation & kThreatening) != 0;
        const bool forP = (p.entry->relation & kThreatening) != 0;
        if (forP != forQ) return forP;
        return p.distance < q.distance;
      });
    }
    result.insert(result.end(), group.begin(), group.end());
    // The rest.
    if (pool.size() > 1) std::sort(pool.begin(), pool.end(), nearer);
    result.insert(result.end(), pool.begin(), pool.end());
    out.clear();
    for (const eUnit& u : result) out.push_back(u.entry);
  }
};

eWorld& World() {
  static eWorld world;
  return world;
}

void Check() {
  eWorld& world = World();
  std::vector<Actor::Sensor::eEntry*> list = world.candidates;
  Target::Select(list, *world.shooter);
  ePlain plain;
  Vec3 from;
  world.shooter->GetPosition(from);
  plain.Select(world.candidates, from, world.tank);
  // A quarter of the units are out of range: ignored, and lost to the later
  // groups.
  if (list != plain.out || list.size() < static_cast<size_t>(kUnits) / 2) {
    std::fprintf(stderr, "the selection and the plain loop differ (%zu, %zu units)\n", list.size(), plain.out.size());
    std::abort();
  }
  // Warm, the selection allocates nothing.
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < 100; ++i) {
    list = world.candidates;
    Target::Select(list, *world.shooter);
  }
  const uint64_t made = g_allocations.load() - before;
  std::printf("allocations in 100 warm selections: %llu\n", static_cast<unsigned long long>(made));
  if (made != 0) std::abort();
}

void Run(benchmark::State& state, bool ours) {
  static const bool checked = (Check(), true);
  (void)checked;
  eWorld& world = World();
  std::vector<Actor::Sensor::eEntry*> list;
  list.reserve(world.candidates.size());
  ePlain plain;
  Vec3 from;
  world.shooter->GetPosition(from);
  for (auto _ : state) {
    if (ours) {
      list = world.candidates;
      Target::Select(list, *world.shooter);
      benchmark::DoNotOptimize(list.data());
    } else {
      plain.Select(world.candidates, from, world.tank);
      benchmark::DoNotOptimize(plain.out.data());
    }
  }
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUnits,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TargetSelect(benchmark::State& state) { Run(state, true); }
void BM_PlainSelect(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_TargetSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSelect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: a selection costs at most twice the plain loop's.
  return Bench::RunSideBySide(argc, argv, {{"target select / plain loop", "BM_TargetSelect", "BM_PlainSelect", 2.0}},
                              "per_unit");
}
