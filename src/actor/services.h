// The actors' calls into the subsystems above them: locomotion and the
// chassis (Actor::ChassisCalls), perception and cover (SensorCalls,
// CoverCalls) and game control (GameControlCalls). Each group is named for
// its owner, which binds it when it is built (core/service.h).
//
// The parts owned above the actors (a chassis, a sensor, a cover) are the
// owner's objects, which the actor holds as counted handles to resources;
// an empty handle is the shared empty part of the actor's description, and
// an entry that takes a part is called only for a real one. What an empty
// part answers is the actor's own accessor's answer (actor.h).
//
// Unbound: no actor has a real chassis, sensor or cover, so an actor stands
// where its entity stands, thinks only when its brain asks, remembers
// nobody and takes no cover, and no cover spot exists; there is no game
// control, so no actor is selected, active or marked and no inventory
// exchange opens.
//
// Quant step (the selection marker on the main thread while drawing).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "actor/cover_spot.h"
#include "actor/path_task.h"
#include "actor/pather_unit.h"
#include "actor/route.h"
#include "actor/route_cursor.h"
#include "core/service.h"
#include "core/tag.h"
#include "io/resource.h"
#include "items/location.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eActor;
class eChecksum;
class eEntity;
class eGameEntity;
class eResource;
class eStuff;
class eSDLReader;
class eSDLWriter;
class eTag;
class eTarget;

namespace Order {
class eOrder;
}

namespace Actor {
class eWeapon;
}

namespace Scene {
struct eSignalInfo;
}

namespace Actor {

// Subsystem 21: the actor's chassis.
struct eChassisCalls : Core::eServiceGroup {
  eChassisCalls();

  // The per-quant reset, the movement and the post-quant update (after the
  // actor cleared bit 9 of the chassis' flag word).
  Core::tService<void(eResource* chassis)> resetQuant{*this, "Actor::eChassis::ResetQuant"};
  Core::tService<void(eResource* chassis)> nextQuant{*this, "Actor::eChassis::NextQuant"};
  Core::tService<void(eResource* chassis)> postQuant{*this, "Actor::eChassis::PostQuant"};
  // Places the actor for a position and a direction (either may be null).
  Core::tService<void(eResource* chassis, Mat34& out, const Vec3* position, const Vec3* direction)> constrain{
      *this, "Actor::eChassis::Constrain"};
  // The owner's transform changed (what: 1 position, 2 rotation).
  Core::tService<void(eResource* chassis, int32_t what)> ownerMoved{*this, "Actor::eChassis::OnOwnerMoved"};
  Core::tService<void(eResource* chassis)> resetTarget{*this, "Actor::eChassis::ResetTarget"};
  Core::tService<Vec3(const eResource* chassis)> getPosition{*this, "Actor::eChassis::GetPosition"};
  // An entity event for the chassis (18 a contact, 28 the placer's).
  Core::tService<void(eResource* chassis, int32_t kind, intptr_t first, intptr_t second)> message{
      *this, "Actor::eChassis::Message"};
  Core::tService<void(eResource* chassis, uint8_t terrain)> setTerrain{*this, "Actor::eChassis::SetTerrain"};
  Core::tService<bool(const eResource* chassis)> hasTerrainEffects{*this, "Actor::eChassis::HasTerrainEffects"};
  Core::tService<void(eResource* chassis)> updateTracks{*this, "Actor::eChassis::UpdateTracks"};
  // Keeping the velocity when asked.
  Core::tService<void(eResource* chassis, bool keep)> resetVelocity{*this, "Actor::eChassis::ResetVelocity"};
  Core::tService<void(eResource* chassis)> stopTrackMarks{*this, "Actor::eChassis::StopTrackMarks"};
  Core::tService<void(eResource* chassis)> removeCollisionTrack{*this, "Actor::eChassis::RemoveCollisionTrackIfAny"};
  Core::tService<void(eResource* chassis)> lockDriverPlaces{*this, "Actor::eChassis::LockDriverPlaces"};
  Core::tService<bool(const eResource* chassis)> needsQuants{*this, "Actor::eChassis::NeedsQuants"};
  // Driven by the player by hand (flag bit 4), and its end: the bit
  // cleared and the chassis stopped.
  Core::tService<bool(const eResource* chassis)> isManual{*this, "Actor::eChassis::IsManual"};
  Core::tService<void(eResource* chassis)> endManual{*this, "Actor::eChassis::EndManual"};
  // Either of the two states in which no selection marker is drawn.
  Core::tService<bool(const eResource* chassis)> hidesMarker{*this, "Actor::eChassis::HidesMarker"};
  // The movement mode's name ("slow", "normal", ... "spot"; "none").
  Core::tService<std::string(const eResource* chassis)> getMovementModeName{*this,
                                                                            "Actor::eChassis::GetMovementModeName"};
  Core::tService<void(eResource* chassis, int32_t mode)> setMovementMode{*this, "Actor::eChassis::SetMovementMode"};
  Core::tService<void(eResource* chassis, int32_t type)> setMovementType{*this, "Actor::eChassis::SetMovementType"};
  Core::tService<void(eResource* chassis, float speed)> setMovementSpeed{*this, "Actor::eChassis::SetMovementSpeed"};
  // The chassis has an owner, is not broken and the owner is active.
  Core::tService<bool(const eResource* chassis)> isWorking{*this, "Actor::eChassis::IsWorking"};
  Core::tService<bool(const eResource* chassis)> canTakeDriver{*this, "Actor::eChassis::CanTakeDriver"};
  // The actor's private copy of a prototype's chassis, owned by the actor
  // (the owner-changed notice is the chassis' own).
  Core::tService<tRef<eResource>(eResource* chassis, eActor* owner)> instance{*this, "Actor::eChassis::Instance"};
  // Whether the actor has a chassis manager extender, which copies, saves
  // and releases its chassis itself.
  Core::tService<bool(const eActor* actor)> hasManager{*this, "Actor::GetChassisManager"};
  // What the squad's anchor reads: the motion word and the end of the path.
  Core::tService<uint32_t(const eResource* chassis)> motionWord{*this, "Actor::eChassis::GetMotion"};
  Core::tService<Vec3(const eResource* chassis)> pathEnd{*this, "Actor::eChassis::GetPathEnd"};

