/*
 * Runs a sapper over a whole field, either laying mines or clearing them, one cell per round. Each
 * sequence picks the nearest cell, reserves it, walks there through a child order, acts on the
 * mine and returns to its first stage until the field offers nothing more. Walking, laying and
 * collecting are child orders polled by Step, while moves between hand and box are inventory
 * operations followed by their id. The cell reference is the shared state: it has to be released
 * before it is dropped, or the reservation would stay in the field.
 */
#include "actor/mine_sequence_orders.h"

#include <typeinfo>

#include "actor/actor.h"
#include "actor/bind_hand.h"
#include "actor/collect_order.h"
#include "actor/mine_order.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/extenders/mine_extender.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "order/order_registry.h"
#include "scene/scene_record.h"

namespace Order {

namespace {

const eRegistration g_mineSequence(eMineSequence::kClassName, &Create<eMineSequence>);
const eRegistration g_defuseSequence(eDefuseSequence::kClassName, &Create<eDefuseSequence>);

// True while the scene is being torn down, when a stopped order should not change the field's
// record of laid cells.
bool IsSceneGoing() { return Scene::GetState() == Scene::StateDestroying; }

// The stuff of the item a ground entity holds, or null.
const eStuff* GroundStuff(eGameEntity& entity) {
  // Each step of the chain may give nothing: no stuff extender in the slot, or an extender without
  // an item. The defuse sequence takes null as a mine it cannot pick up.
  const auto* holder = dynamic_cast<Entity::eStuffExtender*>(entity.GetExtenders().GetQuickSlot(1));
  const Inventory::eItem* item = holder ? holder->GetItem() : nullptr;
  return item ? item->GetStuff() : nullptr;
}

// The counterpart of ArmMine: the value goes through the property so that the extender reacts to
// it. The miner is left as it was.
void Disarm(eGameEntity& mine) {
  static const eTag kind("mine");
  auto* extender = dynamic_cast<Entity::eMineExtender*>(mine.FindExtender(kind));
  if (!extender) return;
  DDA::eValue mined;
  DDA::eValueTraits<bool>::Store(mined, false);
  DDA::Set(*extender, DDA::ePath("mined"), mined, &typeid(bool));
}

// The take of a sequence's stage 1: what the hand holds already, else the
// first fitting item of the main box into the right hand. -1 when the hand
// has one, -2 when none is found, else the take's id.
int32_t TakeMine(eActor& actor, const eTags& tags) {
  // The held stuff must carry all the tags asked for. Then no operation is started, and -1 lets
  // the caller lay at once.
  if (const eStuff* held = Inventory::GetRightHandStuff(&actor); held && held->GetAllTags().ContainsAll(tags)) {
    return -1;
  }
  Inventory::eLocation found;
  found.InitBox(Inventory::GetBox(&actor));
  if (!found.FindInBox(tags)) return -2;
  Inventory::eOperationCall call("TakeToRight");
  call.SetOwner(&actor);
  call.Source() = found;
  return call.Run();
}

}  // namespace

// Asks for room for a single unit, and an entity without a box has none.
bool CouldTake(eGameEntity& entity, const eStuff& stuff) {
  Inventory::eBox* box = Inventory::GetBox(&entity);
  if (!box) return false;
  eStuffObject data;
  data.stuff = &stuff;
  data.amount = 1;
  // A probe only: it never enters the box.
  Inventory::eItem probe(data);
  Inventory::eLocation room;
  room.InitBox(box);
  return room.CanAccept(probe);
}

// --- Laying cell by cell ------------------------------------------------------------------------

tRef<eMineSequence> NewMineSequence(Helper::Mining::eLayingField* field) {
  // The new order's first reference is adopted, while the field is wrapped without adopting, so
  // the caller's own hold on the field is untouched.
  tRef<eMineSequence> order(new eMineSequence(), kAdoptRef);
  order->field_ = tRef<Helper::Mining::eLayingField>(field);
  return order;
}

eMineSequence::~eMineSequence() = default;

// The reference is emptied last, because Release and MarkLaid work through it. After a laying the
// child eMine may have closed the same cell already; it cleared only its own pointer, so this runs
// a second time on the cell.
void eMineSequence::CloseCell(eActor* actor) {
  cell_.Release(actor);
  cell_.MarkLaid();
  cell_ = Helper::Mining::eCellRef();
}

int32_t eMineSequence::StartLaying() {
  stage_ = StageLaying;
  // The child gets the address of cell_, so cell_ must not be replaced while the child lives.
  SetChild(NewMine(LayingAnimations(), point_, &cell_));
  return Running;
}

int32_t eMineSequence::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (phase == 2) {
    // The child goes first, as an eMine still points at cell_. The reservation is then given back
    // in any case, but the cell is marked laid only when the scene lives on.
    SetChild({});
    cell_.Release(actor);
    if (!IsSceneGoing()) CloseCell(actor);
    return Done;
  }
  // The start resets the stage and then falls through to the switch, so the first cell is chosen
  // within the same call.
  if (phase == 0) {
    SetFlag(FlagActive, true);
    tookItem_ = 0;
    stage_ = StageNextCell;
    if (!field_) return Failed;
  }
  if (!actor || !field_) return Failed;
  switch (stage_) {
    case StageNextCell: {
      // The search starts from where the actor stands now, so each round continues from the last
      // cell laid.
      cell_ = field_->FindNearestFreeCell(actor->GetPosition());
      if (cell_.id == -1) {
        cell_ = Helper::Mining::eCellRef();
        return Done;
      }
      // Reserved before the walk begins, since several sequences can share one field: eMineZone
      // gives its own to the whole crew.
      cell_.Reserve(actor);
      const Vec2 point = cell_.RandomPoint();
      point_ = Vec3(point.x, point.y, 0.0f);
      SetChild(eBindHand::Create(point_, 0.0f, 0.0f));
      stage_ = StageTake;
      return Running;
    }
    case StageTake: {
      // Only the end of the walk counts, not its result: an actor that failed to arrive still goes
      // on to take a mine.
      if (eOrder* child = GetChild()) {
        if (child->Update() == Running) return Running;
        SetChild({});
      }
      const int32_t take = TakeMine(*actor, field_->GetMineTags());
      if (take == -1) return StartLaying();
      if (take == -2) {
        // Out of mines, nothing was laid here: the cell stays free for
        // whoever comes with one (the stop marks no cell).
        cell_.Release(actor);
        cell_ = Helper::Mining::eCellRef();
        return Failed;
      }
      operation_ = take;
      tookItem_ = 1;
      stage_ = StageTaking;
      return Running;
    }
    case StageTaking:
      if (!Inventory::IsOperationDone(actor, operation_)) return Running;
      operation_ = -1;
      return StartLaying();
    case StageLaying: {
      // A missing child counts as a finished laying.
      int32_t result = Done;
      if (eOrder* child = GetChild()) result = child->Update();
      if (result == Running) return Running;
      SetChild({});
      // Closed before the result is looked at, so a cell whose laying failed is marked too and is
      // not chosen again.
      CloseCell(actor);
      if (result != Done) return Failed;
      stage_ = StageNextCell;
      return Running;
    }
    default:
      return Failed;
  }
}

