// Path following and yielding as a quant of a battle does them. First, 1,000
// cursors each advance 20 units along a prepared locomotion path of 12
// mixed line and arc segments (some driven in reverse) and sample the point
// and the facing there, starting over at the path's end; beside them a plain
// loop over flat arrays of the segments' precomputed parameters does the
// same stepping and the same point and facing arithmetic. Second, 200 units
// with collision tracks of 15 samples each ask whether they must give way;
// beside them a plain all-pairs loop over flat arrays of the same samples
// does the same bounds test, meeting search and decision. Before timing both
// sides run and must agree: the same points and facings bit for bit, the
// same answers. Each side reports its time per cursor step (per unit asked).
//
//   taskset -c 2 build/bench/locomotion_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "actor/actor.h"
#include "core/quant_control.h"
#include "math/segment2.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/profiles.h"
#include "pather/trajectory.h"
#include "side_by_side.h"
#include "testsupport/io/text_data.h"

namespace {

// Each half builds one world from a fixed random seed on first use and keeps it for the whole
// process: the library's own objects, and flat arrays filled from those same objects. A check then
// drives both sides through the same work and aborts on a difference, before either of the pair is
// timed. The timed functions go on from the state the check left, and each reports a counter that
// main compares pair by pair.
constexpr int kCursors = 1000;
constexpr int kSegments = 12;
constexpr float kAdvance = 20.0f;
constexpr int kUnits = 200;
constexpr int kSamples = 15;
// Collision samples lie this many milliseconds apart, so the 15 samples of a track span 14 * 200 =
// 2800 ms, counted from kNow.
constexpr int32_t kStepMs = 200;
constexpr int32_t kNow = 1000;

// --- Path following -----------------------------------------------------------------------------

// One segment as the plain loop keeps it: a line's start, delta and unit
// direction, or an arc's start angle, sweep, radius and centre.
struct ePlainSegment {
  bool arc = false;
  // The segment's direction code, which turns only the facing (see PlainTurn); the sampled point
  // does not depend on it.
  int32_t code = 0;
  float length = 0.0f;
  float sx = 0, sy = 0, dx = 0, dy = 0, ux = 1, uy = 0;
  float a0 = 0, w = 0, r = 0, cx = 0, cy = 0;
};

// Segment s of path i lies at plain[i * kSegments + s]. The cursors are given addresses of
// elements of paths, so paths is sized once and must not grow or move afterwards.
struct eFollowWorld {
  std::vector<Locomotion::ePath> paths;
  std::vector<Locomotion::eCursor> cursors;
  std::vector<ePlainSegment> plain;  // kSegments per path
  std::vector<float> plainTotal;
  std::vector<int32_t> entry;
  std::vector<float> t, travelled;
  std::vector<float> px, py, fx, fy;  // ours, sampled
  std::vector<float> qx, qy, gx, gy;  // the plain loop's