  // The files' blocks. Switches the actor's chassis to the kind (the first
  // name makes the chassis, a second different one a chassis manager, whose
  // failure is the fatal "Can't create chassis manager"); the chassis now
  // current, null when none is made.
  Core::tService<tRef<eResource>(eActor* actor, const std::string& kind)> create{*this, "Actor::eChassis::Create"};
  // The `Chassis` block into the chassis; what differs from the
  // prototype's (null: none) written.
  Core::tService<void(eResource* chassis, eSDLReader& reader)> read{*this, "Actor::eChassis::Read"};
  Core::tService<void(const eResource* chassis, eSDLWriter& writer, const eResource* prototype)> write{
      *this, "Actor::eChassis::Write"};
  // The `ChassisManager` block into the actor's manager, and its blocks
  // written against the prototype actor's manager.
  Core::tService<void(eActor* actor, eSDLReader& reader)> readManager{*this, "Actor::eChassisManager::Read"};
  Core::tService<void(const eActor* actor, eSDLWriter& writer, const eActor* prototype)> writeManager{
      *this, "Actor::eChassisManager::Write"};
  // The "chassis" group's properties (the manager's, else the chassis').
  Core::tService<void(eActor* actor)> properties{*this, "Actor::eChassis::DDA_Handle"};
  Core::tService<void(const eResource* chassis, eChecksum& checksum)> addToChecksum{*this,
                                                                                    "Actor::eChassis::AddToChecksum"};
  // Its moving bit and current movement mode (Actor::eMovementMode).
  Core::tService<bool(const eResource* chassis)> isMoving{*this, "Actor::eChassis::IsMoving"};
  Core::tService<int32_t(const eResource* chassis)> getMovementMode{*this, "Actor::eChassis::GetMovementMode"};
  Core::tService<void(eResource* chassis, int32_t limit)> setMovementModeLimit{
      *this, "Actor::eChassis::SetMovementModeLimit"};

  // --- The movement orders ------------------------------------------------------------------
  // These take the actor's chassis, null for the shared empty one (the
  // movement orders answer for that one themselves).
  //
  // The movement state: 0 idle, 1 rotating, 2 following, 3 stopping, 4
  // waiting (the rotate and move orders set it).
  Core::tService<int32_t(const eResource* chassis)> getMovementState{*this, "Actor::eChassis::GetMovementState"};
  Core::tService<void(eResource* chassis, int32_t state)> setMovementState{*this,
                                                                          "Actor::eChassis::SetMovementState"};
  // Path following for a move order (command 0 start, 1 stop, 2 hold, 3
  // continue, 4 stop and wait) and turning for a rotate order (0 start, 3
  // continue, 1 stop); the chassis reads the order (a move's route, cursor
  // and side offset through its query of kind 2) and answers 0 to 7 (6
  // arrived; 0, 1 and 5 failures; 2, 3, 4 and 7 still moving).
  Core::tService<int32_t(eResource* chassis, Order::eOrder& order, int32_t command)> orderMove{
      *this, "Actor::eChassis::OrderMove"};
  Core::tService<int32_t(eResource* chassis, Order::eOrder& order, int32_t command)> orderRotate{
      *this, "Actor::eChassis::OrderRotate"};
  // The option byte (bit 2 a collision track is inserted, 0x10 the
  // path-following mark, bits 3-7 the wait bits), and its bits set or
  // cleared.
  Core::tService<uint8_t(const eResource* chassis)> optionByte{*this, "Actor::eChassis::GetOptions"};
  Core::tService<void(eResource* chassis, uint8_t bits, bool on)> setOptionBits{*this,
                                                                               "Actor::eChassis::SetOptions"};
  // The chassis kind (4 follows routes directly, without path checks).
  Core::tService<int32_t(const eResource* chassis)> kind{*this, "Actor::eChassis::GetKind"};
  // Works, its owner is not linked and its driver-place set is valid.
  Core::tService<bool(const eResource* chassis)> isUsable{*this, "Actor::eChassis::IsUsable"};
  // Works and every driver place is manned.
  Core::tService<bool(const eResource* chassis)> canDrive{*this, "Actor::eChassis::CanDrive"};
  // The driver places reserved in the owner's placer, and released.
  Core::tService<void(eResource* chassis)> reserveDriverPlaces{*this, "Actor::eChassis::ReserveDriverPlaces"};
  Core::tService<void(eResource* chassis)> releaseDriverPlaces{*this, "Actor::eChassis::ReleaseDriverPlaces"};
  // The locomotion path built from a route (direct: followed without path
  // checks), with the cursor put at its start; null when none is built. The
  // path is the chassis' own object, held by the move that follows it and
  // released with the handle.
  Core::tService<tRef<eResource>(eResource* chassis, const eRoute& route, bool direct, eRouteCursor& cursor)>
      createLocomotionPath{*this, "Actor::eChassis::CreateLocomotionPath"};
  // The chassis' planned track from the cursor put into the pather's
  // collision tracks (the option byte's bit 2 then set).
  Core::tService<void(eResource* chassis, const eRouteCursor& cursor)> insertCollisionTrack{
      *this, "Actor::eChassis::InsertCollisionTrack"};
  Core::tService<void(eResource* chassis)> zeroTargetVelocity{*this, "Actor::eChassis::ZeroTargetVelocity"};
  // The movement type asked for last and the one the chassis moves with
  // (Actor::eMovementType; a chassis that ignores types keeps 0).
  Core::tService<int32_t(const eResource* chassis)> requestedMovementType{
      *this, "Actor::eChassis::GetRequestedMovementType"};
  Core::tService<int32_t(const eResource* chassis)> currentMovementType{*this,
                                                                       "Actor::eChassis::GetMovementType"};
  // How far ahead of its cursor a following chassis has the route checked
  // (world units).
  Core::tService<float(const eResource* chassis)> lookAheadDistance{*this, "Actor::eChassis::GetLookAhead"};

