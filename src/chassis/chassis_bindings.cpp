// The actors' chassis entries bound to the chassis base. Every entry takes
// the actor's chassis resource; one that is no chassis (a bare resource some
// tests hold) gets the answer the entry gave before any chassis existed, so
// that nothing above the chassis library changes for it.
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/route.h"
#include "actor/route_cursor.h"
#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_vehicle.h"
#include "chassis/track_marks.h"
#include "core/checksum.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "math/vec2.h"
#include "pather/path_buffer.h"
#include "pather/route_conversion.h"
#include "pather/trajectory.h"
#include "scene/play_flag.h"

namespace {

using Actor::eChassis;

// The bindings below call this from the initialisers of namespace-scope objects, so it runs during
// static initialisation. It must therefore not depend on objects that another source file sets up
// in the same phase.
Actor::eChassisCalls& Calls() { return Actor::ChassisCalls(); }

// Every entry that uses its chassis argument converts it here. One null test on the result then
// covers both a missing resource and a resource of another class, and each entry picks its own
// fallback for that case.
eChassis* As(eResource* chassis) { return eChassis::From(chassis); }
const eChassis* As(const eResource* chassis) { return eChassis::From(chassis); }

// The flag word as the actors read it: the chassis' flags with bit 4
// mirroring direct control (command bit 4).
uint32_t FlagWord(const eChassis& chassis) {
  // Bit 4 is masked out of the stored flags first, so the word shows direct control from the
  // command bits alone. With Broken and DisableForward set (0x21), the word is 0x21 without direct
  // control and 0x31 with it.
  uint32_t word = chassis.GetFlags() & ~static_cast<uint32_t>(eChassis::CommandDirect);
  if (chassis.IsDirectControl()) word |= static_cast<uint32_t>(eChassis::CommandDirect);
  return word;
}

// The bits of the flag word that belong to the chassis; the orders keep
// their own marks in the others.
constexpr uint32_t kChassisFlagBits =
    eChassis::FlagBroken | eChassis::FlagIgnorePatherBounds | eChassis::FlagTrackInserted | eChassis::CommandDirect |
    eChassis::FlagDisableForward | eChassis::FlagDisableBackward | eChassis::FlagPushBlocked;

// Gives the point where the running move will end, or the owner's own position when there is no
// move to ask. Without an owner that fallback is the origin, so the result is always usable as a
// point.
Vec3 PathEnd(const eChassis& chassis) {
  const eActor* owner = chassis.GetOwner();
  const Vec3 here = owner ? owner->GetPosition() : Vec3(0.0f, 0.0f, 0.0f);
  const int32_t state = chassis.GetDriveState();
  const eChassis::eMovePath* moving = chassis.GetMovePath();
  // The drive states from DriveMoving to DriveWaiting (2 to 4) are the ones in which a path is
  // being followed. A path object can still be held in another state, so its presence alone does
  // not prove that a move is running. The empty test must come before Back, which needs at least
  // one element.
  if (state < eChassis::DriveMoving || state > eChassis::DriveWaiting || !moving || moving->path.IsEmpty()) {
    return here;
  }
  const Trajectory::eBasic* segment = moving->path.Back().GetSegment();
  if (!segment) return here;
  Vec2 end;
  // The path is planar, so only x and y come from the last segment, taken at parameter 1. The
  // height is the owner's current one, not the ground height at the goal.
  segment->GetPoint(1.0f, end);
  return Vec3(end.x, end.y, here.z);
}

// The heading follows the owner's forward axis in the ground plane.
void TakeOwnerHeading(eChassis& chassis) {
  const eActor* owner = chassis.GetOwner();
  if (!owner) return;
  const Vec3& forward = owner->GetWorldMatrix().R0;
  Vec2 heading(forward.x, forward.y);
  // A forward axis that points almost straight up or down has no usable direction in the plane,
  // and scaling its near-zero projection would blow up rounding noise. Below a length of 1e-5
  // (1e-10 squared) the heading falls back to the field's default, the x axis. Otherwise a forward
  // axis of (0.6, 0, 0.8) projects to (0.6, 0) and becomes (1, 0).
  if (heading.LengthSquared() < 1e-10f) {
    heading = Vec2(1.0f, 0.0f);
  } else {
    heading.ScaleToLength(1.0f);
  }
  chassis.SetHeading(heading);
}

// Turns the actor's route into the chassis' locomotion path and returns it as a counted resource,
// with the travel length in the cursor. A null result means that the kind found no path. The
// finished path is also stored on the chassis, where pathEnd and insertCollisionTrack pick it up.
tRef<eResource> MakeLocomotionPath(eResource* resource, const Actor::eRoute& route, bool direct,
                                   Actor::eRouteCursor& cursor) {
  // Reset before any return, so a failed call does not leave the length of an earlier route
  // behind.
  cursor = Actor::eRouteCursor();
  eChassis* chassis = As(resource);
  if (!chassis) {
    // For a resource that is no chassis, the route's own length is reported and a bare resource
    // stands for the path. The caller gets a non-null result, which keeps this case apart from the
    // failure below.
    cursor.length = route.Length();
    return tRef<eResource>(new eResource(), kAdoptRef);
  }
  const Pather::ePathBuffer points = Pather::FromRoute(route);
  tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
  chassis->CreateLocomotionPath(points, moving->path, direct);
  // Leaving here happens before SetMovePath, so this function does not replace the path the
  // chassis already holds when the new one cannot be built.
  if (moving->path.IsEmpty()) return nullptr;
  // The order matters: the path is completed first, then the cursor is initialised on it, and only
  // then is the total read. The cursor receives the address of the path beside it, and both live
  // in one heap object, so handing the handle around does not move the path.
  moving->path.Prepare();
  moving->cursor.Init(&moving->path);
  cursor.length = moving->cursor.GetTotal();
  // The chassis and the returned handle share this one object, so the cursor the chassis later
  // uses for its collision track is the one prepared here.
  chassis->SetMovePath(moving);
  return tRef<eResource>(moving.Get());
}

// --- Quant --------------------------------------------------------------------------------------

const Core::tBinding g_resetQuant(Calls().resetQuant, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->ClearStateBits();
});
const Core::tBinding g_nextQuant(Calls().nextQuant, [](eResource* chassis) {
  eChassis* base = As(chassis);
  // A chassis without an owner, such as the shared empty one, has nothing to move and is not
  // ticked.
  if (base && base->GetOwner()) base->Tick();
});
const Core::tBinding g_postQuant(Calls().postQuant, [](eResource* chassis) {
  eChassis* base = As(chassis);
  if (!base) return;
  // The mark holds for one quant only. Pushing has to set it again in the next quant, otherwise
  // UpdateBlockedTimer finds it clear and restarts its count.
  base->SetFlag(eChassis::FlagPushBlocked, false);
  base->ReportStateChanges();
});
// This entry and isMoving both answer from IsMoving, so a kind that overrides that method also
// decides whether it asks for quants.
const Core::tBinding g_needsQuants(Calls().needsQuants, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base && base->IsMoving();
});
const Core::tBinding g_isMoving(Calls().isMoving, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base && base->IsMoving();
});
const Core::tBinding g_motionWord(Calls().motionWord, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetCurrentState() : 0u;
});

