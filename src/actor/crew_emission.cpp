/*
 * Chooses where crew members run when they leave a vehicle and queues the orders that take them
 * there. A policy finds its vehicle through a soft link, or from a loaded id at first use, and
 * keeps the last stored point for saving. GetTargetPoint picks a point and Apply queues the
 * follow-up orders; the burning policy's Apply relies on the point already stored, while the
 * sideways run picks a new one. That run also switches off the brain's move control, which the
 * order queued last switches on again in its destructor.
 */
#include "actor/crew_emission.h"

#include <cmath>
#include <memory>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/hideout_order.h"
#include "actor/move_task.h"
#include "actor/services.h"
#include "actor/smart_repair_order.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/extenders/burning.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec2.h"
#include "order/order_flags.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"
#include "script/ables.h"

namespace {

template <class T>
std::shared_ptr<Helper::eEmitPolicy> CreateCrewPolicy() {
  return std::make_shared<T>();
}

const Order::eEmitToRegistration g_emitOnSink(eEmitOnSink::kClassName, &CreateCrewPolicy<eEmitOnSink>);
const Order::eEmitToRegistration g_emitOnAttack(eEmitOnAttack::kClassName, &CreateCrewPolicy<eEmitOnAttack>);
const Order::eEmitToRegistration g_emitAndBurn(eEmitAndBurn::kClassName, &CreateCrewPolicy<eEmitAndBurn>);
const Order::eEmitToRegistration g_emitAndRepair(eEmitAndRepair::kClassName, &CreateCrewPolicy<eEmitAndRepair>);
const Order::eRegistration g_resetWaypointOnly(Order::eResetWaypointOnly::kClassName,
                                               &Order::Create<Order::eResetWaypointOnly>);

constexpr float kCrewDegree = 0.017453292519943295f;
constexpr float kCrewTwoPi = 6.28318530717958647692f;
constexpr float kCrewPi = 3.14159265358979323846f;
// A crew member this close to the rear (10 degrees) picks a side at random.
constexpr float kCrewRearCone = 0.1745329f;
// A sign: 0 within 0.00001 of 0.
constexpr float kCrewSignEpsilon = 0.00001f;

float CrewSign(float value) {
  if (std::fabs(value) < kCrewSignEpsilon) return 0.0f;
  return value < 0.0f ? -1.0f : 1.0f;
}

// A uniform value in [-1, 1).
float CrewUniformSigned() { return 2.0f * Core::RandomUnit() - 1.0f; }

// An integer uniform in [low, high].
int32_t CrewUniformInt(int32_t low, int32_t high) {
  // For 60 to 89 the span is 30, so the remainder 0 to 29 lands on 60 to 89. The high end must not
  // be below the low one: one less would make the divisor 0.
  return low + static_cast<int32_t>(Core::Random() % static_cast<uint32_t>(high - low + 1));
}

// The kind bit is tested before the casts, since static_cast checks nothing at run time; null or
// another kind gives null.
eActor* AsCrewActor(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(static_cast<eGameEntity*>(entity))
                                                            : nullptr;
}

void QueueCrewOrder(eActor& actor, tRef<Order::eOrder> order) {
  (void)actor.AddOrder(std::move(order), Order::eOrderFlags(Order::eOrderFlags::Queue, 0));
}

}  // namespace

// --- The vehicle -----------------------------------------------------------------------------------

eEmitWithBody::eEmitWithBody(eActor* vehicle) { vehicle_.Set(vehicle); }

eActor* eEmitWithBody::GetVehicle() const {
  // The id is cleared whether or not the actor is found, so the lookup happens once and a miss
  // stays a null vehicle.
  if (pendingId_ != kNoVehicle) {
    vehicle_.Set(Scene::FindActor(pendingId_));
    pendingId_ = kNoVehicle;
  }
  return AsCrewActor(vehicle_.Get());
}

