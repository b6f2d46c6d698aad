/*
 * Runs a shot as a state machine on top of the attack base. Step fetches the weapon through a
 * child order when the hand lacks it, then leaves the attack to Advance; Fire supplies the firing
 * child. Phase 0 resets the state and sets the actor's tag, which phase 2 removes.
 */
#include "actor/weapon_shot_order.h"

#include "actor/actor.h"
#include "actor/take_item_order.h"
#include "actor/talk.h"
#include "actor/weapon_orders.h"
#include "entity/entity_type_tags.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_weaponShot("eWeaponShot", &Create<eWeaponShot>);

const eTag& RocketLauncherTag() {
  static const eTag tag("rocketlauncher");
  return tag;
}

}  // namespace

tRef<eWeaponShot> NewWeaponShot(const eTags& tags, int32_t fireMode, const eTarget& target) {
  tRef<eWeaponShot> order(new eWeaponShot(), kAdoptRef);
  order->tags_ = tags;
  order->fireMode_ = fireMode;
  order->target_ = target;
  return order;
}

int32_t eWeaponShot::Step(int32_t phase) {
  eActor* actor = GetActor();
  // Handled before the null check, so ending without an actor still returns Done.
  if (phase == 2) {
    if (actor) Attack::SetActorTag(*actor, Entity::TypeTags().shooting, false);
    return Done;
  }
  if (!actor) return Failed;
  if (phase == 0) {
    SetFlag(FlagActive, true);
    Reset();
    Attack::SetActorTag(*actor, Entity::TypeTags().shooting, true);
  }
  UpdateChild();
  if (GetChild() && state_ != StateWaiting) return Running;
  if (IsWaiting()) return Running;
  // Tested before the hand, so losing the weapon after the burst cannot start another fetch.
  if (state_ == StateFired) return Done;
  if (Attack::HandCarries(*actor, tags_)) return Advance(*actor);
  if (!CountTry(1, takeTries_)) return Failed;
  state_ = StateTaking;
  SetChild(NewTakeItem(tags_));
  return Running;
}

void eWeaponShot::Fire(eActor& actor) {
  SetChild(eWeaponFire::Create(target_, fireMode_, false));
  if (tags_.Contains(RocketLauncherTag())) Actor::RaiseTalkEvent(&actor, Actor::eTalkEvent{5, 0});
}

void eWeaponShot::Load(eSDLReader& reader) {
  // Reads in the order Save writes; state_ and takeTries_ are not stored.
  tags_.FromString(reader.GetString(), ' ');
  target_.Load(reader);
  fireMode_ = reader.GetInt();
}

void eWeaponShot::Save(eSDLWriter& writer) const {
  writer.WriteString(tags_.ToString(' '));
  target_.Save(writer);
  writer.Stream().WriteInt(fireMode_);
}

}  // namespace Order
