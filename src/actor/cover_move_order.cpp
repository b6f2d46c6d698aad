/*
 * Drives a position change inside cover in two phases: the first checks the current kind and asks
 * the cover for the new one, the second puts the matching state to the state machine.
 */
#include "actor/cover_move_order.h"

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "actor/services.h"
#include "bone/skeleton.h"
#include "core/tag.h"

namespace Order {

tRef<eCoverMove> eCoverMove::Create(int32_t kind) { return tRef<eCoverMove>(new eCoverMove(kind), kAdoptRef); }

int32_t eCoverMove::Step(int32_t phase) {
  eActor* actor = GetActor();
  eResource* cover = actor ? actor->GetCover() : nullptr;
  switch (phase) {
    case 0:
      if (!cover) return Failed;
      if (Actor::CoverCalls().positionKind(cover) == kind_) return Done;
      Actor::CoverCalls().requestPositionKind(cover, kind_);
      // A cover was found, so the actor is not null here.
      if (eSkeleton* skeleton = actor->GetSkeleton()) skeleton->Propagate(false);
      return Running;
    case 1: {
      Actor::eFsm* fsm = actor ? actor->GetFsm() : nullptr;
      if (!fsm) return Done;
      // Asked again at each step of this phase until it returns true.
      return fsm->Request(Actor::eFsm::KindRepeated, eTag(Actor::CoverCalls().positionState(kind_)), 2,
                          Actor::Fsm::kOwnerNone)
                 ? Done
                 : Running;
    }
    default:
      return Done;
  }
}

}  // namespace Order
