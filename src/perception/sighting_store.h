// The sighting stores: one per player, the shared list of the units (or
// unit-less sightings) that the player's sensors remember with a known
// position. A sensor's memory entry registers itself while it is worth
// sharing and says whether it has lost the unit; once every registered entry
// has lost it, the store opens a search: 60 search points in rings round the
// last known position and up to six searchers among the player's soldiers,
// which ask for the next point to walk to and mark the points they reach.
//
// The stores are global, indexed by player (0 to 17), set up and cleared
// with the scene. Records are addressed by index and reused once free.
// Everything runs on the quant thread; the search points draw from the
// current random generator.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/soft_link.h"
#include "math/vec3.h"

class eActor;
class eEntity;

namespace Actor {

// One ring of search points round a sighting (world units).
struct eSightingRing {
  float inner = 0.0f;
  float outer = 0.0f;
  // Points in the ring, and the running total up to and including it.
  int32_t count = 0;
  int32_t last = 0;
};

inline constexpr int kSightingRingCount = 7;
inline constexpr int kSightingSearchers = 6;
using eSightingRings = std::array<eSightingRing, kSightingRingCount>;

// The rings, spaced so that every point of a ring covers about 3 m x 3 m:
// ring i holds (1, 4, 7, 11, 16, 21, 0) points and reaches out to
// sqrt(count x 60^2 + inner^2); 60 points in all.
const eSightingRings& SightingRings();

// One record of a store.
struct eSighting {
  uint8_t done = 0;       // every search point visited
  uint8_t searching = 0;  // the search has been opened
  int32_t refs = 0;       // registered sensor entries; 0 marks a free record
  int32_t lost = 0;       // how many of them report the unit lost
  int32_t searchers = 0;  // filled slots of `searcher`
  int32_t maxSearchers = 0;
  // Empty slots read null, and so does the slot of a searcher that went
  // away without leaving.
  std::array<SoftLink<eActor>, kSightingSearchers> searcher;
  SoftLink<eEntity> unit;  // null for a unit-less sighting
  Vec3 position;           // last known position
  float uncertainty = 0.0f;
  int32_t time = 0;         // game time of the newest report
  int32_t searchUntil = 0;  // searchers may be assigned until then; 0: never opened
  int32_t rings = 0;        // the outermost ring of the search
  uint64_t visited = 0;     // one bit per search point
};

class eSightingStore {
 public:
  // What a sensor's memory entry tells the store.
  struct eReport {
    eEntity* unit = nullptr;  // null for a sighting without a unit
    Vec3 position;
    float uncertainty = 0.0f;  // radius round the position
    int32_t time = 0;          // game time of the position
  };

  explicit eSightingStore(uint8_t player) : player_(player) {}

  uint8_t GetPlayer() const { return player_; }
  const std::vector<eSighting>& GetRecords() const { return records_; }

  // --- For the sensors ---------------------------------------------------------------------
  // Registers the entry: the record of its unit (a unit-less one: the record
  // at exactly its position) gains a reference and takes a newer report, or
  // a free record is set from it. Returns the record's index.
  int32_t Add(const eReport& entry);
  // One reference less; opens the search when every remaining one lost it.
  void Remove(int32_t index);
  // One more (or one fewer) registered entry has lost the unit; opens the
  // search when all have.
  void SetLost(int32_t index, bool lost);
  // A newer report replaces the position and closes a search; one of the
  // same time narrows the uncertainty.
  void Update(int32_t index, const eReport& entry);
  // Whether the record's report is later than the time.
  bool IsNewer(int32_t index, int32_t time) const;

  // --- For the enemy search ----------------------------------------------------------------
  // 3 done; 2 the unit is not lost by everyone; 1 no slot for the unit and
  // the assignment window is over; 0 the unit may join.
  int32_t GetState(int32_t index, const eActor* unit);
  // The unit's slot (a free one, or that of a searcher more than 10 m
  // farther away, who is displaced), or -1.
  int32_t Join(int32_t index, eActor* unit);
  // The searchers left, or -1 when the unit was not searching.
  int32_t Leave(int32_t index, const eActor* unit);
  bool IsSearcher(int32_t index, const eActor* unit) const;
  // The centre and the outer radius of the search.
  void GetArea(int32_t index, Vec3& position, float& radius) const;
  // Marks the search point at p visited in every open search.
  void Visit(const Vec3& p);
  // The centre of the unvisited point nearest to the unit, jittered inside
  // its cell (out z is left as it is); true, and the search is done, when
  // every point has been visited.
  bool NextPoint(int32_t index, Vec3& point, const eActor* unit);

 private:
  eSighting* At(int32_t index);
  const eSighting* At(int32_t index) const;

  uint8_t player_;
  std::vector<eSighting> records_;
};

namespace SightingStores {

// From the scene's set-up: deletes every store, then builds the rings.
void Setup();
// Deletes every store; also from the scene's tear-down.
void Clear();
// The player's store, made when missing; null for a player without one
// (255, or above 17).
eSightingStore* Ensure(uint8_t player);
// The store of the unit's player, null for a unit without a store.
eSightingStore* Get(const eActor* unit);

}  // namespace SightingStores

}  // namespace Actor