// --- Placing the owner ------------------------------------------------------------------------

const Core::tBinding g_constrain(Calls().constrain,
                                 [](eResource* chassis, Mat34& out, const Vec3* position, const Vec3* direction) {
                                   eChassis* base = As(chassis);
                                   eActor* owner = base ? base->GetOwner() : nullptr;
                                   // Without an owner the output matrix is left exactly as the
                                   // caller passed it.
                                   if (!owner) return;
                                   // Copied before the matrix is written, because the bounds test
                                   // needs the starting point of the step even if the output is
                                   // the owner's own transform.
                                   const Vec3 old = owner->GetPosition();
                                   // The qualified name calls the game entity's version directly
                                   // and bypasses any override in the actor class.
                                   owner->eGameEntity::Constrain(out, position, direction);
                                   // Only a unit in the world steps: one being set up is put where its
                                   // file says.
                                   if (owner->HasState(eEntity::StateSpawned)) base->ClampToBounds(out.T, old);
                                   // The editor shows a vehicle upright where its file puts it; in play
                                   // its chassis lays it on the ground under its supports.
                                   if (Scene::IsPlayRunning() || !Actor::eChassisVehicle::From(base)) {
                                     base->PlaceOnGround(out, position, direction);
                                   }
                                 });
// The integer argument is ignored: the heading is derived afresh from the owner's world matrix,
// which must already hold the new orientation when this is called.
const Core::tBinding g_ownerMoved(Calls().ownerMoved, [](eResource* chassis, int32_t) {
  if (eChassis* base = As(chassis)) TakeOwnerHeading(*base);
});
const Core::tBinding g_getPosition(Calls().getPosition, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  const eActor* owner = base ? base->GetOwner() : nullptr;
  return owner ? owner->GetPosition() : Vec3(0.0f, 0.0f, 0.0f);
});
const Core::tBinding g_pathEnd(Calls().pathEnd, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? PathEnd(*base) : Vec3(0.0f, 0.0f, 0.0f);
});
const Core::tBinding g_resetTarget(Calls().resetTarget, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->ResetTarget();
});
const Core::tBinding g_message(Calls().message, [](eResource* chassis, int32_t kind, intptr_t first, intptr_t second) {
  if (eChassis* base = As(chassis)) base->OnEvent(kind, first, second);
});
const Core::tBinding g_setTerrain(Calls().setTerrain, [](eResource* chassis, uint8_t terrain) {
  if (eChassis* base = As(chassis)) base->SetTerrain(terrain);
});
const Core::tBinding g_resetVelocity(Calls().resetVelocity, [](eResource* chassis, bool keep) {
  if (eChassis* base = As(chassis)) base->ResetVelocity(keep);
});
// In the base this only zeroes the velocity. resetTarget goes further and also ends a running
// move, with its drive state and collision track.
const Core::tBinding g_zeroTargetVelocity(Calls().zeroTargetVelocity, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->ResetMotion();
});
const Core::tBinding g_velocity(Calls().velocity, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetVelocity() : Vec3(0.0f, 0.0f, 0.0f);
});