  // --- Target selection ------------------------------------------------------------------
  // The tag of the chassis kind ("airborne" for an aircraft in flight).
  Core::tService<eTag(const eResource* chassis)> kindTag{*this, "Actor::eChassis::GetKindTag"};

  // --- The cannon's crew ------------------------------------------------------------------
  // Whether it is a vehicle's chassis (wheels or tracks, driven from driver
  // places); its velocity (world units per ms) and steering value (its turn
  // rate, 0 straight on); the places whose crew drives it (a gun's
  // move workers), replacing the description's.
  Core::tService<bool(const eResource* chassis)> isVehicle{*this, "Actor::eVehicleChassis::IsVehicle",
                                                           "no gun is pushed: crews play no push animations"};
  Core::tService<Vec3(const eResource* chassis)> velocity{*this, "Actor::eVehicleChassis::GetVelocity"};
  Core::tService<float(const eResource* chassis)> steering{*this, "Actor::eVehicleChassis::GetSteering"};
  Core::tService<void(eResource* chassis, const std::vector<eTag>& places)> setDriverPlaceList{
      *this, "Actor::eVehicleChassis::SetDriverPlaces"};

  // --- The weapon orders -----------------------------------------------------------------
  // The flag word (its low four bits clear: the chassis is idle; bit 0x10
  // driven by hand), and the weapon the hull turns for (null: none).
  Core::tService<uint32_t(const eResource* chassis)> flagWord{*this, "Actor::eChassis::GetFlags"};
  Core::tService<void(eResource* chassis, Actor::eWeapon* weapon)> setAimingWeapon{
      *this, "Actor::eChassis::SetAimingWeapon"};

  // --- The danger scanners and the avoid-grenade order -------------------------------------
  // Bits of the chassis flag word: 0x8 avoiding a vehicle, 0x100 avoiding a
  // grenade.
  Core::tService<void(eResource* chassis, uint32_t bits, bool on)> setFlagBits{*this, "Actor::eChassis::SetFlags"};

  // --- The animals ------------------------------------------------------------------------
  // The chassis takes its gait up again from its movement mode and type (an
  // animal that stops stands in its walk's first pose). Unbound: nothing.
  Core::tService<void(eResource* chassis)> refreshGait{*this, "Actor::eChassis::RefreshGait"};

  // --- The aircraft ------------------------------------------------------------------------
  // Whether the actor's current chassis is its airborne one (an aircraft in
  // flight); an air attack sets its target altitude only then.
  Core::tService<bool(const eActor* actor)> isAirborne{*this, "Actor::eChassisManager::IsAirborne"};
};
eChassisCalls& ChassisCalls();

// Whether movement orders drive the actor: it has a chassis of its own, or
// the locomotion is not bound yet (no actor has a chassis then) and every
// move and turn goes to the stand-in, which arrives at once. With the
// locomotion bound, an actor without a chassis is moved by nothing.
bool TakesMovementOrders(const eActor& actor);

namespace Sensor {

// One memory record of a sensor: the unit, the point where it was, its
// status word (0x20000, 0x40000 in range, 0x10000000 position known,
// 0x20000000 visible; bits 8-15 receive the target selection's rank) and
// its relation word (0x1 recognised, 0x2 hostile, 0x4 own side, 0x10 no
// longer a threat, 0x80 threatening, 0x100 attacking, 0x200 injured the
// owner, 0x400 fired at the owner).
struct eEntry {
  eActor* unit = nullptr;
  Vec3 point;
  uint32_t status = 0;
  uint32_t relation = 0;
  // --- What target selection reads ---------------------------------------------------
  // The unit's game entity (an actor's own, or a unit that is no actor).
  eGameEntity* entity = nullptr;
  // The uncertainty radius of the point (world units).
  float radius = 0.0f;
  // The weapon seen with the unit, or null.
  const eStuff* weapon = nullptr;
  // Game ms: the point's last update, and the last event of the unit.
  int32_t updated = 0;
  int32_t event = 0;
};

}  // namespace Sensor

namespace Sensor {
// One unit of a sensor's seen lists, as the talk situations count it.
struct eSeenUnit {
  bool current = false;
  eActor* unit = nullptr;
  bool enemy = false;
};
}  // namespace Sensor

// Subsystem 23: the actor's sensor.
struct eSensorCalls : Core::eServiceGroup {
  eSensorCalls();

