/*
 * Hands out memory entries from one shared pool and takes them back when their reference count,
 * kept in the low bits of the state word, drops to zero. NewEntry prefers the slot returned last,
 * then a fresh one from the newest block, and resets it either way. Blocks are added but not given
 * back, so the pool stays at its largest size.
 */
#include "perception/sensor_entry.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/error.h"

namespace Actor::Sensor {

namespace {

constexpr size_t kBlockSlots = 1024;

struct eBlock {
  std::array<eMemoryEntry, kBlockSlots> slots;
  size_t used = 0;  // slots handed out so far
};

struct ePool {
  // The blocks are held by pointer, so entries keep their address when this vector grows.
  std::vector<std::unique_ptr<eBlock>> blocks;
  // Returned slots as (block, slot), the last one reused first.
  std::vector<std::pair<uint32_t, uint32_t>> free;
  size_t live = 0;
};

ePool& Pool() {
  static ePool pool;
  return pool;
}

// The block and slot of an entry of the pool.
std::pair<uint32_t, uint32_t> Locate(const ePool& pool, const eMemoryEntry* entry) {
  for (size_t b = 0; b < pool.blocks.size(); ++b) {
    const eMemoryEntry* first = pool.blocks[b]->slots.data();
    if (entry >= first && entry < first + kBlockSlots) {
      return {static_cast<uint32_t>(b), static_cast<uint32_t>(entry - first)};
    }
  }
  Error::Report("eSensorEntry", __LINE__, "Entry is not of the pool");
}

}  // namespace

int eMemoryEntry::GetCategory() const {
  // The order matters: an apparent friend is listed as one even before it is classified.
  if (Is(ApparentFriend)) return ListFriend;
  if (!Is(Classified) || Is(Hostile)) return ListEnemy;
  if (actor || !unit) return ListNeutral;
  return ListObject;
}

eMemoryEntry* NewEntry() {
  ePool& pool = Pool();
  eMemoryEntry* entry = nullptr;
  if (!pool.free.empty()) {
    const auto [block, slot] = pool.free.back();
    pool.free.pop_back();
    entry = &pool.blocks[block]->slots[slot];
  } else {
    if (pool.blocks.empty() || pool.blocks.back()->used == kBlockSlots) pool.blocks.push_back(std::make_unique<eBlock>());
    eBlock& block = *pool.blocks.back();
    entry = &block.slots[block.used++];
  }
  *entry = eMemoryEntry();
  ++pool.live;
  return entry;
}

void FreeEntry(eMemoryEntry* entry) {
  if (!entry) return;
  ePool& pool = Pool();
  pool.free.push_back(Locate(pool, entry));
  --pool.live;
}

void AddReference(eMemoryEntry& entry) {
  // One more would carry out of the count into the flag bits above it.
  if ((entry.state & eMemoryEntry::RefMask) == eMemoryEntry::RefMask) {
    Error::Report("eSensorEntry", __LINE__, "Reference count overflow");
  }
  entry.state += 1;
}

void DropReference(eMemoryEntry* entry) {
  if (!entry || (entry->state & eMemoryEntry::RefMask) == 0) return;
  entry->state -= 1;
  if ((entry->state & eMemoryEntry::RefMask) == 0) FreeEntry(entry);
}

size_t GetLiveEntries() { return Pool().live; }

}  // namespace Actor::Sensor
