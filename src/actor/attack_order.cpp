/*
 * Keeps an attack going by switching between the shared attack step and a new choice of weapon.
 * Step first settles whether the target is gone, a child is busy or a wait is running, then hands
 * over to this class's own Advance. That either goes straight to eAttackBasic::Advance or tries a
 * fight and then a weapon choice, where the answer 3 means carry on with the current weapon. The
 * fight maker is one global shared by the attacks.
 */
#include "actor/attack_order.h"

#include <cstddef>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/fight_order.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "actor/vehicle_brain.h"
#include "actor/weapon_orders.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/placement/placer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "math/vec2.h"
#include "order/order_registry.h"
#include "scene/terrain/territory.h"

namespace Order {

namespace {

const eRegistration g_attack("eAttack", &Create<eAttack>);

tRef<eOrder> MakeFight(eActor* target) { return eFight::Create(target); }

eAttack::eFightMaker g_fightMaker = &MakeFight;

// The sensor record of the target that the choosers read: visible, its
// position known and recognised.
constexpr uint32_t kAttackSubjectStatus = 0x20000000u | 0x10000000u;
constexpr uint32_t kAttackSubjectRelation = 0x1u;

bool IsHumanKind(const eEntity& entity) { return (entity.GetKind() & eEntity::KindHuman) != 0; }

float TerrainUnderTarget(const Vec3& point) {
  return ::Scene::GetCurrentTerritory() ? ::Scene::GetTerrainHeight(point) : 0.0f;
}

bool IsIntactTargetVolume(const Entity::eVolume& volume) { return volume.component && !volume.component->IsBroken(); }

}  // namespace

eAttack::eFightMaker eAttack::SetFightMaker(eFightMaker maker) {
  const eFightMaker previous = g_fightMaker;
  g_fightMaker = maker;
  return previous;
}

bool IsAbandonedByCrew(const eGameEntity& entity) {
  const Entity::ePlacer& placer = entity.GetPlacer();
  // An entity on the shared empty placer has no crew to lose, so it does not count as abandoned.
  return !placer.IsSharedEmpty() && placer.IsAbandoned();
}

tRef<eAttack> NewAttack(const eTarget& target) {
  tRef<eAttack> order(new eAttack(), kAdoptRef);
  order->target_ = target;
  // Remembered apart from target_, so that Step can tell an entity that has since vanished from a
  // target that was a point to begin with.
  order->entity_ = target.GetKind() == eTarget::kEntity && target.GetActor() ? 1 : 0;
  return order;
}

int32_t eAttack::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (phase == 2) {
    if (actor) {
      if (Actor::eWeaponry* weaponry = actor->GetWeaponry()) weaponry->StopBySource(Actor::eWeapon::SourceOrder);
    }
    return Done;
  }
  if (!actor) return Failed;
  if (phase == 0) {
    SetFlag(FlagActive, true);
    Reset();
    counter_ = 0;
    // Due at once, so the first Advance chooses a weapon instead of using whatever is in hand.
    rechoice_ = Core::DeadlineAfter(0);
  }
  if (entity_) {
    eActor* target = target_.GetKind() == eTarget::kEntity ? target_.GetActor() : nullptr;
    if (!target || IsAbandonedByCrew(*target)) return Done;
  }
  UpdateChild();
  // A child started in StateWaiting is the walk towards the target, which must not hold up the
  // next aim; other children run to their end first.
  if (GetChild() && state_ != StateWaiting) return Running;
  if (IsWaiting()) return Running;
  return Advance(*actor);
}