// --- Track marks and collision tracks -----------------------------------------------------------

const Core::tBinding g_hasTerrainEffects(Calls().hasTerrainEffects, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  // The set of marks is made on first use, so a null pointer is normal and counts as no effects,
  // as does an empty set. Asking through GetTracks avoids creating a set just to find it empty.
  return base && base->GetTracks() && !base->GetTracks()->IsEmpty();
});
const Core::tBinding g_updateTracks(Calls().updateTracks, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->UpdateTracks();
});
const Core::tBinding g_stopTrackMarks(Calls().stopTrackMarks, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->StopTrackTrace(true);
});
const Core::tBinding g_removeCollisionTrack(Calls().removeCollisionTrack, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->RemoveCollisionTrackIfAny();
});
const Core::tBinding g_insertCollisionTrack(Calls().insertCollisionTrack, [](eResource* chassis,
                                                                             const Actor::eRouteCursor&) {
  eChassis* base = As(chassis);
  if (!base) return;
  const eChassis::eMovePath* moving = base->GetMovePath();
  // The caller's route cursor is ignored, since the chassis follows the cursor stored with its own
  // move path. Without such a path a default cursor is passed, and the kind's override has to cope
  // with it.
  base->InsertCollisionTrack(moving ? moving->cursor : Locomotion::eCursor());
});

// --- Manual control and the driver places ----------------------------------------------------------

