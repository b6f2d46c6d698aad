/*
 * Turns a raw list of entities into the final selection by cutting it to a random amount,
 * shuffling it or sorting it by distance, each in place. It also keeps the pointer to the advanced
 * run in force: an eRunScope sets it on construction and puts the enclosing run back on
 * destruction, so scopes have to end in reverse order. The remaining helpers convert between
 * entities and actors and tell whether anyone is aboard an entity.
 */
#include "mission/selection/selection_engine.h"

#include <cstddef>
#include <utility>

#include "core/random.h"
#include "dda/dispatcher.h"
#include "dda/operation_record.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "io/sdl_reader.h"
#include "mission/text_builder.h"
#include "scene/actor_services.h"

namespace Helper::Selection {

void eEngine::Select(eSelectionList&, bool) {}
void eEngine::Describe(eTextBuilder&) const {}
void eEngine::VisitNames(eSearch&) {}
void eEngine::EnableAmount(bool) {}

// --- Amount -------------------------------------------------------------------

void eAmount::Apply(eSelectionList& list) const {
  float drawn = value.center;
  // No draw without a spread, so a fixed amount leaves the random sequence alone. Center 3 and
  // spread 1.5 with a draw of 0.6 give 3.9, which the resize below truncates to 3.
  if (value.spread != 0.0f) drawn = value.center + value.spread * Core::RandomSigned();
  // Compared as a float before any conversion: an amount from a file may be
  // NaN or far beyond any integer, and either keeps the whole list.
  if (!(drawn >= 1.0f) || drawn >= static_cast<float>(list.size())) return;
  list.resize(static_cast<size_t>(drawn));
}

void eAmount::Describe(eTextBuilder& builder) const {
  if (hidden || !IsSet()) return;
  builder.Word("(" + value.ToString() + ")");
}

namespace {

void ServeAmountBlock(const char* name, eRandomParameter& value, bool write) {
  switch (DDA::DeclareBlock(name, write)) {
    case DDA::eOperation::Unpack:
      value.Load(DDA::CurrentOperation()->Reader());
      break;
    case DDA::eOperation::Pack:
      value.Save(DDA::CurrentOperation()->Writer());
      break;
    default:
      break;
  }
}

}  // namespace

void eAmount::DDA_Handle() {
  if (hidden) return;
  ServeAmountBlock("", value, IsSet());
  // Older files name the value "count"; it is never written.
  ServeAmountBlock("count", value, false);
}

// --- Shuffle and sort -----------------------------------------------------------

void Shuffle(eSelectionList& list) {
  for (size_t i = 1; i < list.size(); ++i) {
    // The modulus is i, not i + 1, so the entry at i always trades places with an earlier one: a
    // list of two is always reversed.
    const size_t other = Core::Random() % i;
    std::swap(list[i], list[other]);
  }
}

namespace {

struct eDistanceKey {
  float distance;
  eGameEntity* entity;
};

class eDistanceOrder {
 public:
  explicit eDistanceOrder(int32_t mode) : mode_(mode) {}
  bool Less(const eDistanceKey& a, const eDistanceKey& b) const {
    if (mode_ == SortNearest) return a.distance < b.distance;
    if (mode_ == SortFarthest) return a.distance > b.distance;
    return false;
  }

