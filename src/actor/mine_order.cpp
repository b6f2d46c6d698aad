/*
 * Lays one mine as a staged order: Step drops the item from the right hand, moves its entity to
 * the chosen point, plays the animations as a child order and then arms the mine. The soft link
 * mine_ carries the entity from the drop to the arming and may go empty on the way. Finish is
 * shared by the normal end and the stop, and clears what it has handled so that a second call does
 * nothing. ArmMine and LayingAnimations stand apart from the order for use by others.
 */
#include "actor/mine_order.h"

#include <cmath>
#include <typeinfo>

#include "actor/actor.h"
#include "actor/saved_entity_id.h"
#include "core/random_parameter.h"
#include "dda/server.h"
#include "dda/handlers.h"
#include "entity/extenders/mine_extender.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/box.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "math/mat34.h"
#include "mission/objects/mine_fields.h"
#include "order/order_registry.h"
#include "scene/play/entity_identity.h"
#include "scene/play/play_services.h"

namespace Order {

namespace {

const eRegistration g_mine(eMine::kClassName, &Create<eMine>);

// Each axis has a tolerance of 0.00001, so (0.000005, 0, 0) counts as zero and (0.001, 0, 0) does
// not. A zero point means that none was chosen, so the exact world origin cannot be asked for.
bool IsZero(const Vec3& point) {
  return std::fabs(point.x) <= 0.00001f && std::fabs(point.y) <= 0.00001f && std::fabs(point.z) <= 0.00001f;
}

// Null when the entity has no extender under the tag "mine" or when that extender is of another
// class.
Entity::eMineExtender* MineExtenderOf(eGameEntity& entity) {
  static const eTag kind("mine");
  return dynamic_cast<Entity::eMineExtender*>(entity.FindExtender(kind));
}

const eTag& MineTag() {
  static const eTag tag("mine");
  return tag;
}

}  // namespace

void ArmMine(eGameEntity& mine, eActor& actor) {
  Entity::eMineExtender* extender = MineExtenderOf(mine);
  if (!extender) return;
  // Through the property, so that the extender follows the new state (its
  // views, the seeners, the rules' "change_state").
  DDA::eValue mined;
  DDA::eValueTraits<bool>::Store(mined, true);
  DDA::Set(*extender, DDA::ePath("mined"), mined, &typeid(bool));
  // The property's number is one-based; the player goes in as it is.
  extender->SetMiner(actor.GetPlayer());
  // An entity without an identity is armed all the same; only the record of its layer is skipped.
  if (Scene::eEntityIdentity* identity = Scene::IdentityCalls().getSourceIdentity(&mine)) identity->Set(&actor);
}

// eMineSequence passes these to each eMine it starts, so a change here affects the laying of whole
// fields.
ePlayAnimations::eDesc LayingAnimations() {
  ePlayAnimations::eDesc desc;
  desc.names = "squat_repair_1 squat_repair_2";
  desc.speed = 1.0f;
  desc.flags = 0x8100;
  desc.limit = 6.0f;
  return desc;
}

// The cell is borrowed, not owned: it must outlive the order or be null. eMineSequence passes the
// address of its own member, which lives as long as the parent of this order.
tRef<eMine> NewMine(const ePlayAnimations::eDesc& desc, const Vec3& point, Helper::Mining::eCellRef* cell) {
  tRef<eMine> order(new eMine(), kAdoptRef);
  order->desc_ = desc;
  order->point_ = point;
  order->cell_ = cell;
  return order;
}

eMine::~eMine() { mine_.Set(nullptr); }

// The flag keeps reserving and releasing paired, so repeated calls with the same value are
// harmless. The holder is given this order and its type as the owner of the reservation, and the
// same pair has to release it.
void eMine::ReserveHand(eActor& actor, bool on) {
  if (handReserved_ == on) return;
  handReserved_ = on;
  if (Inventory::eHolder* hand = Inventory::GetRightHand(&actor)) hand->Reserve(this, typeid(eMine), on);
}

// Both halves are independent: without a mine on the ground the cell is still closed, and without
// a cell the mine is still armed.
void eMine::Finish(eActor& actor) {
  if (eGameEntity* mine = LinkedGameEntity(mine_); mine && mine->GetTags().Contains(MineTag())) {
    ArmMine(*mine, actor);
    mine_.Set(nullptr);
  }
  if (cell_) {
    cell_->Release(&actor);
    cell_->MarkLaid();
    cell_ = nullptr;
  }
}

// The link is tested before Finish, because Finish clears it. When the mine is gone the cell is
// left alone here, and eMineSequence closes it on the failed result.
bool eMine::Complete(eActor& actor) {
  ReserveHand(actor, false);
  eGameEntity* mine = LinkedGameEntity(mine_);
  if (!mine) return false;
  Finish(actor);
  SetFlag(FlagActive, false);
  return true;
}

int32_t eMine::Step(int32_t phase) {
  eActor* actor = GetActor();
  // Phase 2 is the stop. A mine that has already left the hand is linked in mine_ and gets armed
  // here; before the drop the link is empty and only the cell is closed.
  if (phase == 2) {
    if (actor) {
      ReserveHand(*actor, false);
      Finish(*actor);
    }
    return Done;
  }
  if (phase != 0 && phase != 1) return Failed;
  if (!actor) return Failed;
  if (phase == 0) {
    const eStuff* held = Inventory::GetRightHandStuff(actor);
    // Tags are taken only while the set is empty, so a loaded order keeps its saved ones. Held
    // stuff without the tag "mine" fails the order before anything is dropped.
    if (tags_.IsEmpty() && held) {
      if (!held->GetAllTags().Contains(MineTag())) return Failed;
      tags_ = held->GetAllTags();
    }
    if (stage_ == StageDrop) {
      // Nothing in the hand: nothing to lay.
      Inventory::eHolder* hand = Inventory::GetRightHand(actor);
      if (!Inventory::IsRightHandBusy(actor) && (!hand || !hand->GetItem())) return Done;
    }
    if (stage_ != StageAnimating) return Running;
    // A loaded order that was animating starts its animations again.
    ReserveHand(*actor, true);
    SetChild(NewPlayAnimations(desc_));
    return Running;
  }
  switch (stage_) {
    case StageDrop: {
      if (Inventory::IsRightHandBusy(actor)) return Running;
      Inventory::eHolder* hand = Inventory::GetRightHand(actor);
      Inventory::eItem* item = hand ? hand->GetItem() : nullptr;
      if (!item) return Done;
      SetFlag(FlagActive, true);
      // The entity has to be linked before the drop runs, since afterwards the hand no longer
      // leads to it.
      mine_.Set(item->GetEntity());
      Inventory::eOperationCall call("DropToGround");
      call.SetOwner(actor);
      call.Source().InitHolder(hand);
      operation_ = call.Run();
      stage_ = StagePlacing;
      return Running;
    }
    case StagePlacing: {
      if (!Inventory::IsOperationDone(actor, operation_)) return Running;
      operation_ = -1;
      eGameEntity* mine = LinkedGameEntity(mine_);
      if (!mine) return Done;
      if (!IsZero(point_)) {
        // Constrain adjusts a copy of the matrix to the point, and the result is written back
        // directly. The entity learns of that write only through OnTransformChanged, which
        // therefore comes last.
        Mat34 placed = mine->GetWorldMatrix();
        mine->Constrain(placed, &point_, nullptr);
        mine->WorldMatrix() = placed;
        // A mine laid unseen stays unseen where the layer was.
        mine->SetState(eEntity::StateFoggedAtSpawn, actor->IsHiddenByFog());
        mine->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 0);
      }
      stage_ = StageAnimating;
      ReserveHand(*actor, true);
      SetChild(NewPlayAnimations(desc_));
      return Running;
    }
    case StageAnimating: {
      if (eOrder* child = GetChild()) {
        const int32_t result = child->Update();
        if (result == Running) return Running;
        // The child is dropped before its result is judged, so after a failed animation the next
        // call finds no child and goes straight to Complete.
        SetChild({});
        // A failed animation is finished at the next call.
        if (result != Done) return Running;
      }
      return Complete(*actor) ? Done : Failed;
    }
    default:
      return Failed;
  }
}

