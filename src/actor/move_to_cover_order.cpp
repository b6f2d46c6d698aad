/*
 * Takes an actor to a cover spot. Phase 0 settles the spot, reserves it and makes a walk the child
 * order; phases 0 and 1 both update that child until it ends, and then the spot goes to the
 * actor's cover part. reserved_ records whether a release is still owed, and ReleaseSpot settles
 * it on both the stop and the finish.
 */
#include "actor/move_to_cover_order.h"

#include "actor/actor.h"
#include "actor/bind_position.h"
#include "actor/services.h"
#include "core/service.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/services.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_moveToCover(eMoveToCover::kClassName, &Create<eMoveToCover>);

// The mission's "actor_to_cover": the spot the cover base handed out.
const Core::tBinding g_newMoveToCover(Helper::OrderMakerCalls().newMoveToCover, [](Cover::eSpot* spot) {
  return eMoveToCover::Create(spot ? *spot : Cover::eSpot()).Detach();
});

}  // namespace

tRef<eOrder> eMoveToCover::Create(const Cover::eSpot& spot) {
  tRef<eMoveToCover> order(new eMoveToCover(), kAdoptRef);
  order->spot_ = spot;
  return order;
}

void eMoveToCover::ReleaseSpot() {
  // A second call does nothing, so the finish and a later stop cannot both release the spot.
  if (!reserved_) return;
  Actor::CoverCalls().releaseSpot(spot_);
  reserved_ = 0;
}

int32_t eMoveToCover::Step(int32_t phase) {
  if (phase == 2) {
    ReleaseSpot();
    return Done;
  }
  if (phase != 0 && phase != 1) return Failed;
  eActor* actor = GetActor();
  if (!actor) return Failed;
  Actor::eCoverCalls& cover = Actor::CoverCalls();
  if (phase == 0) {
    // Only an empty spot is searched; one given to Create goes straight to the occupancy test.
    if (spot_.IsEmpty() && !cover.findSpotNear(actor, searchPoint_, spot_)) return Failed;
    if (cover.isSpotOccupied(Vec3(spot_.position.x, spot_.position.y, 0.0f), actor)) return Failed;
    SetFlag(FlagActive, true);
    cover.reserveSpot(spot_, actor);
    reserved_ = 1;
    tRef<eOrder> walk = eBindPosition::Create(Vec3(spot_.position.x, spot_.position.y, 0.0f));
    walk->SetRetries(kWalkRetries);
    SetChild(std::move(walk));
  }
  // Phase 0 falls through to here, so the walk gets its first update in the step that made it.
  if (eOrder* child = GetChild()) {
    const int32_t result = child->Update();
    if (result == Running) return Running;
    SetChild({});
    // The stop that follows releases the reservation.
    if (result != Done) return Failed;
  }
  ReleaseSpot();
  if (eResource* part = actor->GetCover()) cover.setCover(part, spot_);
  return Done;
}

void eMoveToCover::Load(eSDLReader& reader) {
  const float x = reader.GetFloat();
  const float y = reader.GetFloat();
  searchPoint_ = Vec2(x, y);
  // Emptying the spot is what makes phase 0 search around the point just read.
  spot_ = Cover::eSpot();
  reserved_ = 0;
}

void eMoveToCover::Save(eSDLWriter& writer) const {
  // A loaded order that has not searched its spot yet keeps its point.
  const Vec2 at = spot_.IsEmpty() ? searchPoint_ : Vec2(spot_.position.x, spot_.position.y);
  writer.Stream().WriteFloat(at.x);
  writer.Stream().WriteFloat(at.y);
}

}  // namespace Order
