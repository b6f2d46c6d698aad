// The chassis entries the libraries below declare and the chassis base
// answers: the entities' (flag word, crush event, free-place test, the
// refusal to fall, the push block), boarding's (motion, speed, heading, turn
// rate, the boarding test, the movement type), the mission logic's (driving,
// the broken mark, the movement type), the rules' (movement type and kind
// name; the chassis words' activity, broken mark, limit and type), the
// items' (the movement type), the commands' (mode, type, maximum speed, the
// prototype's maximum speed, the direction word) and the editors' route
// preview (the segments of the chassis' locomotion path).
//
// An actor that holds no chassis of its own answers through the shared
// chassis without owner, the base behaviour (but for the turn rate its
// walker reads, which nothing limits then); what changes a chassis changes
// nothing then. The vehicle chassis' fuel and the air state's manager are
// bound by those kinds.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_base.h"
#include "core/service.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "items/services.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "mission/commands/services.h"
#include "mission/unit_services.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/trajectory.h"
#include "pather/unit.h"
#include "rules/services.h"

namespace ChassisSeamBindings {

namespace {

using Actor::eChassis;

// The actor's own chassis, or null (no actor, or the shared empty one).
eChassis* OwnChassis(const eEntity* entity) {
  const eActor* actor = Actor::FromEntity(entity);
  return actor ? eChassis::From(actor->GetChassis()) : nullptr;
}

// The chassis that answers for the entity: its own, else the shared one.
const eChassis& Answering(const eEntity* entity) {
  const eChassis* chassis = OwnChassis(entity);
  return chassis ? *chassis : eChassis::SharedEmpty();
}

// The flag word with bit 4 telling direct control (the command bits' bit
// 4): the bit the colliders read as "no friendly pass".
uint32_t FlagWord(const eChassis& chassis) {
  constexpr uint32_t kDirect = 1u << 4;
  const uint32_t flags = chassis.GetFlags() & ~kDirect;
  return chassis.IsDirectControl() ? flags | kDirect : flags;
}

// Bits 5 and 6 of the flag word: forward and backward forbidden.
constexpr uint16_t kDirectionBits = eChassis::FlagDisableForward | eChassis::FlagDisableBackward;

// --- The entities ------------------------------------------------------------------------------

const Core::tBinding g_getChassisFlags(Entity::ActorCalls().getChassisFlags,
                                       [](const eGameEntity* actor) { return FlagWord(Answering(actor)); });
const Core::tBinding g_sendChassisEvent(Entity::ActorCalls().sendChassisEvent, [](eGameEntity* actor, int32_t kind) {
  if (eChassis* chassis = OwnChassis(actor)) chassis->OnEvent(kind, 0, 0);
});
const Core::tBinding g_acceptsPoint(Entity::ActorCalls().acceptsPoint, [](const eGameEntity* actor, const Vec3& point) {
  return Answering(actor).IsPlaceAllowed(point);
});
const Core::tBinding g_refusesFalldown(Entity::ActorCalls().refusesFalldown, [](const eGameEntity* actor) {
  const eChassis& chassis = Answering(actor);
  return chassis.IsSwimming() || chassis.IsFlying();
});
const Core::tBinding g_markChassisBlocked(Entity::ActorCalls().markChassisBlocked, [](eGameEntity* actor) {
  if (eChassis* chassis = OwnChassis(actor)) chassis->SetFlag(eChassis::FlagPushBlocked, true);
});

// --- Boarding ------------------------------------------------------------------------------------

const Core::tBinding g_isMoving(Entity::ChassisCalls().isMoving,
                                [](const eGameEntity* actor) { return Answering(actor).IsMoving(); });
const Core::tBinding g_stop(Entity::ChassisCalls().stop, [](eGameEntity* actor) {
  if (eChassis* chassis = OwnChassis(actor)) chassis->Stop();
});
const Core::tBinding g_getSpeed(Entity::ChassisCalls().getSpeed,
                                [](const eGameEntity* actor) { return Answering(actor).GetMovementSpeed(); });
const Core::tBinding g_getDirection(Entity::ChassisCalls().getDirection, [](const eGameEntity* actor) {
  const Vec2& heading = Answering(actor).GetHeading();
  return Vec3(heading.x, heading.y, 0.0f);
});
// The heading, and the owner turned to it at once (a change the chassis
// itself made, so it is not told back to it).
const Core::tBinding g_setDirection(Entity::ChassisCalls().setDirection, [](eGameEntity* actor, const Vec3& direction) {
  eChassis* chassis = OwnChassis(actor);
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  if (!chassis || !(length > 0.00001f)) return;
  const Vec2 heading(direction.x / length, direction.y / length);
  chassis->SetHeading(heading);
  Mat34& world = actor->WorldMatrix();
  const Vec3 at = world.T;
  Entity::BuildUprightBasis(world, Vec3(heading.x, heading.y, 0.0f), Vec3::UnitZ);
  world.T = at;
  actor->OnTransformChanged(eEntity::ChangedRotation, 1);
});
// Nothing limits the turn of an actor that no chassis of its own moves: its
// walker faces its way at once (the shared chassis' rate of 0 would keep
// it facing one way for the whole walk).
constexpr float kUnlimitedTurnRate = 1e30f;
const Core::tBinding g_getTurnRate(Entity::ChassisCalls().getTurnRate, [](const eGameEntity* actor) {
  const eChassis* chassis = OwnChassis(actor);
  return chassis ? chassis->GetTurnRate() : kUnlimitedTurnRate;
});
const Core::tBinding g_canBoard(Entity::ChassisCalls().canBoard,
                                [](const eGameEntity* actor) { return Answering(actor).IsUpright(); });
const Core::tBinding g_getMode(Entity::ChassisCalls().getMode,
                               [](const eGameEntity* actor) { return Answering(actor).GetMovementType(); });

// --- The mission logic ----------------------------------------------------------------------------

const Core::tBinding g_canDrive(Helper::ChassisCalls().canDrive,
                                [](const eGameEntity* actor) { return Answering(actor).CanDrive(); });
const Core::tBinding g_isBroken(Helper::ChassisCalls().isBroken,
                                [](const eGameEntity* actor) { return Answering(actor).IsBroken(); });
// -1 for an actor whose chassis has no owner (none of its own).
int32_t MovementTypeOrNone(const eGameEntity* actor) {
  const eChassis* chassis = OwnChassis(actor);
  return chassis && chassis->GetOwner() ? chassis->GetMovementType() : int32_t{-1};
}
const Core::tBinding g_helperMovementType(Helper::ChassisCalls().getMovementType, &MovementTypeOrNone);

// --- The rules ----------------------------------------------------------------------------------------

const Core::tBinding g_rulesMovementType(Rules::ChassisCalls().getMovementType, &MovementTypeOrNone);
const Core::tBinding g_rulesChassisName(Rules::ChassisCalls().getChassisName, [](const eGameEntity* actor) {
  const eChassis* chassis = OwnChassis(actor);
  return chassis ? chassis->GetKindTag().GetText() : std::string();
});
const Core::tBinding g_wordIsActive(Rules::ChassisWordCalls().isActive, [](const eGameEntity* actor) {
  const eChassis* chassis = OwnChassis(actor);
  return chassis && chassis->IsWorking();
});
// The chassis refreshes itself only when the mark changed.
const Core::tBinding g_wordSetBroken(Rules::ChassisWordCalls().setBroken, [](eGameEntity* actor, bool broken) {
  eChassis* chassis = OwnChassis(actor);
  if (!chassis || chassis->IsBroken() == broken) return;
  chassis->SetFlag(eChassis::FlagBroken, broken);
  chassis->RefreshSpeed();
});
const Core::tBinding g_wordSetLimit(Rules::ChassisWordCalls().setMovementLimit, [](eGameEntity* actor, int32_t limit) {
  if (eChassis* chassis = OwnChassis(actor)) chassis->SetMovementModeLimit(limit);
});
const Core::tBinding g_wordSetType(Rules::ChassisWordCalls().setMovementType, [](eGameEntity* actor, int32_t type) {
  if (eChassis* chassis = OwnChassis(actor)) chassis->SetMovementType(type);
});

// --- The items ------------------------------------------------------------------------------------------

const Core::tBinding g_itemsMovementType(Inventory::OperationOwnerCalls().movementType, [](const eGameEntity* actor) {
  const eChassis* chassis = OwnChassis(actor);
  return chassis ? chassis->GetMovementType() : int32_t{0};
});

// --- The commands -------------------------------------------------------------------------------------

eChassis* OwnChassisOf(const eActor* actor) { return actor ? eChassis::From(actor->GetChassis()) : nullptr; }

const Core::tBinding g_setMovementMode(Helper::ChassisControlCalls().setMovementMode, [](eActor* actor, int32_t mode) {
  if (eChassis* chassis = OwnChassisOf(actor)) chassis->SetMovementMode(mode);
});
const Core::tBinding g_setMovementType(Helper::ChassisControlCalls().setMovementType, [](eActor* actor, int32_t type) {
  if (eChassis* chassis = OwnChassisOf(actor)) chassis->SetMovementType(type);
});
const Core::tBinding g_setMaxSpeed(Helper::ChassisControlCalls().setMaxSpeed, [](eActor* actor, float speed) {
  if (eChassis* chassis = OwnChassisOf(actor)) chassis->SetMaxSpeed(speed);
});
// The chassis of the prototype of the actor's description.
const Core::tBinding g_getPrototypeMaxSpeed(Helper::ChassisControlCalls().getPrototypeMaxSpeed, [](const eActor* actor,
                                                                                                   float& speed) {
  if (!actor) return false;
  const eActor* prototype = Actor::FromEntity(Entity::Raw::GetPrototype(actor->GetDescName()));
  const eChassis* chassis = OwnChassisOf(prototype);
  if (!chassis) return false;
  speed = chassis->GetMaxSpeed();
  return true;
});
const Core::tBinding g_getDirectionWord(Helper::ChassisControlCalls().getDirection, [](const eActor* actor) {
  const eChassis* chassis = OwnChassisOf(actor);
  return chassis ? static_cast<uint32_t>(chassis->GetFlags() & kDirectionBits) : uint32_t{0};
});
const Core::tBinding g_setDirectionWord(Helper::ChassisControlCalls().setDirection, [](eActor* actor,
                                                                                       uint32_t direction) {
  eChassis* chassis = OwnChassisOf(actor);
  if (!chassis) return;
  chassis->SetFlag(eChassis::FlagDisableForward, (direction & eChassis::FlagDisableForward) != 0);
  chassis->SetFlag(eChassis::FlagDisableBackward, (direction & eChassis::FlagDisableBackward) != 0);
});

// --- The editors' route preview -------------------------------------------------------------------------

// The longest chord a curved entry is drawn with.
constexpr float kChord = 20.0f;
// An entry shorter than this is a joint the chassis only turns on.
constexpr float kJoint = 0.00001f;

using SceneEditor::Services::eLegSegment;

// The pather's form of the points (goal first, z the distance walked from
// the start) for the actor's unit.
Pather::ePathBuffer PatherPoints(const eActor& actor, const std::vector<Vec3>& points) {
  Pather::ePathBuffer buffer;
  buffer.unit.InitFromActor(actor);
  float walked = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      walked += std::sqrt((points[i].x - points[i - 1].x) * (points[i].x - points[i - 1].x) +
                          (points[i].y - points[i - 1].y) * (points[i].y - points[i - 1].y));
    }
    buffer.points.emplace_back(points[i].x, points[i].y, walked);
  }
  std::reverse(buffer.points.begin(), buffer.points.end());
  buffer.cost = walked;
  buffer.valid = true;
  return buffer;
}

