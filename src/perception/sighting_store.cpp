/*
 * Keeps a table of shared sightings for each player and runs the ring search for a unit that
 * everyone has lost. Add and Remove count references and SetLost counts the lost ones; when the
 * two counts meet, StartSearch sizes the search from the uncertainty. Searchers then check
 * GetState, take a slot with Join and walk to the points NextPoint gives, while Visit sets one bit
 * for each point reached. A newer report closes the search through Refresh. Callers hold indices,
 * so a freed record stays in place until Add reuses it.
 */
#include "perception/sighting_store.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actor/actor.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/entity.h"
#include "scene/players.h"

namespace Actor {

namespace {

// The spacing of the search points: 3 m.
constexpr float kRingSpacing = 60.0f;
// The counts add up to 60 and each point takes one bit of the 64-bit `visited`. The sum must stay
// below 64, because AllVisited shifts 1 by it.
constexpr int32_t kRingCounts[kSightingRingCount] = {1, 4, 7, 11, 16, 21, 0};
// How long searchers may be assigned after a search opens (ms).
constexpr int32_t kAssignmentWindow = 5000;
// A searcher is displaced only by a unit more than 10 m nearer.
constexpr float kDisplaceMargin = 200.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Each ring's area grows with its count, so all cells cover the same area. The first rings reach
// out to 60, sqrt(4 * 3600 + 3600) = 134 and 208, with running totals 1, 5 and 12. The last ring
// has no points and ends where the one before it does.
eSightingRings BuildRings() {
  eSightingRings rings;
  float inner = 0.0f;
  int32_t last = 0;
  for (int i = 0; i < kSightingRingCount; ++i) {
    eSightingRing& ring = rings[static_cast<size_t>(i)];
    ring.count = kRingCounts[i];
    last += ring.count;
    ring.last = last;
    ring.inner = inner;
    ring.outer = std::sqrt(static_cast<float>(ring.count) * kRingSpacing * kRingSpacing + inner * inner);
    inner = ring.outer;
  }
  return rings;
}

// Returned as a mutable reference because Setup assigns the table anew.
eSightingRings& Rings() {
  static eSightingRings rings = BuildRings();
  return rings;
}

std::vector<std::unique_ptr<eSightingStore>>& Stores() {
  static std::vector<std::unique_ptr<eSightingStore>> stores;
  return stores;
}

float PlanDistance(const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// An older report changes nothing. A newer one drops the search progress but leaves `lost` and the
// searcher slots as they are.
void Refresh(eSighting& record, const eSightingStore::eReport& entry) {
  if (entry.time > record.time) {
    record.position = entry.position;
    record.uncertainty = entry.uncertainty;
    record.time = entry.time;
    record.visited = 0;
    record.done = 0;
    record.searching = 0;
  } else if (entry.time == record.time) {
    record.uncertainty = std::min(record.uncertainty, entry.uncertainty);
  }
}

// Does nothing while a search is open, so its progress and time window survive repeated calls. The
// first ring reaching beyond the uncertainty is the outermost: 150 picks ring 2, hence 12 points
// and at most 3 searchers. An uncertainty beyond every ring keeps the last index.
void StartSearch(eSighting& record) {
  if (record.searching) return;
  record.searching = 1;
  record.searchUntil = Core::GetTime() + kAssignmentWindow;
  const eSightingRings& rings = Rings();
  record.rings = kSightingRingCount - 1;
  for (int i = 0; i < kSightingRingCount; ++i) {
    if (rings[static_cast<size_t>(i)].outer > record.uncertainty) {
      record.rings = i;
      break;
    }
  }
  record.visited = 0;
  record.maxSearchers = std::min(record.rings + 1, kSightingSearchers);
}

// The search point whose cell holds p, or -1 outside the search.
int32_t PointIndex(const eSighting& record, const Vec3& p) {
  if (record.rings < 0) return -1;
  const eSightingRings& rings = Rings();
  const float d = PlanDistance(record.position, p);
  for (int i = 0; i <= record.rings; ++i) {
    const eSightingRing& ring = rings[static_cast<size_t>(i)];
    if (d > ring.outer) continue;
    if (ring.count == 0) return -1;
    float a = std::atan2(p.y - record.position.y, p.x - record.position.x);
    if (a < 0.0f) a += kTwoPi;
    // A tiny negative angle rounds up to a whole turn: it is the ring's
    // last cell, not the next ring's first.
    const int32_t k = std::min(static_cast<int32_t>(a / kTwoPi * static_cast<float>(ring.count)), ring.count - 1);
    // `last - count` is the ring's first point. In ring 2 that is 12 - 7 = 5, and a quarter turn
    // gives 0.25 * 7 = 1.75, so k = 1 and point 6.
    return ring.last - ring.count + k;
  }
  return -1;
}

// The exact comparison works because PointIndex yields no point beyond the record's outermost
// ring; with rings = 2 the full mask is 12 bits.
bool AllVisited(const eSighting& record) {
  const int32_t last = Rings()[static_cast<size_t>(record.rings)].last;
  return record.visited == (uint64_t{1} << last) - 1;
}

// Searchers that went away without leaving free their slots.
void Recount(eSighting& record) {
  int32_t live = 0;
  for (const SoftLink<eActor>& slot : record.searcher) live += slot ? 1 : 0;
  record.searchers = live;
}

// Needs a current `searchers` count, so callers run Recount first, and a non-null unit, since null
// would match an empty slot. With no free slot it picks the farthest searcher beyond the margin: a
// unit at 300 displaces one at 620, but not one at 450.
int32_t SlotFor(const eSighting& record, const eActor* unit) {
  // The unit's own slot wins wherever it is, so that no unit holds two.
  for (int slot = kSightingSearchers - 1; slot >= 0; --slot) {
    if (record.searcher[static_cast<size_t>(slot)].Get() == unit) return slot;
  }
  float reach = std::sqrt(Vec3::DistanceSquared(unit->GetPosition(), record.position)) + kDisplaceMargin;
  int32_t farthest = -1;
  for (int slot = kSightingSearchers - 1; slot >= 0; --slot) {
    const eActor* searcher = record.searcher[static_cast<size_t>(slot)].Get();
    if (!searcher) {
      if (record.searchers < record.maxSearchers) return slot;
      continue;
    }
    const float distance = std::sqrt(Vec3::DistanceSquared(searcher->GetPosition(), record.position));
    if (distance > reach) {
      farthest = slot;
      reach = distance;
    }
  }
  return farthest;
}

}  // namespace

const eSightingRings& SightingRings() { return Rings(); }

eSighting* eSightingStore::At(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < records_.size() ? &records_[static_cast<size_t>(index)] : nullptr;
}

const eSighting* eSightingStore::At(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < records_.size() ? &records_[static_cast<size_t>(index)] : nullptr;
}

int32_t eSightingStore::Add(const eReport& entry) {
  for (size_t i = 0; i < records_.size(); ++i) {
    eSighting& record = records_[i];
    if (record.refs == 0) continue;
    const bool same = entry.unit ? record.unit.Get() == entry.unit
                                 : !record.unit && record.position.x == entry.position.x &&
                                       record.position.y == entry.position.y && record.position.z == entry.position.z;
    if (!same) continue;
    Refresh(record, entry);
    // The new holder has not lost the unit, so `lost` falls behind `refs` and an open search
    // pauses until it reports the loss as well.
    record.refs += 1;
    return static_cast<int32_t>(i);
  }
  size_t index = 0;
  while (index < records_.size() && records_[index].refs != 0) ++index;
  // Growing the vector may move the records, so a pointer to one must not be kept across Add.
  if (index == records_.size()) records_.emplace_back();
  eSighting& record = records_[index];
  record.done = 0;
  record.searching = 0;
  record.refs = 1;
  record.lost = 0;
  record.searchers = 0;
  record.maxSearchers = 0;
  for (SoftLink<eActor>& slot : record.searcher) slot.Reset();
  record.unit.Set(entry.unit);
  record.position = entry.position;
  record.uncertainty = entry.uncertainty;
  record.time = entry.time;
  record.searchUntil = 0;
  record.rings = 0;
  record.visited = 0;
  return static_cast<int32_t>(index);
}

void eSightingStore::Remove(int32_t index) {
  eSighting* record = At(index);
  if (!record) return;
  // Only `refs` drops here. With 3 references and 2 lost, removing the one that still knew the
  // unit makes the counts equal and opens the search.
  record->refs -= 1;
  if (record->refs == 0) record->unit.Reset();
  if (record->lost == record->refs) StartSearch(*record);
}

void eSightingStore::SetLost(int32_t index, bool lost) {
  eSighting* record = At(index);
  if (!record) return;
  // Counts changes, not states: a holder that reports the same flag twice is counted twice.
  record->lost += lost ? 1 : -1;
  if (record->lost == record->refs) StartSearch(*record);
}

void eSightingStore::Update(int32_t index, const eReport& entry) {
  if (eSighting* record = At(index)) Refresh(*record, entry);
}

bool eSightingStore::IsNewer(int32_t index, int32_t time) const {
  const eSighting* record = At(index);
  return record && record->time > time;
}

int32_t eSightingStore::GetState(int32_t index, const eActor* unit) {
  eSighting* record = At(index);
  if (!record || record->done) return 3;
  if (record->lost != record->refs) return 2;
  Recount(*record);
  // While the window is open GetState answers 0 even when no slot fits, so Join can still return
  // -1 after it.
  const bool windowOver = record->searchUntil == 0 || record->searchUntil - Core::GetTime() <= 0;
  if (record->searchers >= record->maxSearchers && SlotFor(*record, unit) < 0 && windowOver) return 1;
  return 0;
}

int32_t eSightingStore::Join(int32_t index, eActor* unit) {
  eSighting* record = At(index);
  if (!record || !unit) return -1;
  Recount(*record);
  const int32_t slot = SlotFor(*record, unit);
  if (slot < 0) return -1;
  SoftLink<eActor>& link = record->searcher[static_cast<size_t>(slot)];
  // Tested before Set: a displaced searcher's slot is already counted, only an empty one adds to
  // the total.
  if (!link) record->searchers += 1;
  link.Set(unit);
  return slot;
}

int32_t eSightingStore::Leave(int32_t index, const eActor* unit) {
  eSighting* record = At(index);
  if (!record || !unit) return -1;
  Recount(*record);
  for (int slot = kSightingSearchers - 1; slot >= 0; --slot) {
    SoftLink<eActor>& link = record->searcher[static_cast<size_t>(slot)];
    if (link.Get() != unit) continue;
    link.Reset();
    record->searchers -= 1;
    return record->searchers;
  }
  return -1;
}

bool eSightingStore::IsSearcher(int32_t index, const eActor* unit) const {
  const eSighting* record = At(index);
  if (!record || !unit) return false;
  for (const SoftLink<eActor>& link : record->searcher) {
    if (link.Get() == unit) return true;
  }
  return false;
}

// Leaves both outputs untouched for a bad index. Before a search has opened, `rings` is 0 and the
// radius is that of the innermost ring.
void eSightingStore::GetArea(int32_t index, Vec3& position, float& radius) const {
  const eSighting* record = At(index);
  if (!record) return;
  position = record->position;
  radius = Rings()[static_cast<size_t>(record->rings)].outer;
}

void eSightingStore::Visit(const Vec3& p) {
  for (eSighting& record : records_) {
    if (record.refs == 0 || record.lost != record.refs) continue;
    const int32_t point = PointIndex(record, p);
    if (point >= 0) record.visited |= uint64_t{1} << point;
  }
}

// Picks the unvisited cell whose middle is nearest to the unit, or to the sighting's centre
// without one. `done` is set here and not in Visit, so a search ends only when someone asks for
// another point. A bad index also returns true.
bool eSightingStore::NextPoint(int32_t index, Vec3& point, const eActor* unit) {
  eSighting* record = At(index);
  if (!record) return true;
  if (AllVisited(*record)) {
    record->done = 1;
    return true;
  }
  const eSightingRings& rings = Rings();
  const Vec3 from = unit ? unit->GetPosition() : record->position;
  float best = 1e38f;
  for (int i = 0; i <= record->rings; ++i) {
    const eSightingRing& ring = rings[static_cast<size_t>(i)];
    const float count = static_cast<float>(ring.count);
    const float middle = (ring.inner + ring.outer) / 2.0f;
    for (int32_t k = 0; k < ring.count; ++k) {
      if ((record->visited >> (ring.last - ring.count + k)) & 1u) continue;
      const float theta = (static_cast<float>(k) + 0.5f) / count * kTwoPi;
      const float cx = record->position.x + middle * std::cos(theta);
      const float cy = record->position.y + middle * std::sin(theta);
      const float dx = cx - from.x;
      const float dy = cy - from.y;
      const float squared = dx * dx + dy * dy;
      if (squared >= best) continue;
      best = squared;
      // Drawn again for each nearer cell, so the number of random draws depends on the unit's
      // position and the cells left; the last draw stands.
      const float r1 = Core::RandomUnit();
      const float r2 = Core::RandomUnit();
      const float jittered = (static_cast<float>(k) + r1) / count * kTwoPi;
      const float rho = ring.inner + (ring.outer - ring.inner) * r2;
      point.x = record->position.x + rho * std::cos(jittered);
      point.y = record->position.y + rho * std::sin(jittered);
    }
  }
  return false;
}

namespace SightingStores {

void Setup() {
  Clear();
  Rings() = BuildRings();
}

// The records' links leave their targets' chains as the records go.
void Clear() { Stores().clear(); }

// Slots below a new player's stay null until asked for. The vector holds pointers, so growing it
// leaves existing stores where they are, and a returned pointer is good until Clear.
eSightingStore* Ensure(uint8_t player) {
  if (player >= Scene::kMaxPlayers) return nullptr;
  std::vector<std::unique_ptr<eSightingStore>>& stores = Stores();
  if (stores.size() <= player) stores.resize(static_cast<size_t>(player) + 1);
  std::unique_ptr<eSightingStore>& store = stores[player];
  if (!store) store = std::make_unique<eSightingStore>(player);
  return store.get();
}

eSightingStore* Get(const eActor* unit) {
  if (!unit) return nullptr;
  const uint8_t player = unit->GetPlayer();
  const std::vector<std::unique_ptr<eSightingStore>>& stores = Stores();
  return player < Scene::kMaxPlayers && player < stores.size() ? stores[player].get() : nullptr;
}

}  // namespace SightingStores

}  // namespace Actor
