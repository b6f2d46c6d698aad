// Cover searches among 20 box buildings on a 100 m square of flat ground:
// 100 soldiers, each beside a building, each knowing three hostile units
// that look through a visor on a head bone, each ask for the object covers
// within 15 m of themselves (the cover grid on and warm: every cell filled
// before timing), rated against those threats (every visor widened to a
// full circle, the cover line against each threat, the threat weights) and
// the path network's flood from the soldier, scored with the default
// weights, filtered and sorted. Beside it a plain loop takes the same
// candidates from one flat array of every cached cover, with the same
// candidate, sight and path tests and the same scores, into plain arrays.
// Both must agree on every request's results (kind, place and score, in
// order) before timing. Goal: at most 2x the plain loop per request.
//
// The second pair: 10,000 grid queries of 15 m round random points beside a
// plain scan of every cached cover for the same circle; both must return the
// same entries in the same order. Goal: at most 0.5x the scan per query.
//
//   taskset -c 5 build/bench/cover_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "cover/cover_edges.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "cover/cover_terrain.h"
#include "cover_world.h"
#include "geometry/bounding_area.h"
#include "math/mat34.h"
#include "pather/network.h"
#include "pather/network_search.h"
#include "perception/sensor.h"
#include "perception/sensor_entry.h"
#include "perception/view_cone.h"
#include "perception/visor.h"
#include "side_by_side.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr float kM = Cover::kMetre;
// Two hundred cells of 10 units give a side of 2,000 units, which is the 100 m the buildings are
// laid out over below.
constexpr int kCells = 200;
constexpr int kBuildings = 20;
constexpr int kUnits = 100;
constexpr int kThreats = 30;
constexpr int kThreatsPerUnit = 3;
constexpr float kRadius = 15.0f * kM;
constexpr int kQueries = 10000;

using eEntry = Actor::Sensor::eMemoryEntry;

// The one scene both sides search. The constructor's order matters: buildings first, then the
// network round them and the grid, then the actors, then the filled cells and their flat copy.
// After that the searches only read these lists.
struct eWorld {
  // Declared first, so the terrain, the storages, the pather profile and the vision profile are
  // set up before the constructor's body makes an actor.
  Bench::eCoverWorld ground{kCells};
  std::vector<tRef<eActor>> units;
  std::vector<tRef<eActor>> threats;
  std::vector<Vec2> queries;
  // Every cached cover, cell by cell.
  std::vector<Cover::eGridEntry> cached;