uint16_t eEmitWithBody::GetVehicleId() const {
  // An unresolved id is returned as it is, so saving before the first use keeps the id and
  // triggers no lookup.
  if (pendingId_ != kNoVehicle) return pendingId_;
  const eActor* vehicle = AsCrewActor(vehicle_.Get());
  return vehicle ? vehicle->GetMid() : kNoVehicle;
}

void eEmitWithBody::Read(eSDLReader& reader) {
  Order::eEmitToPoint point;
  point.Read(reader);
  point_ = point.GetTargetPoint();
  // Cleared before the checks, so each early return leaves the policy with no vehicle.
  vehicle_.Reset();
  pendingId_ = kNoVehicle;
  const int32_t id = reader.GetInt();
  // Checked at full width: 70000 cut to 16 bits would name actor 4464.
  if (id < 0 || id > 0xFFFF) {
    Error::WarningFmt("eOrderEmit", __LINE__, eFormat("Invalid actor id \"%1%\" in %2%") << id << GetClassName());
    return;
  }
  if (id == kNoVehicle) return;
  uint16_t mid = static_cast<uint16_t>(id);
  Scene::RemapActorId(mid);
  pendingId_ = mid;
}

void eEmitWithBody::Write(eSDLWriter& writer) const {
  Order::eEmitToPoint(point_).Write(writer);
  writer.Stream().WriteInt(GetVehicleId());
}

float eEmitWithBody::Heading(const eActor& vehicle) {
  const Vec3& direction = vehicle.GetWorldMatrix().R0;
  return std::atan2(direction.y, direction.x);
}

Vec3 eEmitWithBody::Position(const eActor& vehicle) {
  Vec3 position;
  vehicle.GetPosition(position);
  return position;
}

// --- Scattering to the sides -----------------------------------------------------------------------

Vec3 eEmitOnSink::SidePoint(const eActor& vehicle, float side) const {
  // The angle is drawn before the distance; swapping them changes the outcome for a given
  // generator state. With heading 0, side 1 and a draw of 75 the point lies 75 degrees to the
  // positive side, and a vehicle radius of 60 puts it 90 to 210 units away.
  const float angle = Heading(vehicle) + side * static_cast<float>(CrewUniformInt(60, 89)) * kCrewDegree;
  const float distance = vehicle.GetRadius() * (1.5f + 2.0f * Core::RandomUnit());
  const Vec3 at = Position(vehicle);
  const Vec3 point(at.x + std::cos(angle) * distance, at.y + std::sin(angle) * distance, at.z);
  StorePoint(point);
  return point;
}

Vec3 eEmitOnSink::GetTargetPoint() const {
  const eActor* vehicle = GetVehicle();
  if (!vehicle) return eEmitWithBody::GetTargetPoint();
  const float side = CrewSign(CrewUniformSigned());
  return SidePoint(*vehicle, side);
}

// Only the sign of the angle is passed on. With the vehicle at the origin facing (1, 0) and the
// crew member at (-1, 1), the cross and dot terms are both 1, the angle is +45 degrees and the run
// turns towards +y, his own side.
Vec3 eEmitOnSink::RunPoint(const eActor& vehicle, const Vec3& from) const {
  const Vec3& direction = vehicle.GetWorldMatrix().R0;
  const Vec3 at = Position(vehicle);
  const Vec2 rear(-direction.x, -direction.y);
  const Vec2 away(from.x - at.x, from.y - at.y);
  // The signed angle between the crew member and the rear, in (-pi, pi],
  // measured from him to the rear, so that its sign turns the heading
  // towards his own side: nobody runs across the vehicle's nose or tail.
  float angle = std::atan2(away.x * rear.y - away.y * rear.x, away.x * rear.x + away.y * rear.y);
  // atan2 can return -pi when the cross term is negative zero; moving it to +pi gives a crew
  // member dead ahead one fixed side.
  if (angle <= -kCrewPi) angle += kCrewTwoPi;
  if (std::fabs(angle) < kCrewRearCone) angle = CrewUniformSigned();
  return SidePoint(vehicle, CrewSign(angle));
}

