// The game entity: every object that takes part in the game world (props,
// buildings, guns, vehicles, and through their own classes every acting
// unit). Beyond a placed, drawn model (the entity base) it has zones that
// act as its body, obstacles and sensors (game_entity_zone.h), data shared by
// every entity of its description (eGeneric), mass and simulation by a body
// simulator, a link to a parent and places for others (linker.h, placer.h,
// boarder.h), extenders (extenders.h), an interaction state of the rules,
// tags, the flags the mission logic reads (discovered, examined,
// impregnability) and a bar drawn over it (entity_bar.h).
//
// Where its work lives: construction, copying and the operations on its own
// fields here (game_entity.cpp); the per-quant update, moves, refresh,
// events, checksum and signals in game_entity_update.cpp; its block in
// descriptions and scene files in game_entity_reader.cpp and
// game_entity_writer.cpp; its hit volumes in game_entity_volumes.h; its
// zones' bookkeeping in game_entity_areas.cpp and entity_bounding.cpp;
// drawing in game_entity_draw.cpp; its reflected properties and functions
// in game_entity_properties.cpp; the simulation hookup in
// game_entity_physics.cpp.
//
// Idle entities cost nothing per quant: an entity is on the scene's quant
// list only while something asks for it (IsQuantable); otherwise it counts
// as resting at once and its obstacles stay published as static.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/referenced.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/drawing/entity_bar.h"
#include "entity/entity.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/simulated_entity.h"
#include "math/box3.h"
#include "math/vec3.h"

class eBodySimulator;
class eBoundingObject;
class eGameEntity;
class eGameEntityArmor;

namespace Interaction {
class eEntityHandler;
class eEntityInfo;
using eEntityType = eEntityInfo;
class eInfo;
}  // namespace Interaction

namespace Visibility {
class eOccluder;
}

namespace Entity {
class eBoarder;
class eLinker;
class ePlacer;

// A scene signal: its type (named by the scene) and its radius in world
// units.
struct eSignal {
  int32_t type = 0;
  float radius = 0.0f;
};

// A record of a "Velocity" entry read before the entity's simulation could
// start: the entity's id and its linear and angular velocity.
struct ePendingVelocity {
  uint16_t id = 0;
  Vec3 velocity;
  Vec3 angular;
  // The simulator's splash due time, when the save held one (0: none).
  int32_t splashDue = 0;
};
// The records read since the scene last set up a world; the scene empties
// the list when it does.
std::vector<ePendingVelocity>& PendingVelocities();
void ClearPendingVelocities();

// The global dynamic-decal switch: decal targets for dynamic decals only
// count while it is on (off at start).
bool GetDynamicDecals();
void SetDynamicDecals(bool on);
// Set while an entity whose bounds reach outside the current player's
// camera clip region draws (the draw state's clip switch).
bool CameraClipFlag();
// A zone's world shape from its local shape: translated by the offset, or
// carried through the matrix (boxes become the box enclosing their turned
// corners, a lozenge turns its frame). Both objects must be of one kind, else
// the fatal error "bounding objects type doesn't match".
void MoveBounding(const eBoundingObject& source, const Vec3& offset, eBoundingObject& target);
void TransformBounding(const eBoundingObject& source, const Mat34& m, eBoundingObject& target);
// The smallest distance between an enabled obstacle zone of one entity and
// one of the other; 1e38 when either has none.
float ObstacleDistance(const eGameEntity& a, const eGameEntity& b);

// Refreshes what every game entity shares after a scene was loaded and its
// resources went to the device: the bar's sprite is made again for the
// current device when a bar next draws.
void RefreshSharedState();

}  // namespace Entity

