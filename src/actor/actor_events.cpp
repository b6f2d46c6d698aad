// The actor's handling of entity events, scene signals and interaction
// hits: which of its parts hears what (see HandleEvent), the movement
// notices of the chassis turned into the interaction rules' handlers, and
// what a change of the operatable state brings.
//
// The movement notices (event 21, the first argument the sub-kind, the
// second its variant) run the interaction type's single slots: sub-kinds 0
// and 1 the turn, 2 accelerate, 3 brake, 4 move, 5 engine (each in its "on"
// form for a variant other than 0), 6 swim ("on" for variant 3) and 7 the
// movement mode's change with the chassis' mode name; the turns then run
// the terrain handlers of the ground under the actor. Sub-kinds above 7 run
// nothing.
#include <cmath>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "actor/talk.h"
#include "core/eventable.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "interaction/context.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "items/weapons/weaponry.h"
#include "scene/play/signal.h"

namespace {

using Interaction::eEntityInfo;

// The interface events of the entity events 15, 16, 22, 24 and 25.
int32_t InterfaceEventOf(int32_t kind) {
  // HandleEvent asks this only for its group of inventory, interface and weapon events. An event
  // added to that group needs a case here too, or NotifyInterface receives 0.
  switch (kind) {
    case 15:
      return 1001;
    case 16:
      return 1006;
    case eActor::EventInterfaceChanged:
      return 1004;
    case eActor::EventWeaponryChanged:
      return 1003;
    case eActor::EventWeaponChanged:
      return 1002;
    default:
      return 0;
  }
}

// The slot of a movement notice, or SlotCount for none.
int32_t MovementSlot(int32_t subKind, intptr_t variant) {
  const bool on = variant != 0;
  switch (subKind) {
    // Both turn sub-kinds share one pair of slots, so a handler cannot tell from the slot which of
    // the two occurred.
    case 0:
    case 1:
      return on ? eEntityInfo::SlotTurnOn : eEntityInfo::SlotTurnOff;
    case 2:
      return on ? eEntityInfo::SlotAccelerateOn : eEntityInfo::SlotAccelerateOff;
    case 3:
      return on ? eEntityInfo::SlotBrakeOn : eEntityInfo::SlotBrakeOff;
    case 4:
      return on ? eEntityInfo::SlotMoveOn : eEntityInfo::SlotMoveOff;
    case 5:
      return on ? eEntityInfo::SlotEngineOn : eEntityInfo::SlotEngineOff;
    case 6:
      // Swimming does not follow the general on rule: variant 1 counts as on for the other paired
      // slots, but here only 3 does, so 1 gives SlotSwimOff.
      return variant == 3 ? eEntityInfo::SlotSwimOn : eEntityInfo::SlotSwimOff;
    case 7:
      return eEntityInfo::SlotMovementModeChanged;
    default:
      return eEntityInfo::SlotCount;
  }
}

}  // namespace

