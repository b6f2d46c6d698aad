// How a game entity is handed to a body simulator and taken back: the
// conditions of a start, the simulator made by the description's kind, the
// velocities it starts with, a kick's spin, and what a stop leaves (settled
// on the ground, its obstacle recomputed for the new pose, its waiting
// contacts gone). And how the body zone's contacts with other game entities
// become overlaps, contact handlers and contact responses for the
// simulators, as the collider profiles allow.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "entity/entity_type_tags.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "geometry/body_contact.h"
#include "geometry/body_simulator.h"
#include "geometry/bounding_volume.h"

// Switches a game entity between rest and a body simulator, and turns a reported contact between
// two entities into overlaps, handler calls and responses for their bodies. StartSimulation and
// StopSimulation flip FlagSimulated and send EventSimulation, while OnSimulationChanged prepares
// or settles the entity and informs the simulator. ProcessContact filters the pair, keeps what
// both sides share in one ePair, and gives the intersecting volumes to ProcessVolumeContact. That
// in turn may start either entity through StartSimulation before ComputeResponse queues anything,
// because a response needs a body to act on.
bool eGameEntity::CanSimulate() const {
  return HasFlag(FlagSimulationAble) && !(HasFlag(FlagDisableLinked) && IsLinked());
}

// Returns whether the entity is simulated after the call, so a running one answers true and
// ignores the new options. A refused start answers false and sends no event.
bool eGameEntity::StartSimulation(uint32_t options, const char* requester) {
  (void)requester;  // names the caller only
  if (CanSimulate() && !HasFlag(FlagSimulated)) {
    flags_ |= FlagSimulated;
    SetFlag(FlagStartOption, (options & 1u) != 0);
    SendEvent(EventSimulation, 1, 0);
  }
  return HasFlag(FlagSimulated);
}

void eGameEntity::StopSimulation() {
  if (!HasFlag(FlagSimulated)) return;
  flags_ &= ~FlagSimulated;
  SendEvent(EventSimulation, 0, 0);
}

Vec3 eGameEntity::GetVelocity() const {
  if (HasFlag(FlagSimulated) && simulator_) return simulator_->GetBody().GetVelocity();
  return GetVelocityFromLink();
}

void eGameEntity::CreateSimulator() {
  simulator_.reset();
  const eTag kind = generic_ ? generic_->simulatorId : eTag("generic");
  simulator_ = eBodySimulator::Create(kind.GetText());
  if (!simulator_) ERROR_RAISE(eFormat("unknown simulator '%1%'") << kind.GetText());
  if (simulator_->GetEntity() != this) {
    simulator_->SetEntity(this);
    simulator_->Attach();
  }
}

// A start goes in a fixed order: standing ends, the simulator and its body are made ready,
// velocity and pose are handed over, and then the simulator hears of it. A stop keeps the
// simulator for the next start.
void eGameEntity::OnSimulationChanged(bool started) {
  if (started) {
    if (HasFlag(FlagStanding)) {
      flags_ &= ~FlagStanding;
      StandingChanged();
    }
    if (!simulator_) {
      CreateSimulator();
      // A new simulator's body has not been set up, so the mass is marked stale to make the next
      // block do it. Later starts skip SetupBody unless the mass has changed.
      flags_ |= FlagMassChanged;
    }
    if (HasFlag(FlagMassChanged)) {
      flags_ &= ~FlagMassChanged;
      simulator_->SetupBody();
    }
    eRigidBody& body = simulator_->GetBody();
    // StartSimulation has set FlagSimulated by now, so GetVelocity would return what the body
    // holds from before instead of the link's velocity.
    body.SetVelocity(GetVelocityFromLink());
    body.SetAngularVelocity(Vec3::Zero);
    simulator_->PlaceAtEntity(GetWorldMatrix());
  } else {
    SettleOnGround();
    RefreshObstacleZone(false);
  }
  // The simulator's stop takes the body's waiting contacts out.
  if (simulator_) simulator_->OnSimulation(started);
  UpdateQuantable();
  linker_->OnSimulationStarted(started);
}