int32_t eAttack::Advance(eActor& actor) {
  eActor* entity = target_.GetKind() == eTarget::kEntity ? target_.GetActor() : nullptr;
  // When the part aimed at is broken, the aim moves to a random intact one not tagged no_target.
  // If none is left, the target stays as it is.
  if (const Entity::eVolume* aimed = target_.GetVolume(); entity && aimed && aimed->component &&
                                                        aimed->component->IsBroken()) {
    static const eTag noTarget("no_target");
    std::vector<const Entity::eVolume*> intact;
    for (const Entity::eVolume* volume : entity->GetVolumeSet().Volumes()) {
      if (IsIntactTargetVolume(*volume) && !volume->GetGeneric().tags.Contains(noTarget)) intact.push_back(volume);
    }
    if (!intact.empty()) target_.SetEntityVolume(entity, intact[Core::Random() % intact.size()]);
  }

  Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  const bool dueToRechoose = rechoice_ != 0 && Core::GetQuantControl().GetTime() - rechoice_ >= 0;
  // A busy weapon is kept even with nothing loaded, so that a reload is not cut short by a new
  // choice. Empty and idle, or past the rechoice time, falls through.
  if (weapon && (!Attack::IsEmpty(*weapon) || Attack::IsBusy(*weapon)) && !dueToRechoose) {
    counter_ = 0;
    takeTries_ = 0;
    return eAttackBasic::Advance(actor);
  }

  rechoice_ = Attack::DeadlineInSeconds(3.0f + 2.0f * Core::RandomUnit());
  if (eResource* chassis = actor.GetChassis()) Actor::ChassisCalls().setMovementMode(chassis, 2);

  if (TryFight(actor)) return Running;

  const int32_t chosen = ChooseWeapon(actor);
  if (chosen != 3) return chosen;
  if (!CurrentWeaponOf(&actor)) return Failed;
  counter_ = 0;
  takeTries_ = 0;
  return eAttackBasic::Advance(actor);
}

bool eAttack::TryFight(eActor& actor) {
  eActor* target = target_.GetKind() == eTarget::kEntity ? target_.GetActor() : nullptr;
  if (!g_fightMaker || !target || !IsHumanKind(*target) || !IsHumanKind(actor)) return false;
  const Vec3& at = target_.GetPosition();
  const Vec3& from = actor.GetPosition();
  const float dx = at.x - from.x;
  const float dy = at.y - from.y;
  const float dz = at.z - from.z;
  // Squares are compared to spare the root: offsets of 60 and 70 give 8500, under 10000, and pass,
  // while 60 and 80 give exactly 10000 and are refused.
  if (dx * dx + dy * dy + dz * dz >= kFightDistance * kFightDistance) return false;
  if (at.z - TerrainUnderTarget(at) >= kFightHeight) return false;
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  Actor::ePathTask task = Actor::ePathTask::ToPoint(Vec2(at.x, at.y));
  task.goalRadius = kFightGoalRadius;
  Actor::eRoute route;
  // The search comes last, after the cheaper tests. Its route is used just as proof that a way
  // exists; the fight order gets the target alone.
  if (!pather.findPath(pather.makeUnit(actor, 0), task, from, route)) return false;
  if (eResource* chassis = actor.GetChassis()) Actor::ChassisCalls().setMovementType(chassis, 0);
  SetChild(g_fightMaker(target));
  return true;
}

void eAttack::WaitForHand() {
  waitUntil_ = Attack::DeadlineInSeconds(0.3f + 0.2f * Core::RandomUnit());
  // Advance has just put the next choice 3 to 5 s off; bringing it back to now makes the actor
  // choose again as soon as the short wait ends.
  rechoice_ = Core::DeadlineAfter(0);
}

int32_t eAttack::ChooseWeapon(eActor& actor) {
  if (IsHumanKind(actor)) return ChooseForHuman(actor);
  return ChooseForVehicle(actor);
}