  // The per-quant update; whether the brain should think now.
  Core::tService<bool(eResource* sensor)> nextQuant{*this, "Actor::eSensor::Update",
                                                    "sensors never ask the brain to think"};
  // Forgets every memory record.
  Core::tService<void(eResource* sensor)> reset{*this, "Actor::eSensor::Reset"};
  Core::tService<void(eResource* sensor)> releaseExternalTarget{*this, "Actor::eSensor::ReleaseExternal"};
  Core::tService<bool(const eResource* sensor)> hasExternalTarget{*this, "Actor::eSensor::HasExternalTarget"};
  // A stimulus (kind 4: the actor was hit) at the position, from the source
  // actor (or none).
  Core::tService<void(eResource* sensor, int32_t kind, const Vec3& position, eActor* source)> stimulus{
      *this, "Actor::eSensor::Stimulus"};
  Core::tService<void(eResource* sensor, const Scene::eSignalInfo& signal)> signal{*this, "Actor::eSensor::OnSignal"};
  // Its binding to the bones is refreshed.
  Core::tService<void(eResource* sensor)> rebind{*this, "Actor::eSensor::Rebind"};
  Core::tService<void(eResource* sensor, eActor* owner)> attach{*this, "Actor::eSensor::Attach"};
  // Looks again within 0.1 s and stays alert for 3 s.
  Core::tService<void(eResource* sensor)> wake{*this, "Actor::eSensor::SetResting"};
  // The memory records of a stage (0 to 3; a unit starts in stage 1 when
  // it is perceived); empty for another stage.
  Core::tService<std::span<const Sensor::eEntry>(const eResource* sensor, int32_t stage)> memory{
      *this, "Actor::eSensor::GetMemory", "sensors remember nobody"};
  // Whether the sensor's record of the unit has the visible bit.
  Core::tService<bool(const eResource* sensor, const eActor* unit)> hasVisibleRecordOf{
      *this, "Actor::eSensor::FindSubject"};
  // The scene's perception record of the player, made when missing.
  Core::tService<void(uint8_t player)> ensurePlayerRecord{*this, "Visibility::GetPlayerRecord",
                                                          "players keep no perception records"};
  // Whether the actor's bounding sphere is hidden behind an occluder.
  Core::tService<bool(const eActor* actor)> isHiddenByOccluder{*this, "Visibility::IsSphereClear"};
  Core::tService<tRef<eResource>(eResource* sensor, eActor* owner)> instance{*this, "Actor::eSensor::Instance"};

  // The actor's own sensor for a `Sensor` block (null: none is made and the
  // block is passed over), and the block read into it.
  Core::tService<tRef<eResource>(eActor* owner)> create{*this, "Actor::eSensor::Create",
                                                        "no sensor is made: sensor blocks are passed over"};
  Core::tService<void(eResource* sensor, eSDLReader& reader)> read{*this, "Actor::eSensor::Read"};
  Core::tService<void(const eResource* sensor, eChecksum& checksum)> addToChecksum{*this,
                                                                                   "Actor::eSensor::AddToChecksum"};
  // The unmask profiles' names, and the sensor's profile by name ("" none).
  Core::tService<std::vector<std::string>()> unmaskProfileNames{*this, "Visibility::GetUnmaskProfileNames",
                                                                "there are no unmask profiles"};
  Core::tService<std::string(const eResource* sensor)> getUnmaskProfile{*this, "Actor::eSensor::GetUnmaskProfile"};
  Core::tService<void(eResource* sensor, const std::string& name)> setUnmaskProfile{
      *this, "Actor::eSensor::SetUnmaskProfile"};
  Core::tService<void(eResource* sensor, bool on)> setSenseless{*this, "Actor::eSensor::SetSenseless"};
  Core::tService<void(eResource* sensor)> onReset{*this, "Actor::eSensor::OnReset"};

  // --- Target selection ------------------------------------------------------------------
  // The unit designated to the sensor from outside (its `External`
  // block, a forced attack), or null.
  Core::tService<Sensor::eEntry*(const eResource* sensor)> externalSubject{*this, "Actor::eSensor::GetExternal"};

  // --- The attack orders -----------------------------------------------------------------
  // A grenade mark at the point: the actor means to throw the item there
  // (only grenades mark), so its side keeps clear. Unbound: no marks are
  // kept.
  Core::tService<void(eActor* actor, const Vec3& point, const eStuff* item)> addGrenadeMark{
      *this, "Actor::eGrenadeMarks::MarkAttack", "no grenade marks are kept"};

  // --- Talk situations ------------------------------------------------------------------
  // The units of every seen list of the sensor: whether each is seen now
  // and whether it is an enemy. Unbound: nobody is seen, so the talk
  // situations count no unit.
  Core::tService<std::vector<Sensor::eSeenUnit>(const eResource* sensor)> seenLists{
      *this, "Actor::eSensor::GetSeenLists", "the talk situations see nobody"};
  // Whether the sensor is the shared dummy one of actors that perceive
  // nothing.
  Core::tService<bool(const eResource* sensor)> isDummy{*this, "Actor::eSensor::IsDummy"};
  // The one empty sensor made at start-up, which the actor kinds that load
  // no sensor share. Unbound: none, and such actors have no sensor.
  Core::tService<eResource*()> emptySensor{*this, "Actor::eSensor::GetEmpty"};