class eGameEntity : public eEntity, public Physics::eSimulatedEntity {
 public:
  // --- The flag word ------------------------------------------------------------------
  static constexpr uint32_t FlagObstacleZoneBuilt = 1u << 0;
  static constexpr uint32_t FlagStanding = 1u << 1;
  static constexpr uint32_t FlagResting = 1u << 2;
  static constexpr uint32_t FlagStartOption = 1u << 3;
  static constexpr uint32_t FlagSimulated = 1u << 4;
  static constexpr uint32_t FlagSimulationAble = 1u << 5;
  static constexpr uint32_t FlagDisableLinked = 1u << 6;
  static constexpr uint32_t FlagStartOnLoad = 1u << 7;
  static constexpr uint32_t FlagHearsSignals = 1u << 8;
  static constexpr uint32_t FlagContactEvents = 1u << 9;
  static constexpr uint32_t FlagMassChanged = 1u << 10;
  static constexpr uint32_t FlagSimulatorMode = 1u << 11;
  static constexpr uint32_t FlagPillarFallen = 1u << 12;
  static constexpr uint32_t FlagExplosive = 1u << 13;
  static constexpr uint32_t FlagObstaclesStatic = 1u << 14;
  static constexpr int ImpregnabilityShift = 15;
  static constexpr uint32_t ImpregnabilityMask = 0x3u << ImpregnabilityShift;
  static constexpr uint32_t FlagObstaclesDisabled = 1u << 17;
  static constexpr uint32_t FlagDiscovered = 1u << 18;
  static constexpr uint32_t FlagExamined = 1u << 19;
  // Set while the entity sits in a place that opens it for crushing.
  static constexpr uint32_t FlagOpenForCrush = 1u << 20;
  static constexpr uint32_t FlagRamVolume = 1u << 21;
  static constexpr uint32_t FlagCollidesWhileCarried = 1u << 22;
  static constexpr uint32_t FlagCannonObstacles = 1u << 23;
  // Standing and discovered.
  static constexpr uint32_t FlagsDefault = FlagStanding | FlagDiscovered;

  // Impregnability values.
  enum eImpregnability : int32_t { ImpregnabilityDisabled = 0, ImpregnabilityHarmless = 1, ImpregnabilityFull = 2 };

  // Game-entity events (the entity base's are in entity.h).
  enum eGameEventKind : int32_t {
    EventTexModsChanged = 8,
    EventTerrainChanged = 11,  // first: the old terrain type, second: the new
    EventSimulation = 12,      // first: 1 started, 0 stopped
    EventLinkChanged = 13,     // first: the link kind, second: the parent
    EventUnlinking = 14,
    EventInventoryChanged = 15,
    EventInventoryChangedToo = 16,
    EventObstacleChanged = 17,  // first: the old obstacle id
    EventContact = 18,          // first: its volume, second: the partner's
    EventItemUnlinked = 19,     // first: the entity that held it
  };

  static constexpr uint8_t kNoObstacleId = 255;
  // The time without a move after which an entity rests (strictly more).
  static constexpr int32_t kRestMs = 100;
  // The period of the volumes' bone check.
  static constexpr int32_t kBoneCheckMs = 150;

  // The data every entity of one description shares, counted: made when the
  // description begins to load, shared by its copies.
  struct eGeneric : eReferenced {
    struct eObstacleId {
      eTag name;  // the obstacle area's name; empty: the default
      uint8_t id = kNoObstacleId;
    };

    const Interaction::eEntityType* interactionType = nullptr;
    eTags props;
    float sizeFactor = -1.0f;  // not computed yet
    eTag collider;             // the collider profile's name; empty: the default profile
    std::vector<eObstacleId> obstacleIds;
    eTag simulatorId{"generic"};
    float hearingBias = 0.0f;  // world units
  };

  // A prototype with the fields' initial values: standing and discovered,
  // the body zone attached, the shared empty linker, placer, boarder and
  // extender list.
  eGameEntity();
  ~eGameEntity() override;

