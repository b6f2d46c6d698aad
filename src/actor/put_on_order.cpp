#include "actor/put_on_order.h"

#include <string>
#include <typeinfo>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/play_animation_order.h"
#include "actor/services.h"
#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "core/tag.h"
#include "items/item.h"
#include "items/operations/operation.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "order/order_flags.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_putOn(ePutOn::kClassName, &Create<ePutOn>);

const eTag& SkinTag() {
  static const eTag tag("skin");
  return tag;
}

// The skin name of a stuff of the kind "skin" tagged "skin", else null.
const std::string* SkinOf(const eStuff* stuff) {
  if (!stuff || !stuff->GetAllTags().Contains(SkinTag())) return nullptr;
  return Actor::HumanCalls().getStuffSkin(stuff);
}

// The inventory's "UseItem" of a skin item: the brain drops what it does
// and puts the skin on.
const Core::tBinding g_orderPutOn(Inventory::OperationOwnerCalls().orderPutOn,
                                  [](eGameEntity* entity, const Inventory::eLocation& item) {
                                    eActor* actor = Actor::FromEntity(entity);
                                    Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
                                    if (!brain) return;
                                    brain->Reset(0x485);
                                    brain->GiveOrder(NewPutOn(item), eOrderFlags::Queue);
                                  });

}  // namespace

tRef<ePutOn> NewPutOn(const Inventory::eLocation& location) {
  tRef<ePutOn> order(new ePutOn(), kAdoptRef);
  order->location_ = location;
  return order;
}

int32_t ePutOn::Step(int32_t phase) {
  if (phase == 2) {
    location_.Unreserve(this, typeid(ePutOn));
    return Failed;
  }
  eActor* actor = GetActor();
  if (phase == 0) {
    // Only a human has a skin to change.
    if (!actor || !(actor->GetKind() & eEntity::KindHuman)) return Failed;
    const Inventory::eItem* item = location_.GetItem();
    if (!item || !SkinOf(item->GetStuff())) return Failed;
    SetFlag(FlagActive, true);
    (void)location_.Reserve(this, typeid(ePutOn));
    SetChild(NewPlayAnimation(kAnimation, 1.0f, kAnimationFlags));
  }
  if (eOrder* child = GetChild()) {
    const int32_t result = child->Update();
    if (result == Running) return Running;
    SetChild({});
    if (result != Done) return Failed;
  }
  SetFlag(FlagActive, false);
  // The item may have gone while the animation played.
  const Inventory::eItem* item = location_.GetItem();
  const std::string* skin = item ? SkinOf(item->GetStuff()) : nullptr;
  if (!actor || !skin) {
    location_.Unreserve(this, typeid(ePutOn));
    return Failed;
  }
  SwapSkin(*actor, *skin);
  return Done;
}

void ePutOn::SwapSkin(eActor& human, const std::string& skin) {
  Actor::eHumanCalls& humans = Actor::HumanCalls();
  // Copied: the new skin's name may be the stuff's own string.
  const std::string wearing = humans.getSkinName(&human);
  const std::string next = skin;
  static const eTag pattern("pattern");
  const eStuff* old = nullptr;
  for (const tRef<eStuff>& stuff : Stuff::All()) {
    if (stuff->GetAllTags().Contains(pattern)) continue;
    const std::string* name = SkinOf(stuff.Get());
    if (name && *name == wearing) {
      old = stuff.Get();
      break;
    }
  }
  if (old) {
    auto* dropped = new Inventory::eItem(eStuffObject{old, 1});
    // Nothing could show it in the world (warned): it goes.
    if (!Inventory::DropToWorld(dropped, &human, true) && !dropped->GetEntity()) delete dropped;
  } else {
    Error::WarningFmt("eOrderItem", __LINE__, eFormat("Can't find skin stuff for \"%1%\"") << wearing);
  }
  humans.setSkin(&human, next);
  location_.Unreserve(this, typeid(ePutOn));
  if (Inventory::eItem* taken = location_.DetachItem()) {
    taken->Destroy();
    delete taken;
  }
}

}  // namespace Order
