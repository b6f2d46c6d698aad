/*
 * Gets an actor away from a grenade or another explosive entity, or gets rid of the grenade. Step
 * lets a running child finish and then calls Decide, which looks at the situation afresh and
 * starts the next action. stage_ carries the result between calls: deciding, escaping, down until
 * the danger is over, then a short wait before the order is done. Kicking and running up to the
 * grenade are tried first, then escape, cover and a path out of the circle around it. Phase 2
 * takes back the chassis flag and the posture.
 */
#include "actor/avoid_grenade_order.h"

#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "actor/danger_scanners.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "actor/move_order.h"
#include "actor/move_to_cover_order.h"
#include "actor/path_task.h"
#include "actor/rotate_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_simulator.h"
#include "geometry/c_rigid_body.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "order/order_registry.h"
#include "scene/terrain/territory.h"

namespace Order {

namespace {

const eRegistration g_avoidGrenade(eAvoidGrenade::kClassName, &Create<eAvoidGrenade>);

constexpr float kAvoidPi = 3.14159265358979323846f;
constexpr float kAvoidImpassable = 100000.0f;
// Speeds in world units per ms: 0.5 m/s, and the kick's 9 m/s.
constexpr float kStillSpeed = 0.01f;
constexpr float kKickSpeed = 0.18f;

eGameEntity* AsGame(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

float Height(const Vec3& point) {
  return ::Scene::GetCurrentTerritory() ? ::Scene::GetTerrainHeight(point) : 0.0f;
}

float PlaneDistance(const Vec2& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

Vec2 Normalised(const Vec2& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  // The default 2D direction for a zero vector.
  return length > 0.0f ? Vec2(v.x / length, v.y / length) : Vec2(1.0f, 0.0f);
}

// A record of the stage-1 memory that counts as a threat.
bool IsThreat(const Actor::Sensor::eEntry& record) {
  // Relation bit 0x2 is enough by itself. Otherwise bit 0x1 must be clear and the status bit set:
  // relation 0 with status 0x10000000 counts, relation 1 with the same status does not.
  return (record.relation & 0x2) != 0 || ((record.relation & 0x1) == 0 && (record.status & 0x10000000) != 0);
}

}  // namespace

tRef<eOrder> eAvoidGrenade::Create(eGameEntity* grenade) {
  tRef<eAvoidGrenade> order(new eAvoidGrenade(), kAdoptRef);
  order->grenade_.Set(grenade);
  return order;
}

eAvoidGrenade::~eAvoidGrenade() { grenade_.Set(nullptr); }

// Null also when the link holds something that is not a game entity; Decide takes null to mean
// that the danger is over.
eGameEntity* eAvoidGrenade::GetGrenade() const { return AsGame(grenade_.Get()); }

void eAvoidGrenade::GetDebugText(std::string& text) const {
  if (const eGameEntity* grenade = GetGrenade()) text += grenade->GetOwnerDebugName();
}

// Both kinds are fled from, but Decide kicks or runs up to the first kind alone.
bool eAvoidGrenade::IsDangerous(const eGameEntity& grenade) const {
  return Actor::eGrenadeScanner::IsGrenade(grenade) || grenade.HasFlag(eGameEntity::FlagExplosive);
}

bool eAvoidGrenade::IsShielded(const Cover::eSpot& spot, const eGameEntity& grenade) const {
  Vec3 point(spot.position.x, spot.position.y, 0.0f);
  // The spot gives a flat position, so the point tested is put 14 units above the terrain there:
  // ground at 100 gives 114.
  point.z = Height(point) + 14.0f;
  return Actor::CoverCalls().spotShields(spot, point, grenade.GetPosition());
}

void eAvoidGrenade::FreeHands(eActor& actor) {
  static const eTag one("itemin1hand");
  static const eTag two("itemin2hands");
  const eStuff* stuff = Inventory::GetRightHandStuff(&actor);
  if (!stuff || !(stuff->GetAllTags().Contains(one) || stuff->GetAllTags().Contains(two))) return;
  eEntityEvent event;
  event.kind = 33;
  event.first = 3;
  event.second = 0;
  actor.HandleEvent(event);
}

void eAvoidGrenade::RunAlong(eActor& actor, const Actor::eRoute& route) {
  if (eResource* chassis = actor.GetChassis()) {
    Actor::ChassisCalls().setMovementType(chassis, 0);
    Actor::ChassisCalls().setMovementMode(chassis, 2);
  }
  SetChild(eMove::Create(route, 0));
}

void eAvoidGrenade::RequestPosture(eActor& actor, const char* name) {
  posture_ = true;
  // One owner is made and then reused, so that a single cancel in phase 2 withdraws the posture
  // requests made here.
  if (owner_.IsEmpty()) owner_ = Actor::Fsm::NewPrivateOwner();
  if (Actor::eFsm* fsm = actor.GetFsm()) (void)fsm->Request(0, eTag(name), 0, owner_);
}

bool eAvoidGrenade::Kick(eActor& actor, eGameEntity& grenade) {
  posture_ = true;
  if (Actor::eFsm* fsm = actor.GetFsm()) (void)fsm->Request(0, eTag("ground-drop"), 2, Actor::Fsm::kOwnerNone);
  // Without a running simulation the grenade cannot be given a velocity; Decide then goes on to
  // look for an escape.
  if (!grenade.StartSimulation(1, "avoid grenade")) return false;
  // Along the facing, bent away from the mean of the stage-2 records.
  const Mat34& m = actor.GetWorldMatrix();
  Vec2 k = Normalised(Vec2(m.R0.x, m.R0.y));
  if (eResource* sensor = actor.GetSensor()) {
    const std::span<const Actor::Sensor::eEntry> records = Actor::SensorCalls().memory(sensor, 2);
    if (!records.empty()) {
      Vec2 mean(0.0f, 0.0f);
      for (const Actor::Sensor::eEntry& record : records) {
        mean.x += record.point.x;
        mean.y += record.point.y;
      }
      mean = Vec2(mean.x / static_cast<float>(records.size()), mean.y / static_cast<float>(records.size()));
      const Vec3 at = actor.GetChassisPosition();
      const Vec2 away = Normalised(Vec2(at.x - mean.x, at.y - mean.y));
      // Two unit vectors are added, so both count equally: facing (1, 0) and away (0, 1) give (1,
      // 1), the diagonal between them.
      k = Vec2(k.x + away.x, k.y + away.y);
    }
  }
  k = Normalised(k);
  // k has length 1 here, so with the upward part of 1 the length is about 1.414. The kick leaves
  // at 45 degrees, with about 0.127 along the ground and 0.127 up, 0.18 in total.
  const float length = std::sqrt(k.x * k.x + k.y * k.y + 1.0f);
  if (eBodySimulator* simulator = grenade.GetSimulator()) {
    simulator->GetBody().SetVelocity(Vec3(k.x * kKickSpeed / length, k.y * kKickSpeed / length, kKickSpeed / length));
  }
  return true;
}

bool eAvoidGrenade::RunToGrenade(eActor& actor, const eGameEntity& grenade) {
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(actor, 0);
  const Vec3 from = actor.GetChassisPosition();
  const Vec3 to = grenade.GetPosition();
  const float cost = pather.straightPath(unit, Vec2(from.x, from.y), Vec2(to.x, to.y), nullptr).cost;
  if (cost >= kAvoidImpassable) return false;
  Actor::eRoute route;
  // The goal comes first and the actor's own position last, the order in which FindEscape builds
  // its route too.
  route.points = {Vec3(to.x, to.y, from.z), from};
  route.found = true;
  route.cost = cost;
  route.unit = unit;
  RunAlong(actor, route);
  return true;
}

bool eAvoidGrenade::FindEscape(eActor& actor, const eGameEntity& grenade) {
  const bool live = Actor::eGrenadeScanner::IsGrenade(grenade);
  const bool turnOnly = actor.IsUserControlled() && live;
  // A player's actor facing a live grenade is merely turned, so its directions are probed from its
  // own position out to 50 units. Others run to the inner point at 40, while the outer one at 90
  // is what gets judged.
  const float inner = turnOnly ? 0.0f : 40.0f;
  const float outer = turnOnly ? 50.0f : 90.0f;
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(actor, 0);
  const Vec3 at = actor.GetChassisPosition();
  const Vec3 g = grenade.GetPosition();
  std::span<const Actor::Sensor::eEntry> threats;
  if (eResource* sensor = actor.GetSensor()) threats = Actor::SensorCalls().memory(sensor, 1);
  struct eKept {
    Vec2 p;
    Vec2 q;
    float g;
    float t;
    float cost;
  };
  std::vector<eKept> kept;
  for (int k = 0; k < 16; ++k) {
    const float angle = static_cast<float>(k) * 22.5f * kAvoidPi / 180.0f;
    const Vec2 u(std::cos(angle), std::sin(angle));
    const Vec2 p(at.x + u.x * outer, at.y + u.y * outer);
    const float gx = p.x - g.x;
    const float gy = p.y - g.y;
    // The outer point must lie at least 50 units from the grenade, measured on the ground plane;
    // 2500 is that distance squared.
    if (gx * gx + gy * gy < 2500.0f) continue;
    if (pather.straightPath(unit, Vec2(at.x, at.y), p, nullptr).cost >= kAvoidImpassable) continue;
    const Vec2 q(at.x + u.x * inner, at.y + u.y * inner);
    const Vec2 mid((q.x + p.x) * 0.5f, (q.y + p.y) * 0.5f);
    const float hq = Height(Vec3(q.x, q.y, 0.0f));
    // The middle and outer points must both be within 6 units of the inner point's height, which
    // rules out directions over steep ground.
    if (!(std::fabs(hq - Height(Vec3(p.x, p.y, 0.0f))) < 6.0f) || !(std::fabs(hq - Height(Vec3(mid.x, mid.y, 0.0f))) < 6.0f)) {
      continue;
    }
    // A huge distance stands for no threat. With no threats at all the values are equal, and scale
    // turns them into 0.
    float t = std::sqrt(1e38f);
    for (const Actor::Sensor::eEntry& record : threats) {
      if (IsThreat(record)) t = std::min(t, PlaneDistance(p, record.point));
    }
    kept.push_back({p, q, std::sqrt(gx * gx + gy * gy), t, 0.0f});
  }
  if (kept.empty()) return false;
  float gMin = kept[0].g, gMax = kept[0].g, tMin = kept[0].t, tMax = kept[0].t;
  for (const eKept& e : kept) {
    gMin = std::min(gMin, e.g);
    gMax = std::max(gMax, e.g);
    tMin = std::min(tMin, e.t);
    tMax = std::max(tMax, e.t);
  }
  // Brings both distances to 0..1 so that they weigh the same. With grenade distances from 60 to
  // 120, 90 gives 0.5; with threat distances from 200 to 600, 500 gives 0.75, and the score is
  // 1.25. Equal limits give 0 instead of a division by zero.
  const auto scale = [](float v, float lo, float hi) { return hi > lo ? (v - lo) / (hi - lo) : 0.0f; };
  const eKept* winner = nullptr;
  float best = 0.0f;
  for (const eKept& e : kept) {
    const float score = scale(e.g, gMin, gMax) + scale(e.t, tMin, tMax);
    // The strict comparison keeps the earliest of equal scores, and directions that all score 0
    // leave no winner.
    if (score > best) {
      best = score;
      winner = &e;
    }
  }
  if (!winner) return false;
  if (turnOnly) {
    if (eResource* chassis = actor.GetChassis()) {
      Actor::ChassisCalls().setMovementType(chassis, 0);
      Actor::ChassisCalls().setMovementMode(chassis, 2);
    }
    eTarget target;
    target.SetPoint(Vec3(winner->p.x, winner->p.y, 0.0f));
    SetChild(eRotate::Create(target, 0.0f));
  } else {
    const float cost = pather.straightPath(unit, Vec2(at.x, at.y), winner->q, nullptr).cost;
    Actor::eRoute route;
    route.points = {Vec3(winner->q.x, winner->q.y, at.z), at};
    route.found = true;
    route.cost = cost;
    route.unit = unit;
    RunAlong(actor, route);
  }
  stage_ = StageEscaping;
  return true;
}

bool eAvoidGrenade::TakeCover(eActor& actor, const eGameEntity& grenade) {
  Actor::eCoverCalls::eSearchSettings settings;
  settings.options &= ~(1u << 8);
  const float tuning[8] = {10.0f, 0.0f, 10.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) settings.tuning[i] = tuning[i];
  const Vec3 at = actor.GetChassisPosition();
  std::vector<Cover::eSpot> spots;
  if (!Actor::CoverCalls().searchSpots(&actor, Vec2(at.x, at.y), 100.0f, settings, spots)) return false;
  for (Cover::eSpot& spot : spots) {
    // A spot belonging to the dangerous entity itself is passed over, as is one that does not
    // shield from it. The first spot left is taken, in the order the search gave.
    if (static_cast<uint16_t>(spot.link.entity) == grenade.GetId() || !IsShielded(spot, grenade)) continue;
    Actor::CoverCalls().reserveSpot(spot, &actor);
    if (eResource* chassis = actor.GetChassis()) {
      Actor::ChassisCalls().setMovementType(chassis, 0);
      Actor::ChassisCalls().setMovementMode(chassis, 4);
    }
    SetChild(eMoveToCover::Create(spot));
    return true;
  }
  return false;
}

bool eAvoidGrenade::RunOutside(eActor& actor, const eGameEntity& grenade) {
  const Vec3 at = actor.GetChassisPosition();
  const Vec3 g = grenade.GetPosition();
  // The circle reaches 2 units past the actor, so the path has to lead further out: at a distance
  // of 50 the radius is 52. The distance includes height, which can only widen the circle.
  const float radius = std::sqrt((at.x - g.x) * (at.x - g.x) + (at.y - g.y) * (at.y - g.y) + (at.z - g.z) * (at.z - g.z)) + 2.0f;
  const eBoundingCircle2 circle(Vec2(g.x, g.y), radius);
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(actor, 0);
  Actor::eRoute route;
  if (!pather.findPath(unit, Actor::ePathTask::OutOfArea(circle), at, route) || route.IsEmpty()) return false;
  RunAlong(actor, route);
  return true;
}

int32_t eAvoidGrenade::Decide(eActor& actor) {
  const int32_t now = Core::GetQuantControl().GetTime();
  if (stage_ == StageWaiting) return now >= waitEnd_ ? Done : Running;
  eGameEntity* grenade = GetGrenade();
  if (!grenade || !IsDangerous(*grenade)) {
    stage_ = StageWaiting;
    waitEnd_ = now + static_cast<int32_t>((0.5f + Core::RandomUnit()) * 1000.0f);
    return Running;
  }
  // The actor stays down until the check above finds the grenade gone or no longer dangerous.
  if (stage_ == StageDown) return Running;
  const bool live = Actor::eGrenadeScanner::IsGrenade(*grenade);
  const bool linked = actor.IsLinked();
  Cover::eSpot held;
  if (eResource* cover = actor.GetCover(); cover && Actor::CoverCalls().heldSpot(cover, held)) {
    // Cover that does not shield is still used by a linked actor, or by a player's actor facing a
    // live grenade; others go on to look for something better.
    if (IsShielded(held, *grenade) || (actor.IsUserControlled() && live) || linked) {
      RequestPosture(actor, "grenade-cover");
      stage_ = StageDown;
      return Running;
    }
  }
  // A linked actor is not sent running; it sits out the danger where it is.
  if (linked) {
    stage_ = StageDown;
    return Running;
  }
  const Vec3 at = actor.GetChassisPosition();
  const Vec3 g = grenade->GetPosition();
  if (stage_ == StageEscaping) {
    const Mat34& m = actor.GetWorldMatrix();
    // Positive when the actor's back is to the grenade: standing 80 units along x from it and
    // facing along x gives 80. At that distance it lies down; if it faces the wrong way or is too
    // near, it decides again.
    const bool behind = m.R0.x * (at.x - g.x) + m.R0.y * (at.y - g.y) + m.R0.z * (at.z - g.z) > 0.0f;
    const float distance = std::sqrt((at.x - g.x) * (at.x - g.x) + (at.y - g.y) * (at.y - g.y) + (at.z - g.z) * (at.z - g.z));
    if (behind && (distance >= 80.0f || (actor.IsUserControlled() && live))) {
      RequestPosture(actor, "grenade-lie");
      stage_ = StageDown;
      return Running;
    }
  }
  stage_ = StageDeciding;
  FreeHands(actor);
  const Vec3 v = grenade->GetVelocity();
  // Just a live grenade that has nearly come to rest is approached. Under 10 units it is kicked,
  // from 10 to under 40 the actor runs up to it, and the kick follows on a later call. Once kicked
  // it is moving, so this branch is skipped.
  if (v.x * v.x + v.y * v.y + v.z * v.z < kStillSpeed * kStillSpeed && live) {
    const float distance = std::sqrt((at.x - g.x) * (at.x - g.x) + (at.y - g.y) * (at.y - g.y) + (at.z - g.z) * (at.z - g.z));
    if (distance < 10.0f) {
      if (Kick(actor, *grenade)) return Running;
    } else if (distance < 40.0f) {
      if (RunToGrenade(actor, *grenade)) return Running;
    }
  }
  // Escape is preferred to cover, and the cover search runs when no direction was found. Leaving
  // the circle is the last resort, and the order fails without a path.
  if (FindEscape(actor, *grenade) || TakeCover(actor, *grenade)) return Running;
  return RunOutside(actor, *grenade) ? Running : Failed;
}

int32_t eAvoidGrenade::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (phase == 2) {
    if (actor) {
      if (eResource* chassis = actor->GetChassis()) Actor::ChassisCalls().setFlagBits(chassis, kChassisFlag, false);
      if (posture_) {
        if (Actor::eFsm* fsm = actor->GetFsm()) {
          // This withdraws the requests made under the private owner; the kick's request was made
          // under no owner, so the posture is also replaced by the one below.
          if (!owner_.IsEmpty()) fsm->CancelRequests(owner_);
          (void)fsm->Request(0, eTag("hold-nothing"), 2, Actor::Fsm::kOwnerNone);
        }
      }
    }
    return Done;
  }
  if (phase != 0 && phase != 1) return Running;
  if (!actor) return Failed;
  if (phase == 0) {
    stage_ = StageDeciding;
    SetFlag(FlagActive, true);
    if (eResource* chassis = actor->GetChassis()) Actor::ChassisCalls().setFlagBits(chassis, kChassisFlag, true);
    posture_ = false;
  } else if (eOrder* child = GetChild()) {
    // The child's success or failure makes no difference: it is released and Decide judges the new
    // situation in the same call.
    if (child->Update() == Running) return Running;
    SetChild({});
  }
  return Decide(*actor);
}

}  // namespace Order
