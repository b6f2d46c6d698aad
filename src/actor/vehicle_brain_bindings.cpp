// The vehicle brain's block keyword and property: `LookAround` in the brain
// block of a description (a bare keyword means true, `LookAround 0` false;
// the block never writes it) and `look_around`, saved where it differs from
// whether the actor carries the tag "tank".
#include <cstdint>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/talk_situations.h"
#include "actor/vehicle_brain.h"
#include "core/tag.h"
#include "core/tags.h"
#include "dda/dda.h"
#include "dda/handlers.h"
#include "io/keyword_list.h"
#include "io/resource.h"
#include "io/sdl_reader.h"

namespace Actor {

namespace {

eSDLKeyword* g_vehicleKeywords = nullptr;
const eSDLKeyword g_vehicleKeyLookAround(g_vehicleKeywords, "LookAround", eVehicleBrain::kLookAround);

// The talk condition "in_action" of a vehicle: its brain holds targets.
bool VehicleInAction(const eBrain& brain) {
  const auto* vehicle = dynamic_cast<const eVehicleBrain*>(&brain);
  return vehicle && !vehicle->GetTargets().empty();
}
[[maybe_unused]] const bool g_inActionReader = (SetVehicleTargetReader(&VehicleInAction), true);

}  // namespace

const eSDLKeyword* eVehicleBrain::GetVehicleKeywords() { return g_vehicleKeywords; }

void eVehicleBrain::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eBrain::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_vehicleKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eBrain::Read(phase, reader);
    return;
  }
  (void)reader.GetKeywordId();
  reader.PopKeywordList();
  lookAround_ = reader.GetBool();
}

void eVehicleBrain::DDA_Handle() {
  eBrain::DDA_Handle();
  static const eTag kTank("tank");
  const eActor* actor = GetActor();
  const bool tank = actor && actor->GetTags().Contains(kTank);
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, lookAround_ != tank);
  DDA::Parameter<bool>("look_around", &lookAround_, &hints);
}

}  // namespace Actor
