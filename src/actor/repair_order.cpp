/*
 * Runs a repair as a state machine that moves on by at most one state per call. Step looks up
 * target and actor anew, sets the run up in phase 0, gives its claims back in phase 2 and in the
 * other cases, phase 0 included, goes on to Work. ChooseComponent picks the component and leaves
 * the walk to it as the child order, which Work updates until it ends. component_, tool_ and
 * operation_ carry the choice, the tool laid down and the hand operation under way from one call
 * to the next.
 */
#include "actor/repair_order.h"

#include <algorithm>
#include <string>

#include "actor/actor.h"
#include "actor/bind_volume.h"
#include "actor/components.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "actor/talk.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "entity/extenders/extenders.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "items/manager.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_repair(eRepair::kClassName, &Create<eRepair>);

// The world-item part of an entity that stands for an item.
Entity::eStuffExtender* WorldItemOf(eEntity* entity) {
  // Both casts give null for a null or unfitting pointer, so the entity of an empty tool link may
  // be passed in.
  auto* game = dynamic_cast<eGameEntity*>(entity);
  return game ? dynamic_cast<Entity::eStuffExtender*>(game->GetExtenders().GetQuickSlot(1)) : nullptr;
}

// Whether the volume belongs to the component: its component tag, else its
// name, is the component's name.
bool VolumeOfComponent(const Entity::eVolume& volume, const Actor::eComponent& component) {
  const Entity::eVolumeGeneric& generic = volume.GetGeneric();
  return (generic.component.IsEmpty() ? generic.GetName() : generic.component) == component.GetName();
}

// Asked at the choice and again before the work starts, because another repairer may set the flag
// during the walk. A component without a description or with a repair time of zero never
// qualifies.
bool NeedsRepair(const Actor::eComponent& component) {
  return component.state == Actor::ComponentBroken && !(component.flags & Actor::eComponent::FlagRepairing) &&
         component.desc && component.desc->repairTime > 0;
}

// The held "repair" request; an actor without a loaded machine has it at
// once.
bool HoldRepairRequest(eActor& actor) {
  // Asked again on each step of the start and work states; a refusal during the work ends it
  // early.
  static const eTag repair("repair");
  static const eTag none("none");
  Actor::eFsm* fsm = actor.GetFsm();
  return !fsm || fsm->Request(2, repair, 2, none);
}

void SetRepairing(Actor::eComponent& component, bool on) {
  // The other flag bits stay as they are; the cast brings the operators' int result back to 8
  // bits.
  component.flags = static_cast<uint8_t>(on ? (component.flags | Actor::eComponent::FlagRepairing)
                                            : (component.flags & ~Actor::eComponent::FlagRepairing));
}

}  // namespace

tRef<eRepair> NewRepair(eActor* target) {
  tRef<eRepair> order(new eRepair(), kAdoptRef);
  order->target_.SetEntity(target, eTag::Empty());
  return order;
}

eRepair::~eRepair() = default;

int32_t eRepair::Step(int32_t phase) {
  // A target gone ends the order in every phase; the stop then undoes
  // nothing of its own.
  eActor* target = target_.GetActor();
  if (!target) return Failed;
  eActor* actor = GetActor();
  if (!actor) return Failed;
  if (phase == 2) {
    // Must run while state_ still says StateWork, since the repairing flag is cleared in that
    // state alone.
    ReleaseComponent();
    SetChild({});
    // Another actor may have become the picker since, and its claim must stay.
    if (Entity::eStuffExtender* item = WorldItemOf(tool_.Get()); item && item->GetPicker() == actor) {
      item->SetPicker(nullptr);
    }
    tool_.Set(nullptr);
    Actor::eGameControlCalls& control = Actor::GameControlCalls();
    if (control.exists() && control.activeUnit() == actor) control.resetActionIf("repair");
    return Done;
  }
  // A new run must not see an earlier run's component or wait for its operation; -1 means none is
  // under way.
  if (phase == 0) {
    state_ = StateChoose;
    component_ = nullptr;
    targetLink_.Set(nullptr);
    operation_ = -1;
    // Only an actor with a right hand carries a tool to repair with.
    if (!Inventory::GetRightHand(actor)) return Failed;
    eGameEntity* tool = Inventory::GetRightHandEntity(actor);
    if (!tool) return Failed;
    tool_.Set(tool);
    // The tool laid down stays the repairer's to pick up again.
    if (Entity::eStuffExtender* item = WorldItemOf(tool)) item->SetPicker(actor);
    SetFlag(FlagActive, true);
  }
  return Work(*actor, *target);
}

