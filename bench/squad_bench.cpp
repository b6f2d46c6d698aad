// The squad placer's placement of 12 circles, and a quant of 50 squads of 8
// members that all moved far enough for every squad to place its members
// again (the anchor check due, the commander 3 m and more from the
// reference): each squad pulls its circles in round the commander, places
// them and hands every follower its slot. Beside each a plain loop does the
// same separation, grouping and attraction arithmetic on plain arrays.
// Before timing both sides run and must give the same centres and slots,
// bit for bit. Each side reports its time per placement (per squad).
//
//   taskset -c 2 build/bench/squad_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/squad.h"
#include "actor/squad_placer.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "side_by_side.h"

namespace {

// Also the fixed capacity of every plain array, so a squad's kMembers must not exceed it.
constexpr int kCircles = 12;
constexpr int kSquads = 50;
constexpr int kMembers = 8;
constexpr int32_t kQuantMs = 300;
// Just over the 60 units the commander must be away from the reference. With the reference on the
// commander, the distances of successive quants are 61, then 73.2 (12.2 left over plus 61),
// settling near 76, so no quant falls under the threshold.
constexpr float kStep = 61.0f;

// --- The plain side -------------------------------------------------------------------------------

struct ePlainCircles {
  // Circles in use at the front of the arrays: 12 for the placement, 8 for a squad. Nothing checks
  // it against the capacity.
  int count = 0;
  std::array<float, kCircles> x{}, y{}, r{};
};

// Free space between the edges of two circles, negative when they overlap. The radii are
// subtracted one after the other, and changing that order could change the last bit of the result.
float PlainSurface(const ePlainCircles& c, int a, int b) {
  const float dx = c.x[a] - c.x[b];
  const float dy = c.y[a] - c.y[b];
  return std::sqrt(dx * dx + dy * dy) - c.r[a] - c.r[b];
}

// One step of pushing apart. All pushes are worked out from the old positions and written to a
// copy, so the outcome does not depend on which circle comes first.
void PlainSeparate(ePlainCircles& c, float gap) {
  ePlainCircles moved = c;
  for (int p = 0; p < c.count; ++p) {
    float sx = 0.0f, sy = 0.0f;
    int pushes = 0;
    for (int q = 0; q < c.count; ++q) {
      if (q == p) continue;
      const float dx = c.x[p] - c.x[q];
      const float dy = c.y[p] - c.y[q];
      const float squared = dx * dx + dy * dy;
      // Centres that all but coincide have no usable direction; they get the x axis and length 0,
      // which avoids a division by zero.
      float nx = 1.0f, ny = 0.0f, length = 0.0f;
      if (squared > 0.00001f) {
        length = std::sqrt(squared);
        nx = dx / length;
        ny = dy / length;
      }
      const float s = length - c.r[q] - c.r[p];
      if (s < gap) {
        // Each circle of a pair takes half of the way to 1.1 times the gap. With gap 34 and 24
        // free, both move (37.4 - 24) / 2 = 6.7 and end up 37.4 apart, if no other circle pushes
        // them.
        const float push = (gap * 1.1f - s) * 0.5f;
        sx += nx * push;
        sy += ny * push;
        ++pushes;
      }
    }
    if (pushes > 0) {
      // The mean of the pushes, not their sum, so a circle crowded from several sides is not
      // thrown far out. Pushes from opposite sides cancel.
      moved.x[p] = c.x[p] + sx / static_cast<float>(pushes);
      moved.y[p] = c.y[p] + sy / static_cast<float>(pushes);
    }
  }
  c = moved;
}

// Numbers the clusters whose circles are chained together by free spaces below link, and returns
// how many there are. Groups are numbered by their lowest circle, and an empty set gives 0.
int PlainGroups(const ePlainCircles& c, float link, std::array<int, kCircles>& group) {
  group.fill(-1);
  int groups = 0;
  // Holds the path from the seed to the current circle. A circle is marked as it is pushed, so
  // none gets on twice and the depth stays within the array.
  std::array<int, kCircles> stack{};
  for (int i = 0; i < c.count; ++i) {
    if (group[i] != -1) continue;
    group[i] = groups++;
    // The flood from i, depth first as a recursion would walk it: each
    // level resumes its scan where it left off.
    std::array<int, kCircles> next{};
    int depth = 0;
    stack[0] = i;
    // Circles below i all have a group by now, so scans can start after it.
    next[0] = i + 1;
    while (depth >= 0) {
      const int j = stack[depth];
      int k = next[depth];
      while (k < c.count && (group[k] != -1 || !(PlainSurface(c, j, k) < link))) ++k;
      // Nothing further is linked to this circle, so go back to the one that led here; leaving the
      // seed makes depth -1 and ends the flood.
      if (k >= c.count) {
        --depth;
        continue;
      }
      group[k] = group[j];
      next[depth] = k + 1;
      ++depth;
      stack[depth] = k;
      next[depth] = i + 1;
    }
  }
  return groups;
}

// Runs five passes, each drawing separate groups together, shrinking the crowd into the radius and
// then pushing circles apart. The separation comes last, so it may carry circles past the radius
// again.
void PlainPlace(ePlainCircles& c, float gap, float link, float radius) {
  std::array<int, kCircles> group{};
  int groups = 0;
  for (int pass = 0; pass < 5; ++pass) {
    // Positions shift in every pass, so groups are found anew until only one is left. From then on
    // the crowd counts as joined, even if a later separation opens a wider space.
    if (pass == 0 || groups > 1) groups = PlainGroups(c, link, group);
    if (groups >= 2) {
      std::array<int, kCircles> counter{};
      std::array<float, kCircles> ox{}, oy{};
      for (int g = 0; g < groups; ++g) {
        // A group already chosen as partner by an earlier one does not look for its own. With
        // three groups where 0 picks 1, group 1 is skipped and only 2 still searches.
        if (counter[g] != 0) continue;
        float best = 1e38f;
        int a = -1, b = -1;
        for (int i = 0; i < c.count; ++i) {
          if (group[i] != g) continue;
          for (int k = 0; k < c.count; ++k) {
            if (group[k] == g) continue;
            const float d = PlainSurface(c, i, k);
            if (d < best) {
              best = d;
              a = i;
              b = k;
            }
          }
        }
        // Stays -1 if no distance compares below the limit, as with NaN positions; without the
        // test b would index the arrays at -1.
        if (a < 0) continue;
        const int h = group[b];
        const float dx = c.x[a] - c.x[b];
        const float dy = c.y[a] - c.y[b];
        const float squared = dx * dx + dy * dy;
        float nx = 1.0f, ny = 0.0f;
        if (squared > 0.00001f) {
          const float length = std::sqrt(squared);
          nx = dx / length;
          ny = dy / length;
        }
        // Negative here, because different groups are at least link apart, so the two move towards
        // each other. With link 90 and 100 free, o = (81 - 100) / 2 = -9.5 for each, which leaves
        // 81 and joins them.
        const float o = (link * 0.9f - PlainSurface(c, a, b)) * 0.5f;
        ++counter[g];
        ++counter[h];
        ox[g] += nx * o;
        oy[g] += ny * o;
        ox[h] -= nx * o;
        oy[h] -= ny * o;
      }
      // Shifts are applied only after every group has been paired, so all pairs are measured on
      // the same positions. A group moves as a whole by the mean of its shifts and keeps its
      // shape.
      for (int g = 0; g < groups; ++g) {
        if (counter[g] == 0) continue;
        const float n = static_cast<float>(counter[g]);
        const float mx = ox[g] / n, my = oy[g] / n;
        for (int i = 0; i < c.count; ++i) {
          if (group[i] != g) continue;
          c.x[i] += mx;
          c.y[i] += my;
        }
      }
    }
    if (c.count >= 2) {
      float cx = 0.0f, cy = 0.0f;
      for (int i = 0; i < c.count; ++i) {
        cx += c.x[i];
        cy += c.y[i];
      }
      cx /= static_cast<float>(c.count);
      cy /= static_cast<float>(c.count);
      float far = 0.0f;
      for (int i = 0; i < c.count; ++i) {
        const float dx = c.x[i] - cx, dy = c.y[i] - cy;
        far = std::fmax(far, std::sqrt(dx * dx + dy * dy));
      }
      if (far > radius) {
        // The farthest circle lands at 95% of the radius: for a radius of 140 and a distance of
        // 200 the scale is 0.665, giving 133. Distances are between centres; the circles' own
        // radii do not count.
        const float scale = radius / far * 0.95f;
        for (int i = 0; i < c.count; ++i) {
          const float dx = c.x[i] - cx, dy = c.y[i] - cy;
          if (dx * dx + dy * dy <= 0.00001f) {
            c.x[i] = cx;
            c.y[i] = cy;
          } else {
            c.x[i] = cx + dx * scale;
            c.y[i] = cy + dy * scale;
          }
        }
      }
    }
    PlainSeparate(c, gap);
  }
}

// Four passes of fetching circles that strayed beyond the radius and separating them again. The
// point comes by value, so it stays put even when the caller passes circle 0's position and that
// circle is pushed away.
void PlainPullIn(ePlainCircles& c, float px, float py, float radius, float gap) {
  if (c.count < 2) return;
  for (int pass = 0; pass < 4; ++pass) {
    for (int i = c.count - 1; i >= 0; --i) {
      const float dx = c.x[i] - px, dy = c.y[i] - py;
      const float squared = dx * dx + dy * dy;
      float nx = 1.0f, ny = 0.0f, length = 0.0f;
      if (squared > 0.00001f) {
        length = std::sqrt(squared);
        nx = dx / length;
        ny = dy / length;
      }
      if (length > radius) {
        // Set down at 90% of the radius, 126 for 140, keeping its direction from the point. This
        // leaves the separation some room before the circle is outside again.
        c.x[i] = px + nx * radius * 0.9f;
        c.y[i] = py + ny * radius * 0.9f;
      }
    }
    PlainSeparate(c, gap);
  }
}

// 12 soldiers in a loose, overlapping crowd of two clumps.
std::vector<Actor::ePlacerPoint> Crowd() {
  std::vector<Actor::ePlacerPoint> points;
  for (int i = 0; i < kCircles; ++i) {
    // The clumps start more than 200 units apart edge to edge, far over the link of 90, while each
    // hangs together. The first pass therefore finds two groups and the attraction has work to do.
    const float clump = i < 7 ? 0.0f : 260.0f;
    points.push_back({clump + static_cast<float>((i * 37) % 50), static_cast<float>((i * 53) % 45), 8.0f});
  }
  return points;
}

// --- The squads ---------------------------------------------------------------------------------

struct eSquadWorld {
  std::vector<tRef<eActor>> actors;
  std::vector<Actor::eSquad*> squads;
  // The plain side's members, squad after squad, commander first.
  std::vector<float> x, y, r;
  // Per squad, unlike the arrays around it, which have one entry per member.
  std::vector<float> refX, refY;
  std::vector<float> slotX, slotY;