// Turns the simulation ability on and leaves it on. An entity already running is kicked too, since
// StartSimulation answers true for it.
void eGameEntity::KickSimulation() {
  flags_ |= FlagSimulationAble;
  if (!StartSimulation(1, "SimulationKick") || !simulator_) return;
  // A spin of 30 to 70 degrees per second about a random horizontal axis.
  eRandom& random = *Core::g_CurrentRandom;
  constexpr float kTwoTo24 = 16777216.0f;
  constexpr float kTwoTo23 = 8388608.0f;
  // For a draw r below 2^24, u lies in [0, 1) and h and g lie strictly between -1 and 1; r =
  // 12582912 gives u = 0.75, or h of about 0.5. The added half keeps h and g off zero.
  const float u = static_cast<float>(random.Next()) / kTwoTo24;
  const float h = (static_cast<float>(random.Next()) - kTwoTo23 + 0.5f) / kTwoTo23;
  const float g = (static_cast<float>(random.Next()) - kTwoTo23 + 0.5f) / kTwoTo23;
  float m = 1.0f;
  float l = 0.0f;
  if (g * g + h * h > 0.00001f) {
    constexpr float kDegreesPerSecondToRadiansPerMs = 0.017453292f / 1000.0f;
    // Dividing by the length of (g, h) leaves a direction, and the rest sets the speed: u = 0.5
    // gives 50 degrees per second, about 0.00087 radians per millisecond.
    const float scale = (30.0f + 40.0f * u) * kDegreesPerSecondToRadiansPerMs / std::sqrt(g * g + h * h);
    m = g * scale;
    l = h * scale;
  }
  eRigidBody& body = simulator_->GetBody();
  Vec3 spin = body.GetAngularVelocity();
  spin.Add(Vec3(-l, m, 0.0f));
  body.SetAngularVelocity(spin);
}

// --- Contacts between two game entities ----------------------------------------------------------