void eEmitOnSink::Apply(eActor* actor) const {
  const eActor* vehicle = GetVehicle();
  if (!actor || !vehicle) return;
  Actor::eBrain* brain = actor->GetBrain();
  if (brain) brain->EnableMoveControl(false);
  if (attack_ && (actor->GetKind() & eEntity::KindHuman)) {
    // Drawn before the run's side and distance, so the attack variant makes one more draw first
    // for a human.
    Actor::HumanCalls().setActionDelay(actor, eEmitOnAttack::kDelay + eEmitOnAttack::kDelaySpread * Core::RandomUnit());
  }
  Vec3 from;
  actor->GetPosition(from);
  const Vec3 point = RunPoint(*vehicle, from);
  QueueCrewOrder(*actor, Order::eMoveTask::CreateToPoint(Vec2(point.x, point.y)));
  QueueCrewOrder(*actor, Order::eResetWaypointOnly::Create());
}

// --- Away from the fire ----------------------------------------------------------------------------

void eEmitAndBurn::OnEmit(eActor* actor) const {
  eActor* vehicle = GetVehicle();
  if (!actor || !vehicle) return;
  if (!(Core::RandomUnit() < kBurnChance)) return;
  // The crew member takes the vehicle's fire with him: both get their
  // burning, his for good.
  (void)Entity::eBurning::Find(vehicle, true);
  if (Entity::eBurning* burning = Entity::eBurning::Find(actor, true)) burning->Ignite(1e38f);
  actor->SetAbility(Actor::eAbles::Select, false);
  actor->ApplySelectFlag();
}

Vec3 eEmitAndBurn::GetTargetPoint() const {
  const eActor* vehicle = GetVehicle();
  if (!vehicle) return eEmitWithBody::GetTargetPoint();
  const float angle = kCrewTwoPi * Core::RandomUnit();
  const float distance = vehicle->GetRadius() * (3.0f + 2.0f * Core::RandomUnit());
  const Vec3 at = Position(*vehicle);
  const Vec3 point(at.x + std::cos(angle) * distance, at.y + std::sin(angle) * distance, at.z);
  StorePoint(point);
  return point;
}

void eEmitAndBurn::Apply(eActor* actor) const {
  if (!actor || !GetVehicle()) return;
  // The base version is named explicitly because the override would draw and store a new point,
  // sending him somewhere other than the point already chosen.
  const Vec3 point = eEmitWithBody::GetTargetPoint();
  QueueCrewOrder(*actor, Order::eMoveTask::CreateToPoint(Vec2(point.x, point.y)));
  QueueCrewOrder(*actor, Order::eHideout::Create(kHideRadius));
}

// --- To the repair ---------------------------------------------------------------------------------

Vec3 eEmitAndRepair::GetTargetPoint() const {
  const eActor* vehicle = GetVehicle();
  // Not stored, so a save still writes the earlier point.
  return vehicle ? Position(*vehicle) : eEmitWithBody::GetTargetPoint();
}

void eEmitAndRepair::Apply(eActor* actor) const {
  eActor* vehicle = GetVehicle();
  if (!actor || !vehicle) return;
  QueueCrewOrder(*actor, Order::NewSmartRepair(vehicle));
}

// --- The run's end -----------------------------------------------------------------------------------

namespace Order {

tRef<eResetWaypointOnly> eResetWaypointOnly::Create() {
  return tRef<eResetWaypointOnly>(new eResetWaypointOnly(), kAdoptRef);
}

eResetWaypointOnly::~eResetWaypointOnly() {
  eActor* actor = GetActor();
  Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
  // As part of the destructor, this also takes effect when the order is dropped before it ever
  // ran.
  if (brain && !brain->HasStatus(Actor::eBrain::StatusDestroying)) brain->EnableMoveControl(true);
}

}  // namespace Order