const Core::tBinding g_isManual(Calls().isManual, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base && base->IsDirectControl();
});
// Ending manual control also stops the unit: Stop drops the driver places and sends event 20 to
// the owner, so this is more than clearing a bit.
const Core::tBinding g_endManual(Calls().endManual, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->EndDirectControl();
});
const Core::tBinding g_lockDriverPlaces(Calls().lockDriverPlaces, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->LockDriverPlaces();
});
const Core::tBinding g_reserveDriverPlaces(Calls().reserveDriverPlaces, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->SetDriverPlacesActive(true);
});
const Core::tBinding g_releaseDriverPlaces(Calls().releaseDriverPlaces, [](eResource* chassis) {
  if (eChassis* base = As(chassis)) base->SetDriverPlacesActive(false);
});
const Core::tBinding g_setDriverPlaceList(Calls().setDriverPlaceList,
                                          [](eResource* chassis, const std::vector<eTag>& places) {
                                            eChassis* base = As(chassis);
                                            if (!base) return;
                                            // Works on a copy of the current request and replaces
                                            // only its places. Priority and id therefore carry
                                            // over when SetDriverGroup registers it again.
                                            Entity::ePlacer::eCrewRequest group = base->GetDriverPlaces();
                                            group.places = places;
                                            base->SetDriverGroup(group);
                                          });
const Core::tBinding g_isWorking(Calls().isWorking, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base && base->IsWorking();
});
const Core::tBinding g_canTakeDriver(Calls().canTakeDriver, [](const eResource*) { return true; });
const Core::tBinding g_hidesMarker(Calls().hidesMarker, [](const eResource*) { return false; });
// A resource that is no chassis counts as usable here and as drivable in canDrive, although
// isWorking answers false for it. The shared empty chassis is different: it is a chassis that
// never works, so it yields false in all three.
const Core::tBinding g_isUsable(Calls().isUsable, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->CanMove() : true;
});
const Core::tBinding g_canDrive(Calls().canDrive, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->CanDrive() : true;
});

// --- Movement settings ---------------------------------------------------------------------------

const Core::tBinding g_getMovementModeName(Calls().getMovementModeName, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return std::string(Actor::GetMovementModeName(base ? base->GetMovementMode() : Actor::MovementUnset));
});
const Core::tBinding g_getMovementMode(Calls().getMovementMode, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetMovementMode() : static_cast<int32_t>(Actor::MovementUnset);
});
const Core::tBinding g_setMovementMode(Calls().setMovementMode, [](eResource* chassis, int32_t mode) {
  if (eChassis* base = As(chassis)) base->SetMovementMode(mode);
});
const Core::tBinding g_setMovementType(Calls().setMovementType, [](eResource* chassis, int32_t type) {
  if (eChassis* base = As(chassis)) base->SetMovementType(type);
});
const Core::tBinding g_setMovementSpeed(Calls().setMovementSpeed, [](eResource* chassis, float speed) {
  if (eChassis* base = As(chassis)) base->SetMovementSpeed(speed);
});
const Core::tBinding g_setMovementModeLimit(Calls().setMovementModeLimit, [](eResource* chassis, int32_t limit) {
  if (eChassis* base = As(chassis)) base->SetMovementModeLimit(limit);
});
// The requested type and the current type are separate fields and can differ, so callers must
// choose the entry they mean. Both fall back to 0, the initial value of the two fields.
const Core::tBinding g_requestedMovementType(Calls().requestedMovementType, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetRequestedMovementType() : 0;
});
const Core::tBinding g_currentMovementType(Calls().currentMovementType, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetMovementType() : 0;
});
const Core::tBinding g_lookAheadDistance(Calls().lookAheadDistance, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetLookAhead() : eChassis::kLookAhead;
});

// --- Copies, files and checksums --------------------------------------------------------------------

const Core::tBinding g_instance(Calls().instance, [](eResource* chassis, eActor* owner) {
  const eChassis* base = As(chassis);
  // Three cases: a chassis becomes a private, activated copy bound to the owner; another resource
  // is copied by its own rules, without learning the owner; a null resource gives an empty handle.
  if (!base) return chassis ? chassis->Instance(eResource::CopyFlag) : tRef<eResource>();
  return tRef<eResource>(base->Instantiate(owner));
});
const Core::tBinding g_read(Calls().read, [](eResource* chassis, eSDLReader& reader) {
  if (eChassis* base = As(chassis)) {
    base->Load(reader);
  } else {
    // The block has to be consumed even when nothing can take it, or the caller would go on
    // reading in the middle of the chassis data.
    reader.SkipBlock(true);
  }
});
const Core::tBinding g_write(Calls().write,
                             [](const eResource* chassis, eSDLWriter& writer, const eResource* prototype) {
                               const eChassis* base = As(chassis);
                               if (!base) return;
                               if (const eChassis* reference = As(prototype)) {
                                 base->Write(writer, *reference);
                               } else {
                                 // Without a chassis as prototype, the comparison is made against
                                 // a fresh object of the same class, so only values that differ
                                 // from the defaults are written. The temporary handle lives until
                                 // the end of the full expression and keeps the reference object
                                 // alive during Write.
                                 base->Write(writer, *base->CreateNew());
                               }
                             });