// Reads the fields in exactly the order in which Save writes them; a change to one needs the same
// change in the other. The operation id, the cell and the hand flag are not stored and keep their
// defaults, which is why phase 0 reserves the hand anew.
void eMine::Load(eSDLReader& reader) {
  stage_ = reader.GetInt();
  reserved_ = reader.GetInt();
  ReadEntityId(reader, mine_, "eOrderItem", kClassName);
  point_.x = reader.GetFloat();
  point_.y = reader.GetFloat();
  point_.z = reader.GetFloat();
  tags_.FromString(reader.GetString(), ' ');
  desc_.names = reader.GetString();
  desc_.speed = reader.GetFloat();
  desc_.flags = reader.GetInt();
  desc_.limit = reader.GetFloat();
  eRandomParameter cycle;
  cycle.Load(reader);
  eRandomParameter delay;
  delay.Load(reader);
  desc_.cycleDelayCentre = cycle.center;
  desc_.cycleDelaySpread = cycle.spread;
  desc_.delayCentre = delay.center;
  desc_.delaySpread = delay.spread;
}

void eMine::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(stage_);
  writer.Stream().WriteInt(reserved_);
  WriteEntityId(writer, mine_);
  writer.Stream().WriteFloat(point_.x);
  writer.Stream().WriteFloat(point_.y);
  writer.Stream().WriteFloat(point_.z);
  writer.WriteString(tags_.ToString(' '));
  writer.WriteString(desc_.names);
  writer.Stream().WriteFloat(desc_.speed);
  writer.Stream().WriteInt(desc_.flags);
  writer.Stream().WriteFloat(desc_.limit);
  eRandomParameter(desc_.cycleDelayCentre, desc_.cycleDelaySpread).Save(writer);
  eRandomParameter(desc_.delayCentre, desc_.delaySpread).Save(writer);
}

}  // namespace Order