int32_t eRepair::Work(eActor& actor, eActor& target) {
  switch (state_) {
    case StateChoose:
      if (Inventory::IsRightHandBusy(&actor)) return Running;
      allowedDrift_ = kAllowedDrift;
      // This is the normal end after the last component and also the result for a target with
      // nothing to repair.
      if (!ChooseComponent(actor, target)) return Done;
      // "Repair begin".
      Actor::RaiseTalkEvent(&actor, Actor::eTalkEvent{15, 0});
      state_ = StateApproach;
      return Running;
    case StateApproach:
      if (eOrder* child = GetChild()) {
        const int32_t result = child->Update();
        if (result == Running) return Running;
        SetChild({});
        if (result != Done) return result;
      }
      state_ = StateFreeHands;
      // Taken on arrival, so the target may move during the walk without failing the order; only
      // drift from here on counts.
      workPosition_ = target_.GetPosition();
      return Running;
    case StateFreeHands: {
      // This state takes several calls: one finds the tool in the hand and runs the drop, later
      // ones wait for that operation, and once it is done the hand is looked at again. Only an
      // empty hand that is not busy leads on to StateStart.
      if (operation_ != -1) {
        if (!Inventory::IsOperationDone(&actor, operation_)) return Running;
        operation_ = -1;
      }
      if (Inventory::IsRightHandBusy(&actor)) return Running;
      if (!Inventory::GetRightHandStuff(&actor)) {
        state_ = StateStart;
        return Running;
      }
      // The tool on the ground is fogged as its repairer is.
      if (eEntity* tool = tool_.Get()) tool->SetState(eEntity::StateFoggedAtSpawn, actor.IsHiddenByFog());
      Inventory::eOperationCall call("DropToGround");
      call.SetOwner(&actor);
      call.Source().InitHolder(Inventory::GetRightHand(&actor));
      operation_ = call.Run();
      return Running;
    }
    case StateStart:
      if (!HoldRepairRequest(actor)) return Running;
      // Time has passed since the choice, and the component may have been repaired or claimed
      // meanwhile; then a new one is chosen.
      if (!component_ || !NeedsRepair(*component_)) {
        state_ = StateChoose;
        return Running;
      }
      SetRepairing(*component_, true);
      // The whole repair time in milliseconds: a minute's repair takes a
      // minute (its low 16 bits alone would wrap).
      if (component_->repairTimeLeft <= 0) component_->repairTimeLeft = component_->desc->repairTime;
      state_ = StateWork;
      return Running;
    case StateWork: {
      if (!component_) {
        state_ = StateEnd;
        return Running;
      }
      // Losing the request keeps repairTimeLeft: a component stopped with 4000 of 10000 ms left is
      // still broken, can be chosen again and goes on from 4000.
      if (!HoldRepairRequest(actor)) {
        SetRepairing(*component_, false);
        state_ = StateEnd;
        return Running;
      }
      // Squares are compared, which needs no root: a shift of 24 along x and 32 along y gives 576
      // + 1024 = 1600, equal to 40 * 40, and already fails.
      if (Vec3::DistanceSquared(target_.GetPosition(), workPosition_) >= allowedDrift_ * allowedDrift_) return Failed;
      // Reached only when something else brought the time down, as this order starts above zero
      // and leaves the state itself when the time runs out.
      if (component_->repairTimeLeft <= 0) {
        SetRepairing(*component_, false);
        state_ = StateEnd;
        return Running;
      }
      const int32_t step = Core::GetQuantControl().GetQuantStep();
      // Clamped at zero: with 30 left and a step of 50 the time becomes 0, not -20, and the
      // component is set to work in this same call.
      component_->repairTimeLeft = std::max(component_->repairTimeLeft - step, 0);
      if (component_->repairTimeLeft > 0) return Running;
      // Work again: this also clears the repairing flag and the time.
      Actor::eComponentGeneric::SetState(*component_, Actor::ComponentWork);
      state_ = StateEnd;
      return Running;
    }
    case StateEnd: {
      if (Inventory::IsRightHandBusy(&actor)) return Failed;
      Inventory::eOperationCall call("PickupToRight");
      call.SetOwner(&actor);
      call.Source().InitEntity(LinkedTool());
      call.Target().InitHolder(Inventory::GetRightHand(&actor));
      operation_ = call.Run();
      state_ = StatePickUp;
      return Running;
    }
    case StatePickUp:
      // With -1 there is no operation to wait for, and the state passes on at once.
      if (operation_ != -1 && !Inventory::IsOperationDone(&actor, operation_)) return Running;
      operation_ = -1;
      state_ = StateChoose;
      return Running;
    default:
      return Failed;
  }
}

