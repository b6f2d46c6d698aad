// The entries the mission commands and the rules' words declare for the
// animation orders: the "animation" command's list of animations and the
// occupant's animation of a place.
#include "actor/actor.h"
#include "actor/play_animation_order.h"
#include "actor/play_animations_order.h"
#include "bone/animation.h"
#include "core/service.h"
#include "mission/commands/services.h"
#include "order/order_flags.h"
#include "rules/services.h"

namespace {

// Queued and forced, as the place's animations are given.
constexpr uint32_t kPlaceAnimationFlags = Order::eOrderFlags::Queue | Order::eOrderFlags::Force;

const Core::tBinding g_newPlayAnimations(
    Helper::OrderMakerCalls().newPlayAnimations, [](const Helper::eOrderMakerCalls::ePlayRecord& play) -> Order::eOrder* {
      Order::ePlayAnimations::eDesc desc;
      desc.names = play.collage;
      desc.speed = play.speed;
      desc.flags = play.flags;
      desc.limit = play.totalTime;
      desc.cycleDelayCentre = play.cicledelay.center;
      desc.cycleDelaySpread = play.cicledelay.spread;
      desc.delayCentre = play.delay.center;
      desc.delaySpread = play.delay.spread;
      return Order::NewPlayAnimations(desc).Detach();
    });

const Core::tBinding g_playAnimation(Rules::OrderWordCalls().playAnimation,
                                     [](eGameEntity* human, const eTag& animation, float delay) {
                                       eActor* actor = Actor::FromEntity(human);
                                       if (!actor) return;
                                       const auto delayMs = static_cast<int32_t>(delay * 1000.0f);
                                       actor->AddOrder(Order::NewPlayAnimation(animation.GetText(), 1.0f, Bone::ANM_START),
                                                       Order::eOrderFlags(kPlaceAnimationFlags, delayMs));
                                     });

}  // namespace