  // --- Resource slots (game_entity_reader.cpp, game_entity_writer.cpp) -------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  using eEntity::Write;
  void Write(eSDLWriter& writer, const eEntity& reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The entity's operations --------------------------------------------------------
  void UpdateState() override;
  void UpdateMeshGroup() override;
  void Reactivate() override;
  float GetRadius() const override;
  void Draw(Render::eContext& context) override;
  bool IsHiddenByFog() override;
  void UpdateFogState() override;
  bool IsShownThroughFog() override;
  int32_t ProcessContacts() override;
  void NextQuant() override;
  void Constrain(Mat34& out, const Vec3* position, const Vec3* direction) override;
  float ConstrainedHeight(const Vec3& at) override;
  void AddToChecksum(eChecksum& checksum) const override;
  bool IsQuantable() const override;
  void Refresh() override;
  void OnTransformChanged(int change, int flag) override;
  // The move handling, then the places' obstacle modes.
  void NotifyTransform() override;
  void HandleEvent(eEntityEvent& event) override;
  float GetZNearFade(const Box3* box) override;
  const View::eLODClass* GetLODClass() const override;
  bool IsLinked() const override;
  const char* GetServerName() const override { return "game entity"; }
  void DDA_Handle() override;

  // The game entity's own virtual operations.
  virtual void OnRestChanged();
  virtual void StandingChanged();
  virtual void UpdateSimulatorMode();
  virtual void LeaveCollisionTracks();
  virtual uint32_t GetMarkColor() const;
  virtual Vec3 GetVelocityFromLink() const;
  virtual void CopyAreasFrom(const eGameEntity& prototype, bool rebuild);
  virtual void RebuildAreas();
  // A scene signal that reached the entity.
  virtual void HandleSignal(const Entity::eSignal& signal);
  virtual void OnVolumeAdded(Entity::eVolume* volume) { (void)volume; }
  virtual void ApplyModifiers();

  // --- What the body simulators see ----------------------------------------------------
  Mat34& GetTransform() override { return WorldMatrix(); }
  // Own mass and carried mass.
  float GetMass() const override { return mass_ + carriedMass_; }
  std::span<Physics::eVolumeRecord* const> GetVolumes() override { return volumes_.Pointers(); }
  // The standing bit; a change runs StandingChanged.
  void SetOnGround(bool onGround) override;
  // The simulator-mode bit; a change runs UpdateSimulatorMode.
  void SetInWater(bool inWater) override;
  bool IsInWater() const override { return HasFlag(FlagSimulatorMode); }
  void SetPillarFallen() override { flags_ |= FlagPillarFallen; }
  void StopSimulation() override;
  bool CanCollideWith(const Physics::eSimulatedEntity& other) const override;
  int GetImpactHandler() const override;
  using eEntity::GetSkeleton;
  eSkeleton* GetSkeleton() override { return eEntity::GetSkeleton(); }

  // --- Simulation (game_entity_physics.cpp) ----------------------------------------------
  // Able, and not linked while simulation is disabled for linked entities.
  bool CanSimulate() const;
  // Starts when it can and is not simulated yet (option bit 0 is kept); the
  // label only names the caller. Whether the entity is simulated now.
  bool StartSimulation(uint32_t options, const char* requester);
  // The rigid body's velocity while simulated, else the link's.
  Vec3 GetVelocity() const;
  // Sets able, starts with option 1 and, when the entity is simulated then,
  // adds a random spin about a horizontal axis (three draws).
  void KickSimulation();
  // One contact of the body zone's storage entry with a partner's: the
  // volume pairs' overlaps, contact handlers and responses.
  void ProcessContact(int32_t kind, eGameEntity* partner);
  // A new simulator of the description's kind; an unknown kind is the fatal
  // error "unknown simulator '%1%'".
  void CreateSimulator();
  eBodySimulator* GetSimulator() const { return simulator_.get(); }
  // Lifts the entity out of the ground after a simulation.
  void SettleOnGround();
  // Event 12: what starting or stopping a simulation changes.
  void OnSimulationChanged(bool started);

  // --- Its own parts --------------------------------------------------------------------
  Interaction::eEntityHandler* CreateInteractionHandler();
  Interaction::eEntityHandler* GetInteractionHandler() const { return handler_; }
  // Keeps the occluder in the visibility map while the entity rests;
  // whether occluder updates are held (their global switch).
  bool UpdateOccluder(bool force);
  Visibility::eOccluder* CreateOccluder();
  // Whether it has an occluder (a visible volume): its model may hide others.
  bool HasOccluder() const { return occluder_ != nullptr; }
  Visibility::eOccluder* GetOccluder() const { return occluder_; }
  Entity::eExtenders& GetExtenders() const { return *extenders_; }
  Entity::eExtender* FindExtender(const eTag& kind) const { return extenders_->Find(kind); }
  // The attached extender of the kind, made and attached when missing; an
  // unknown kind is the fatal error "Extender not found".
  Entity::eExtender* GetOrCreateExtender(const eTag& kind);
  // Reads an "Extender" block's body; the kind is read from the block when
  // the given one is empty. The kind used.
  eTag ReadExtender(eSDLReader& reader, const eTag& kind);
  // Runs the extender at the position for a handler of the entity's
  // interaction rules; a position outside the list is warned about and
  // calls nothing.
  void RunExtenderBinding(int32_t position, int32_t handler, const Interaction::eInfo& info);
  void SendExtenderEvent(int32_t kind, intptr_t argument = 0);
  Entity::eLinker& GetLinker() const { return *linker_; }
  Entity::eLinker& CreateLinker();
  Entity::ePlacer& GetPlacer() const { return *placer_; }
  Entity::ePlacer& CreatePlacer();
  Entity::eBoarder& GetBoarder() const { return *boarder_; }
  Entity::eBoarder& CreateBoarder();
  eGameEntityArmor& GetArmour() const;
  bool HasOwnArmour() const { return armour_ != nullptr; }
  // The entity's own armour, made empty first when it has none (so that a
  // change of its factor does not reach every entity sharing the default).
  eGameEntityArmor& MakeOwnArmour();
  eEntityBar& GetBar() { return bar_; }
  eGameEntityVolumes& GetVolumeSet() { return volumes_; }
  const eGameEntityVolumes& GetVolumeSet() const { return volumes_; }

  // --- Mass, tags, obstacles ---------------------------------------------------------------
  float GetOwnMass() const { return mass_; }
  float GetCarriedMass() const { return carriedMass_; }
  float GetPushingMass() const { return pushingMass_; }
  void AddPushingMass(float mass) { pushingMass_ += mass; }
  // A new value sets "mass changed" (and the carried mass is taken again).
  void SetMass(float mass);
  void UpdateCarriedMass();
  const eTags& GetTags() const { return tags_; }
  // A different list replaces the tags, joins or leaves the tagged list and
  // applies the modifier files.
  void SetTags(const eTags& tags);
  uint8_t GetObstacleId() const { return obstacleId_; }
  // The obstacle class the description gives the name; an unknown name
  // warns "Obstacle \"%s\" not defined in %s" (the empty name silently).
  void SetObstacleByName(const eTag& name);
  // Whether a signal of that radius reaches the entity: it hears signals
  // and its hearing bias is below the radius.
  bool HearsSignal(const Entity::eSignal& signal) const;

  // The tagged entities whose tags hold all of these, or the one (each a
  // list of this thread's, refilled by the next call); every tag in use.
  static const std::vector<eGameEntity*>& FindTaggedAll(const eTags& tags);
  static const std::vector<eGameEntity*>& FindTagged(const eTag& tag);
  static void CollectTags(eTags& tags);

  // --- Zones (game_entity_areas.cpp) ---------------------------------------------------------
  eGameEntityZone& GetBodyZone() { return bodyZone_; }
  const std::vector<eGameEntityZone*>& GetZones() const { return areas_; }
  // Takes the zone over (it becomes listed) and appends it.
  void AddZone(std::unique_ptr<eGameEntityZone> zone);
  void UpdateZone(eGameEntityZone& zone);
  void UpdateZones();
  void ShowZones(bool on);
  void EnableZones(const eTags& tags, bool on);
  void EnableObstacles(bool on);
  void SetObstacleAreasFlag(bool on);
  void SetZoneHandlesEnabled(bool on, uint32_t category, uint32_t mask);
  void ApplyObstacleId();
  eGameEntityZone* GetObstacleArea() const;
  eGameEntityZone* FindZone(const eTag& name) const;
  void DropZone(eGameEntityZone* zone);
  void DropZones();
  void CreateHandler();
  void RefreshHandler();
  void CreateObstacleZone();
  void RefreshObstacleZone(bool on);
  void PublishObstacles();
  void SetObstaclesStatic(bool on);
  void ComputeSize(bool force);
  // The box of the enabled obstacle zones' world shapes; false without one.
  bool GetObstacleBox(Box3& box) const;
  // Drops every obstacle zone (the description's too).
  void RemoveObstacleZones();
  // The body zone's box set directly (category 0x10).
  void SetHandlerBox(const Box3& box);
  // Tells pathfinding to ignore (or not) the published obstacle shapes.
  void SetPathObstaclesIgnored(int32_t value);
  // The smallest distance between an active collision volume ("visible"
  // and "blast") of this entity and one of the other; 1e38 when either has
  // none.
  float GetVolumeDistance(const eGameEntity& other) const;

  // --- Fields ----------------------------------------------------------------------------------
  uint32_t GetFlags() const { return flags_; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  int32_t GetImpregnability() const {
    return static_cast<int32_t>((flags_ & ImpregnabilityMask) >> ImpregnabilityShift);
  }
  // Kept to the three values: the field has two bits and 3 means nothing.
  void SetImpregnability(int32_t value) {
    value = value < ImpregnabilityDisabled ? ImpregnabilityDisabled : std::min(value, int32_t{ImpregnabilityFull});
    flags_ =
        (flags_ & ~ImpregnabilityMask) | ((static_cast<uint32_t>(value) << ImpregnabilityShift) & ImpregnabilityMask);
  }
  eGeneric* GetGeneric() const { return generic_.Get(); }
  uint16_t GetMoveCounter() const { return moveCounter_; }
  int32_t GetIdleTime() const { return idleTime_; }
  uint16_t GetTerrainType() const { return terrainType_; }
  int16_t GetAreaRevision() const { return areaRevision_; }

  // The keyword list of game-entity blocks and its ids.
  static const eSDLKeyword* GetGameKeywords();
  enum : int32_t {
    kGameBody = 130,
    kGameObstacle = 131,
    kGameSensible = 132,
    kGameArea = 133,
    kGameAreaDisable = 134,
    kGameDisableObstacles = 135,
    kGameProper = 136,
    kGamePermit = 137,
    kGameTag = 138,
    kGameTags = 139,
    kGameParticle = 140,
    kGameStatic = 141,
    kGameMove = 142,
    kGameRotate = 143,
    kGameMass = 144,
    kGameSimulation = 145,
    kGameSimulatorId = 146,
    kGameVelocity = 147,
    kGameAble = 148,
    kGameDisableLinked = 149,
    kGameState = 150,
    kGameObstacleId = 151,
    kGameCollider = 152,
    kGameProps = 153,
    kGamePillarFallen = 154,
    kGameVolume = 155,
    kGameArmor = 156,
    kGamePlacer = 157,
    kGameBoarder = 158,
    kGameExtender = 159,
    kGameInteraction = 160,
    kGameExplosive = 161,
    kGameImpregnability = 162,
    kGameHearingBias = 163,
    kGameDefaultMaterial = 164,
    kGameDiscovered = 165,
    kGameExamined = 166,
    kGameBoneCheck = 167,
    kGameSplash = 168,
    kGameIdle = 169,
  };

 private:
  // Reading (game_entity_reader.cpp).
  void ReadZone(eSDLReader& reader, int32_t keyword);
  void ReadSimulation(eSDLReader& reader);
  void ReadObstacleId(eSDLReader& reader);
  // A "Volume" block: the set's default material, or a volume found by
  // name (made when missing) reading the rest.
  void ReadVolume(eSDLReader& reader);
  // Writing (game_entity_writer.cpp).
  void WriteGame(eSDLWriter& writer, const eGameEntity& reference);
  // The tagged list.
  void JoinTagged();
  void LeaveTagged();
  // The body zone as every game entity starts with it.
  void SetUpBodyZone();
  // Areas (game_entity_areas.cpp): the world outline points of the volumes
  // with any of the flags, in entity space; the obstacle outline; the
  // automatic obstacle shape (null without outline).
  void CollectVolumePoints(uint16_t flags, std::vector<Vec3>& out);
  void CollectObstacleOutline(std::vector<Vec3>& out);
  std::unique_ptr<eBoundingObject> BuildObstacleShape(bool oriented);
  // The static scratch lists (the tagged searches, the settling's points)
  // belong to the first thread that uses them: any other is a fatal error.
  static void CheckScratchThread();

  eGameEntityVolumes volumes_;
  eTags tags_;
  Interaction::eEntityHandler* handler_ = nullptr;
  tRef<eGeneric> generic_;
  Visibility::eOccluder* occluder_ = nullptr;
  std::unique_ptr<eBodySimulator> simulator_;
  Entity::eLinker* linker_;
  Entity::ePlacer* placer_;
  Entity::eBoarder* boarder_;
  Entity::eExtenders* extenders_;
  std::unique_ptr<eGameEntityArmor> armour_;
  int32_t areaSlots_[2] = {-1, -1};
  eGameEntityZone bodyZone_;
  std::vector<eGameEntityZone*> areas_;
  int16_t areaRevision_ = -1;
  uint16_t moveCounter_ = 0;
  int16_t lastMoveCounter_ = 0;
  int32_t idleTime_ = 0;
  float carriedMass_ = 0.0f;
  float mass_ = 1.0f;
  float pushingMass_ = 0.0f;
  uint16_t terrainType_ = 0;
  uint8_t obstacleId_ = kNoObstacleId;
  int32_t boneCheckDue_ = 0;
  // A saved game's stillness (idle time, move counter, last move counter),
  // put back at the first quant or the first move in play, whichever comes
  // first (an entity that never quants still counts its later moves): the
  // load's own placement counts as moves.
  struct eSavedStillness {
    int32_t idle = 0;
    uint16_t moves = 0;
    int16_t lastMoves = 0;
    bool pending = false;
  };
  eSavedStillness savedStillness_;
  void ApplySavedStillness();
  eEntityBar bar_;
  uint32_t flags_ = FlagsDefault;
  // The occluder's state: the move counter at its last build and whether it
  // is in the visibility map.
  uint16_t occluderRevision_ = 0;
  bool occluderBuilt_ = false;
  bool occluderInMap_ = false;
  bool tagged_ = false;
};