void eActor::HandleEvent(eEntityEvent& event) {
  Actor::eChassisCalls& chassis = Actor::ChassisCalls();
  // The refresh work is done before the base class sees the event, while the cases of the switch
  // below run after it. Chassis, weaponry, sensor, brain and the other parts are optional, so each
  // is tested before use.
  if (event.kind == EventRefresh) {
    if (chassis_) chassis.updateTracks(chassis_.Get());
    if (Actor::eWeaponry* weaponry = GetWeaponry()) weaponry->CheckPlaces();
    if (sensor_) Actor::SensorCalls().rebind(sensor_.Get());
    UpdateSelectionMarker();
  }
  eGameEntity::HandleEvent(event);
  switch (event.kind) {
    case EventLoadBegin:
      // A description's Able block may clear them again.
      ables_.Set(Actor::eAbles::Select);
      ables_.Set(Actor::eAbles::Unmask);
      break;
    case EventLoadEnd:
      // Set or cleared at the end of loading, so that the flag matches whether the load has left
      // the actor with a sensor.
      SetFlag(FlagHearsSignals, sensor_ != nullptr);
      break;
    case EventSpawned:
      // The first argument carries the spawner as an integer. It must have been made from an
      // eEntity*, because reinterpret_cast does not adjust the pointer. A spawner that is no actor
      // leaves the player unchanged.
      if (const eActor* spawner = Actor::FromEntity(reinterpret_cast<eEntity*>(event.first))) {
        ChangePlayer(spawner->GetPlayer());
      }
      break;
    case EventShutdown:
      if (brain_) brain_->Reset(0x7C7);
      // The collision track is taken out here only when the chassis service reports no manager for
      // the actor.
      if (chassis_ && !chassis.hasManager(this)) chassis.removeCollisionTrack(chassis_.Get());
      if (sensor_) Actor::SensorCalls().reset(sensor_.Get());
      if (Actor::eWeaponry* weaponry = GetWeaponry()) weaponry->StopAll();
      break;
    case EventRemove: {
      const Actor::eWeaponry* weaponry = GetWeaponry();
      // Manual control may come from the chassis or from manually aimed weapons; either one is
      // enough to end it before the actor is deselected.
      const bool manual = (chassis_ && chassis.isManual(chassis_.Get())) ||
                          (weaponry && (weaponry->GetFlags() & Actor::eWeaponry::FlagManualAiming));
      if (manual) Actor::GameControlCalls().endManualControl(this);
      Deselect();
      if (cover_) Actor::CoverCalls().leave(cover_.Get());
      break;
    }
    case EventAnimation:
      if (fsm_) fsm_->HandleEvent(event);
      break;
    case EventEditorMoved:
      if (brain_) brain_->SetZoneCentreHere();
      break;
    // The first argument is the old terrain word and the second the new one, with the PP kind in
    // the low byte and the FX kind in the high byte. The chassis is given only the new low byte.
    case EventTerrainChanged:
      SendExtenderEvent(Entity::eExtender::EventActor, event.first);
      if (chassis_) {
        chassis.setTerrain(chassis_.Get(), static_cast<uint8_t>(event.second & 0xFF));
        if (chassis.hasTerrainEffects(chassis_.Get())) {
          const Interaction::eInfo probe(this);
          const eEntityInfo* table = Interaction::TableOf(probe);
          // Compares the two bytes separately. From 0x0305 to 0x0307 the low byte goes from 5 to
          // 7, so the PP handlers for leaving 5 and entering 7 run, while the high byte stays 3
          // and is skipped. Without a table the loop does not start.
          for (int byte = 0; byte < 2 && table; ++byte) {
            const int shift = byte * 8;
            const int before = static_cast<int>((event.first >> shift) & 0xFF);
            const int after = static_cast<int>((event.second >> shift) & 0xFF);
            if (before == after) continue;
            const int kind = byte == 0 ? Interaction::EventTerrainPP : Interaction::EventTerrainFX;
            Interaction::eInfo info(this);
            // The handler for the terrain left runs before the one for the terrain entered, both
            // with the same info.
            info.RunHandler(table->FindTerrain(kind, before, false));
            info.RunHandler(table->FindTerrain(kind, after, true));
          }
        }
      }
      if (HasActorState(StateSelected) || Actor::GameControlCalls().activeUnit() == this || IsSquadFollower()) {
        UpdateSelectionMarker();
      }
      break;
    case EventSimulation: {
      const bool off = event.first != 0;
      // Acts only on a real change, so a repeated notice does not stop the orders again. Orders
      // are stopped when the brain is switched off and also when it is switched back on.
      if (brain_ && brain_->HasStatus(Actor::eBrain::StatusOff) != off) {
        brain_->SetStatus(Actor::eBrain::StatusOff, off);
        brain_->StopOrders();
      }
      // The value 1 is the exception that keeps the velocity; 0 and any other value reset it.
      if (chassis_ && event.first != 1) chassis.resetVelocity(chassis_.Get(), false);
      SendExtenderEvent(Entity::eExtender::EventActorSecond, event.first);
      break;
    }
    case EventLinkChanged:
    case EventSelectionChanged:
      UpdateSelectionMarker();
      break;
    case EventInventoryChanged:
    case EventInventoryChangedToo:
    case EventInterfaceChanged:
    case EventWeaponryChanged:
    case EventWeaponChanged:
      // OnOperatableChanged ends by sending this same event, so UpdateOperatable must not raise
      // another change when the state is unchanged, or the two would keep triggering each other.
      if (event.kind == EventInterfaceChanged && HasState(StateSpawned)) UpdateOperatable();
      if (event.kind == EventWeaponChanged) {
        // Starts with the actor itself and climbs through its parents, so each carrier is updated
        // after the one it carries.
        for (eGameEntity* holder = this; holder; holder = holder->GetLinker().GetParent()) holder->UpdateCarriedMass();
      }
      NotifyInterface(InterfaceEventOf(event.kind), 0);
      break;
    case EventContact:
    case EventPlacer:
      if (chassis_) chassis.message(chassis_.Get(), event.kind, event.first, event.second);
      break;
    case EventMovement:
      OnMovementNotice(static_cast<int32_t>(event.first), event.second);
      break;
    case EventOperatableChanged:
      OnOperatableChanged();
      break;
    case EventWeaponNotice:
      SendExtenderEvent(Entity::eExtender::EventActorFirst, event.first);
      break;
    default:
      break;
  }
}

void eActor::RunSlot(int32_t slot, const eTag* name) {
  Interaction::eInfo info(this);
  const eEntityInfo* table = Interaction::TableOf(info);
  // The range test also turns away SlotCount, the value that stands for no slot.
  if (!table || slot < 0 || slot >= eEntityInfo::SlotCount) return;
  if (name) info.SetName(*name);
  info.RunHandler(table->GetSlot(static_cast<eEntityInfo::eSlot>(slot)));
}