  eSquadWorld() {
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetQuantStep(kQuantMs);
    Core::GetQuantControl().SetTime(1000);
    for (int s = 0; s < kSquads; ++s) {
      auto* squad = new Actor::eSquad();
      for (int m = 0; m < kMembers; ++m) {
        tRef<eActor> actor(new eActor(), kAdoptRef);
        actor->SetState(eEntity::StatePrototype, false);
        actor->SetActorState(eActor::StateOperatable, true);
        // Members stand in rows of three, 25 apart, and squads 600 apart in rows of ten, so squads
        // do not mix.
        const float px = static_cast<float>((s % 10) * 600 + (m % 3) * 25);
        const float py = static_cast<float>((s / 10) * 600 + (m / 3) * 25);
        actor->WorldMatrix().T = Vec3(px, py, 0.0f);
        actor->SetBrain(Actor::CreateBrain<Actor::eBrain>());
        squad->AddMember(actor.Get());
        x.push_back(px);
        y.push_back(py);
        r.push_back(actor->GetRadius());
        actors.push_back(actor);
      }
      // Member 0 leads. The plain side and the check both rely on a squad's commander sitting at
      // index s * kMembers.
      squad->SetCommander(actors[static_cast<size_t>(s * kMembers)].Get());
      refX.push_back(x[static_cast<size_t>(s * kMembers)]);
      refY.push_back(y[static_cast<size_t>(s * kMembers)]);
      squads.push_back(squad);
    }
    slotX.assign(x.size(), 0.0f);
    slotY.assign(x.size(), 0.0f);
    // The first anchor check of each squad comes at a random phase; from
    // the second on every quant of 300 ms makes one.
    Quant();
  }