  eFollowWorld() {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> length(15.0f, 60.0f);
    std::uniform_real_distribution<float> radius(20.0f, 80.0f);
    std::uniform_real_distribution<float> sweep(0.2f, 1.6f);
    paths.resize(kCursors);
    for (Locomotion::ePath& path : paths) {
      Vec2 at(0, 0);
      float heading = 0.0f;
      for (int s = 0; s < kSegments; ++s) {
        // Even segments are lines and odd ones arcs, six of each. Every segment starts where the
        // one before it ended, and only arcs change the heading.
        if (s % 2 == 0) {
          const float l = length(random);
          const Vec2 to(at.x + l * std::cos(heading), at.y + l * std::sin(heading));
          path.AddLine(0, at, to);
          at = to;
        } else {
          const bool left = random() % 2 == 0;
          const float r = radius(random);
          const float w = left ? sweep(random) : -sweep(random);
          const float side = left ? 1.0f : -1.0f;
          // The centre lies at distance r square to the heading, on the side of the turn. From (0,
          // 0) with heading 0 and r = 20, a left turn has its centre at (0, 20) and a right turn
          // at (0, -20).
          const Vec2 centre(at.x - side * r * std::sin(heading), at.y + side * r * std::cos(heading));
          auto arc = std::make_unique<Trajectory::eArc>(at, centre, r, w);
          Vec2 end;
          // The end is asked of the arc itself rather than computed here, so the next line starts
          // on the very point the arc gives.
          arc->GetPoint(1.0f, end);
          path.Append(Locomotion::eTask(std::move(arc), 0));
          at = end;
          // An arc turns its tangent by its sweep, so the next line leaves it without a corner.
          heading += w;
        }
        if (random() % 5 == 0) path.Back().GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
      }
      path.Prepare();
      for (int32_t s = 0; s < path.GetCount(); ++s) {
        const Trajectory::eBasic* segment = path[s].GetSegment();
        // The parameters are copied from the prepared segments, not worked out again from the
        // random numbers: a bit for bit comparison needs both sides to start from identical
        // floats.
        ePlainSegment p;
        p.code = segment->GetDirectionCode();
        p.length = segment->GetLength();
        if (const auto* line = dynamic_cast<const Trajectory::eLine*>(segment)) {
          p.sx = line->GetStart().x, p.sy = line->GetStart().y;
          p.dx = line->GetDelta().x, p.dy = line->GetDelta().y;
          p.ux = line->GetUnit().x, p.uy = line->GetUnit().y;
        } else {
          // Only lines and arcs were added above, so a segment that is not a line is cast to an
          // arc without a check.
          const auto* arc = static_cast<const Trajectory::eArc*>(segment);
          p.arc = true;
          p.a0 = arc->GetStartAngle(), p.w = arc->GetSweep(), p.r = arc->GetRadius();
          p.cx = arc->GetCentre().x, p.cy = arc->GetCentre().y;
        }
        plain.push_back(p);
      }
      // Taken from the path rather than summed here, since a sum in another order could round
      // differently and restart the two sides at different steps.
      plainTotal.push_back(path.GetTotalLength());
    }
    cursors.resize(kCursors);
    for (int i = 0; i < kCursors; ++i) cursors[static_cast<size_t>(i)].Init(&paths[static_cast<size_t>(i)]);
    entry.assign(kCursors, 0);
    t.assign(kCursors, 0.0f);
    travelled.assign(kCursors, 0.0f);
    for (std::vector<float>* v : {&px, &py, &fx, &fy, &qx, &qy, &gx, &gy}) v->assign(kCursors, 0.0f);
  }

  // The restart is tested before the advance, so a cursor that reached the end is sampled there
  // once, and its next step begins anew and lands 20 units into the path. PlainStep keeps the same
  // order.
  void Step() {
    for (size_t i = 0; i < cursors.size(); ++i) {
      Locomotion::eCursor& cursor = cursors[i];
      if (cursor.GetTravelled() >= cursor.GetTotal()) cursor.Init(&paths[i]);
      cursor.Advance(kAdvance);
      Vec2 point, facing;
      cursor.Sample(point, facing);
      px[i] = point.x, py[i] = point.y, fx[i] = facing.x, fy[i] = facing.y;
    }
  }

  // Code 1 reverses the direction, 2 turns it a quarter counter-clockwise and 3 a quarter
  // clockwise; other codes leave it. From (1, 0) they give (-1, 0), (0, 1) and (0, -1).
  static void PlainTurn(int32_t code, float x, float y, float& ox, float& oy) {
    switch (code) {
      case 1:
        ox = -x, oy = -y;
        break;
      case 2:
        ox = -y, oy = x;
        break;
      case 3:
        ox = y, oy = -x;
        break;
      default:
        ox = x, oy = y;
        break;
    }
  }