  // --- The vehicle brain -------------------------------------------------------------------
  // The threat the sensor's hostile subjects put on the point, summed in two
  // components (x the first, y the second). Unbound: none, so a vehicle is
  // in danger only by an alarm or a single occupant. A crew member's
  // attackers are its memory records with relation bit 0x200.
  Core::tService<Vec2(const eResource* sensor, const Vec3& point)> threatAt{
      *this, "Actor::eSensor::GetThreatAt", "sensors feel no threat: vehicles weigh no danger where they stand"};
};
eSensorCalls& SensorCalls();

// Subsystem 23: the actor's cover part.
struct eCoverCalls : Core::eServiceGroup {
  eCoverCalls();

  Core::tService<void(eResource* cover, eActor* owner)> attach{*this, "Actor::eCover::Attach", "actors take no cover"};
  // The actor leaves its cover spot; the reservation is released.
  Core::tService<void(eResource* cover)> leave{*this, "Actor::eCover::Clear"};
  Core::tService<bool(const eResource* cover)> hasSpot{*this, "Actor::eCover::HasSpot"};
  Core::tService<tRef<eResource>(eResource* cover, eActor* owner)> instance{*this, "Actor::eCover::Instance"};

  // --- Target and ammunition selection ---------------------------------------------------
  // The cover status: 0 none, 3 in a bush, others in cover.
  Core::tService<int32_t(const eResource* cover)> status{*this, "Actor::eCover::GetStatus"};
  // Whether the cover shields its owner from the point.
  Core::tService<bool(const eResource* cover, const Vec3& from)> shields{*this, "Actor::eCover::Shields"};
  // The positions of the cover spots a search round the centre finds for
  // the actor, with the search's result sorting and both of its further
  // filter passes off, into the caller's list (emptied first); false when
  // none was found.
  Core::tService<bool(eActor* actor, const Vec3& centre, float radius, std::vector<Vec3>& out)> searchPositions{
      *this, "Cover::eRequest::FindPositions"};

  // --- Spots, reservations and searches (the cover orders) -------------------------------
  // The spot nearest to the point within 0.8 m (16 units) for the actor;
  // false when there is none.
  Core::tService<bool(eActor* actor, const Vec2& point, Cover::eSpot& out)> findSpotNear{
      *this, "Cover::FindSpotNear", "no cover spot exists"};
  // Whether an actor other than this one has reserved a spot at the
  // position.
  Core::tService<bool(const Vec3& position, const eActor* actor)> isSpotOccupied{*this, "Cover::IsSpotOccupied"};
  // The spot reservation table: the spot reserved for the actor, and freed.
  // The spot keeps who reserved it, so that the holder of the copy frees
  // that reservation and no other (a reserved spot is not reserved again).
  Core::tService<void(Cover::eSpot& spot, eActor* actor)> reserveSpot{*this, "Cover::eSpot::Reserve"};
  Core::tService<void(Cover::eSpot& spot)> releaseSpot{*this, "Cover::eSpot::Release"};
  // The actor's cover part takes the spot (and reserves it for its owner).
  Core::tService<void(eResource* cover, const Cover::eSpot& spot)> setCover{*this, "Actor::eCover::SetCover"};
  // A cover search for the actor round the centre within the radius; of the
  // spots found the k-th is taken with probability pick (1 - pick)^k, the
  // last taking the rest (one draw of the game's generator). False when
  // none was found.
  Core::tService<bool(eActor* actor, const Vec2& centre, float radius, float pick, Cover::eSpot& out)> search{
      *this, "Cover::eRequest::Find"};

  // The actor's position inside its cover: the kind it holds (an index of
  // the cover position table), the kind it is asked to take, and the state
  // machine's state of a kind's table record.
  Core::tService<int32_t(const eResource* cover)> positionKind{*this, "Actor::eCover::GetPositionKind"};
  Core::tService<void(eResource* cover, int32_t kind)> requestPositionKind{*this,
                                                                           "Actor::eCover::SetRequestedPositionKind"};
  Core::tService<std::string(int32_t kind)> positionState{*this, "Cover::GetPositionInfo"};

  // --- The weapon orders -----------------------------------------------------------------
  // Unbound: no actor is in a cover spot (type 0), so no weapon order moves
  // inside a cover.
  //
  // The type of the spot the cover holds (0 none).
  Core::tService<int32_t(const eResource* cover)> spotType{*this, "Actor::eCover::GetSpotType"};
  // The mask of position flags from which the cover's spot lets a weapon
  // aim at the point.
  Core::tService<uint32_t(const eResource* cover, const Vec3& target)> aimPositions{*this, "Cover::GetAimPositions"};
  // The first position kind allowed for the spot whose flags meet the mask,
  // 0 when none; and the position flags of a kind.
  Core::tService<int32_t(const eResource* cover, uint32_t mask)> findPosition{*this, "Actor::eCover::FindPosition"};
  Core::tService<uint32_t(int32_t kind)> positionFlags{*this, "Cover::GetPositionInfo::flags"};