std::vector<eLegSegment> StraightSegments(const std::vector<Vec3>& path) {
  std::vector<eLegSegment> segments;
  for (size_t i = 1; i < path.size(); ++i) segments.push_back({path[i - 1], path[i], 0});
  return segments;
}

// The points of a curve at n even steps of its parameter.
std::vector<Vec2> Chords(const Trajectory::eBasic& segment, int32_t n) {
  std::vector<Vec2> points(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    segment.GetPoint(static_cast<float>(i) / static_cast<float>(n), points[static_cast<size_t>(i)]);
  }
  return points;
}

float LongestChord(const std::vector<Vec2>& points) {
  float longest = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) {
    longest = std::max(longest, std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  }
  return longest;
}

// A line is one segment, a curve its chords of at most kChord; the points
// keep the height of the path's start.
void AppendEntry(std::vector<eLegSegment>& segments, const Locomotion::eTask& task, float z) {
  const Trajectory::eBasic* segment = task.GetSegment();
  if (!segment || task.GetLength() < kJoint) {
    Vec2 at;
    if (segment) segment->GetPoint(0.0f, at);
    segments.push_back({Vec3(at.x, at.y, z), Vec3(at.x, at.y, z), 1});
    return;
  }
  std::vector<Vec2> points;
  if (dynamic_cast<const Trajectory::eLine*>(segment) != nullptr) {
    points = Chords(*segment, 1);
  } else {
    // An arc's even steps are even lengths; a Hermite curve's are not, so
    // its steps are halved until every chord is short enough (a curve's
    // chords shrink with their steps; eight halvings end any curve the
    // builders make).
    int32_t n = std::max(1, static_cast<int32_t>(std::ceil(task.GetLength() / kChord)));
    points = Chords(*segment, n);
    for (int32_t halving = 0; halving < 8 && LongestChord(points) > kChord; ++halving) {
      n *= 2;
      points = Chords(*segment, n);
    }
  }
  for (size_t i = 1; i < points.size(); ++i) {
    segments.push_back({Vec3(points[i - 1].x, points[i - 1].y, z), Vec3(points[i].x, points[i].y, z), 0});
  }
}

std::vector<eLegSegment> BuildSegments(eActor* actor, const std::vector<Vec3>& path) {
  eChassis* chassis = OwnChassisOf(actor);
  if (!chassis || path.size() < 2) return StraightSegments(path);
  Locomotion::ePath locomotion;
  chassis->CreateLocomotionPath(PatherPoints(*actor, path), locomotion, false);
  locomotion.Prepare();
  std::vector<eLegSegment> segments;
  for (int32_t i = 0; i < locomotion.GetCount(); ++i) AppendEntry(segments, locomotion[i], path.front().z);
  return segments;
}

const Core::tBinding g_buildSegments(SceneEditor::Services::Locomotion().buildSegments, &BuildSegments);

}  // namespace

}  // namespace ChassisSeamBindings
