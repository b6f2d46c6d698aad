/*
 * Declares, searches and runs the commands that fire weapons, send air attacks, lay mines and
 * throw humans. The DDA_Handle methods describe the parameters, and ExecuteOnActor later reads the
 * same fields. By then PrepareActor in the base class has refused a target that is dead or no
 * actor, so target.actor and target.entity are used here without a test. The work leaves as an
 * order passed to HandOver or, for a chosen weapon and a throw, as direct service calls.
 */
#include "mission/commands/combat_commands.h"

#include <cmath>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/game_entity/target_point.h"
#include "mission/commands/scene_commands.h"
#include "mission/commands/services.h"
#include "mission/commands/shared_routines.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace {
const DDA::eEnumEntry kFireActionWords[] = {{"-", -1}, {"position", 0}, {"enemies", 1}, {nullptr, 0}};
const char* const kWeaponPlaces[] = {"gun", "mgun", nullptr};
}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eCmd_actor_fire::eAction>::Get() {
  static const DDA::eEnumeration words{kFireActionWords, nullptr};
  return words;
}

namespace Helper {

namespace {

// The write flag is worked out from the value held before the parameter is handled. For
// random_weapon, whose default is true, it is set while the value is false.
void SwitchWhen(const char* name, bool& value, bool byDefault) {
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, value != byDefault);
  DDA::Parameter<bool>(name, &value, &hints);
}

}  // namespace

// ---------------------------------------------------------------------------
// "actor_fire"

const char* const eCmd_actor_fire::kBurstModes[] = {"smart", "once", "short", "long", nullptr};

// The enemies selector is set up here because the base Init prepares just the inherited selector,
// the one that picks who fires.
eCmd_actor_fire::eCmd_actor_fire() { enemies.Init(DomainActors, SourceStandart); }

// attack is handled first because the tests below read it: after a load they see the value just
// read and declare the parameters that go with it.
void eCmd_actor_fire::DDA_Handle() {
  eActorCommand::DDA_Handle();
  DDA::EnumParameter("attack", &attack);
  if (attack != ActionEnemies) {
    WaypointParameter("waypoint", waypoint);
    DDA::SwitchParameter("deviate", &deviate);
  }
  if (attack != ActionPosition) {
    SelectorGroup("enemies", enemies);
    RandomParameter("interval", interval, true);
    RandomParameter("time", time, true);
  }
  // The stored value is the index in kBurstModes, so "short" is 2; index 0, "smart", is the
  // default and is not flagged for writing.
  WordListParameter("burst_mode", burstMode, kBurstModes, burstMode != 0, 0);
  if (DDA::BeginGroup("only_weapon")) {
    DDA::SwitchParameter("use", &use);
    if (use) {
      DDA::eParamHints placeHints;
      placeHints.SetEditor(DDA::eParamHints::EditorCombo)
          .SetStringTable(kWeaponPlaces)
          .SetListMode(DDA::eParamHints::ListText)
          .SetFlag(DDA::eParamHints::FlagWrite, !place.IsEmpty());
      DDA::Parameter<eTag>("place", &place, &placeHints);
    }
    DDA::EndGroup();
  }
}

void eCmd_actor_fire::BuildText(eTextBuilder& text) const {
  eActorCommand::BuildText(text);
  if (!waypoint.IsEmpty()) text.Word(waypoint.GetText());
}

void eCmd_actor_fire::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
  enemies.VisitNames(search);
}

// ---------------------------------------------------------------------------
// "air_attack"

eCmd_air_attack::eCmd_air_attack() { enemies.Init(DomainActors, SourceStandart); }

void eCmd_air_attack::DDA_Handle() {
  eActorCommand::DDA_Handle();
  SelectorGroup("enemies", enemies);
  SwitchWhen("clone", clone, false);
  RandomParameter("count", count, count != eRandomParameter(1.0f, 0.0f));
  SwitchWhen("move_from_back", moveFromBack, false);
  SwitchWhen("force_placement", forcePlacement, false);
  SwitchWhen("random_weapon", randomWeapon, true);
  WaypointParameter("waypoint", waypoint);
}

void eCmd_air_attack::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitWaypoint(waypoint);
  enemies.VisitNames(search);
}

// ---------------------------------------------------------------------------
// "mine"

