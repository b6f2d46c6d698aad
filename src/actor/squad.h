// Squads: named or unnamed groups of actors that move together round a
// commander. A squad elects its commander (the first operable member),
// gives every other member a formation slot round an anchor 4 m ahead of
// the commander on its path (relaxed by the squad placer), moves the whole
// squad to a point, spreads it round one or leads it along a waypoint
// route and runs the waypoints' commands, shares the target a member fires
// at for 2 s and the members' fired-upon state.
//
// Every squad but a writer's unregistered reference lives in the one squad
// list (squad_list.cpp), which the scene drives: the `Squads` block of its
// files (squad_serialize.cpp), the per-quant UpdateSquads and the tear-down.
// An unnamed squad ends at the first update that finds it empty; a named one
// stays until it is disbanded and purged or the scene goes.
//
// Distances of the squad's parameters are metres (x 20 where used); game
// time is ms. Main thread only (the quant step, mission commands and the
// editor's handlers between quanta); nothing is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tag.h"
#include "dda/server.h"
#include "items/delivery.h"
#include "items/targets/target.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "mission/remapable_id.h"
#include "mission/waypoints/waypoint_iterator.h"

class eActor;
class eSDLReader;
class eSDLWriter;
class eSDLKeyword;

namespace Actor {

// The engine event that follows a change of the squad list (once per
// quant at most, sent by UpdateSquads; the editor's squad bar refreshes).
inline constexpr int kEventSquadsChanged = 1032;

class eSquad : public DDA::eServer, public Entity::Delivery::eReceiver {
 public:
  // The squad keywords of the `Squads` block.
  enum : int32_t {
    kSquad = 275,
    kName = 276,
    kId = 277,
    kUserId = 278,
    kActors = 279,
    kTask = 280,
    kMove = 281,
    kMovePosition = 282,
    kCommander = 283,
    kPlacer = 284,
    kRange = 285,
    kMin = 286,
    kMax = 287,
    kRadius = 288,
    kCommanderAhead = 289,
    kAuto = 290,
    kWaypoint = 291,
    kWaypointExecuted = 292,
    // A saved game's running state: the due times of the two periodic
    // checks and the placement reference, so that a resumed game checks,
    // draws and regroups as the game that was not saved.
    kAnchorCheck = 293,
    kStrayCheck = 294,
    kReference = 295,
  };
  static const eSDLKeyword* GetKeywords();

  // The defaults; unless `unregistered`, the next Id and a place in the
  // squad list.
  explicit eSquad(bool unregistered = false);
  // Leaves the list, disbands (stops, no name, no members) and drops the
  // target.
  ~eSquad() override;
  eSquad(const eSquad&) = delete;
  eSquad& operator=(const eSquad&) = delete;

  // --- DDA::eServer / eReceiver ------------------------------------------------------------
  // auto placer, then distance_min, distance_max, radius, commander_ahead.
  void DDA_Handle() override;
  // A member's entity goes away: a vehicle no longer operatable (deselected
  // first) is removed; another member when it leaves the scene, its entity
  // is destroyed or its vitality is dead.
  void OnSenderLost(const Entity::Delivery::eNotification& notification) override;

  // --- Membership ----------------------------------------------------------------------------
  // Not for null, a released entity or a member; the brain moves over from
  // its old squad.
  void AddMember(eActor* actor);
  // The commander leaving leaves none until the next Update elects one.
  void RemoveMember(eActor* actor);
  void RemoveAllMembers();
  void SetCommander(eActor* actor);
  void ElectCommander();
  // No name, stopped, no members.
  void Disband();
  bool HasMember(const eActor* actor) const;

  // --- Movement --------------------------------------------------------------------------------
  void MoveTo(const Vec2& point);
  void SpreadAround(const Vec2& point);
  void FollowWaypoint(const Helper::eRemapableId& name);
  void Stop();
  void Halt();
  // The player moves the commander alone: the others halt at the next
  // anchor check, which is made due at once.
  void HaltFollowers();
  void SetCommanderDestination(const Vec2& point);
  void DropCommanderDestination() { commanderGoing_ = false; }
  // The commander's move ended; the squad keeps no waiting state of its own.
  void ClearWaiting() {}
  // Each unless -1: the movement type and mode of every member's brain and
  // chassis.
  void SetMovement(int32_t type, int32_t mode);
  void SetMoveMode(int32_t mode);
  void SetMembersStayInCover(bool on);
  // The target is shared for 2 s.
  void SetTarget(const eTarget& target);
  // Entity event {20, 0, 0} to every member.
  void NotifyMembers();
  void Regroup();
  // The members' slots round the anchor.
  void PlaceMembers();

  // Once per quant (UpdateSquads).
  void Update();

  // --- The squad block -------------------------------------------------------------------------
  void Read(eSDLReader& reader);
  void Write(eSDLWriter& writer, const eSquad& reference) const;