  // Makes a shown, operatable human standing on the ground. The caller has to append it to units
  // or threats before asking for the next one, because the mid is taken from the two lists' sizes.
  tRef<eActor> NewActor(const Vec2& at, uint8_t player) {
    tRef<eActor> actor(new Bench::eCoverHuman(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetState(eEntity::StateShown, true);
    const Vec3 place(at.x, at.y, 0.0f);
    actor->SetPlacement(&place, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    actor->ChangePlayer(player);
    actor->SetActorState(eActor::StateOperatable, true);
    // The 30 threats get 0x800 to 0x81D and the units go on from 0x81E, so no two actors share a
    // mid.
    actor->SetMid(static_cast<uint16_t>(0x800 + units.size() + threats.size()));
    return actor;
  }

  eWorld() {
    // Set before the memory entries below take their positionTime from Core::GetTime(), and not
    // moved again here, so both sides rate threats at the same time.
    Core::GetQuantControl().SetTime(10000);
    // A fixed seed, and one generator for every draw: adding, dropping or moving a draw changes
    // everything placed after it.
    std::mt19937 random(31u);
    std::uniform_real_distribution<float> jitter(-3.0f * kM, 3.0f * kM);
    std::uniform_real_distribution<float> size(6.0f * kM, 10.0f * kM);
    const float heights[3] = {1.0f * kM, 1.8f * kM, 3.0f * kM};
    // Five by four blocks of 20 m with a building in each.
    for (int b = 0; b < kBuildings; ++b) {
      // Building 7 is in column 2, row 1, so its centre is (50 m, 37 m) before a jitter of up to 3
      // m each way. With sides of at most 10 m, neighbours stay at least 4 m apart along x and 6 m
      // along y.
      const Vec2 at(10.0f * kM + static_cast<float>(b % 5) * 20.0f * kM + jitter(random),
                    15.0f * kM + static_cast<float>(b / 5) * 22.0f * kM + jitter(random));
      ground.Build(at, size(random), size(random), heights[b % 3]);
    }
    // The network takes its obstacles from the buildings made so far, so this has to follow the
    // loop.
    ground.BuildNetwork();
    Cover::GetGrid().Init(Box2(Vec2(0, 0), Vec2(ground.Side(), ground.Side())));

    std::uniform_real_distribution<float> anywhere(5.0f * kM, ground.Side() - 5.0f * kM);
    std::uniform_real_distribution<float> turn(0.0f, 2.0f * std::numbers::pi_v<float>);
    for (int t = 0; t < kThreats; ++t) {
      tRef<eActor> threat = NewActor(Vec2(anywhere(random), anywhere(random)), 1);
      eSkeleton& skeleton = threat->GetOrCreateSkeleton();
      // The skeleton is moved to the actor's place, so the head bone attached to it below sits 1.5
      // m above the actor's own spot and not above the map's origin.
      Mat34 placed = Mat34::Identity;
      placed.T = threat->GetPosition();
      skeleton.SetLocalMatrix(placed);
      tRef<eBone> head(new eBone(), kAdoptRef);
      head->SetTag(eTag("head"));
      const float angle = turn(random);
      Mat34 local = Mat34::Identity;
      // The x and y axes turned about z by the angle; the third axis stays that of the identity,
      // so the head is level.
      local.R0 = Vec3(std::cos(angle), std::sin(angle), 0.0f);
      local.R1 = Vec3(-std::sin(angle), std::cos(angle), 0.0f);
      local.T = Vec3(0.0f, 0.0f, 1.5f * kM);
      head->SetLocalMatrix(local);
      head->AttachTo(&skeleton);
      tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
      // Both names have to match: "head" is the tag given to the bone above, and "eyes" is the
      // vision profile that the ground's constructor read.
      IoTests::eTextReader reader(R"({visor "eyes" {bone "head"} {vision "eyes"}})");
      sensor->Load(*reader);
      reader->Close();
      threat->SetSensor(sensor);
      sensor->Attach(threat.Get());
      threats.push_back(threat);
    }
    std::uniform_int_distribution<int> anyBuilding(0, kBuildings - 1);
    std::uniform_int_distribution<int> anyThreat(0, kThreats - 1);
    std::uniform_real_distribution<float> side(-1.0f, 1.0f);
    for (int u = 0; u < kUnits; ++u) {
      const Bench::eBuilding& b = ground.Buildings()[static_cast<size_t>(anyBuilding(random))];
      // Beyond the front or back face by 1.5 m, and along x up to 2 m past either end. For a
      // building 8 m wide and 6 m deep that is 4.5 m from the centre in y and at most 6 m in x, so
      // a unit never stands inside its own building.
      const Vec2 at(b.centre.x + side(random) * (b.width / 2.0f + 2.0f * kM),
                    b.centre.y + (side(random) < 0.0f ? -1.0f : 1.0f) * (b.depth / 2.0f + 1.5f * kM));
      tRef<eActor> unit = NewActor(at, 0);
      tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
      unit->SetSensor(sensor);
      sensor->Attach(unit.Get());
      for (int k = 0; k < kThreatsPerUnit; ++k) {
        eActor& threat = *threats[static_cast<size_t>(anyThreat(random))];
        // The same threat may be drawn twice. The repeat is skipped, not drawn again, so three is
        // the most a unit knows and some know fewer.
        if (sensor->FindEntry(&threat)) continue;
        eEntry& entry = *sensor->CreateEntry(&threat);
        // The entry is filled by hand, as no sensor quant runs here. Hostile is what lets it
        // through the plain loop's threat test, and weaponRange is the radius that decides the
        // Clear criterion.
        entry.classification |= eEntry::Classified | eEntry::Hostile;
        entry.state |= eEntry::PositionKnown;
        entry.position = threat.GetPosition();
        entry.positionTime = Core::GetTime();
        entry.weaponRange = 12.0f * kM;
        entry.attackRates[0] = 1.0f;
      }
      units.push_back(unit);
    }
    // The grid warm: every cell filled.
    Cover::eGrid& grid = Cover::GetGrid();
    for (int32_t j = 0; j < grid.GetHeight(); ++j) {
      for (int32_t i = 0; i < grid.GetWidth(); ++i) grid.Rebuild(i, j);
    }
    // Copied row by row, and the order counts: Check compares the grid's answers with a scan of
    // this list entry by entry, and covers of equal score keep their candidate order through the
    // stable sort. It is a snapshot, so a later Rebuild of a cell would not show in it.
    for (int32_t j = 0; j < grid.GetHeight(); ++j) {
      for (int32_t i = 0; i < grid.GetWidth(); ++i) {
        const std::vector<Cover::eGridEntry>& entries = grid.GetCell(i, j)->entries;
        cached.insert(cached.end(), entries.begin(), entries.end());
      }
    }
    for (int q = 0; q < kQueries; ++q) queries.emplace_back(anywhere(random), anywhere(random));
  }

  // Both sides start from this request, so the centre, radius and options cannot drift apart. Each
  // call makes a new one, and no results carry over from an earlier search.
  Cover::eRequest RequestOf(const eActor& unit) const {
    Cover::eRequest request(&unit, Vec2(unit.GetPosition().x, unit.GetPosition().y), kRadius);
    // Object covers only: the plain loop has no ground to scan.
    request.options.terrain = false;
    request.options.bushes = false;
    return request;
  }
};

// Built at the first call, which comes from Checked() before any timing loop. It is never deleted,
// so no actor is torn down at exit while the global scene objects are going away too.
eWorld& World() {
  static auto* world = new eWorld();
  return *world;
}

// What both sides hand back of a result.
struct eResult {
  int32_t kind = 0;
  Vec2 position;
  float score = 0.0f;
};

// Find() does all the work. The results are copied in the order it left them, into the same small
// records the plain loop returns, so both sides pay for a like copy.
std::vector<eResult> OurSearch(const eActor& unit) {
  Cover::eRequest request = World().RequestOf(unit);
  request.Find();
  std::vector<eResult> out;
  out.reserve(request.results.size());
  for (const Cover::eSpot& spot : request.results) out.push_back({spot.kind, spot.position, spot.criteria.score});
  return out;
}

// --- The plain loop ------------------------------------------------------------------------------

struct ePlainSpot {
  int32_t kind;
  int32_t hideLevel;
  int32_t fireLevel;
  Vec2 position;
  Vec2 a;
  Vec2 b;
  // Bits of eEvaluation, gathered over all threats: one visor that sees the spot, or one threat in
  // range, is enough to set a bit for good.
  uint32_t seen;
  bool reached;
  float criteria[Cover::eCriteria::kCount];
  float score;
};

// Any level outside 1 to 3 gives height 0.
float PlainLevelHeight(int32_t level) {
  return level == 1 ? 0.54f * kM : level == 2 ? 1.16f * kM : level == 3 ? 1.47f * kM : 0.0f;
}

float PlainDistance(const Vec2& p, const Vec2& q) {
  const Vec2 d(p.x - q.x, p.y - q.y);
  return std::sqrt(d.LengthSquared());
}

// Works in passes over one array: gather candidates, flood the network for path costs, test sight
// from each visor, score, then drop what was not reached and sort. The passes share the spots by
// index, so nothing may be removed before the path costs are written back.
std::vector<eResult> PlainSearch(const eActor& unit) {
  const eWorld& world = World();
  // The candidate tests of a request of the same unit.
  const Cover::eRequest tests = world.RequestOf(unit);
  const Vec2 centre(unit.GetPosition().x, unit.GetPosition().y);
  std::vector<ePlainSpot> spots;
  for (const Cover::eGridEntry& entry : world.cached) {
    const Vec2 d(entry.position.x - centre.x, entry.position.y - centre.y);
    if (d.LengthSquared() > kRadius * kRadius) continue;
    if (!tests.IsCandidate(entry.position, Cover::GetFireLevel(entry.kind))) continue;
    // The braces zero the record. Criteria that are not written further down stay 0, and seen
    // starts with no bits.
    ePlainSpot spot{};
    spot.kind = entry.kind;
    spot.hideLevel = Cover::GetHideLevel(entry.kind);
    spot.fireLevel = Cover::GetFireLevel(entry.kind);
    spot.position = entry.position;
    spot.a = entry.a;
    spot.b = entry.b;
    spots.push_back(spot);
  }
  // The threats.
  std::vector<const eEntry*> threats;
  const Actor::eSensor* sensor = Actor::AsSensor(unit.GetSensor());
  for (const eEntry* entry : sensor->GetLists()[eEntry::ListEnemy]) {
    // Entries without an actor and inert ones are no threat; of the rest, either flag is enough.
    if (entry->actor && !entry->Is(eEntry::Inert) && (entry->Is(eEntry::Hostile) || entry->Is(eEntry::ThreatKnown))) {
      threats.push_back(entry);
    }
  }
  // The flood.
  const float budget = kRadius * 2.0f;
  Pather::Network::Goal::eEvaluateNetwork flood(tests.patherUnit, centre, budget, true);
  flood.Run();
  // 100000 marks a cover with no path. Without a network every cover keeps it, none counts as
  // reached, and the result is empty.
  std::vector<float> raw(spots.size(), 100000.0f);
  float largest = 0.0f;
  if (const Pather::Network::eNetwork* network = flood.SearchedNetwork()) {
    for (size_t i = 0; i < spots.size(); ++i) {
      const int32_t node = network->FindNodeIndex(spots[i].position);
      if (!Pather::Network::IsSettled(*network, node)) continue;
      const Pather::Network::eNode& record = network->Nodes()[static_cast<size_t>(node)];
      float cost = record.G();
      // A node that cost nothing to get to says nothing of the way inside it, so the straight
      // distance times the node's own cost is used.
      if (cost == 0.0f) cost = PlainDistance(centre, spots[i].position) * record.cost;
      raw[i] = cost;
      largest = std::max(largest, cost);
    }
  }
  // The dearest path found sets the scale, but never beyond the budget. If it costs 24 m, a cover
  // at 6 m gets 1 - 6/24 = 0.75; if it costs 40 m, the scale is 30 m and that cover is clamped to
  // 0. The floor of 1 prevents a division by zero.
  float normaliser = std::min(largest, budget);
  if (normaliser < 1.0f) normaliser = 1.0f;
  for (size_t i = 0; i < spots.size(); ++i) {
    spots[i].criteria[Cover::eCriteria::Path] = 1.0f - std::clamp(raw[i] / normaliser, 0.0f, 1.0f);
    spots[i].reached = raw[i] < 100000.0f && raw[i] <= budget;
  }
  // Sight through every visor, all round.
  for (const eEntry* threat : threats) {
    const Actor::eSensor* theirs = Actor::AsSensor(threat->actor->GetSensor());
    for (const std::unique_ptr<Actor::eVisor>& visor : theirs->GetVisors()) {
      const Actor::eVision* vision = visor->GetVision();
      if (!vision || !visor->IsActive()) continue;
      // A copy, so widening the view leaves the visor as it was.
      Visibility::eEye eye = visor->GetEye();
      eye.hFov = 2.0f * std::numbers::pi_v<float>;
      eye.wide = false;
      const float range = vision->GetRangeFor(&unit);
      // GetClearance takes no eye, so it answers for the cone begun here. All its calls must come
      // before the matching EndCone, which gets the same occluder; the continue below skips only a
      // spot, never that call.
      Visibility::BeginCone(eye, range, threat->actor->GetOccluder());
      const Vec2 from(threat->position.x, threat->position.y);
      for (ePlainSpot& spot : spots) {
        if (PlainDistance(spot.position, from) > range) continue;
        const float h = Visibility::GetClearance(Vec3(spot.position.x, spot.position.y, 0.0f));
        // A cover without a fire level is tested at its hide height for both bits. They are then
        // set together, and its concealment is 0 or 1 but never a half.
        const float fire = spot.kind == Cover::KindSnipeCover
                               ? 1.6f * kM
                               : PlainLevelHeight(spot.fireLevel != 0 ? spot.fireLevel : spot.hideLevel);
        const float hide = spot.kind == Cover::KindSnipeCover ? 1.16f * kM : PlainLevelHeight(spot.hideLevel);
        // With hide level 2 (1.16 m) and fire level 3 (1.47 m), a clearance of 1.0 m sets both
        // bits, 1.3 m only the fire bit, and 1.6 m neither. The concealment is then 0, 0.5 and 1.
        if (h < fire) spot.seen |= Cover::eEvaluation::kSeenFire;
        if (h < hide) spot.seen |= Cover::eEvaluation::kSeenHide;
      }
      Visibility::EndCone(threat->actor->GetOccluder());
    }
  }
  // The criteria with the default weights.
  const float w[Cover::eCriteria::kCount] = {10.0f, 10.0f, 10.0f, 5.0f, 0.0f, 5.0f, 0.0f, 0.0f};
  for (ePlainSpot& spot : spots) {
    float covered = 0.0f;
    float total = 0.0f;
    for (const eEntry* threat : threats) {
      const Vec2 from(threat->position.x, threat->position.y);
      if (PlainDistance(spot.position, from) < threat->weaponRange) spot.seen |= Cover::eEvaluation::kInThreatRadius;
      // A threat is shielded when the straight line from it to the spot crosses the cover's own
      // line from a to b.
      const bool shielded = Cover::SegmentsCross(spot.a, spot.b, from, spot.position);
      const float weight = Actor::eSensor::GetThreatAt(*threat, spot.position).x;
      total += weight;
      if (shielded) covered += weight;
    }
    float* c = spot.criteria;
    c[Cover::eCriteria::Clear] = (spot.seen & Cover::eEvaluation::kInThreatRadius) == 0 ? 1.0f : 0.0f;
    // The same for every spot, so it does not change the order, but the score must include it to
    // equal the request's.
    c[Cover::eCriteria::FrontRow] = 1.0f;
    // The shielded share of the threat weight: with weights 2, 1 and 1 and only the first
    // shielded, 2/4 = 0.5. With no weight at all the spot counts as fully covered.
    c[Cover::eCriteria::Covered] = total > 0.0f ? covered / total : 1.0f;
    c[Cover::eCriteria::Concealment] = (spot.seen & Cover::eEvaluation::kSeenHide) != 0   ? 0.0f
                                       : (spot.seen & Cover::eEvaluation::kSeenFire) != 0 ? 0.5f
                                                                                           : 1.0f;
    c[Cover::eCriteria::Preferred] = 0.0f;
    float score = 0.0f;
    // Added in index order; Check compares scores exactly, and another order of float additions
    // could round differently.
    for (int i = 0; i < Cover::eCriteria::kCount; ++i) score += w[i] * c[i];
    spot.score = score + 0.0f;
  }
  std::erase_if(spots, [](const ePlainSpot& spot) { return !spot.reached; });
  // It has to be stable: spots of equal score stay in the order of the cached list, and Check
  // compares by position in the result.
  std::stable_sort(spots.begin(), spots.end(), [](const ePlainSpot& x, const ePlainSpot& y) { return x.score > y.score; });
  std::vector<eResult> out;
  out.reserve(spots.size());
  for (const ePlainSpot& spot : spots) out.push_back({spot.kind, spot.position, spot.score});
  return out;
}

// The vector comes back from earlier queries uncleared, so Query has to replace its contents; if
// it appended, Check would count too many entries.
void OurQuery(const Vec2& at, std::vector<Cover::eGridEntry>& out) {
  Cover::GetGrid().Query(out, eBoundingCircle2(at, kRadius), eBoundingCircle2(), true);
}

void PlainQuery(const Vec2& at, std::vector<Cover::eGridEntry>& out) {
  out.clear();
  const eBoundingCircle2 circle(at, kRadius);
  for (const Cover::eGridEntry& entry : World().cached) {
    if (circle.Contains2(entry.position)) out.push_back(entry);
  }
}

// Both sides agree on every request and every query first.
void Check() {
  const eWorld& world = World();
  size_t results = 0;
  for (const tRef<eActor>& unit : world.units) {
    const std::vector<eResult> ours = OurSearch(*unit);
    const std::vector<eResult> plain = PlainSearch(*unit);
    bool same = ours.size() == plain.size();
    for (size_t k = 0; same && k < ours.size(); ++k) {
      same = ours[k].kind == plain[k].kind && ours[k].position.x == plain[k].position.x &&
             ours[k].position.y == plain[k].position.y && ours[k].score == plain[k].score;
    }
    if (!same) {
      std::fprintf(stderr, "a request found %zu covers, the plain loop %zu (or others)\n", ours.size(), plain.size());
      std::abort();
    }
    results += ours.size();
  }
  std::vector<Cover::eGridEntry> ours;
  std::vector<Cover::eGridEntry> plain;
  size_t entries = 0;
  for (const Vec2& at : world.queries) {
    OurQuery(at, ours);
    PlainQuery(at, plain);
    bool same = ours.size() == plain.size();
    for (size_t k = 0; same && k < ours.size(); ++k) {
      // Only kind and place are compared here; the ends of the cover line are not.
      same = ours[k].kind == plain[k].kind && ours[k].position.x == plain[k].position.x &&
             ours[k].position.y == plain[k].position.y;
    }
    if (!same) {
      std::fprintf(stderr, "a grid query gave %zu entries, the scan %zu (or others)\n", ours.size(), plain.size());
      std::abort();
    }
    entries += ours.size();
  }
  // Two empty answers would agree as well, and the timings would then measure nothing.
  if (results == 0 || entries == 0) {
    std::fprintf(stderr, "nothing found\n");
    std::abort();
  }
  std::fprintf(stderr, "checked: %zu cached covers; %zu results of %d requests, %zu entries of %d queries\n",
               world.cached.size(), results, kUnits, entries, kQueries);
}

// The static makes the check run once, in whichever benchmark is called first. Each benchmark
// calls it before its loop, so its cost and that of building the world stay out of the timing.
void Checked() {
  static const bool checked = (Check(), true);
  (void)checked;
}

// Rate and invert together give time per item: 50 iterations of 100 units in one second are 5,000
// units a second, shown as 0.2 ms each.
void Per(benchmark::State& state, const char* name, int count) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CoverRequests(benchmark::State& state) {
  Checked();
  for (auto _ : state) {
    for (const tRef<eActor>& unit : World().units) benchmark::DoNotOptimize(OurSearch(*unit));
  }
  Per(state, "per_unit", kUnits);
}

void BM_PlainRequests(benchmark::State& state) {
  Checked();
  for (auto _ : state) {
    for (const tRef<eActor>& unit : World().units) benchmark::DoNotOptimize(PlainSearch(*unit));
  }
  Per(state, "per_unit", kUnits);
}

void BM_GridQueries(benchmark::State& state) {
  Checked();
  // Kept across iterations, so after the first rounds its capacity is large enough and allocation
  // hardly enters the figure; the plain scan does the same.
  std::vector<Cover::eGridEntry> out;
  for (auto _ : state) {
    for (const Vec2& at : World().queries) {
      OurQuery(at, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // A query is counted under the same name as a unit, because main compares both pairs by one
  // counter.
  Per(state, "per_unit", kQueries);
}

void BM_PlainScans(benchmark::State& state) {
  Checked();
  std::vector<Cover::eGridEntry> out;
  for (auto _ : state) {
    for (const Vec2& at : World().queries) {
      PlainQuery(at, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  Per(state, "per_unit", kQueries);
}

BENCHMARK(BM_CoverRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScans)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The second and third strings of a row must be the names of registered benchmarks, and the last
  // argument the counter name passed to Per().
  return Bench::RunSideBySide(argc, argv,
                              {{"cover requests / plain loop, per request", "BM_CoverRequests", "BM_PlainRequests", 2.0},
                               {"grid queries / plain scan, per query", "BM_GridQueries", "BM_PlainScans", 0.5}},
                              "per_unit");
}