void eCmd_mine::DDA_Handle() {
  eActorCommand::DDA_Handle();
  const DDA::eParamHints zoneHints = Selection::ZoneNameHints(!zone.IsEmpty());
  DDA::HandleRemapableIdParameter("zone", &zone, &zoneHints);
  const DDA::eParamHints eventHints = BrowserHints("helper_event_browser", !event.IsEmpty());
  DDA::HandleRemapableIdParameter("event", &event, &eventHints);
}

void eCmd_mine::Search(eSearch& search) {
  eActorCommand::Search(search);
  search.VisitZone(zone);
  search.VisitEvent(event);
}

// ---------------------------------------------------------------------------
// "throw_off"

void eCmd_throw_off::DDA_Handle() {
  eActorCommand::DDA_Handle();
  RandomParameter("up", up, true);
  RandomParameter("forward", forward, true);
  RandomParameter("turn", turn, true);
  DDA::SwitchParameter("keep_orientation", &keepOrientation);
  DDA::SwitchParameter("die", &die);
}

// ---------------------------------------------------------------------------
// Running them

namespace {

// The weapon's flag bit of a shot the mission fired.
constexpr uint32_t kMissionShot = 3;
// The modes of a weapon fired directly and of a fire order.
constexpr int32_t kDirectFire = 3;
constexpr int32_t kOrderFire = 1;
constexpr float kTwoPi = 6.28318530717958647692f;

}  // namespace

// Reports whether the waypoint was found, not whether a shot was fired: with attack unset,
// ExecuteOnActor takes false as the sign to try the enemies. With use on the weapon fires within
// this call, otherwise the point goes into a fire order.
bool eCmd_actor_fire::AtPosition(const eCommandTarget& target, Actor::eWeapon* weapon) const {
  const eWaypoint* point = waypoint.IsEmpty() ? nullptr : eWaypoint::Find(waypoint);
  if (!point) return false;
  Vec3 at = point->GetPosition();
  at.z += point->offsetz;
  if (deviate) {
    // Two draws, the distance first: points gather towards the centre.
    const float v = Core::RandomUnit();
    // With a radius of 10, a draw of 0.5 gives a distance of 7.5 and a draw of 0 the full 10.
    const float distance = (1.0f - v * v) * point->radius;
    const float angle = Core::RandomUnit() * kTwoPi;
    at.x += distance * std::cos(angle);
    at.y += distance * std::sin(angle);
  }
  if (use) {
    if (!weapon) return true;
    Entity::eTargetPoint aim;
    aim.SetPoint(at);
    WeaponControlCalls().fire(weapon, aim, GetBurst(), kDirectFire);
    WeaponControlCalls().setFlag(weapon, kMissionShot);
    return true;
  }
  HandOver(target.actor, OrderMakerCalls().newWeaponFire(at, GetBurst(), kOrderFire));
  return true;
}

// The order takes the whole selector with interval and time, so no target is picked here. The
// direct shot goes at one entity drawn at random from those shown now, and interval and time play
// no part in it.
void eCmd_actor_fire::AtEnemies(const eCommandTarget& target, Actor::eWeapon* weapon) const {
  if (!use) {
    HandOver(target.actor, OrderMakerCalls().newAttackBySelector(enemies, GetBurst(), interval, time));
    return;
  }
  if (!weapon) return;
  std::vector<eGameEntity*> candidates;
  for (eGameEntity* entity : enemies.SelectEntities(nullptr)) {
    if (entity && entity->HasState(eEntity::StateShown)) candidates.push_back(entity);
  }
  // An empty list has to stop here, since the draw below divides by its size.
  if (candidates.empty()) return;
  eGameEntity* chosen = candidates[Core::Random() % candidates.size()];
  Entity::eTargetPoint aim;
  aim.SetEntity(chosen, eTag());
  WeaponControlCalls().fire(weapon, aim, GetBurst(), kDirectFire);
  WeaponControlCalls().setFlag(weapon, kMissionShot);
}

// With use on, a missing weapon ends the command before any branch, so the helpers then get a
// non-null weapon; with use off they get null and make orders. An unset attack tries the waypoint
// first and turns to the enemies when there is none.
void eCmd_actor_fire::ExecuteOnActor(const eCommandTarget& target) {
  Actor::eWeapon* weapon = nullptr;
  if (use) {
    weapon = place.IsEmpty() ? WeaponControlCalls().getCurrentWeapon(target.actor)
                             : WeaponControlCalls().findPlace(target.actor, place);
    if (!weapon) return;
  }
  if (attack == ActionPosition) {
    (void)AtPosition(target, weapon);
  } else if (attack == ActionEnemies) {
    AtEnemies(target, weapon);
  } else if (!AtPosition(target, weapon)) {
    AtEnemies(target, weapon);
  }
}