  // The actors are moved before the clock advances and the squads update, so the update sees the
  // new positions. Actors never walk to their slots here; each quant only shifts the whole
  // formation along x.
  void Quant() {
    for (const tRef<eActor>& actor : actors) actor->WorldMatrix().T.x += kStep;
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + kQuantMs);
    Actor::UpdateSquads();
  }

  // The plain side of one quant: every squad moved and places its members.
  void PlainQuant() {
    // Come to 140, 34 and 90, the same values the single placement is run with.
    const float radius = 7.0f * 20.0f, gap = 1.7f * 20.0f, link = 4.5f * 20.0f;
    for (float& v : x) v += kStep;
    for (int s = 0; s < kSquads; ++s) {
      const size_t base = static_cast<size_t>(s * kMembers);
      // The anchor is the commander (no walk); the reference follows it.
      const float ax = x[base], ay = y[base];
      const float dx = ax - refX[static_cast<size_t>(s)], dy = ay - refY[static_cast<size_t>(s)];
      if (!(dx * dx + dy * dy > 60.0f * 60.0f)) continue;
      // The reference covers only 80% of the way, so a fifth of the distance carries over into the
      // next quant.
      refX[static_cast<size_t>(s)] += 0.8f * dx;
      refY[static_cast<size_t>(s)] += 0.8f * dy;
      ePlainCircles c;
      c.count = kMembers;
      float sx = 0.0f, sy = 0.0f;
      for (int m = 0; m < kMembers; ++m) {
        c.x[m] = x[base + static_cast<size_t>(m)];
        c.y[m] = y[base + static_cast<size_t>(m)];
        c.r[m] = r[base + static_cast<size_t>(m)];
        // The commander is left out of the mean, which is the centre of the followers alone.
        if (m != 0) {
          sx += c.x[m];
          sy += c.y[m];
        }
      }
      const float mx = sx / static_cast<float>(kMembers - 1), my = sy / static_cast<float>(kMembers - 1);
      float fx = c.x[0] - mx, fy = c.y[0] - my;
      const float squared = fx * fx + fy * fy;
      float nx = 1.0f, ny = 0.0f;
      if (squared > 0.00001f) {
        const float length = std::sqrt(squared);
        nx = fx / length;
        ny = fy / length;
      }
      // Starts at 0, so the commander's circle never goes behind the followers' centre.
      float lead = 0.0f;
      for (int m = 1; m < kMembers; ++m) lead = std::fmax(lead, (c.x[m] - mx) * nx + (c.y[m] - my) * ny);
      // Moves the commander's circle level with the foremost follower, plus 0.2 sideways. In the
      // starting grid, measured from the commander, the followers' centre is (25, 25) and lead is
      // about 17.68, which puts the circle near (12.36, 12.64).
      c.x[0] = mx + lead * nx + 0.2f * ny;
      c.y[0] = my + lead * ny + 0.2f * -nx;
      PlainPullIn(c, c.x[0], c.y[0], radius, gap);
      PlainPlace(c, gap, link, radius);
      for (int m = 1; m < kMembers; ++m) {
        // Slots are offsets from the commander's circle as it was finally placed, added to where
        // the commander really stands. Any push that circle received thus drops out.
        slotX[base + static_cast<size_t>(m)] = ax + (c.x[m] - c.x[0]);
        slotY[base + static_cast<size_t>(m)] = ay + (c.y[m] - c.y[0]);
      }
    }
  }
};