 private:
  int32_t mode_;
};

// Changing this size changes how ties come out: QuickPart reverses 17 equal distances, while 16
// are left as they stand.
constexpr ptrdiff_t kInsertionPart = 16;

// Quicksorts keys[lo..hi] (inclusive) down to parts of at most 16 entries.
void QuickPart(std::vector<eDistanceKey>& keys, ptrdiff_t lo, ptrdiff_t hi, const eDistanceOrder& order) {
  while (hi - lo + 1 > kInsertionPart) {
    const ptrdiff_t mid = lo + (hi - lo) / 2;
    // After these three swaps keys[lo] does not sort after the pivot and keys[hi] not before it,
    // so the scans below need no bounds check.
    if (order.Less(keys[mid], keys[lo])) std::swap(keys[mid], keys[lo]);
    if (order.Less(keys[hi], keys[lo])) std::swap(keys[hi], keys[lo]);
    if (order.Less(keys[hi], keys[mid])) std::swap(keys[hi], keys[mid]);
    const eDistanceKey pivot = keys[mid];
    ptrdiff_t i = lo - 1;
    ptrdiff_t j = hi + 1;
    for (;;) {
      do {
        ++i;
      } while (order.Less(keys[i], pivot));
      do {
        --j;
      } while (order.Less(pivot, keys[j]));
      if (i >= j) break;
      std::swap(keys[i], keys[j]);
    }
    // keys[lo..j] and keys[j+1..hi]: the smaller side first, the larger one
    // by the loop.
    if (j - lo < hi - j) {
      // Recursing only into the smaller side keeps the depth logarithmic, even when the splits are
      // uneven.
      QuickPart(keys, lo, j, order);
      lo = j + 1;
    } else {
      QuickPart(keys, j + 1, hi, order);
      hi = j;
    }
  }
}

}  // namespace

void SortByDistance(eSelectionList& list, const Vec3& point, int32_t mode) {
  if (list.size() < 2) return;
  std::vector<eDistanceKey> keys;
  keys.reserve(list.size());
  for (eGameEntity* entity : list) {
    // Each distance is computed once and stays squared, which keeps the order without a root:
    // offsets 3, 4, 0 give 25. The list must hold no null here.
    const Vec3& at = entity->GetPosition();
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    const float dz = at.z - point.z;
    keys.push_back({dx * dx + dy * dy + dz * dz, entity});
  }
  const eDistanceOrder order(mode);
  QuickPart(keys, 0, static_cast<ptrdiff_t>(keys.size()) - 1, order);
  // The parts QuickPart leaves are already in order among themselves, so an entry moves at most 15
  // places. The strict comparison never moves it past an equal one.
  for (size_t i = 1; i < keys.size(); ++i) {
    const eDistanceKey key = keys[i];
    size_t j = i;
    while (j > 0 && order.Less(key, keys[j - 1])) {
      keys[j] = keys[j - 1];
      --j;
    }
    keys[j] = key;
  }
  for (size_t i = 0; i < keys.size(); ++i) list[i] = keys[i].entity;
}

// --- Run state ------------------------------------------------------------------

namespace {
eRunState* g_currentRun = nullptr;
}  // namespace

eRunState* CurrentRun() { return g_currentRun; }

eRunScope::eRunScope(eSelectionList& out, bool actorsOnly) : outer_(g_currentRun) {
  state_.out = &out;
  state_.actorsOnly = actorsOnly;
  // Entities already in the list count as collected, so a run that appends to a filled list adds
  // none of them twice.
  state_.collected.insert(out.begin(), out.end());
  g_currentRun = &state_;
}

eRunScope::~eRunScope() { g_currentRun = outer_; }

bool IsActorEntity(const eGameEntity* entity) { return (entity->GetKind() & eEntity::KindActor) != 0; }

eActor* ActorOf(const eGameEntity* entity) {
  if (!entity || !IsActorEntity(entity)) return nullptr;
  return Scene::ActorCalls().fromEntity(const_cast<eGameEntity*>(entity));
}

eGameEntity* EntityOf(eActor* actor) {
  if (!actor) return nullptr;
  // An entity that is not an eGameEntity also gives null.
  return dynamic_cast<eGameEntity*>(Scene::ActorCalls().toEntity(actor));
}

bool IsInhabited(const eGameEntity* entity) {
  for (const Entity::ePlacer::ePlace& place : entity->GetPlacer().GetPlaces()) {
    if (place.GetOccupant() != nullptr) return true;
  }
  return !entity->GetBoarder().GetWalkers().empty();
}

}  // namespace Helper::Selection
