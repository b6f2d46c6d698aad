// The identifier registries. Every entity of a scene has a 16-bit entity
// identifier and every actor a 16-bit actor identifier; scene files, mission
// objects, orders and saved games refer to them by these, so an identifier
// read from a file stays as it was unless another object already holds it.
// Each registrator splits its range in two spaces, the first for objects
// that come from the map and the second for the others (mission objects and
// what the game makes), so a map and a mission made apart never collide on
// an identifier the map handed out:
//
//   actors:   first 10000..19998 (map), second 0..9998; 0 and 10000 never
//             handed out, 0 being "none";
//   entities: first 0..32767 (map), second 32768..65534; 65535 is "none".
//
// When a file names an identifier that is taken, the object gets a fresh one
// of the same space, the remap is remembered and logged (channel 4), and
// every identifier read afterwards from that file passes through
// RemapEntityId / RemapActorId so references follow the object. The first
// space's remaps end when the map file has been read (event 1040, argument
// 1), the second's when the mission file has (1041), so a mission that names
// an identifier means the object that owns it, not one remapped in the map.
//
// A released entity identifier's part of the range is avoided for a minute
// of game time (60000 ticks, one tick a quant) while other parts have free
// ones, so a stale reference does not find a newcomer; actor identifiers are
// reused at once. The allocators live from world set-up (event 1008) to
// world destruction (1010); a full space is a fatal error.
//
// The registries also keep the maps that FindEntity and FindActor answer
// from and the list of entities whose root bone is scene-listed (bone flag
// 0x4000), which sprite views walk.
//
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/object_id.h"
#include "core/uid_manager.h"

class eActor;
class eEntity;
class eGameEntity;

using eActorId = eObjectId<uint16_t, 0, 0>;
using eEntityId = eObjectId<uint16_t, 65535, 1>;

namespace Scene {

// Events the registrators hear.
inline constexpr int kEventWorldSetup = 1008;
inline constexpr int kEventWorldDestroyed = 1010;
inline constexpr int kEventMapRead = 1040;
inline constexpr int kEventMissionRead = 1041;

// One registrator: two identifier spaces of one identifier type, the first
// at kFirstBase, the second at kSecondBase; the space of an identifier is the
// one with the larger base when the identifier reaches it.
template <class tId, int kFirstBase, int kSecondBase>
class eRegistrator : public eEventable {
 public:
  using eValue = typename tId::eValue;
  static constexpr eValue kNone = tId::kNoneValue;

  struct eSpace {
    int capacity = 0;
    int releaseDelay = 0;
    int base = 0;
    std::unique_ptr<eUIDManager> allocator;
    // Offset as read from a file -> the offset that replaced it.
    std::map<int, int> remaps;
  };

  // `what` names the identifier in log lines and errors ("entity_id").
  eRegistrator(const char* what, int firstCapacity, int firstDelay, int secondCapacity, int secondDelay);
  ~eRegistrator() override;

  void HandleEvent(eEvent& event) override;

  // 0 for the first space, 1 for the second.
  static int SpaceOf(eValue id);
  eSpace& Space(int index) { return spaces_[index]; }
  const eSpace& Space(int index) const { return spaces_[index]; }
  bool HasAllocators() const { return spaces_[0].allocator != nullptr; }

  // Takes the identifier for an object: none gets a fresh one of the first
  // (map) or second space; a taken one (or one outside its space) gets a
  // fresh one of its space, remembered as its remap. True when it remapped.
  // Without allocators (no scene) the identifier is left as it is.
  bool Take(eValue& id, bool map);
  // Frees the identifier with its space's delay.
  void Release(eValue id);
  // The identifier that replaced this one during the current load, or the
  // identifier itself.
  eValue Remap(eValue id) const;
  void ClearRemaps();

 private:
  int Acquire(eSpace& space);

  const char* what_;
  eSpace spaces_[2];
};

class eActorRegistrator : public eRegistrator<eActorId, 10000, 0> {
 public:
  eActorRegistrator();
};

class eEntityRegistrator : public eRegistrator<eEntityId, 0, 32768> {
 public:
  eEntityRegistrator();
};

eActorRegistrator& ActorRegistrator();
eEntityRegistrator& EntityRegistrator();

// Registers the entity with the scene (add) or takes it out: the actor it is
// first, the scene-listed bone list, its identifier (kept from a file unless
// taken, else fresh), the entity map for a game entity and the scene's
// entity list. Taking out leaves it in the entity list (the caller removes
// it) but takes it off the quant list and frees its identifier.
void RegisterEntity(eEntity* entity, bool add);
// The same for the actor side of an entity.
void RegisterActor(eActor* actor, bool add);
// The game entity registered under the identifier, or null.
eGameEntity* FindEntity(uint16_t id);
// The actor registered under the identifier, or null.
eActor* FindActor(uint16_t id);
// Every registered actor by identifier (the scene's actor map), emptied when
// the world is destroyed.
const std::map<uint16_t, eActor*>& GetActorMap();
// A figure that changes whenever the actor map does (an actor added, taken
// out or the map emptied): whoever keeps something made from the map knows
// when to make it again.
uint64_t GetActorMapVersion();
// Identifiers read from a file, remapped where this load had to.
void RemapEntityId(uint16_t& id);
void RemapActorId(uint16_t& id);
// Forgets the remaps of both registrators (after the editor inserts copied
// objects).
void ClearIdRemaps();
// Appends the entity to the scene-listed bone list, or removes every
// occurrence of it.
void UpdateBoneFlagList(eEntity* entity, bool add);
const std::vector<eEntity*>& GetBoneFlagList();

}  // namespace Scene