int32_t eAttack::ChooseForHuman(eActor& actor) {
  if (Inventory::IsRightHandBusy(&actor)) {
    WaitForHand();
    return Running;
  }
  eActor* entity = target_.GetKind() == eTarget::kEntity ? target_.GetActor() : nullptr;
  if (!entity) {
    // The chooser needs an entity, so against a point the current weapon is kept, or one attempt
    // is made to get a weapon ready.
    if (CurrentWeaponOf(&actor)) return 3;
    if (!CountTry(1, takeTries_)) return Failed;
    state_ = StateTaking;
    SetChild(NewWeaponPrepare(true, true));
    return Running;
  }
  // The record is filled in here instead of being read from the sensor's memory, so the choice
  // does not depend on what the actor senses at the moment.
  Actor::Sensor::eEntry subject;
  subject.unit = entity;
  subject.entity = entity;
  subject.point = target_.GetPosition();
  subject.status = kAttackSubjectStatus;
  subject.relation = kAttackSubjectRelation;
  const Actor::eHumanCalls::eAttackChoice choice = Actor::HumanCalls().attackChooser(&actor, subject);
  using eChoice = Actor::eHumanCalls::eAttackChoice;
  if (choice.kind == eChoice::NoItem) return Failed;
  if (choice.kind == eChoice::Busy) {
    WaitForHand();
    return Running;
  }
  if (choice.inHand) return 3;
  state_ = StateTaking;
  const Inventory::eItem* chosen = choice.location.GetItem();
  Actor::SensorCalls().addGrenadeMark(&actor, target_.GetPosition(), chosen ? chosen->GetStuff() : nullptr);
  SetChild(eWeaponTake::Create(choice.location));
  return Running;
}

int32_t eAttack::ChooseForVehicle(eActor& actor) {
  auto* brain = dynamic_cast<Actor::eVehicleBrain*>(actor.GetBrain());
  // Without a vehicle brain there is nothing to choose with; Advance goes on with the current
  // weapon and fails if there is none.
  if (!brain) return 3;
  eActor* entity = target_.GetKind() == eTarget::kEntity ? target_.GetActor() : nullptr;
  if (!entity) return CurrentWeaponOf(&actor) ? 3 : Failed;

  Actor::eWeaponry* weaponry = actor.GetWeaponry();
  if (weaponry) {
    // Stopped before the current place changes, so that the weapon being left does not go on
    // firing.
    for (Actor::eWeapon* each : weaponry->GetWeapons()) each->Stop(true);
  }
  Actor::Sensor::eEntry subject;
  subject.unit = entity;
  subject.entity = entity;
  subject.point = target_.GetPosition();
  subject.status = kAttackSubjectStatus;
  subject.relation = kAttackSubjectRelation;
  brain->RefreshWeaponRecords();
  Actor::eVehicleBrain::eWeaponChoice choice;
  if (!weaponry || !brain->ChooseWeapon(subject, 0, choice) || !choice.record || !choice.record->weapon) {
    return Failed;
  }
  weaponry->SetCurrentPlaceOf(choice.record->weapon->GetPlace());
  Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  if (!weapon) return Failed;
  // Rounds of the same stuff are left in the weapon; a reload is started just for a slot holding
  // something else.
  if (choice.slot && choice.slot->stuff && choice.slot->stuff != weapon->GetAmmo().GetLoadedStuff()) {
    state_ = StateReloading;
    weapon->GetAmmo().Reload(&choice.slot->location);
  }
  // The source given here is the one that phase 2 of Step passes to StopBySource, so this fire
  // ends with the order.
  weapon->Fire(target_, Actor::eWeapon::ModeDefault, Actor::eWeapon::SourceOrder);
  return 3;
}

void eAttack::Fire(eActor&) {
  // Getting a shot off renews both allowances, so the reload and stuck limits apply between shots
  // and not to the attack as a whole.
  reloadTries_ = 0;
  stuckTries_ = 0;
  SetChild(eWeaponFire::Create(target_, Actor::eWeapon::ModeByDistance, false));
}

void eAttack::Load(eSDLReader& reader) {
  entity_ = reader.GetBool() ? 1 : 0;
  target_.Load(reader);
}

void eAttack::Save(eSDLWriter& writer) const {
  // Load reads the flag and the target back in this same order. Counters, state and times are not
  // written.
  writer.Stream().WriteInt(entity_);
  target_.Save(writer);
}

}  // namespace Order