namespace {

using Entity::eVolume;

// 0.025 m/s at 20 units a metre is 0.5 units a second, or 0.0005 a millisecond. The minus sign
// lets a pair closing more slowly than that still count as apart.
constexpr float kApartSpeed = -0.025f * 0.02f;  // m/s as world units per millisecond
constexpr float kMaxResponseDepth = 10.0f;      // 0.5 m

// What one contact between two game entities knows of its two sides.
struct ePair {
  eGameEntity* entity[2] = {nullptr, nullptr};
  std::vector<eVolume*> holes[2];  // hole volumes near the other side
  // The hole of that side which holds all outline points of the other side's volume, or null;
  // reset for each volume pair.
  eVolume* containingHole[2] = {nullptr, nullptr};
  eVolume* volume[2] = {nullptr, nullptr};
  bool acceptByVolume = false;
  Vec3 n;  // from A's position towards B's
  Vec3 w;  // B's velocity less A's
  Vec3 point;
  Vec3 normal;  // from B towards A
  float depth = 0.0f;
  bool responseQueued = false;
  bool volumeBroke = false;
  bool excluded[2] = {false, false};
};

eRigidBody* BodyOf(eGameEntity* entity) {
  return entity && entity->GetSimulator() ? &entity->GetSimulator()->GetBody() : nullptr;
}

// Posts a response between the bodies (either may be absent): a response
// that only B takes part in names B first, with the normal turned, and none
// is posted without a body.
void QueueResponse(eGameEntity* a, eGameEntity* b, const Vec3& point, const Vec3& normal, float depth, float friction,
                   float restitution) {
  eRigidBody* bodyA = BodyOf(a);
  eRigidBody* bodyB = BodyOf(b);
  Vec3 facing = normal;
  if (!bodyA) {
    if (!bodyB) return;
    std::swap(bodyA, bodyB);
    facing = Vec3(-normal.x, -normal.y, -normal.z);
  }
  Physics::PostContact(
      eBodyContact(bodyA, bodyB, point, facing, std::min(depth, kMaxResponseDepth), friction, restitution));
}

bool LinkedTo(const eGameEntity* child, const eGameEntity* ancestor) {
  for (const eGameEntity* at = child->GetLinker().GetParent(); at; at = at->GetLinker().GetParent()) {
    if (at == ancestor) return true;
  }
  return false;
}

// Whether the volume's shape reaches the sphere.
bool TouchesSphere(eVolume& volume, const Vec3& centre, float radius) {
  volume.Sync();
  TraceVolume::eSurfacePoint surface;
  if (volume.traceVolume->PointQuery({volume.world, volume.inverse}, centre, surface)) return true;
  // Outside the shape the depth is the negative distance to the surface: with a radius of 4, a
  // depth of -3 touches and -5 does not.
  return -surface.depth <= radius;
}

// Does no Sync of its own; the holes asked about were synced by TouchesSphere when ProcessContact
// gathered them.
bool Contains(eVolume& volume, const Vec3& point) {
  TraceVolume::eSurfacePoint surface;
  return volume.traceVolume->PointQuery({volume.world, volume.inverse}, point, surface) != 0;
}

std::vector<Vec3> WorldPoints(eVolume& volume) {
  std::vector<Vec3> points;
  volume.Sync();
  volume.traceVolume->AppendOutline(volume.world, points);
  return points;
}

// Posts point responses for the first side that takes part and has a pointCollider profile,
// testing its outline against the other side's volume. The pair's own contact point then gets one
// response without friction, unless the side was tested against a hole.
void ComputeResponse(ePair& pair, bool takesPart[2]) {
  const auto materialOf = [](const eVolume* volume) -> const Physics::eMaterialRecord& {
    const Physics::eMaterialRecord* material = volume->description->material.get();
    return material ? *material : *Entity::GetDefaultMaterial();
  };
  const float friction = Physics::CombineFriction(materialOf(pair.volume[0]), materialOf(pair.volume[1]));
  const float restitution = Physics::CombineRestitution(materialOf(pair.volume[0]), materialOf(pair.volume[1]));
  eGameEntity* a = takesPart[0] ? pair.entity[0] : nullptr;
  eGameEntity* b = takesPart[1] ? pair.entity[1] : nullptr;
  for (int side = 0; side < 2; ++side) {
    if (!takesPart[side] || !eGameEntityColliders::ProfileOf(*pair.entity[side]).pointCollider) continue;
    const int other = 1 - side;
    eVolume* test = pair.volume[other];
    bool inverted = false;
    // The test turns inside out for a hole: points within it are free and those outside count as
    // hits. ProcessVolumeContact chose the hole because it held all these points, so with nothing
    // moved since, no response is posted and the return below lets the object pass.
    if ((test->flags & eVolume::kHoled) && pair.containingHole[other]) {
      test = pair.containingHole[other];
      inverted = true;
    }
    test->Sync();
    const Vec3 velocity = pair.entity[side]->GetVelocity();
    for (const Vec3& point : WorldPoints(*pair.volume[side])) {
      TraceVolume::eSurfacePoint surface;
      const bool inside = test->traceVolume->PointQuery({test->world, test->inverse}, point, surface) != 0;
      if (inside == inverted) continue;
      const float depth = inverted ? -surface.depth : surface.depth;
      if (DotProduct(velocity, surface.normal) >= 0.0f) continue;
      QueueResponse(pair.entity[side], takesPart[other] ? pair.entity[other] : nullptr, point, surface.normal, depth,
                    friction, restitution);
    }
    if (inverted) return;
    break;
  }
  QueueResponse(a, b, pair.point, pair.normal, pair.depth, 0.0f, restitution);
}

// Works in stages whose order matters: holes first, then overlaps, which are reported even when no
// contact follows, then the contact handlers, and last the simulation starts and responses, which
// a handler can still prevent.
void ProcessVolumeContact(ePair& pair) {
  for (int side = 0; side < 2; ++side) {
    if (!(pair.volume[side]->flags & eVolume::kHoled)) continue;
    const std::vector<Vec3> points = WorldPoints(*pair.volume[1 - side]);
    for (eVolume* hole : pair.holes[side]) {
      // A volume without outline points must not count as contained, which the loop alone would
      // say of it.
      bool all = !points.empty();
      for (const Vec3& point : points) all = all && Contains(*hole, point);
      if (all) {
        pair.containingHole[side] = hole;
        break;
      }
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (!(pair.volume[side]->flags & eVolume::kOverlap)) continue;
    pair.volume[side]->BeginOverlap(pair.entity[1 - side]);
    if (pair.entity[side]->HasFlag(eGameEntity::FlagContactEvents)) {
      pair.entity[side]->SendEvent(eGameEntity::EventContact, reinterpret_cast<intptr_t>(pair.volume[side]),
                                   reinterpret_cast<intptr_t>(pair.volume[1 - side]));
    }
  }
  const auto contact = [&](int side) { return (pair.volume[side]->flags & eVolume::kContact) != 0; };
  if (!contact(0) || !contact(1)) return;
  if (eGameEntityColliders::IsFriendlyPass(*pair.entity[0], *pair.entity[1]) ||
      eGameEntityColliders::IsFriendlyPass(*pair.entity[1], *pair.entity[0])) {
    return;
  }
  // Positive while the two close in: with A still and B moving towards it at 0.02 along the
  // normal, s is 0.02. Both handlers get the same value.
  const float s = DotProduct(pair.w, pair.normal);
  const Entity::eInteractionCalls& rules = Entity::InteractionCalls();
  for (int x = 0; x < 2; ++x) {
    const int y = 1 - x;
    const eGameEntity::eGeneric* generic = pair.entity[y]->GetGeneric();
    const int32_t handler =
        rules.getHandler(generic ? generic->interactionType : nullptr, Entity::eInteractionCalls::SlotContact);
    if (handler == Entity::eInteractionCalls::kNoHandler) continue;
    // A thrown item puts its damage down to a throw of its item type.
    const eStuff* thrown = nullptr;
    const int32_t cause = Entity::eStuffExtender::ContactCause(pair.entity[x], thrown);
    // The cause is shared scene state, set for one handler call and cleared straight after it so
    // that later damage is not put down to this entity.
    Entity::SceneCalls().setDamageCause(pair.entity[x], cause, thrown);
    const Vec3 facing = y == 0 ? pair.normal : Vec3(-pair.normal.x, -pair.normal.y, -pair.normal.z);
    rules.runContactHandler(pair.entity[y], handler, pair.entity[x], pair.volume[y], pair.point, facing, s);
    Entity::SceneCalls().setDamageCause(nullptr, 0, nullptr);
  }
  if (!contact(0) || !contact(1)) {
    pair.volumeBroke = true;
    return;
  }
  // n runs from A to B and the normal from B to A, so a plain hit has a negative product; zero or
  // more means the normal disagrees with the positions, and the pair gives no response.
  if (pair.acceptByVolume && DotProduct(pair.normal, pair.n) >= 0.0f) return;
  eGameEntity& a = *pair.entity[0];
  eGameEntity& b = *pair.entity[1];
  if (!a.HasFlag(eGameEntity::FlagSimulated) && !b.HasFlag(eGameEntity::FlagSimulated)) {
    const bool blockedA = eGameEntityColliders::IsBlockedBy(a, b, pair.depth);
    const bool blockedB = eGameEntityColliders::IsBlockedBy(b, a, pair.depth);
    if (blockedA || blockedB) return;
  }
  bool takesPart[2] = {false, false};
  for (int side = 0; side < 2; ++side) {
    if (pair.excluded[side]) continue;
    // True also for a side already simulated, so running and newly started bodies both take part,
    // while an excluded side is not started by this contact.
    takesPart[side] = pair.entity[side]->StartSimulation(0, "Collide");
  }
  if (!takesPart[0] && !takesPart[1]) return;
  pair.responseQueued = true;
  ComputeResponse(pair, takesPart);
}

}  // namespace

void eGameEntity::ProcessContact(int32_t kind, eGameEntity* partner) {
  if (kind != 0 && (!partner || partner->HasState(StateQuantable))) return;
  if (!partner || partner == this) return;
  eGameEntity& b = *partner;
  const bool wantsA = !HasFlag(FlagResting) && eGameEntityColliders::CanCollide(*this, b);
  const bool wantsB = !b.HasFlag(FlagResting) && eGameEntityColliders::CanCollide(b, *this);
  if (!wantsA && !wantsB) return;
  // A link at any depth, either way round, rules out contact; two entities on the same parent can
  // still collide.
  if (LinkedTo(this, &b) || LinkedTo(&b, this)) return;

  ePair pair;
  pair.entity[0] = this;
  pair.entity[1] = &b;
  pair.excluded[0] = eGameEntityColliders::IsContactExcluded(*this, b);
  pair.excluded[1] = eGameEntityColliders::IsContactExcluded(b, *this);
  pair.acceptByVolume =
      eGameEntityColliders::ProfileOf(*this).acceptByVolume && eGameEntityColliders::ProfileOf(b).acceptByVolume;
  b.GetPosition().Minus(pair.n, GetPosition());
  // Positions no more than 0.00001 units apart give no usable direction, so the z axis stands in.
  if (pair.n.LengthSquared() <= 1e-10f) {
    pair.n = Vec3::UnitZ;
  } else {
    (void)pair.n.ScaleToLength(1.0f);
  }
  b.GetVelocity().Minus(pair.w, GetVelocity());
  // Spares the volume tests for a pair that is not simulated and not really closing: a product of
  // -0.0003 lies above the -0.0005 limit and ends here, -0.002 goes on.
  if (pair.acceptByVolume && DotProduct(pair.n, pair.w) > kApartSpeed && !HasFlag(FlagSimulated) &&
      !b.HasFlag(FlagSimulated)) {
    return;
  }
  for (eGameEntity* side : pair.entity) {
    if (!side->HasFlag(FlagRamVolume)) continue;
    if (eVolume* ram = side->GetVolumeSet().Find(Entity::TypeTags().ram)) {
      eGameEntityColliders::UpdateRamVolume(*side, side == this ? b : *this, *ram);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const eGameEntityZone& otherBody = pair.entity[1 - side]->GetBodyZone();
    if (!otherBody.GetWorld()) continue;
    eBoundingBox3 box;
    otherBody.GetWorld()->GetBoundingBox(box);
    Vec3 centre;
    // Builds the sphere around the partner's box: a cube with sides of 2 gives half (1, 1, 1) and
    // a radius of about 1.73. It covers the whole box, so it may keep a hole too many.
    box.min.Plus(centre, box.max);
    centre.Scale(0.5f);
    Vec3 half;
    box.max.Minus(half, centre);
    const float radius = half.Length();
    for (eVolume* volume : pair.entity[side]->GetVolumeSet().Volumes()) {
      if ((volume->flags & eVolume::kHole) && volume->traceVolume && TouchesSphere(*volume, centre, radius)) {
        pair.holes[side].push_back(volume);
      }
    }
  }
  constexpr uint16_t kTakesPart = eVolume::kOverlap | eVolume::kContact;
  // The handlers may change the lists: both are copied.
  const std::vector<eVolume*> mine(volumes_.Volumes().begin(), volumes_.Volumes().end());
  const std::vector<eVolume*> theirs(b.GetVolumeSet().Volumes().begin(), b.GetVolumeSet().Volumes().end());
  for (eVolume* va : mine) {
    if (!(va->flags & kTakesPart) || !va->traceVolume) continue;
    for (eVolume* vb : theirs) {
      // An earlier handler call may have taken va out of play, in which case its remaining
      // partners are skipped.
      if (!(va->flags & kTakesPart)) break;
      if (!(vb->flags & kTakesPart) || !vb->traceVolume) continue;
      TraceVolume::Contact contact;
      if (!va->Intersect(*vb, contact)) continue;
      pair.volume[0] = va;
      pair.volume[1] = vb;
      pair.point = contact.point;
      // Within each other, A's deepest point lies on B's side and B's witness
      // on A's: the normal points from B towards A.
      pair.normal = contact.normal;
      pair.depth = contact.depth;
      pair.containingHole[0] = pair.containingHole[1] = nullptr;
      ProcessVolumeContact(pair);
    }
  }
  if (pair.responseQueued || pair.volumeBroke) {
    AddPushingMass(b.GetMass());
    b.AddPushingMass(GetMass());
  }
  if (pair.volumeBroke) {
    // A side that slows on a crush tells its partner's chassis.
    for (int side = 0; side < 2; ++side) {
      const eGameEntity::eGeneric* generic = pair.entity[side]->GetGeneric();
      eGameEntity* other = pair.entity[1 - side];
      if (generic && generic->props.Contains(Entity::TypeTags().slow_on_crush) && (other->GetKind() & KindActor)) {
        Entity::ActorCalls().sendChassisEvent(other, 37);
      }
    }
  }
}
