// A sensor's memory entry: what an actor knows about another unit (or
// about a noise without a known source): where it was, whether it is friend
// or foe, whether it fired at or hurt the actor, what it carries. Entries
// come from one pool shared by every sensor, in blocks of 1,024 slots that
// are never returned while the program runs, so that looks do not allocate
// per entry. Holders (the sensor's lists, its external entry, brains) count
// their references in the low byte of the state word; whoever takes the
// count from 1 to 0 returns the slot (FreeEntry). A holder that finds
// `Released` set knows that the sensor has forgotten the unit.
//
// Quant thread only: the pool is not locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/vec3.h"

class eActor;
class eGameEntity;
class eStuff;

namespace Actor::Sensor {

struct eMemoryEntry {
  // --- The state word -----------------------------------------------------------------------
  static constexpr uint32_t RefMask = 0xFFu;
  static constexpr uint32_t Released = 1u << 16;
  // This sensor itself saw, heard or was hit by the unit.
  static constexpr uint32_t FirstHand = 1u << 17;
  static constexpr uint32_t Candidate = 1u << 18;
  // A noise without a known source.
  static constexpr uint32_t Sourceless = 1u << 19;
  static constexpr uint32_t NearFriend = 1u << 20;
  static constexpr int ListShift = 21;
  static constexpr uint32_t ListMask = 3u << ListShift;
  static constexpr uint32_t ForgetNext = 1u << 23;
  static constexpr uint32_t Recon = 1u << 24;
  // Registered in the sighting store, and the lost flag last given to it.
  static constexpr uint32_t InStore = 1u << 25;
  static constexpr uint32_t StoreLost = 1u << 26;
  static constexpr uint32_t Quiet = 1u << 27;
  static constexpr uint32_t PositionKnown = 1u << 28;
  static constexpr uint32_t Visible = 1u << 29;
  static constexpr uint32_t WasVisible = 1u << 30;
  static constexpr uint32_t HasActor = 1u << 31;

  // --- The classification word ---------------------------------------------------------------
  static constexpr uint32_t Classified = 1u << 0;
  static constexpr uint32_t Hostile = 1u << 1;
  static constexpr uint32_t ApparentFriend = 1u << 2;
  static constexpr uint32_t TrueFriend = 1u << 3;
  static constexpr uint32_t Inert = 1u << 4;
  static constexpr uint32_t Unmasked = 1u << 5;
  static constexpr uint32_t CountedSeeing = 1u << 6;
  static constexpr uint32_t Threat = 1u << 7;
  static constexpr uint32_t Attack = 1u << 8;
  static constexpr uint32_t Injury = 1u << 9;
  static constexpr uint32_t ThreatKnown = 1u << 10;

  // The categories, which are the sensor's lists.
  static constexpr int ListNeutral = 0;
  static constexpr int ListEnemy = 1;
  static constexpr int ListFriend = 2;
  static constexpr int ListObject = 3;

  uint32_t state = 0;
  uint32_t classification = 0;
  eActor* actor = nullptr;      // the unit when it is an actor
  eGameEntity* unit = nullptr;  // null for a sourceless entry
  Vec3 position;                // last known position
  float uncertainty = 0.0f;     // radius round it
  float unmaskProgress = 0.0f;  // 0..100
  const eStuff* weaponStuff = nullptr;
  float attackRates[2] = {0.0f, 0.0f};
  float weaponRange = 1.0f;
  float hitPoints[2] = {0.0f, 0.0f};
  int32_t lastAttackTime = 0;
  int32_t visibilityChangeTime = 0;
  int32_t positionTime = 0;
  int32_t threatTime = 0;
  int16_t unitStamp = -1;
  int32_t storeIndex = -1;

  bool Has(uint32_t bits) const { return (state & bits) != 0; }
  bool Is(uint32_t bits) const { return (classification & bits) != 0; }
  int32_t GetReferences() const { return static_cast<int32_t>(state & RefMask); }
  // The list the entry is in, and the one its classification puts it in:
  // friend when apparently friendly; enemy when not classified or hostile;
  // neutral with an actor or without a unit; object otherwise.
  int GetList() const { return static_cast<int>((state & ListMask) >> ListShift); }
  void SetList(int list) {
    state = (state & ~ListMask) | ((static_cast<uint32_t>(list) << ListShift) & ListMask);
  }
  int GetCategory() const;
};

// A fresh entry from the pool: all zero, at the origin, weapon range 1, no
// unit stamp, no store index, no reference.
eMemoryEntry* NewEntry();
// Returns the slot to the pool; for the holder that took the count to 0.
void FreeEntry(eMemoryEntry* entry);
// One more reference; a 256th is a fatal error (a holder that never lets
// go), never a wrap into the rest of the state word.
void AddReference(eMemoryEntry& entry);
// One reference less; the last one returns the slot.
void DropReference(eMemoryEntry* entry);
// Entries handed out and not yet returned.
size_t GetLiveEntries();

}  // namespace Actor::Sensor