  // --- The avoid-grenade order -------------------------------------------------------------
  // The spot the actor's cover part holds (false without one).
  Core::tService<bool(const eResource* cover, Cover::eSpot& out)> heldSpot{*this, "Actor::eCover::GetSpot"};
  // Whether the spot shields the point from the source.
  Core::tService<bool(const Cover::eSpot& spot, const Vec3& point, const Vec3& source)> spotShields{
      *this, "Cover::eSpot::Shields", "no cover spot shields from a grenade"};
  // A cover request's settings: its option flags (bit 8, the ninth, set by
  // default) and its row of eight tuning values.
  struct eSearchSettings {
    uint32_t options = 0x100;
    float tuning[8] = {10.0f, 10.0f, 10.0f, 5.0f, 0.0f, 5.0f, 0.0f, 0.0f};
  };
  // A cover search round the centre within the radius with the settings:
  // the spots in result order (none: false).
  Core::tService<bool(eActor* actor, const Vec2& centre, float radius, const eSearchSettings& settings,
                      std::vector<Cover::eSpot>& out)>
      searchSpots{*this, "Cover::eRequest::FindSpots"};

};
eCoverCalls& CoverCalls();

// Subsystem 26: game control's selection, active unit and settings.
struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  Core::tService<bool()> exists{*this, "eGameControl::Exists", "there is no game control: no selection, no marker"};
  // The actor under manual control, else the only selected actor, or null.
  Core::tService<eActor*()> activeUnit{*this, "eGameControl::GetActiveUnit"};
  Core::tService<bool(const eActor* actor)> isSelected{*this, "eGameControl::IsSelected"};
  // Appends the actor to the selection list or removes it; the list is told
  // of the change with the actor as its subject.
  Core::tService<void(eActor* actor, bool selected)> setSelected{*this, "eGameControl::SetSelected"};
  Core::tService<void(eActor* actor)> endManualControl{*this, "eGameControl::ResetManualControl"};
  // The top of the quant control's stack of command executions: recorded
  // player commands are being executed.
  Core::tService<bool()> isReplayingCommands{*this, "eQuantControl::IsExecutingCommands"};
  // The entity is a party of an open inventory exchange.
  Core::tService<bool(const eEntity* entity)> isInExchange{*this, "eGameControl::IsInExchange",
                                                           "no inventory exchange opens"};
  // The settings "selection"/"colors" (ARGB: "examining", "manual",
  // "selected", "active", "selectable", "senseless") and
  // "selection"/"scale" ("squad_member", "normal").
  Core::tService<uint32_t(const std::string& name)> markerColour{*this, "GameControl::eSettings::GetColor",
                                                                 [](const std::string&) { return 0xFFFFFFFFu; }};
  Core::tService<float(const std::string& name)> markerScale{*this, "GameControl::eSettings::GetScale",
                                                             [](const std::string&) { return 1.0f; }};

  // --- The inventory exchange and the interface action (the basic orders) ----------------
  // The player's inventory exchange is open.
  Core::tService<bool(uint8_t player)> hasOpenExchange{*this, "eGameControl::HasOpenExchange"};
  // Opens the player's exchange between the actor (with the flag: the item
  // in its right hand, when that has an inventory) and the target, shown to
  // the current player.
  Core::tService<void(eActor* actor, eEntity* target, bool useHeldItem)> openExchange{
      *this, "eGameControl::OpenExchange"};
  // The default action becomes current when the named interface action
  // ("collect", "repair") is.
  Core::tService<void(const char* action)> resetActionIf{*this, "eGameControl::ResetActionIf"};
};
eGameControlCalls& GameControlCalls();

// Subsystem 22: the path networks.
struct ePathfindingCalls : Core::eServiceGroup {
  ePathfindingCalls();

  // The id of the pather profile of that name (compared exactly), 255 when
  // no profile has it: the description loads and its unit stands still.
  Core::tService<int32_t(const std::string& name)> findPatherKind{
      *this, "Pather::GetKindIndex", "every path network kind is kind 0", [](const std::string&) { return 0; }};

  // --- The movement orders ------------------------------------------------------------------
  // Unbound: nothing is blocked, every search gives the straight two-point
  // route with its cost the length, every place is free.
  //
  // The actor's pather unit with the flags added: its radius, its profile
  // (flag 4 infantry) and the profile's two radii. Unbound: the entity's
  // radius, no profile flag.
  Core::tService<ePatherUnit(const eActor& actor, uint32_t flags)> makeUnit{
      *this, "Pather::eUnit::InitFromActor", "no path network: every way is straight and free", &StandInUnit};
  // Whether the point is impassable for the unit.
  Core::tService<bool(const ePatherUnit& unit, const Vec2& point)> isBlocked{*this, "Pather::IsBlocked"};
  // A route for the unit from the start by the request (points goal first,
  // the found flag and the cost); false, the route empty, when none.
  Core::tService<bool(const ePatherUnit& unit, const ePathTask& task, const Vec3& start, eRoute& out)> findPath{
      *this, "Pather::Task::ePointTask::FindPath", &StandInPath};
  // The route smoothed in place, and another joined onto its goal end (the
  // other route starts where this one ends).
  Core::tService<void(eRoute& route)> smooth{*this, "Pather::ePathBuffer::Smooth"};
  Core::tService<void(eRoute& route, const eRoute& other)> append{*this, "Pather::ePathBuffer::Append",
                                                                  &StandInAppend};
  // A route out of a blocked spot (tries so far, the search depth).
  Core::tService<bool(const ePatherUnit& unit, eRoute& out, int32_t tries, int32_t depth)> findEscapeRoute{
      *this, "Pather::FindEscapeRoute"};
  // The actor's place among the moving units (0 free, 1 blocked for now, 2
  // blocked for good), and the same after its time stamp is refreshed.
  Core::tService<int32_t(const eActor& actor)> checkOccupancy{*this, "Pather::CheckOccupancy"};
  Core::tService<int32_t(const eActor& actor)> touchOccupancy{*this, "Pather::TouchOccupancy"};
  // The route's cost integrated over the distance ahead of the cursor: 0
  // free, 1 or 2 blocked.
  Core::tService<int32_t(const ePatherUnit& unit, const eRoute& route, const eRouteCursor& cursor, float distance)>
      checkPathAhead{*this, "Pather::CheckPathAhead"};
  // The straight way from start to end for the unit, its end moved back to
  // the first contact with the entity's areas when one is given: its cost
  // (100000 impassable), its plane length and its end.
  struct eStraightPath {
    float cost = 0.0f;
    float length = 0.0f;
    Vec2 end;
  };
  Core::tService<eStraightPath(const ePatherUnit& unit, const Vec2& start, const Vec2& end, const eGameEntity* clip)>
      straightPath{*this, "Pather::eStraightPath", &StandInStraight};
  // A route that ends where the unit touches the compound of the entity's
  // obstacle areas. Unbound: the straight route to the entity's position.
  Core::tService<bool(const ePatherUnit& unit, const eGameEntity& entity, const Vec3& start, eRoute& out)>
      findTouchPath{*this, "Pather::Goal::eTouchArea", &StandInTouch};
  // The actor counts as a pather obstacle, or no longer.
  Core::tService<void(eActor& actor, bool on)> setObstacle{*this, "eGameEntity::SetPatherObstacle"};
  // --- Squads: a member's formation slot -----------------------------------------------------
  // The farthest point the unit reaches on the straight way from `from`
  // towards `to`. Unbound: `to` itself (slots stay as the placer made them).
  Core::tService<Vec2(const ePatherUnit& unit, const Vec2& from, const Vec2& to)> findReachablePoint{
      *this, "Pather::FindFarthestReachable", "squad slots are not checked for reachability",
      [](const ePatherUnit&, const Vec2&, const Vec2& to) { return to; }};

