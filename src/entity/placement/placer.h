// The placer: the named places of a game entity that other entities occupy
// (the driver, gunner, charger and commander seats of a vehicle or gun, the
// rooms of a building, the spots on a hull where infantry ride). A place says
// at which bone of the holder its occupant hangs (or that the occupant sits
// inside, hidden), what the occupant loses while it sits there (sensor,
// shadow, visibility, being targeted), which visor of the holder it looks
// through, which pose it takes, how its obstacles count and which
// description fills it when the holder is spawned. The placer also hands the
// holder's soldiers out to the crew positions of its weapons.
//
// Every game entity points at the one shared empty placer until it reads a
// "Placer" block of its own. Placing goes through the linker; the boarder
// walks soldiers between places.
//
// Place indices are 16-bit: -1 none, -2 any. Indices come from commands,
// saved games and callers, so every operation that takes one checks it
// first: an index outside the places is warned about ("Invalid place index
// %1% in %2%") and the call refuses (false, null or -1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "core/tags.h"
#include "io/resource.h"

class eBone;
class eEntity;
class eGameEntity;
class eSDLKeyword;

namespace Actor {
class eVisor;
}

namespace IO {
class eStream;
}

namespace Entity {

class ePlacer : public eResource {
 public:
  // Place flags.
  static constexpr uint32_t FlagNoSensor = 1u << 0;
  static constexpr uint32_t FlagNoShadow = 1u << 1;
  static constexpr uint32_t FlagInvisible = 1u << 2;
  static constexpr uint32_t FlagNotTargetable = 1u << 3;
  static constexpr uint32_t FlagDisabled = 1u << 4;
  static constexpr uint32_t FlagBroken = 1u << 5;
  static constexpr uint32_t FlagUnlinked = 1u << 6;
  static constexpr uint32_t FlagFlexible = 1u << 7;
  static constexpr int ObstacleShift = 8;
  static constexpr uint32_t ObstacleMask = 0x3u << ObstacleShift;
  static constexpr uint32_t FlagAttach = 1u << 10;
  static constexpr uint32_t FlagUseVision = 1u << 11;
  static constexpr uint32_t FlagOpenForCrush = 1u << 12;
  static constexpr uint32_t FlagCrew = 1u << 13;
  static constexpr uint32_t FlagClaimed = 1u << 14;
  static constexpr uint32_t FlagNoCollectWhenSpawn = 1u << 15;
  static constexpr uint32_t FlagNoCollect = 1u << 16;
  static constexpr uint32_t FlagStealth = 1u << 17;
  static constexpr uint32_t FlagMountBit = 1u << 18;

  // Obstacle modes of an attached occupant.
  enum eObstacleMode : int32_t { ObstacleAuto = 0, ObstacleDisable = 1, ObstacleEnable = 2, ObstacleExternal = 3 };

  // The events placing sends: to the holder 22 (its occupancy changed) and
  // 28 (an occupant that was not attached left); to an actor occupant 26
  // and 31 (placed, attached), 27 and 32 (released, attached), 30 (it left
  // through a door).
  enum eEventKind : int32_t {
    EventOccupancyChanged = 22,
    EventPlaced = 26,
    EventReleased = 27,
    EventOccupantLeft = 28,
    EventLeftThroughDoor = 30,
    EventAttached = 31,
    EventDetached = 32,
  };

  static constexpr int16_t kNone = -1;
  static constexpr int16_t kAny = -2;

  struct ePlace {
    eTag name;
    eTag group;
    eTag visor;
    eTag linkBoneName;
    eTag handleBoneName;
    eTag pose;
    eBone* linkBone = nullptr;
    uint32_t flags = 0;
    int32_t coverType = 0;
    uint16_t occupantId = 0xFFFF;
    std::string entityName;
    SoftLink<eEntity> occupant;
    eEntity* reservation = nullptr;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    void Set(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    int32_t GetObstacleMode() const { return static_cast<int32_t>((flags & ObstacleMask) >> ObstacleShift); }
    eGameEntity* GetOccupant() const;
    // Not disabled, not broken, not occupied, not reserved.
    bool IsFree() const;
  };

  // A weapon mount's crew request.
  struct eCrewRequest {
    std::vector<eTag> places;
    int16_t priority = 0;
    int32_t id = 0;
    bool firm = false;
    bool satisfied = false;
  };

  ePlacer() = default;
  ~ePlacer() override;

  // The one placer of the entities that have none of their own.
  static ePlacer& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  eGameEntity* GetOwner() const { return owner_; }
  void SetOwner(eGameEntity* owner) { owner_ = owner; }

  // --- Resource slots ---------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  using eResource::Write;
  // The places' states against the holder description's placer.
  void Write(eSDLWriter& writer, const ePlacer& reference) const;
  tRef<eResource> New() const override;
  // Appends the other placer's place declarations and copies its crew flag.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Queries ----------------------------------------------------------------------
  const std::vector<ePlace>& GetPlaces() const { return places_; }
  size_t Size() const { return places_.size(); }
  ePlace* FindPlace(const eTag& name);
  int16_t FindPlaceIndexByTag(const eTag& name) const;
  // With onlyFree, places that are not free are skipped, and the empty name
  // answers -2 at the first free place; byPrefix matches names that begin
  // with the given one. -1 when nothing matches.
  int16_t FindPlaceIndex(const eTag& name, bool onlyFree, bool byPrefix) const;
  int16_t FindPlaceIndexOf(uint16_t entityId) const;
  bool IsValidPlace(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < places_.size(); }
  // IsValidPlace, warning "Invalid place index %1% in %2%" when not.
  bool CheckPlace(int32_t index, const char* operation) const;
  // The place, or null (with the warning) for an invalid index.
  ePlace* GetPlace(int32_t index);
  const ePlace* GetPlace(int32_t index) const;
  bool IsDutyPlace(int32_t index) const;
  Actor::eVisor* FindVisor(int32_t index) const;
  const std::vector<int16_t>& GetWorkerPlaces() const { return workers_; }
  bool IsCrewManaged() const { return crew_; }
  // Abandoned by its crew: a crewed placer none of whose places holds an
  // occupant.
  bool IsAbandoned() const;
  // The boarding lock, counted: each SetCrewLock(true) needs its
  // SetCrewLock(false) (the count never goes below 0). While it is held,
  // crew requests are refused and TakePlace of a crewed placer refuses.
  void SetCrewLock(bool on) { crewLock_ = on ? crewLock_ + 1 : (crewLock_ > 0 ? crewLock_ - 1 : 0); }
  bool IsCrewLocked() const { return crewLock_ > 0; }
  // Appends a place record (a structure's bone made into a place); its
  // index.
  int16_t AddPlace(const ePlace& place);