  // --- Fields ----------------------------------------------------------------------------------
  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  int32_t GetUserId() const { return userId_; }
  void SetUserId(int32_t id) { userId_ = id; }
  const std::vector<eActor*>& GetMembers() const { return members_; }
  eActor* GetCommander() const { return commander_; }
  // The first member's player, 255 for an empty squad.
  uint8_t GetPlayer() const;
  // In world units.
  float GetRadius() const { return radius_ * 20.0f; }
  float GetStrayDistance() const { return (radius_ + 3.0f) * 20.0f; }
  bool IsFiredUpon() const { return underFire_; }
  // The shared target's position, false without one.
  bool GetSharedTarget(Vec3& position) const;
  const eTarget& GetTarget() const { return target_; }
  int32_t GetTargetExpiry() const { return targetExpiry_; }
  const Helper::eWaypointIterator* GetRoute() const { return &route_; }
  Helper::eWaypointIterator* GetRoute() { return &route_; }
  bool IsWaypointExecuted() const { return waypointExecuted_; }
  bool IsMoving() const { return moving_; }
  const Vec2& GetMovePosition() const { return movePosition_; }
  bool IsSpreading() const { return spreading_; }
  bool IsCommanderGoing() const { return commanderGoing_; }
  const Vec2& GetAnchor() const { return anchor_; }
  const Vec2& GetReference() const { return reference_; }
  int32_t GetAnchorCheckDue() const { return anchorCheckDue_; }
  void SetAnchorCheckDue(int32_t due) { anchorCheckDue_ = due; }
  int32_t GetStrayCheckDue() const { return strayCheckDue_; }
  void SetStrayCheckDue(int32_t due) { strayCheckDue_ = due; }
  bool IsHaltPending() const { return haltPending_; }

  // The placer's parameters (metres).
  bool autoPlacer = true;
  float distanceMin = 1.7f;
  float distanceMax = 4.5f;
  float commanderAhead = 0.0f;
  float& RadiusMetres() { return radius_; }
  float GetRadiusMetres() const { return radius_; }

 private:
  void UpdateAnchor();
  void MoveFormation(const Vec2& point);
  void GoToWaypoint();
  void OnWaypointReached();
  void ClearWaypoint();
  void MarkMembersFollow();
  void HaltMember(eActor* actor);
  void ReadPlacer(eSDLReader& reader);
  eActor* ReadActor(eSDLReader& reader) const;

  eTag name_;
  int32_t id_ = -1;
  std::vector<eActor*> members_;
  bool membersChanged_ = false;
  int32_t userId_ = 0;
  eActor* commander_ = nullptr;
  eTarget target_;
  int32_t targetExpiry_ = 0;
  Vec2 reference_{3.4e38f, 3.4e38f};
  Vec2 anchor_{0.0f, 0.0f};
  Vec2 pathEnd_{0.0f, 0.0f};
  bool reelect_ = false;
  int32_t strayCheckDue_ = 0;
  int32_t anchorCheckDue_ = 0;
  bool haltPending_ = false;
  float radius_ = 7.0f;
  bool spreading_ = false;
  Vec2 spreadPoint_{0.0f, 0.0f};
  bool moving_ = false;
  Vec2 movePosition_{0.0f, 0.0f};
  bool commanderGoing_ = false;
  Vec2 commanderDestination_{0.0f, 0.0f};
  bool waypointExecuted_ = false;
  Helper::eWaypointIterator route_;
  eActor* commanderAtMove_ = nullptr;
  bool underFire_ = false;
};

// --- The squad list ----------------------------------------------------------------------------
void RegisterSquad(eSquad* squad);
void UnregisterSquad(eSquad* squad);
// The first squad of the name; null for the empty name or none.
eSquad* FindSquad(const eTag& name);
eSquad* FindSquadById(int32_t id);
eSquad* FindSquadByUserId(int32_t id);
eSquad* FindSquadByCommander(const eActor* commander);
// The squad at the list position; null outside the list (or a blank).
eSquad* GetSquadByIndex(int32_t index);
size_t GetSquadCount();
// The first squad whose first member belongs to the player, is
// user-controlled and may be selected ("select").
eSquad* FindSelectableSquad(uint8_t player);
// With allowSingle, a single actor commanding a squad gives that squad;
// otherwise the squad of the first listed actor that has one, when every
// listed actor belongs to it, the list is as long as the squad and at
// least minCount long; else null.
eSquad* FindWholeSquad(const std::vector<eActor*>& actors, bool allowSingle, size_t minCount);
// FindWholeSquad (list, allowSingle, 2), else a new squad of the list's
// operable actors when there are at least minCount of them, else null.
eSquad* FindOrCreateSquad(const std::vector<eActor*>& actors, bool allowSingle, size_t minCount);
// Exists, active, not removed, operatable, neither dead nor senseless and
// not boarded into a vehicle.
bool IsOperable(const eActor* actor);
// Tagged "vehicle".
bool IsVehicle(const eActor* actor);
// Every squad's Update in list order; empty unnamed squads end; event 1032
// when the list changed.
void UpdateSquads();
// Ends every squad without members and name (the editor's squad bar).
void DeleteEmptyUnnamedSquads();
// Ends every squad (the scene's tear-down).
void DeleteAllSquads();
// The scene block `Squads`: read, and written with the selector (bit 0
// named squads, bit 1 unnamed ones).
void ReadSquads(eSDLReader& reader);
void WriteSquads(eSDLWriter& writer, int32_t selector);
// The Id the next registered squad takes (and counts on).
int32_t GetNextSquadId();
// The next Id becomes one above the largest of the list (0 for none).
void SetNextSquadIdFromList();

}  // namespace Actor