void eActor::OnMovementNotice(int32_t subKind, intptr_t variant) {
  const int32_t slot = MovementSlot(subKind, variant);
  if (slot == eEntityInfo::SlotCount) return;
  if (slot == eEntityInfo::SlotMovementModeChanged) {
    // The mode name is passed along because the slot alone does not say which mode was entered.
    // This notice ends here and runs no terrain handlers.
    const eTag mode(GetMovementModeName());
    RunSlot(slot, &mode);
    return;
  }
  RunSlot(slot);
  // Only the turns, sub-kinds 0 and 1, go on to the terrain handlers.
  if (subKind > 1) return;
  Interaction::eInfo info(this);
  const eEntityInfo* table = Interaction::TableOf(info);
  if (!table) return;
  const bool effects = chassis_ && Actor::ChassisCalls().hasTerrainEffects(chassis_.Get());
  const uint16_t terrain = GetTerrainType();
  // The last argument follows whether the chassis has terrain effects, not whether the turn begins
  // or ends; without a chassis it is false. A terrain of 0x0305 looks up PP kind 5 and FX kind 3.
  info.RunHandler(table->FindTerrain(Interaction::EventTerrainPP, terrain & 0xFF, effects));
  info.RunHandler(table->FindTerrain(Interaction::EventTerrainFX, terrain >> 8, effects));
}

void eActor::OnOperatableChanged() {
  const bool operatable = HasActorState(StateOperatable);
  if (brain_) brain_->Stop(operatable);
  Entity::ItemCalls().notifyReceivers(this, 1);
  Entity::eInteractionCalls& rules = Entity::InteractionCalls();
  // An actor without a generic has no interaction type, and the handler is then asked for with a
  // null type.
  const Interaction::eEntityType* type = GetGeneric() ? GetGeneric()->interactionType : nullptr;
  const int32_t handler =
      rules.getHandler(type, operatable ? Entity::eInteractionCalls::SlotOperatableOn : Entity::eInteractionCalls::SlotOperatableOff);
  // When switched on, the handler runs at once. When switched off, manual use, sensor and weapons
  // are stopped first, so the handler finds them already at rest.
  if (operatable) {
    if (handler != Entity::eInteractionCalls::kNoHandler) rules.runHandler(this, handler);
    SetState(StateSpawnedInFog, true);
  } else {
    StopManualUse();
    if (sensor_) Actor::SensorCalls().reset(sensor_.Get());
    if (Actor::eWeaponry* weaponry = GetWeaponry()) weaponry->StopAll();
    if (handler != Entity::eInteractionCalls::kNoHandler) rules.runHandler(this, handler);
    // Shown once is shown: an occluder keeps an unshown body hidden but
    // does not hide one already seen.
    if (!Actor::SensorCalls().isHiddenByOccluder(this)) SetState(StateSpawnedInFog, true);
  }
  UpdateZones();
  UpdateFogState();
  UpdateQuantable();
  // Sent last, after zones, fog and quantable state have been updated, so that listeners find the
  // finished state.
  SendEvent(EventInterfaceChanged);
}

void eActor::HandleSignal(const Entity::eSignal& signal) {
  // The cast is unchecked: a signal delivered to an actor must really be a Scene::eSignalInfo.
  const auto& info = static_cast<const Scene::eSignalInfo&>(signal);
  constexpr int32_t kManDie = static_cast<int32_t>(Scene::Signal::eType::ManDie);
  constexpr int32_t kExplosion = static_cast<int32_t>(Scene::Signal::eType::Explosion);
  if (signal.type == kManDie) {
    // Only a death among its own side is news to the actor.
    if (!info.source || info.source->GetPlayer() != player_) return;
    Actor::RaiseTalkEvent(this, {11, 0});
  }
  eGameEntity::HandleSignal(signal);
  if (sensor_) Actor::SensorCalls().signal(sensor_.Get(), info);
  if (brain_) brain_->OnSignal(info);
  if (signal.type == kExplosion) {
    const Vec3& at = GetPosition();
    // Tests a box, not a sphere: each axis must differ by less than 10. An offset of (9, 9, 9)
    // counts although it is about 15.6 away, while (10, 0, 0) does not.
    if (std::fabs(at.x - info.position.x) < 10.0f && std::fabs(at.y - info.position.y) < 10.0f &&
        std::fabs(at.z - info.position.z) < 10.0f) {
      Actor::RaiseTalkEvent(this, {12, 0});
    }
  }
}

void eActor::OnDamaged(const Interaction::eInfo& info) {
  // An actor that is not quantable has that state worked out again before the hit is passed on.
  if (!HasState(StateQuantable)) UpdateQuantable();
  if (sensor_) {
    eActor* source = nullptr;
    // The source stays null when the info has no effector, or when the effector is no entity and
    // the dynamic_cast fails. The sensor still gets the stimulus, placed at the actor's own
    // position.
    if (info.Has(Interaction::eInfo::FlagEffector)) source = Actor::FromEntity(dynamic_cast<eEntity*>(info.GetEffector()));
    Actor::SensorCalls().stimulus(sensor_.Get(), 4, GetPosition(), source);
  }
  // The extenders receive the address of the caller's info as an integer. They must cast it back
  // to the same type and not keep it beyond the event.
  SendExtenderEvent(Entity::eExtender::EventActorArgument, reinterpret_cast<intptr_t>(&info));
}
