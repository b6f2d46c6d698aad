#include "actor/kit_exchange_order.h"

#include "actor/actor.h"
#include "actor/bind_tight.h"
#include "actor/saved_entity_id.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/location.h"
#include "items/manager.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_kitExchange(eKitExchange::kClassName, &Create<eKitExchange>);

// Right up to the partner: 12 units (0.6 m) short of where it is touched.
constexpr float kExchangeDistance = 12.0f;

}  // namespace

const eTags& RepairKitFilter() {
  static const eTags filter = [] {
    eTags tags;
    tags.FromString("repair_kit", ' ');
    return tags;
  }();
  return filter;
}

bool HasRepairKit(const eGameEntity* entity) {
  Inventory::eBox* box = entity ? Inventory::GetBox(entity) : nullptr;
  if (!box) return false;
  Inventory::eLocation location;
  location.InitBox(box);
  return location.FindNextInBox(RepairKitFilter());
}

tRef<eKitExchange> NewKitExchange(eGameEntity* partner, int32_t direction) {
  tRef<eKitExchange> order(new eKitExchange(), kAdoptRef);
  order->partner_.Set(partner);
  order->direction_ = direction;
  return order;
}

eKitExchange::~eKitExchange() = default;

int32_t eKitExchange::Step(int32_t phase) {
  if (phase == 2) return Done;
  if (phase == 0) {
    operation_ = -1;
    SetFlag(FlagActive, true);
  }
  eActor* actor = GetActor();
  eGameEntity* partner = LinkedGameEntity(partner_);
  if (!actor || !partner) return Failed;
  if (operation_ != -1) {
    if (!Inventory::IsOperationDone(actor, operation_)) return Running;
    operation_ = -1;
    return Done;
  }
  if (eOrder* child = GetChild()) {
    if (child->Update() != Running) SetChild({});
    if (GetChild()) return Running;
  }
  // The exchange begins only when a fresh bind finishes at once: the actor
  // stands at the partner already. A failed bind is made again next quant.
  SetChild(eBindTight::Create(partner, true, kExchangeDistance));
  const int32_t bound = GetChild()->Update();
  if (bound != Running) SetChild({});
  if (bound != Done) return Running;
  return StartExchange(*actor, *partner);
}

int32_t eKitExchange::StartExchange(eGameEntity& actor, eGameEntity& partner) {
  eGameEntity& source = direction_ == TakeFromPartner ? partner : actor;
  eGameEntity& destination = direction_ == TakeFromPartner ? actor : partner;
  if (Inventory::eBox* into = Inventory::GetBox(&destination)) {
    // No kit to move: nothing would ever start, so the issuer hears of it
    // now instead of waiting for ever.
    Inventory::eBox* from = Inventory::GetBox(&source);
    Inventory::eLocation kit;
    kit.InitBox(from);
    if (!from || !kit.FindInBox(RepairKitFilter())) return Failed;
    Inventory::eOperationCall call("Xchange");
    call.SetOwner(&actor);
    call.Source().Assign(kit);
    call.Target().InitBox(into);
    operation_ = call.Run();
    return Running;
  }
  Inventory::eOperationCall call("PutFromRight");
  call.SetOwner(&actor);
  operation_ = call.Run();
  return Running;
}

}  // namespace Order