  // --- The danger scanners -----------------------------------------------------------------
  // The planned track of a moving unit: its entity and unit id, its points,
  // its half width, how far it reaches behind its first point and beyond
  // its last, and the box round it all (x, y).
  struct eCollisionTrack {
    eGameEntity* entity = nullptr;
    uint16_t unitId = 0xFFFF;
    std::vector<Vec2> points;
    float halfWidth = 0.0f;
    float rear = 0.0f;
    float front = 0.0f;
    Vec2 boxMin;
    Vec2 boxMax;
  };
  // Every moving unit's track, valid until the pather's next quant.
  // Unbound: no track.
  Core::tService<std::span<const eCollisionTrack>()> collisionTracks{*this, "Pather::eCollisionTracks::GetList",
                                                                     "no unit has a collision track"};

 private:
  static ePatherUnit StandInUnit(const eActor& actor, uint32_t flags);
  static bool StandInPath(const ePatherUnit& unit, const ePathTask& task, const Vec3& start, eRoute& out);
  static void StandInAppend(eRoute& route, const eRoute& other);
  static eStraightPath StandInStraight(const ePatherUnit& unit, const Vec2& start, const Vec2& end,
                                       const eGameEntity* clip);
  static bool StandInTouch(const ePatherUnit& unit, const eGameEntity& entity, const Vec3& start, eRoute& out);
};
ePathfindingCalls& PathfindingCalls();