const Core::tBinding g_addToChecksum(Calls().addToChecksum, [](const eResource* chassis, eChecksum& checksum) {
  if (const eChassis* base = As(chassis)) base->AddToChecksum(checksum);
});

// --- The movement orders --------------------------------------------------------------------------

const Core::tBinding g_getMovementState(Calls().getMovementState, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetDriveState() : eChassis::DriveIdle;
});
const Core::tBinding g_setMovementState(Calls().setMovementState, [](eResource* chassis, int32_t state) {
  if (eChassis* base = As(chassis)) base->SetDriveState(state);
});
const Core::tBinding g_orderMove(Calls().orderMove, [](eResource* chassis, Order::eOrder& order, int32_t request) {
  eChassis* base = As(chassis);
  // A resource that is no chassis reports the order as done (6), which completes it at once. A
  // running result would keep an order alive that nothing can carry out. orderRotate follows the
  // same rule.
  return base ? base->OrderMove(order, request) : eChassis::ResultDone;
});
const Core::tBinding g_orderRotate(Calls().orderRotate, [](eResource* chassis, Order::eOrder& order, int32_t request) {
  eChassis* base = As(chassis);
  return base ? base->OrderRotate(order, request) : eChassis::ResultDone;
});
const Core::tBinding g_createLocomotionPath(Calls().createLocomotionPath, &MakeLocomotionPath);
const Core::tBinding g_optionByte(Calls().optionByte, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  if (!base) return uint8_t{0};
  // Bit 2 of the byte mirrors the chassis' FlagTrackInserted, while the other bits are the order's
  // own. Stored options of 0x01 with a track inserted are returned as 0x05.
  const uint8_t track = base->HasFlag(eChassis::FlagTrackInserted) ? uint8_t{eChassis::FlagTrackInserted} : uint8_t{0};
  return static_cast<uint8_t>(base->GetOrderOptions() | track);
});
// Bit 2 is stripped before storing, so a caller can write back a byte it got from optionByte
// without faking an inserted track. Bits 0x05 are stored as 0x01, and the track flag itself stays
// untouched.
const Core::tBinding g_setOptionBits(Calls().setOptionBits, [](eResource* chassis, uint8_t bits, bool on) {
  if (eChassis* base = As(chassis))
    base->SetOrderOptions(static_cast<uint8_t>(bits & ~eChassis::FlagTrackInserted), on);
});
const Core::tBinding g_kind(Calls().kind, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetKind() : eChassis::KindGeneric;
});
const Core::tBinding g_kindTag(Calls().kindTag, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? base->GetKindTag() : eTag();
});

// --- Flags --------------------------------------------------------------------------------------

const Core::tBinding g_flagWord(Calls().flagWord, [](const eResource* chassis) {
  const eChassis* base = As(chassis);
  return base ? FlagWord(*base) : 0u;
});
// Orders may change only the bits the chassis does not claim: the claimed ones add up to 0x277,
// which leaves 0xFD88 of the low sixteen. A request for 0x0109 changes 0x0108 and leaves Broken
// alone. Bits above 15 are dropped, because the flags are stored in sixteen bits. Direct control
// cannot be switched here either, although flagWord shows it.
const Core::tBinding g_setFlagBits(Calls().setFlagBits, [](eResource* chassis, uint32_t bits, bool on) {
  eChassis* base = As(chassis);
  if (!base) return;
  base->SetFlag(static_cast<uint16_t>(bits & ~kChassisFlagBits & 0xFFFFu), on);
});

}  // namespace
