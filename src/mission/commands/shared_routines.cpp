/*
 * Helpers that mission commands call to queue orders, get from an actor to its game entity, hide
 * or show an entity and play one interface sound at a time. The only changing state kept here is
 * the handle of the last sound, which PlayExclusiveSound replaces and GetExclusiveSoundHandle
 * reads.
 */
#include "mission/commands/shared_routines.h"

#include <algorithm>

#include "core/quant_control.h"
#include "core/tags.h"
#include "device/sound/sound_front_end.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "order/order.h"
#include "mission/mine_services.h"
#include "platform/char_table.h"
#include "scene/actor_services.h"

namespace Helper {

void HandOver(eActor* actor, Order::eOrder* made) { HandOver(actor, tRef<Order::eOrder>(made, kAdoptRef)); }

void HandOver(eActor* actor, const tRef<Order::eOrder>& order) {
  if (order) ActorOrderCalls().addOrder(actor, order.Get(), kOrderQueue);
}

eGameEntity* EntityOfActor(eActor* actor) {
  return actor ? dynamic_cast<eGameEntity*>(Scene::ActorCalls().toEntity(actor)) : nullptr;
}

void SetEntityInactive(eGameEntity* entity, bool inactive) {
  if (!entity) return;
  // The state bit and the tag are tested separately, so when one is already right the other is
  // still brought into line.
  if (entity->HasState(eEntity::StateHidden) != inactive) entity->SetInactive(inactive);
  static const eTag kHidden("hidden");
  eTags tags = entity->GetTags();
  if (inactive && !tags.Contains(kHidden)) {
    tags.Add(kHidden);
    entity->SetTags(tags);
  } else if (!inactive && tags.Contains(kHidden)) {
    eTags kept;
    for (const eTag& tag : tags) {
      if (!(tag == kHidden)) kept.Add(tag);
    }
    entity->SetTags(kept);
  }
}

namespace {

// The handle of the sound started last (-1 none), forgotten at each game
// start.
eQuantControl::eResetValue& ExclusiveSoundHandle() {
  static eQuantControl::eResetValue handle("exclusive sound", -1);
  return handle;
}

}  // namespace

bool PlayExclusiveSound(const std::string& name) {
  std::string file = Platform::ToLowerCopy(name);
  std::replace(file.begin(), file.end(), '\\', '/');
  int32_t& handle = ExclusiveSoundHandle().Value();
  // The old sound stops before the new one starts. If the start yields -1, that is stored too, and
  // the next call has nothing to stop.
  if (handle != -1) Device::Sound::Stop(handle);
  handle = Device::Sound::PlayInterface(file);
  return handle != -1;
}

}  // namespace Helper

namespace Helper {

int32_t GetExclusiveSoundHandle() { return ExclusiveSoundHandle().Value(); }

}  // namespace Helper