// Subsystem 24: the humans.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // --- Skins (the put-on order) ---------------------------------------------------------
  // The name of the skin the human wears.
  Core::tService<std::string(const eActor* human)> getSkinName{*this, "eHuman::GetSkinName"};
  // The human wears the skin of that name from now on.
  Core::tService<void(eActor* human, const std::string& skin)> setSkin{*this, "eHuman::SetSkin"};
  // The skin name a skin stuff (the stuff kind "skin") names, or null for a
  // stuff of another kind. Unbound: no stuff is a skin, so nobody puts one
  // on.
  Core::tService<const std::string*(const eStuff* stuff)> getStuffSkin{*this, "eStuffSkin::GetSkinName",
                                                                       "nobody puts on a skin"};

  // The factor of the human's breed ability ("Health", "Power"); 1 for
  // other actors.
  Core::tService<float(const eActor* actor, const char* ability)> abilityFactor{
      *this, "Human::eAbilities::ModifyParams", "breeds change no parameter", [](const eActor*, const char*) {
        return 1.0f;
      }};

  // The animation the human's state-machine handler plays in its state
  // "animation", at the speed (the empty name: none, at 1.0).
  Core::tService<void(eActor* human, const eTag& animation, float speed)> setStateAnimation{
      *this, "Human::eFsmHandler::SetOrderAnimation"};

  // --- The weapon orders -----------------------------------------------------------------
  // Unbound: the weapon orders treat no actor as a human they can drive.
  //
  // The human brain asked to get the weapon ready (or put it away); whether
  // it accepted.
  Core::tService<bool(eActor* human, bool ready)> prepareWeapon{*this, "Actor::eHumanBrain::PrepareWeapon",
                                                                "no human prepares a weapon"};
  // The human brain's weapon timer started at the seconds.
  Core::tService<void(eActor* human, float seconds)> setWeaponTimer{*this, "Actor::eHumanBrain::SetWeaponTimer"};
  // The human's turning-to-aim flag (0x8).
  Core::tService<void(eActor* human, bool on)> setTurningToAim{*this, "Human::eHuman::SetTurningToAim"};

  // --- The attack orders -----------------------------------------------------------------
  // Unbound: no human chooses an attack item (a human's attack on an entity
  // waits) and no firing position is found.
  //
  // The human attack chooser's answer for a subject: no item, busy (ask
  // again later), or the chosen item: where it lies, and whether it is the
  // one already in the right hand.
  struct eAttackChoice {
    enum eKind : int32_t { NoItem = 0, Busy = 1, Chosen = 2 };
    int32_t kind = Busy;
    bool inHand = false;
    Inventory::eLocation location;
  };
  Core::tService<eAttackChoice(eActor* human, const Sensor::eEntry& subject)> attackChooser{
      *this, "Human::eAttackChooser::Choose", "humans choose no attack item: their attacks wait",
      [](eActor*, const Sensor::eEntry&) { return eAttackChoice{}; }};
  // A firing position for the actor against the target within the radius:
  // none, a cover spot or a point, with the movement type to get there.
  struct eFiringPosition {
    enum eKind : int32_t { None = 0, CoverSpot = 1, Point = 2 };
    int32_t kind = None;
    Cover::eSpot spot;
    Vec3 point;
    int32_t movementType = 0;
  };
  Core::tService<eFiringPosition(eActor* actor, const eTarget& target, float radius)> attackLocator{
      *this, "Human::eAttackLocator::Find", "no firing position is ever found"};

  // --- The danger scanners -----------------------------------------------------------------
  // Whether the actor's brain is a human's, and that brain's stance (0
  // retreating, 1 holding, ...). Unbound: no brain is a human's.
  Core::tService<bool(const eActor* actor)> isHumanBrain{*this, "Actor::eHumanBrain::Is",
                                                         "no brain is a human's: no retreat leaves the play area"};
  Core::tService<int32_t(const eActor* actor)> stance{*this, "Actor::eHumanBrain::GetStance"};

  // --- Talk ---------------------------------------------------------------------------
  // The `voice` and `nationality` names of the human's breed; empty
  // without a breed. Unbound: no breed, so no human has a talker type.
  Core::tService<eTag(const eActor* human)> breedVoice{*this, "Human::eBreed::GetVoice",
                                                       "humans have no breed voice: nobody speaks"};
  Core::tService<eTag(const eActor* human)> breedNationality{*this, "Human::eBreed::GetNationality"};

  // --- The heal order ------------------------------------------------------------------
  // Unbound: no human gains health, so a heal order ends done at its first
  // heal step (its bandage spent).
  //
  // Heals the human by the amount (percent of its maximum health, no more
  // than is missing) and tells its extenders; what it restored.
  Core::tService<float(eActor* human, float amount)> heal{*this, "eHuman::Heal", "no human gains health",
                                                          [](eActor*, float) { return 0.0f; }};
  // The human's healing flag, set while a heal order runs.
  Core::tService<void(eActor* human, bool on)> setHealing{*this, "eHuman::SetHealing"};
  // The stuff the human put away to heal, which its brain takes back into
  // the right hand once the healing flag is clear.
  Core::tService<void(eActor* human, const eStuff* stuff)> rememberTakeBack{*this, "eHuman::SetTakeBackItem"};

  // --- Crew emission -----------------------------------------------------------------------
  // The human brain waits the seconds before it acts (set only when no wait
  // is pending). Unbound: a bailed-out crew member acts at once.
  Core::tService<void(eActor* human, float seconds)> setActionDelay{*this, "Actor::eHumanBrain::SetActionDelay"};
  // --- The fight order ---------------------------------------------------------------------
  // Unbound: no human fights (a fight fails at once).
  //
  // A melee blow of the humans' rules as the fight reads it: the humans'
  // own blow (null: none), its distance class (0 to 2) and its animation.
  struct eMeleeBlow {
    const void* blow = nullptr;
    int32_t distanceClass = 0;
    std::string animation;
  };
  // The blow's variant for the current positions (null: none) and its hit
  // delay in seconds.
  struct eBlowVariant {
    const void* variant = nullptr;
    float hitDelay = 0.0f;
  };
  // The blow the attacker can use on the target now (moving: the target
  // moves).
  Core::tService<eMeleeBlow(eActor* attacker, eActor* target, bool moving)> chooseBlow{
      *this, "Human::ChooseBlow", "no human fights hand to hand"};
  Core::tService<eBlowVariant(const eMeleeBlow& blow, eActor* attacker, eActor* target)> findVariant{
      *this, "Human::eBlow::FindVariant"};
  // Within 45 degrees of the attacker's facing and with a fitting variant.
  Core::tService<bool(const eMeleeBlow& blow, eActor* attacker, eActor* target)> canHit{*this,
                                                                                     "Human::eBlow::CanHit"};
  Core::tService<void(const eMeleeBlow& blow, eActor* attacker, eActor* target)> hit{*this, "Human::eBlow::Hit"};
  // The approach distance of a blow's class (world units).
  Core::tService<float(int32_t distanceClass)> meleeDistance{*this, "Human::GetMeleeDistance",
                                                             &StandInMeleeDistance};
  // The melee agility of the human with its breed's modifiers.
  Core::tService<float(const eActor* human)> meleeAgility{*this, "Human::eParams_Melee::agility",
                                                          [](const eActor*) { return 0.5f; }};

 private:
  static float StandInMeleeDistance(int32_t distanceClass);
};
eHumanCalls& HumanCalls();

// Subsystem 27: the in-game interface.
struct eInterfaceCalls : Core::eServiceGroup {
  eInterfaceCalls();

  // The entity's display description; "???" when it has none.
  Core::tService<std::string(const eActor* actor)> getEntityDescription{
      *this, "Interface::GetEntityDescription", "entities have no display description",
      [](const eActor*) { return std::string("???"); }};
};
eInterfaceCalls& InterfaceCalls();

}  // namespace Actor