  void PlainStep() {
    for (size_t i = 0; i < entry.size(); ++i) {
      const ePlainSegment* segments = &plain[i * kSegments];
      const float total = plainTotal[i];
      if (travelled[i] >= total) entry[i] = 0, t[i] = 0.0f, travelled[i] = 0.0f;
      float d = kAdvance;
      int32_t e = entry[i];
      float u = t[i];
      float walked = travelled[i];
      // Spends the distance segment by segment. Halfway along a segment of 30, covered is 15 and
      // 15 + 20 passes the end: 15 units are used up, 5 carry over, and a next segment of 50 ends
      // the step at u = 0.1.
      while (d != 0.0f) {
        const float length = segments[e].length;
        const float covered = length * u;
        // Landing exactly on a joint counts as passing it, so the facing there is the next
        // segment's.
        if (covered + d >= length) {
          if (e >= kSegments - 1) {
            // walked is set to the total itself, not to the running sum, whose rounding could
            // leave it just short and keep the restart test from firing on the next step.
            u = 1.0f, walked = total, d = 0.0f;
            break;
          }
          ++e;
          u = 0.0f;
          walked += length - covered;
          // Rounding can make the remainder slightly negative even though the test above passed;
          // the clamp keeps the step from going backwards in the next segment.
          d = std::max(d - (length - covered), 0.0f);
          continue;
        }
        u = (covered + d) / length;
        walked += d;
        d = 0.0f;
      }
      entry[i] = e, t[i] = u, travelled[i] = walked;
      const ePlainSegment& s = segments[e];
      if (s.arc) {
        const float a = s.a0 + u * s.w;
        qx[i] = s.cx + s.r * std::cos(a), qy[i] = s.cy + s.r * std::sin(a);
        const float sn = std::sin(a), cs = std::cos(a);
        // The tangent of a counter-clockwise arc is (-sin, cos); a negative sweep runs the other
        // way round, so both signs flip.
        if (s.w >= 0.0f) {
          PlainTurn(s.code, -sn, cs, gx[i], gy[i]);
        } else {
          PlainTurn(s.code, sn, -cs, gx[i], gy[i]);
        }
      } else {
        qx[i] = s.sx + u * s.dx, qy[i] = s.sy + u * s.dy;
        PlainTurn(s.code, s.ux, s.uy, gx[i], gy[i]);
      }
    }
  }
};

eFollowWorld& Follow() {
  static eFollowWorld world;
  return world;
}

void CheckFollow() {
  eFollowWorld& world = Follow();
  // A path is at most 6 * 60 + 6 * 80 * 1.6 = 1128 units long, and 80 steps cover 1600, so every
  // cursor passes its path's end and the restart is checked too.
  for (int step = 0; step < 80; ++step) {
    world.Step();
    world.PlainStep();
    for (size_t i = 0; i < world.cursors.size(); ++i) {
      // The floats are compared without a tolerance, so a change in the order of operations on
      // either side can be enough to abort.
      if (world.px[i] != world.qx[i] || world.py[i] != world.qy[i] || world.fx[i] != world.gx[i] ||
          world.fy[i] != world.gy[i]) {
        std::abort();
      }
    }
  }
}

// Both sides start from the state the check leaves, whichever runs first.
void EnsureFollowChecked() {
  // The comma runs the check and then yields true; as the initialiser of a static it runs once,
  // however often the benchmarks are repeated.
  static const bool checked = (CheckFollow(), true);
  (void)checked;
}

void BM_FollowPaths(benchmark::State& state) {
  EnsureFollowChecked();
  eFollowWorld& world = Follow();
  for (auto _ : state) {
    world.Step();
    benchmark::DoNotOptimize(world.px.data());
  }
  // As an inverted rate this is seconds per cursor step: 1,000 iterations in 0.02 s are a million
  // steps, so 20 ns each.
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCursors,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainFollowPaths(benchmark::State& state) {
  EnsureFollowChecked();
  eFollowWorld& world = Follow();
  for (auto _ : state) {
    world.PlainStep();
    benchmark::DoNotOptimize(world.qx.data());
  }
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCursors,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- Yielding -------------------------------------------------------------------------------------

struct eYieldWorld {
  std::vector<tRef<eActor>> actors;
  // The plain side: per unit its priority, MID, radius, bounds and samples.
  std::vector<int32_t> priority;
  std::vector<uint16_t> mid;
  std::vector<float> radius, minX, minY, maxX, maxY;
  // Sample s of unit u lies at samples[u * kSamples + s].
  std::vector<Vec2> samples;  // kSamples per unit
  std::vector<Vec2> position;
  std::vector<bool> ours, plainAnswers;

  eYieldWorld() {
    IoTests::eTextReader reader(R"({Profile "soldier" {Priority 0} {Radius 0.5}}
      {Profile "tank" {Priority 10} {Radius 2.5}})");
    Pather::ReadProfiles(*reader);
    // The clock is set before any track is made, because the plain side takes sample 0 to be at
    // kNow.
    Core::GetQuantControl().SetTime(kNow);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> coordinate(-1500.0f, 1500.0f);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    for (int u = 0; u < kUnits; ++u) {
      tRef<eActor> actor(new eActor(), kAdoptRef);
      actor->SetState(eEntity::StatePrototype, false);
      // 7 and 200 share no factor, so the MIDs are 1 to 200, each used once, but not in building
      // order: units 0, 1 and 29 get 1, 8 and 4.
      actor->SetMid(static_cast<uint16_t>(u * 7 % kUnits + 1));
      const uint8_t profile = u % 3 == 0 ? 1 : 0;
      actor->SetActorState(profile, true);
      const Vec2 from(coordinate(random), coordinate(random));
      actor->WorldMatrix().T = Vec3(from.x, from.y, 0);
      const float heading = angle(random);
      // Units of distance per sample, not per second: the last sample is 14 * 60 = 840 units from
      // the start for profile 1, and 350 for profile 0.
      const float speed = profile == 1 ? 60.0f : 25.0f;
      Pather::eCollisionTrack track;
      track.Init(*actor, kStepMs, false);
      for (int s = 0; s < kSamples; ++s) {
        const Vec2 at(from.x + speed * s * std::cos(heading), from.y + speed * s * std::sin(heading));
        track.AddSample(at);
        samples.push_back(at);
      }
      Pather::eCollisionTracks::Insert(track);
      // Priority, radius and bounds are read back from the stored track, so the plain side decides
      // on the registry's own values.
      const Pather::eCollisionTrack& stored = *Pather::eCollisionTracks::Find(actor->GetMid());
      priority.push_back(stored.GetPriority());
      mid.push_back(actor->GetMid());
      radius.push_back(stored.GetRadius());
      minX.push_back(stored.GetBounds().min.x), minY.push_back(stored.GetBounds().min.y);
      maxX.push_back(stored.GetBounds().max.x), maxY.push_back(stored.GetBounds().max.y);
      position.push_back(from);
      actors.push_back(actor);
    }
    ours.assign(kUnits, false);
    plainAnswers.assign(kUnits, false);
  }

  void Ask() {
    for (size_t u = 0; u < actors.size(); ++u) ours[u] = Pather::eCollisionTracks::MustYield(*actors[u]);
  }

  // Interpolates between two samples: time 1300 is 300 ms in, so i = 1 and the fraction is 0.5,
  // halfway from sample 1 to sample 2. Before kNow the unit stands at its start. From 2800 ms on
  // there is no following sample, and the result is false with out untouched.
  bool PlainPosition(size_t u, int32_t time, Vec2& out) const {
    const int32_t elapsed = time - kNow;
    if (elapsed < 0) {
      out = position[u];
      return true;
    }
    const int32_t i = elapsed / kStepMs;
    if (i + 1 >= kSamples) return false;
    const float fraction = static_cast<float>(elapsed - kStepMs * i) / static_cast<float>(kStepMs);
    const Vec2& a = samples[u * kSamples + static_cast<size_t>(i)];
    const Vec2& b = samples[u * kSamples + static_cast<size_t>(i) + 1];
    out = Vec2(a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction);
    return true;
  }

  // Finds the first 200 ms window in which the two come within their summed radii, and gives the
  // window's start, not the moment of contact. The loop ends because PlainPosition fails at last:
  // windows 0 to 12 are tried, and window 13 would need a position at 2800 ms.
  bool PlainMeeting(size_t a, size_t b, int32_t& time) const {
    const float reach = radius[a] + radius[b];
    for (int32_t k = 0;; ++k) {
      const int32_t t0 = kNow + 200 * k;
      const int32_t t1 = t0 + kStepMs;
      Vec2 a0, a1, b0, b1;
      if (!PlainPosition(a, t0, a0) || !PlainPosition(a, t1, a1) || !PlainPosition(b, t0, b0) ||
          !PlainPosition(b, t1, b1)) {
        return false;
      }
      Segment2 first, second;
      first.Init(a0, a1);
      second.Init(b0, b1);
      // This compares the stretches both units cover in the window, wherever each is at a given
      // instant, so paths that cross within one window count as a meeting.
      if (Segment2::DistanceSquared(first, second) <= reach * reach) {
        time = t0;
        return true;
      }
    }
  }

  void PlainAsk() {
    // The registry keeps its tracks in MID order; the plain side walks the
    // units in that order too, so equal meeting times pick the same one.
    static const std::vector<size_t> order = [this] {
      // Sorted on the first call only, which the check makes, so the sort stays out of the
      // timings. The MIDs must not change afterwards.
      std::vector<size_t> byMid(mid.size());
      for (size_t i = 0; i < byMid.size(); ++i) byMid[i] = i;
      std::sort(byMid.begin(), byMid.end(), [this](size_t x, size_t y) { return mid[x] < mid[y]; });
      return byMid;
    }();
    for (size_t u = 0; u < mid.size(); ++u) {
      size_t best = u;
      int32_t bestTime = 0;
      bool found = false;
      for (const size_t v : order) {
        if (v == u) continue;
        // Units whose bounds do not overlap are dropped before the costly window search; bounds
        // that just touch still go on to it.
        if (minX[u] > maxX[v] || minX[v] > maxX[u] || minY[u] > maxY[v] || minY[v] > maxY[u]) continue;
        int32_t time = 0;
        if (!PlainMeeting(u, v, time)) continue;
        // The strict comparison keeps the first of several equal times, which is the lowest MID.
        if (!found || time < bestTime) best = v, bestTime = time, found = true;
      }
      // Only the earliest meeting decides. The lower priority yields, so 0 gives way to 10; at
      // equal priority the lower MID yields, so 8 gives way to 15. A unit that meets nobody does
      // not yield.
      plainAnswers[u] = found && (priority[u] != priority[best] ? priority[u] < priority[best] : mid[u] < mid[best]);
    }
  }
};

eYieldWorld& Yield() {
  static eYieldWorld world;
  return world;
}

void CheckYield() {
  eYieldWorld& world = Yield();
  world.Ask();
  world.PlainAsk();
  int yielding = 0;
  for (int u = 0; u < kUnits; ++u) {
    if (world.ours[static_cast<size_t>(u)] != world.plainAnswers[static_cast<size_t>(u)]) std::abort();
    yielding += world.ours[static_cast<size_t>(u)];
  }
  // Enough meetings that the search is exercised.
  if (yielding < 5) std::abort();
}

void EnsureYieldChecked() {
  static const bool checked = (CheckYield(), true);
  (void)checked;
}

void BM_MustYield(benchmark::State& state) {
  EnsureYieldChecked();
  eYieldWorld& world = Yield();
  for (auto _ : state) {
    // Neither side moves the clock or the tracks, so every iteration asks the same 200 questions
    // the check compared.
    world.Ask();
    benchmark::DoNotOptimize(world.ours);
  }
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUnits,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainMustYield(benchmark::State& state) {
  EnsureYieldChecked();
  eYieldWorld& world = Yield();
  for (auto _ : state) {
    world.PlainAsk();
    benchmark::DoNotOptimize(world.plainAnswers);
  }
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUnits,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The names registered here are the ones main's comparisons refer to, so renaming a function means
// changing its row there too.
BENCHMARK(BM_FollowPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFollowPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MustYield)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMustYield)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goals: path following at most 1.5 times its plain loop, yielding at
  // most twice.
  return Bench::RunSideBySide(argc, argv,
                              {{"follow paths / plain follow", "BM_FollowPaths", "BM_PlainFollowPaths", 1.5},
                               {"must yield / plain all pairs", "BM_MustYield", "BM_PlainMustYield", 2.0}},
                              "per_unit");
}