eSquadWorld& Squads() {
  static eSquadWorld world;
  return world;
}

void CheckPlacement() {
  std::vector<Actor::ePlacerPoint> ours = Crowd();
  Actor::eSquadPlacer(ours, 34.0f, 90.0f, 140.0f).Place();
  ePlainCircles plain;
  plain.count = kCircles;
  const std::vector<Actor::ePlacerPoint> crowd = Crowd();
  for (int i = 0; i < kCircles; ++i) {
    plain.x[i] = crowd[static_cast<size_t>(i)].x;
    plain.y[i] = crowd[static_cast<size_t>(i)].y;
    plain.r[i] = crowd[static_cast<size_t>(i)].radius;
  }
  PlainPlace(plain, 34.0f, 90.0f, 140.0f);
  for (int i = 0; i < kCircles; ++i) {
    // Exact comparison on purpose: a single differing bit in the arithmetic counts as a failure,
    // and so does a NaN.
    if (ours[static_cast<size_t>(i)].x != plain.x[i] || ours[static_cast<size_t>(i)].y != plain.y[i]) std::abort();
  }
}

// Runs once for each of the two squad benchmarks on the one shared world. By the second run the
// sides have advanced by different numbers of quants, so positions and references must be copied
// from the squads first.
void CheckSquads() {
  eSquadWorld& world = Squads();
  // The plain side starts where the squads stand after their first quant.
  for (size_t i = 0; i < world.actors.size(); ++i) {
    world.x[i] = world.actors[i]->GetPosition().x;
    world.y[i] = world.actors[i]->GetPosition().y;
  }
  for (int s = 0; s < kSquads; ++s) {
    world.refX[static_cast<size_t>(s)] = world.squads[static_cast<size_t>(s)]->GetReference().x;
    world.refY[static_cast<size_t>(s)] = world.squads[static_cast<size_t>(s)]->GetReference().y;
  }
  for (int q = 0; q < 3; ++q) {
    world.Quant();
    world.PlainQuant();
  }
  for (size_t i = 0; i < world.actors.size(); ++i) {
    // The commander has no slot; the plain side never writes that entry.
    if (i % kMembers == 0) continue;
    const Vec2 slot = world.actors[i]->GetBrain()->SlotPoint();
    if (slot.x != world.slotX[i] || slot.y != world.slotY[i]) std::abort();
  }
}