  // --- Placing ----------------------------------------------------------------------
  [[nodiscard]] bool TakePlace(eGameEntity* entity, int32_t index);
  [[nodiscard]] bool Link(eGameEntity* entity, int32_t index);
  // Release(index) undoes what Link did; Release() is the counted one.
  using eResource::Release;
  void Release(int32_t index);
  // The former occupant, or null when the place was empty.
  eGameEntity* FreePlace(int32_t index);
  // The place the entity occupies, freed; nothing when it has none.
  void FreePlaceOf(eGameEntity* occupant);
  bool SwapOccupants(int32_t first, int32_t second);
  void RemoveOccupant(int32_t index);
  void ShutdownOccupants();

  // --- Spawning and skeleton ------------------------------------------------------------
  void ResolveBones();
  bool BreakUnboundPlaces();
  void Rebind();
  Actor::eVisor* PopulatePlace(int32_t index);
  void Refresh();
  void ApplyObstacleMode(ePlace& place);
  void ApplyObstacleModes();
  void ApplyObstacleModeOf(eGameEntity* entity);

  // --- Crews ------------------------------------------------------------------------
  int32_t RegisterCrew(eCrewRequest& request, int16_t priority);
  bool IsCrewComplete(const std::vector<eTag>& names) const;
  bool SetCrewRequest(const eCrewRequest& request, bool passive);
  void RemoveCrewRequest(const eCrewRequest& request);
  bool CanCompleteCrew(const eCrewRequest& request);
  bool ClearOutsidePlaces(const std::vector<eTag>& names);
  bool AreOutsidePlacesFree(const std::vector<eTag>& names) const;
  bool IsPlaceNeededByActiveCrew(int32_t index) const;
  const std::vector<eCrewRequest>& GetCrewRequests() const { return requests_; }

  // --- Helpers ----------------------------------------------------------------------
  // Empties the list and reads it again as a list of names.
  static void ReadPlaceNames(std::vector<eTag>& names, eSDLReader& reader);
  // A place index in a binary stream: two bytes, little-endian.
  static int16_t ReadIndex(IO::eStream& stream);
  static void WriteIndex(IO::eStream& stream, int16_t index);

  // The shared names of the seats and of shadow views.
  static const eTag& DriverName();
  static const eTag& GunnerName();
  static const eTag& ChargerName();
  static const eTag& CommanderName();
  static const eTag& ShadowName();

  // The placer's keyword list and ids.
  static const eSDLKeyword* GetKeywords();
  enum : int32_t {
    kPlace = 109,
    kState = 110,
    kLinkBone = 111,
    kHandleBone = 112,
    kGroup = 113,
    kBroken = 114,
    kTurnOff = 115,
    kSensor = 116,
    kShadow = 117,
    kVisible = 118,
    kTargetable = 119,
    kEntity = 120,
    kUnlinked = 121,
    kAttach = 122,
    kObstacle = 123,
    kAuto = 124,
    kEnable = 125,
    kDisable = 126,
    kExternal = 127,
    kVisor = 128,
    kUseVision = 129,
    kWorker = 130,
    kFlexible = 131,
    kCrew = 132,
    kNoCollectWhenSpawn = 133,
    kNoCollect = 134,
    kStealth = 135,
    kRemove = 136,
    kPose = 137,
    kOpenForCrush = 138,
  };

 private:
  void ReadPlace(eSDLReader& reader);
  void ReadState(eSDLReader& reader);
  // Crews: the assignment's pairs (target, source), or false when it ends
  // early; the claimed marks are cleared on every way out.
  bool AssignCrew(const eCrewRequest& request, std::vector<std::pair<int16_t, int16_t>>& pairs);
  int16_t FindWorker(const ePlace& target, int16_t priority) const;
  bool IsProtected(const ePlace& place, int16_t priority) const;
  bool UpdateCrew(eCrewRequest& request);
  void UpdateAllCrews();
  void SendOccupancyChanged();
  // True, with a warning, when the entity is the owner or carries it: it
  // cannot sit in one of the owner's places.
  bool WouldHoldItself(const eGameEntity* entity) const;

  std::vector<int16_t> workers_;
  std::vector<ePlace> places_;
  eGameEntity* owner_ = nullptr;
  // The boarding lock's holders (locked while above 0): crew requests wait
  // and a crewed placer takes no new occupant.
  int32_t crewLock_ = 0;
  bool crew_ = false;
  std::vector<eCrewRequest> requests_;
  int32_t nextCrewId_ = 0;
};

// Never destroyed: an entity released late still finds it.
inline ePlacer& ePlacer::Empty() {
  static auto* empty = new ePlacer;
  return *empty;
}

}  // namespace Entity