// --- Clearing mine by mine ------------------------------------------------------------------------

tRef<eDefuseSequence> NewDefuseSequence(Helper::Defusing::eScavengingField* field) {
  tRef<eDefuseSequence> order(new eDefuseSequence(), kAdoptRef);
  order->field_ = tRef<Helper::Defusing::eScavengingField>(field);
  return order;
}

eDefuseSequence::~eDefuseSequence() = default;

// The defuser is cleared and the mine checked while the reference still names the cell; emptying
// it first would leave the reservation behind.
void eDefuseSequence::CloseCell() {
  cell_.ClearDefuser();
  cell_.CheckDefused();
  cell_ = Helper::Defusing::eCellRef();
}

int32_t eDefuseSequence::Step(int32_t phase) {
  if (phase == 2) {
    // The reference may already be empty here, because StageDisarm drops it before the mine is
    // collected.
    CloseCell();
    return Done;
  }
  if (phase != 0 && phase != 1) return Done;
  eActor* actor = GetActor();
  switch (stage_) {
    case StageNextMine: {
      SetFlag(FlagActive, false);
      if (!field_ || !actor) return Failed;
      cell_ = field_->FindNearestMine(actor->GetPosition());
      auto* mine = dynamic_cast<eGameEntity*>(cell_.GetMine());
      if (cell_.index < 0 || !mine) {
        cell_ = Helper::Defusing::eCellRef();
        return Done;
      }
      const eStuff* stuff = GroundStuff(*mine);
      // Room is checked before anything is reserved. Only the nearest mine is tried: if three are
      // left and the nearest does not fit, the sequence ends done and the other two stay.
      if (!stuff || !CouldTake(*actor, *stuff)) {
        cell_ = Helper::Defusing::eCellRef();
        return Done;
      }
      cell_.SetDefuser(actor);
      SetFlag(FlagActive, true);
      SetChild(eBindHand::Create(mine->GetPosition(), 0.0f, 0.0f));
      stage_ = StageDisarm;
      return Running;
    }
    case StageDisarm: {
      if (eOrder* child = GetChild()) {
        if (child->Update() == Running) return Running;
        SetChild({});
      }
      // The mine may have vanished during the walk. Then no child is set, and StageCollect passes
      // straight on to stowing.
      if (auto* mine = dynamic_cast<eGameEntity*>(cell_.GetMine())) {
        // Disarming comes before the pick-up and also before CloseCell, whose CheckDefused looks
        // at the mine's state.
        Disarm(*mine);
        SetChild(NewCollect(mine));
      }
      CloseCell();
      stage_ = StageCollect;
      SetFlag(FlagActive, false);
      return Running;
    }
    case StageCollect: {
      if (eOrder* child = GetChild()) {
        if (child->Update() == Running) return Running;
        SetChild({});
      }
      if (!actor) return Failed;
      // Runs whatever the collecting gave, so anything left in the right hand is put away before
      // the next mine.
      Inventory::eOperationCall call("PutFromRight");
      call.SetOwner(actor);
      operation_ = call.Run();
      stage_ = StageStow;
      return Running;
    }
    case StageStow:
      if (Inventory::IsOperationDone(actor, operation_)) {
        operation_ = -1;
        stage_ = StageNextMine;
      }
      return Running;
    default:
      return Failed;
  }
}

}  // namespace Order