eGameEntity* eRepair::LinkedTool() const { return dynamic_cast<eGameEntity*>(tool_.Get()); }

// Compares the hit volumes of all components that need repair and takes the one closest to the
// actor, so the list order decides only between equal distances. With squared distances of 900 for
// one component and 400 for a later one, the later one is chosen. A component without a matching
// volume is passed over, and a false result leaves the former component and child untouched.
bool eRepair::ChooseComponent(eActor& actor, eActor& target) {
  Actor::eComponentList& components = target.GetComponents();
  if (components.IsEmpty()) return false;
  Vec3 at;
  actor.GetPosition(at);
  Actor::eComponent* best = nullptr;
  Entity::eVolume* nearest = nullptr;
  float bestDistance = 0.0f;
  for (Actor::eComponent& component : components) {
    if (!NeedsRepair(component)) continue;
    for (Physics::eVolumeRecord* record : target.GetVolumes()) {
      auto* volume = dynamic_cast<Entity::eVolume*>(record);
      if (!volume || !VolumeOfComponent(*volume, component)) continue;
      volume->Sync();
      const float distance = Vec3::DistanceSquared(at, volume->world.T);
      // The test of best admits the first volume at whatever distance, so the initial 0 is never
      // compared.
      if (!best || distance < bestDistance) {
        best = &component;
        nearest = volume;
        bestDistance = distance;
      }
    }
  }
  if (!best) return false;
  component_ = best;
  targetLink_.Set(&target);
  SetChild(eBindVolume::Create(&target, nearest->GetName()));
  return true;
}

void eRepair::ReleaseComponent() {
  // The flag is the order's only while it works on the component.
  if (component_ && targetLink_.Get() && state_ == StateWork) SetRepairing(*component_, false);
  targetLink_.Set(nullptr);
  component_ = nullptr;
}

bool eRepair::Query(eOrderQuery& query) {
  if (query.kind == 1 && HasFlag(FlagStarted)) {
    query.words[0] = reinterpret_cast<intptr_t>(component_);
    return true;
  }
  return eSingleOrder::Query(query);
}

void eRepair::GetDebugText(std::string& text) const {
  // Indexed by eState, 0 to 6, so a new state needs its entry at the same position.
  static const char* const kStates[] = {"", "approach", "free_hands", "start", "work", "end", ""};
  if (state_ >= 0 && state_ < static_cast<int32_t>(std::size(kStates))) text += kStates[state_];
  if (component_) {
    const bool named = component_->desc && !component_->desc->tags.empty();
    text += " [\"" + (named ? component_->desc->GetName().GetText() : std::string()) + "\"]";
  }
}

// Load and Save must handle the same fields in the same order. The component, the links and the
// operation number are not written, so a newly created order that is loaded keeps their initial
// values.
void eRepair::Load(eSDLReader& reader) { target_.Load(reader); }

void eRepair::Save(eSDLWriter& writer) const { target_.Save(writer); }

}  // namespace Order
