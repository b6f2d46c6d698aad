/*
 * Brings a tagged item from the actor's box into its right hand by polling: each Step either
 * checks the operation already started or looks at the hand and the box afresh. Nothing found is
 * remembered between steps except the operation's number.
 */
#include "actor/take_item_order.h"

#include "actor/actor.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/inventory.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_takeItem(eTakeItem::kClassName, &Create<eTakeItem>);

}  // namespace

tRef<eTakeItem> NewTakeItem(const eTags& tags) {
  tRef<eTakeItem> order(new eTakeItem(), kAdoptRef);
  order->tags_ = tags;
  return order;
}

int32_t eTakeItem::Step(int32_t phase) {
  if (phase == 2) return Done;
  if (phase == 0) operation_ = -1;
  eActor* actor = GetActor();
  // Comes before the hand and box checks because, once an operation is started, only its own end
  // matters. Its completion gives Done without looking at the hand again, and operation_ returns
  // to -1 so that the number is not asked about twice.
  if (operation_ != -1) {
    if (!Inventory::IsOperationDone(actor, operation_)) return Running;
    operation_ = -1;
    return Done;
  }
  if (Inventory::IsRightHandBusy(actor)) return Running;
  if (const eStuff* held = Inventory::GetRightHandStuff(actor); held && held->GetAllTags().ContainsAll(tags_)) {
    return Done;
  }
  Inventory::eLocation found;
  found.InitBox(Inventory::GetBox(actor));
  if (!found.FindInBox(tags_)) return Failed;
  // Reserved by anyone (an operation moving it, another order counting on
  // it): it is looked for again next quant.
  if (found.IsReserved()) return Running;
  Inventory::eOperationCall call("TakeToRight");
  call.SetOwner(actor);
  call.Source() = found;
  operation_ = call.Run();
  return Running;
}

void eTakeItem::Load(eSDLReader& reader) { tags_.FromString(reader.GetString(), ' '); }

void eTakeItem::Save(eSDLWriter& writer) const { writer.WriteString(tags_.ToString(' ')); }

void eTakeItem::GetDebugText(std::string& text) const { text += tags_.ToString(' '); }

}  // namespace Order