void BM_Place(benchmark::State& state) {
  // The comma expression runs the check on the first call only, although the library calls this
  // function repeatedly to find its iteration count and for repetitions.
  static const bool checked = (CheckPlacement(), true);
  (void)checked;
  const std::vector<Actor::ePlacerPoint> crowd = Crowd();
  for (auto _ : state) {
    // Placement works in place, so each round needs a fresh crowd. The copy is part of the
    // measured time, as it is in the plain loop.
    std::vector<Actor::ePlacerPoint> points = crowd;
    Actor::eSquadPlacer(points, 34.0f, 90.0f, 140.0f).Place();
    benchmark::DoNotOptimize(points.data());
  }
  // Rate and invert together give seconds per placement, not placements per second.
  state.counters["per_placement"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainPlace(benchmark::State& state) {
  const std::vector<Actor::ePlacerPoint> crowd = Crowd();
  ePlainCircles start;
  start.count = kCircles;
  for (int i = 0; i < kCircles; ++i) {
    start.x[i] = crowd[static_cast<size_t>(i)].x;
    start.y[i] = crowd[static_cast<size_t>(i)].y;
    start.r[i] = crowd[static_cast<size_t>(i)].radius;
  }
  for (auto _ : state) {
    ePlainCircles c = start;
    PlainPlace(c, 34.0f, 90.0f, 140.0f);
    benchmark::DoNotOptimize(c.x.data());
  }
  state.counters["per_placement"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UpdateSquads(benchmark::State& state) {
  static const bool checked = (CheckSquads(), true);
  (void)checked;
  eSquadWorld& world = Squads();
  for (auto _ : state) world.Quant();
  // One iteration updates all squads, so the count is multiplied by 50: a quant of 100
  // microseconds is reported as 2 per squad.
  state.counters["per_placement"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSquads,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainUpdateSquads(benchmark::State& state) {
  static const bool checked = (CheckSquads(), true);
  (void)checked;
  eSquadWorld& world = Squads();
  for (auto _ : state) {
    world.PlainQuant();
    benchmark::DoNotOptimize(world.slotX.data());
  }
  state.counters["per_placement"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSquads,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Place)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateSquads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainUpdateSquads)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmark names and the counter name are matched as strings, so renaming a function or
// counter above means changing it here too.
int main(int argc, char** argv) {
  // Goal: each at most twice its plain loop.
  return Bench::RunSideBySide(argc, argv,
                              {{"place / plain place", "BM_Place", "BM_PlainPlace", 2.0},
                               {"update squads / plain update", "BM_UpdateSquads", "BM_PlainUpdateSquads", 2.0}},
                              "per_placement");
}
