/*
 * Has a vehicle's crew mine a zone and return. eMineZone runs on the vehicle: it records the crew,
 * lets them out behind it, supplies them one at a time through a child eChargeMiner and queues an
 * eMineSequence on each, all over one shared field. Orders queued on other actors are followed
 * through status cells that live in the crew entries, so these must be unhooked before they die.
 * Idle members are recharged and sent again until the field or the mines run out; then all are
 * sent to board and the event is posted.
 */
#include "actor/mine_zone_order.h"

#include <algorithm>
#include <string>

#include "actor/actor.h"
#include "actor/bind_bone.h"
#include "actor/board_order.h"
#include "actor/brain.h"
#include "actor/emit_order.h"
#include "actor/mine_sequence_orders.h"
#include "actor/saved_entity_id.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/location.h"
#include "items/manager.h"
#include "math/mat34.h"
#include "mission/objects/events.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "order/order_flags.h"
#include "order/order_registry.h"
#include "scene/scene_record.h"

namespace Order {

namespace {

const eRegistration g_chargeMiner(eChargeMiner::kClassName, &Create<eChargeMiner>);
const eRegistration g_mineZone(eMineZone::kClassName, &Create<eMineZone>);

// The brain's reset of a crew member called back while laying.
constexpr uint32_t kCrewRecallReset = 263;

// The kind bit is what makes the static cast valid. A dead link and an entity that is no actor
// both give null.
eActor* LinkedActor(const SoftLink<eEntity>& link) {
  eEntity* entity = link.Get();
  return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(entity) : nullptr;
}

// The box location of the first item with the tags in the entity's main
// box (empty when none).
bool FindInMainBox(const eGameEntity& entity, const eTags& tags, Inventory::eLocation& out) {
  Inventory::eBox* box = Inventory::GetBox(&entity);
  if (!box) return false;
  out.InitBox(box);
  return out.FindInBox(tags);
}

}  // namespace

// --- Recharging one miner ---------------------------------------------------------------------

tRef<eChargeMiner> NewChargeMiner(eActor* miner, Helper::Mining::eLayingField* field) {
  // The miner may be null, as the zone passes on whatever its link gives. The first Step then
  // fails, and the zone moves on.
  tRef<eChargeMiner> order(new eChargeMiner(), kAdoptRef);
  order->miner_.Set(miner);
  order->field_ = tRef<Helper::Mining::eLayingField>(field);
  return order;
}

// The bind order sits in the miner's queue and can outlive this one. It holds the address of
// status_, so it has to be unhooked before that member goes.
eChargeMiner::~eChargeMiner() {
  if (status_.order) status_.order->SetStatusCell(nullptr);
  miner_.Set(nullptr);
}

int32_t eChargeMiner::Step(int32_t phase) {
  eActor* miner = LinkedActor(miner_);
  eActor* vehicle = GetActor();
  if (!miner || !vehicle || !field_) return Failed;
  if (phase == 2) return Running;
  const eTags& tags = field_->GetMineTags();
  if (phase == 0) {
    Inventory::eLocation held;
    // A miner that still carries a fitting mine needs no trip to the vehicle, so the order ends
    // before any bind is queued.
    if (FindInMainBox(*miner, tags, held)) return Done;
    // The bind is queued on the miner while this order runs on the vehicle, so it cannot be polled
    // as a child and is watched through status_.
    tRef<eOrder> bind = miner->AddOrder(CreateExamineBind(vehicle), eOrderFlags(eOrderFlags::Queue, 0));
    if (bind) bind->SetStatusCell(&status_);
  }
  if (status_.IsRunning()) return Running;
  Inventory::eLocation source;
  // The first fitting item goes from the vehicle's box to the miner's. The order does not wait for
  // the transfer, and it ends done even when the vehicle has nothing to give; a miner left without
  // a mine then fails in its own sequence.
  if (FindInMainBox(*vehicle, tags, source)) {
    Inventory::eOperationCall call("Xchange");
    call.SetOwner(vehicle);
    call.Source() = source;
    call.Target().InitBox(Inventory::GetBox(miner));
    call.Run();
  }
  return Done;
}

// --- The zone -------------------------------------------------------------------------------------

tRef<eOrder> NewMineZone(uint8_t player, const Helper::eRemapableId& zone, const Helper::eRemapableId& event) {
  Helper::eZone* found = Helper::eZones::Instance().Find(zone);
  if (!found) return {};
  tRef<eMineZone> order(new eMineZone(), kAdoptRef);
  // Any mine the crew carries (the field's tags are "mine").
  order->field_ = tRef<Helper::Mining::eLayingField>(new Helper::Mining::eLayingField(player, 0), kAdoptRef);
  order->field_->Fill(found->GetArea(), zone.GetText());
  order->event_ = event;
  return order;
}

// Laying and boarding orders still queued on the crew point into these entries, so each is
// unhooked before the entries are freed.
eMineZone::~eMineZone() {
  for (const std::unique_ptr<eCrewEntry>& entry : crew_) {
    if (entry->status.order) entry->status.order->SetStatusCell(nullptr);
    entry->actor.Set(nullptr);
  }
}

// A cell that is only reserved still counts as left. With one cell laid, one holding a mine and
// one reserved the result is true, and the crew is not called back yet.
bool eMineZone::HasCellLeft() const {
  const std::vector<Helper::Mining::eLayingCell>& cells = field_->GetCells();
  return std::any_of(cells.begin(), cells.end(),
                     [](const Helper::Mining::eLayingCell& cell) { return !cell.mine && !cell.laid; });
}

// Skips places that have a visor, empty places and occupants that are no actors. The entries
// follow the order of the places, and the later stages index them by it.
void eMineZone::CollectCrew(eActor& vehicle) {
  const Entity::ePlacer& placer = vehicle.GetPlacer();
  for (size_t i = 0; i < placer.Size(); ++i) {
    if (placer.FindVisor(static_cast<int32_t>(i))) continue;
    eGameEntity* occupant = placer.GetPlaces()[i].GetOccupant();
    if (!occupant || !(occupant->GetKind() & eEntity::KindActor)) continue;
    // Each entry is allocated by itself so that the address of its status stays the same while the
    // vector grows; orders keep that address.
    auto entry = std::make_unique<eCrewEntry>();
    entry->actor.Set(occupant);
    crew_.push_back(std::move(entry));
  }
}

void eMineZone::SendToLay(eCrewEntry& entry) {
  eActor* actor = LinkedActor(entry.actor);
  // A member that is gone gets the result Done by hand, otherwise StageBoarding would wait for it
  // without end.
  if (!actor) {
    if (entry.status.order) entry.status.order->SetStatusCell(nullptr);
    entry.status.result = Done;
    return;
  }
  tRef<eOrder> sent = actor->AddOrder(NewMineSequence(field_.Get()), eOrderFlags(eOrderFlags::Queue, 0));
  if (sent) sent->SetStatusCell(&entry.status);
}

// With reset the brain is reset before the boarding is queued, which only the stop asks for. The
// status cell then follows the boarding in place of the laying.
void eMineZone::SendToBoard(eActor& vehicle, eCrewEntry& entry, bool reset) {
  eActor* actor = LinkedActor(entry.actor);
  if (!actor) {
    if (entry.status.order) entry.status.order->SetStatusCell(nullptr);
    entry.status.result = Done;
    return;
  }
  if (reset) {
    if (Actor::eBrain* brain = actor->GetBrain()) brain->Reset(kCrewRecallReset);
  }
  tRef<eOrder> sent = actor->AddOrder(eBoard::Create(&vehicle, eTag()), eOrderFlags(eOrderFlags::Queue, 0));
  if (sent) sent->SetStatusCell(&entry.status);
}

void eMineZone::PostEvent() {
  if (!event_.IsEmpty()) Helper::Events().Set(event_, 1, 0.0f);
}

// Before the phase is looked at, a finished field moves any stage below StageBoard on to boarding.
// That comparison relies on the numeric order of the stages, so a new working stage needs a value
// below StageBoard.
int32_t eMineZone::Step(int32_t phase) {
  eActor* vehicle = GetActor();
  if (!vehicle || !field_) return Failed;
  // A field laid in full, or with nothing left to lay, calls the crew
  // back: recharges whose sequences end at once would go round for ever.
  if (stage_ < StageBoard && (field_->IsComplete() || !HasCellLeft())) stage_ = StageBoard;
  if (phase == 0) SetFlag(FlagActive, true);
  // A stop recalls the crew with a reset and posts the event at once, without waiting for them to
  // board. While the scene is being torn down neither happens.
  if (phase == 2) {
    if (Scene::GetState() != Scene::StateDestroying) {
      for (const std::unique_ptr<eCrewEntry>& entry : crew_) SendToBoard(*vehicle, *entry, true);
      PostEvent();
    }
    return Done;
  }
  switch (stage_) {
    case StageEmit: {
      // The crew has to be recorded while it still sits in its places, because the emission
      // empties them.
      CollectCrew(*vehicle);
      // The emission picks its actors by mission identifier.
      std::vector<uint16_t> ids;
      for (const std::unique_ptr<eCrewEntry>& entry : crew_) {
        if (const eActor* member = LinkedActor(entry->actor)) ids.push_back(member->GetMid());
      }
      const Mat34& world = vehicle->GetWorldMatrix();
      // The exit point lies against the R0 axis, beyond the vehicle's radius. With the vehicle at
      // x 100, R0 (1, 0, 0) and a distance of 30, it is at x 70.
      const float distance = vehicle->GetRadius() + 5.0f * kWorldScale;
      const Vec3 at = vehicle->GetPosition();
      const Vec3 behind(at.x - world.R0.x * distance, at.y - world.R0.y * distance, at.z - world.R0.z * distance);
      SetChild(eEmit::CreateForActors(ids, eEmitTo::Create(std::make_shared<eEmitToPoint>(behind))));
      stage_ = StageEmitting;
      return Running;
    }
    case StageEmitting:
      if (eOrder* child = GetChild(); child && child->Update() == Running) return Running;
      SetChild({});
      current_ = 0;
      stage_ = StageNextCharge;
      return Running;
    case StageNextCharge:
      // An empty crew passes straight through: nobody is charged, nobody is laying, and the
      // boarding ends at once with the event posted.
      if (current_ >= crew_.size()) {
        stage_ = StageRecharge;
        current_ = 0;
        return Running;
      }
      SetChild(NewChargeMiner(LinkedActor(crew_[current_]->actor), field_.Get()));
      stage_ = StageCharging;
      return Running;
    case StageCharging:
    case StageRecharging:
      if (eOrder* child = GetChild(); child && child->Update() == Running) return Running;
      SetChild({});
      // Sent whatever the charging gave. current_ must still name the member the child was made
      // for, so it is advanced only afterwards.
      SendToLay(*crew_[current_]);
      if (stage_ == StageCharging) {
        ++current_;
        stage_ = StageNextCharge;
      } else {
        stage_ = StageRecharge;
      }
      return Running;
    case StageRecharge: {
      // The last idle one in crew order; a crew member that is gone is
      // nobody to recharge. Once the vehicle ran dry only a member that
      // still carries a mine is sent again, and when nobody lays any more
      // the crew boards: idle members would otherwise be sent round for
      // ever.
      Inventory::eLocation left;
      const bool stocked = FindInMainBox(*vehicle, field_->GetMineTags(), left);
      bool laying = false;
      // Counts down without the unsigned index wrapping: a crew of three gives 2, 1, 0. If 0 and 2
      // are idle and the vehicle has mines, 2 is served first and 0 in a later pass.
      for (size_t i = crew_.size(); i-- > 0;) {
        eActor* member = LinkedActor(crew_[i]->actor);
        if (crew_[i]->status.IsRunning()) laying = true;
        if (crew_[i]->status.IsRunning() || !member) continue;
        Inventory::eLocation carried;
        if (!stocked && !FindInMainBox(*member, field_->GetMineTags(), carried)) continue;
        current_ = i;
        SetChild(NewChargeMiner(member, field_.Get()));
        stage_ = StageRecharging;
        return Running;
      }
      if (!laying) stage_ = StageBoard;
      return Running;
    }
    case StageBoard:
      // The jump from an earlier stage can leave an emission or a recharge running, so the child
      // is dropped before the crew is sent to board.
      SetChild({});
      for (const std::unique_ptr<eCrewEntry>& entry : crew_) SendToBoard(*vehicle, *entry, false);
      stage_ = StageBoarding;
      return Running;
    case StageBoarding: {
      // Waits only until no boarding is running. A member that failed to board does not hold back
      // the event or the end of the order.
      const bool waiting = std::any_of(crew_.begin(), crew_.end(), [](const std::unique_ptr<eCrewEntry>& entry) {
        return entry->status.IsRunning();
      });
      if (waiting) return Running;
      SetFlag(FlagActive, false);
      PostEvent();
      return Done;
    }
    default:
      return Failed;
  }
}

}  // namespace Order
