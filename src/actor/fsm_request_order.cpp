/*
 * Turns a state machine request into an order that keeps only the name: each step asks the actor's
 * machine again, and the answer ends the order or keeps it running.
 */
#include "actor/fsm_request_order.h"

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "core/format.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_fsmRequestOrder("eFsmRequest", &Create<eFsmRequest>);

}  // namespace

tRef<eFsmRequest> eFsmRequest::Create(const eTag& name) { return tRef<eFsmRequest>(new eFsmRequest(name), kAdoptRef); }

// The tag interns its name lower-cased.
void eFsmRequest::Load(eSDLReader& reader) { name_ = eTag(reader.GetString()); }

void eFsmRequest::Save(eSDLWriter& writer) const { writer.WriteString(name_.GetText()); }

void eFsmRequest::GetDebugText(std::string& text) const {
  text += (eFormat("\"%1%\"") << name_.GetText()).GetText();
}

int32_t eFsmRequest::Step(int32_t phase) {
  // Nothing is asked in phase 2, so an unreached request is no longer renewed and eFsm::Age
  // releases it.
  if (phase == 2) return Done;
  eActor* actor = GetActor();
  Actor::eFsm* fsm = actor ? actor->GetFsm() : nullptr;
  if (!fsm) return Done;
  // Each call sets the request's counter to 1, which Age clears; finding 0, it releases the
  // request. The empty name is Done at once.
  return fsm->Request(Actor::eFsm::KindRepeated, name_, 2, Actor::Fsm::kOwnerNone) ? Done : Running;
}

}  // namespace Order