// The refusals come before the cloning, so a target that lacks the tag or is linked leaves no
// clone behind. The entity, which is the clone if one was made, is set active before its order is
// handed over.
void eCmd_air_attack::ExecuteOnActor(const eCommandTarget& target) {
  if (!target.entity->GetTags().Contains(eTag("airborne"))) {
    ERROR_WARNING_FMT(eFormat("Trying to start air_attack on %1%") << target.entity->GetOwnerDebugName());
    return;
  }
  eActor* actor = target.actor;
  eGameEntity* entity = target.entity;
  if (entity->IsLinked()) {
    ERROR_WARNING_FMT(eFormat("ActorToWaypoint for linked actor %1%")
                      << static_cast<int32_t>(Scene::ActorCalls().getId(actor)));
    return;
  }
  if (clone) {
    actor = CloneInactiveActor(actor, entity->GetPosition());
    entity = EntityOfActor(actor);
    if (!entity) return;
  }
  SetEntityInactive(entity, false);
  eOrderMakerCalls::eAirAttackRecord attack;
  // The record points at this command's own selector instead of holding a copy.
  attack.enemies = &enemies;
  // The cast drops the fraction: a draw of 2.9 asks for 2.
  attack.count = static_cast<int32_t>(DrawRandomParameter(count));
  attack.moveFromBack = moveFromBack;
  attack.forcePlacement = forcePlacement;
  attack.randomWeapon = randomWeapon;
  attack.waypoint = waypoint;
  HandOver(actor, OrderMakerCalls().newAirAttack(attack));
}

void eCmd_mine::ExecuteOnActor(const eCommandTarget& target) {
  HandOver(target.actor,
           OrderMakerCalls().newMineZone(Scene::ActorCalls().getPlayer(target.actor), zone, event));
}

// Builds the velocity in steps whose order matters: forward along the body's R0 axis plus the
// lift, then the change of units, the turn about the vertical, and last the parent's motion. Added
// after the turn, the parent's velocity keeps its own direction.
void eCmd_throw_off::ExecuteOnActor(const eCommandTarget& target) {
  eGameEntity& human = *target.entity;
  if ((human.GetKind() & eEntity::KindHuman) == 0) {
    ERROR_WARNING_FMT(eFormat("Failed to throw-off non-human entity %1%") << human.GetOwnerDebugName());
    return;
  }
  const float upward = DrawRandomParameter(up);
  const float ahead = DrawRandomParameter(forward);
  const Mat34& world = human.GetWorldMatrix();
  // Metres per second, the world's up axis (0, 0, 1) adding its 1.
  Vec3 velocity(world.R0.x * ahead, world.R0.y * ahead, world.R0.z * ahead + upward + 1.0f);
  // 20 world units to the metre, per millisecond.
  velocity = Vec3(velocity.x * 0.02f, velocity.y * 0.02f, velocity.z * 0.02f);
  // turn is in degrees: 90 gives c = 0 and s = 1, so a horizontal velocity of (0.2, 0) becomes (0,
  // 0.2).
  const float angle = DrawRandomParameter(turn) * kTwoPi / 360.0f;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  velocity = Vec3(velocity.x * c - velocity.y * s, velocity.x * s + velocity.y * c, velocity.z);
  if (eGameEntity* parent = human.GetLinker().GetParent()) {
    const Vec3 carried = HumanCalls().getVelocity(parent);
    velocity = Vec3(velocity.x + carried.x, velocity.y + carried.y, velocity.z + carried.z);
  }
  // Turns the body by the same angle as the flight; a zero angle would change nothing, so the move
  // is skipped.
  if (!keepOrientation && angle != 0.0f) {
    Mat34 turned = world;
    const Vec3 r0 = world.R0;
    const Vec3 r1 = world.R1;
    turned.R0 = Vec3(r0.x * c - r0.y * s, r0.x * s + r0.y * c, r0.z);
    turned.R1 = Vec3(r1.x * c - r1.y * s, r1.x * s + r1.y * c, r1.z);
    human.MoveOwner(turned);
  }
  // The velocity is given just when the throw has started; if startThrow refuses, a turn made
  // above stays.
  if (HumanCalls().startThrow(target.actor, "Helper::throw_off")) {
    HumanCalls().aimThrow(target.actor, velocity, die);
  }
}

}  // namespace Helper
