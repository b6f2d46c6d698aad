/*
 * Stores the bullets in flight, steps them each quant, draws their traces and saves them. New
 * builds a bullet in a pooled slot and puts it on the current list; Update moves those still
 * flying to the other list, turns ended tracers into fading entries and destroys the rest. All of
 * this works on the one eStore. Between updates a live bullet stands in exactly one place, a list
 * or `fading`, so it is destroyed exactly once.
 */
#include "items/bullets/bullets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/bullets/bullet.h"
#include "items/stuff.h"
#include "items/weapons/stuff_bullet.h"

namespace Actor::Bullets {

namespace {

// One pool: 512 raw slots, each room for one bullet.
struct ePool {
  // Raw bytes: making a pool constructs no bullet and freeing one destroys none, so the store runs
  // the destructors itself.
  alignas(eBullet) std::array<std::byte[sizeof(eBullet)], kPoolSize> slots;
};

struct eSlot {
  int32_t pool;
  int32_t slot;
};

struct eStore {
  // The first pool exists from start-up; none is given back before exit.
  std::vector<std::unique_ptr<ePool>> pools;
  // Slots handed out from the newest pool, 0 to kPoolSize. Slots returned from any pool are found
  // through `free`.
  int32_t usedInLast = 0;
  std::vector<eSlot> free;
  std::array<std::vector<eBullet*>, 2> lists;
  int current = 0;
  std::vector<eFading> fading;

  eStore() { pools.push_back(std::make_unique<ePool>()); }
  ~eStore() {
    // Whatever still flies at exit goes with the pools.
    for (std::vector<eBullet*>& list : lists) {
      for (eBullet* bullet : list) bullet->~eBullet();
      list.clear();
    }
    for (const eFading& entry : fading) entry.bullet->~eBullet();
  }

  // With 512 slots used and none free, a second pool is added and the slot is {1, 0}. Pools are
  // held by pointer, so adding one moves no bullet.
  eSlot Take() {
    if (!free.empty()) {
      const eSlot slot = free.back();
      free.pop_back();
      return slot;
    }
    if (usedInLast == kPoolSize) {
      pools.push_back(std::make_unique<ePool>());
      usedInLast = 0;
    }
    return eSlot{static_cast<int32_t>(pools.size() - 1), usedInLast++};
  }

  // The slot numbers live in the bullet, so they are copied before its destructor runs. The caller
  // must drop its own pointer.
  void Destroy(eBullet* bullet) {
    const eSlot slot{bullet->pool, bullet->slot};
    bullet->~eBullet();
    free.push_back(slot);
  }
};

eStore& Store() {
  static eStore store;
  return store;
}

// Makes the store during static initialisation rather than at the first bullet.
const eStore& g_storeAtStartUp = Store();

float TraceLengthOf(const eBullet& bullet) {
  const eStuffBullet* projectile = bullet.GetProjectile();
  return projectile ? projectile->GetTracerLength() * bullet.GetTraceScale() : 0.0f;
}

}  // namespace

eBullet* New(eGameEntity* owner, const eStuffBullet* projectile) {
  eStore& store = Store();
  const eSlot slot = store.Take();
  auto* bullet = new (store.pools[static_cast<size_t>(slot.pool)]->slots[static_cast<size_t>(slot.slot)])
      eBullet(owner, projectile);
  bullet->pool = slot.pool;
  bullet->slot = slot.slot;
  store.lists[static_cast<size_t>(store.current)].push_back(bullet);
  return bullet;
}

void Update() {
  eStore& store = Store();
  const float step = static_cast<float>(Core::GetQuantControl().GetQuantStep());
  // Done before the stepping, so a trace that starts fading in this quant is not shortened until
  // the next.
  for (eFading& entry : store.fading) entry.remaining -= entry.bullet->GetVelocity().Length() * step;

  std::vector<eBullet*>& old = store.lists[static_cast<size_t>(store.current)];
  // Switched before the first Step, because New appends to the current list.
  store.current ^= 1;
  std::vector<eBullet*>& next = store.lists[static_cast<size_t>(store.current)];
  next.clear();
  // Bullets made while stepping (ricochets, jets) land in `next`: the old
  // list does not change under the loop.
  for (eBullet* bullet : old) {
    if (bullet->Step()) {
      next.push_back(bullet);
    } else if (bullet->Has(eBullet::kTracer)) {
      // The trace cannot reach back past the start: 30 flown with a trace length of 50 leaves 30.
      // Losing 20 a quant, it has 10 after the next update and is destroyed in the one after. A
      // length of 0 is destroyed in this same update.
      const float flown = std::sqrt(Vec3::DistanceSquared(bullet->GetPosition(), bullet->GetStart()));
      store.fading.push_back(eFading{std::min(flown, TraceLengthOf(*bullet)), bullet});
    } else {
      store.Destroy(bullet);
    }
  }
  old.clear();

  // A partition keeps the finished entries intact behind `done`, so their bullets can still be
  // destroyed.
  auto done = std::stable_partition(store.fading.begin(), store.fading.end(),
                                    [](const eFading& entry) { return entry.remaining > 0.0f; });
  for (auto it = done; it != store.fading.end(); ++it) store.Destroy(it->bullet);
  store.fading.erase(done, store.fading.end());
}

void DrawTraces(Render::eContext& context) {
  eStore& store = Store();
  for (const eBullet* bullet : store.lists[static_cast<size_t>(store.current)]) {
    if (bullet->Has(eBullet::kTracer)) bullet->DrawTrace(context, -1.0f);
  }
  for (const eFading& entry : store.fading) entry.bullet->DrawTrace(context, entry.remaining);
}

void Clear() {
  eStore& store = Store();
  for (std::vector<eBullet*>& list : store.lists) {
    for (eBullet* bullet : list) {
      bullet->RemoveView();
      store.Destroy(bullet);
    }
    list.clear();
  }
  for (const eFading& entry : store.fading) store.Destroy(entry.bullet);
  store.fading.clear();
}

void ResetLists() {
  eStore& store = Store();
  // Bullets already in the other list (loaded before the set-up) come along
  // in their order rather than being left where no update reaches them.
  if (store.current != 0) {
    std::vector<eBullet*>& first = store.lists[0];
    std::vector<eBullet*>& second = store.lists[1];
    first.insert(first.end(), second.begin(), second.end());
    second.clear();
  }
  store.current = 0;
}

void Save(eSDLWriter& writer) {
  for (const eBullet* bullet : Active()) bullet->Write(writer);
}

void Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // The tags are read here because the projectile is needed to construct the bullet; Read takes
    // the rest of the block.
    const std::string tags = reader.GetString();
    const eStuffBullet* projectile = Stuff::AsBullet(Stuff::Get(tags));
    if (projectile) {
      New(nullptr, projectile)->Read(reader);
    } else {
      ERROR_WARNING_FMT(eFormat("saved bullet %1% is not a projectile, dropped") << tags);
      // The rest of the block is read and thrown away.
      eBullet dropped(nullptr, nullptr);
      dropped.Read(reader);
    }
    reader.ExpectBlockEnd();
  }
}

// Update swaps the lists, so a reference kept across it names the emptied one; call this again
// instead.
const std::vector<eBullet*>& Active() {
  const eStore& store = Store();
  return store.lists[static_cast<size_t>(store.current)];
}

const std::vector<eFading>& Fading() { return Store().fading; }
size_t PoolCount() { return Store().pools.size(); }
size_t FreeSlotCount() { return Store().free.size(); }

}  // namespace Actor::Bullets
